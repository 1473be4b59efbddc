#pragma once
// Triangle setup: vertices snapped to 1/256 pixel, culling, edge functions with the top-left fill
// rule, the clipped bounding box, and the planes of the interpolated attributes.
#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/raster/raster.h"

namespace pf::raster {

inline constexpr int kSubpixelBits = 8;
// Texture coordinates beyond this many texels are treated as far-off and skip the triangle.
inline constexpr double kMaxTexel = 16777216.0;  // 2^24
inline constexpr std::int64_t kSubpixel = 1 << kSubpixelBits;

// Keeps every edge value of a pixel inside the clip within 64 bits.
inline constexpr int kMaxTargetSize = 16384;

// The pixels a draw may touch: the scissor within the target.
inline Rect clip_rect(const Target& target, const State& state) {
    return {std::max(state.scissor.left, 0), std::max(state.scissor.top, 0),
            std::min({state.scissor.right, target.width, kMaxTargetSize}),
            std::min({state.scissor.bottom, target.height, kMaxTargetSize})};
}

inline bool usable(const Target& target, const Rect& clip) {
    return target.pixels && target.pitch >= target.width && clip.left < clip.right && clip.top < clip.bottom;
}

// Snaps a screen coordinate; false for a non-finite one or one beyond kMaxCoordinate. Inline: every
// cell and block snaps its corners.
inline bool snap(float value, std::int64_t& out) {
    if (!std::isfinite(value) || std::fabs(value) > kMaxCoordinate) return false;
#if defined(__SSE2__)
    out = _mm_cvtsd_si64(_mm_set_sd(static_cast<double>(value) * kSubpixel));  // llrint without the call
#else
    out = std::llrint(static_cast<double>(value) * kSubpixel);
#endif
    return true;
}

// An attribute over the screen: value(px, py) = (at0 + dy * (py - y0)) + dx * (px - x0), always
// evaluated in this order so that every path gives the same bits.
struct Plane {
    double at0 = 0, dx = 0, dy = 0;
};

struct Edge {
    std::int64_t step_x;  // change per pixel to the right
    std::int64_t step_y;  // change per row down
    std::int64_t bias;    // 0 on a top or left edge (pixels on it are drawn), else 1
    double inv_step_x;    // for the estimate of where a row enters or leaves the edge
};

struct TriangleSetup {
    std::int64_t X[3], Y[3];  // snapped, in 1/256 pixel, clockwise on screen
    double x0, y0;            // vertex 0 in pixels
    Edge edge[3];
    int min_x, min_y, max_x, max_y;  // pixel bounds, inclusive, clipped
    Plane u, v;                      // texel units
    Plane color[4];                  // channels b, g, r, a (bit order of the colour word)
    bool uniform_color;
    std::uint32_t color0;
};

// Returns false when the triangle draws nothing: culled, degenerate, outside `clip`, or with a
// coordinate that is skipped. `textured` gives the texture size for the texel planes.
bool setup_triangle(const Vertex& a, const Vertex& b, const Vertex& c, Cull cull, const Rect& clip,
                    int tex_width, int tex_height, TriangleSetup& out);

// The parts of the setup that a continuation of a set-up rectangle checks again: twice the signed
// area of the snapped corners (positive when clockwise), the basis of the attribute planes, and
// the plane of a texture coordinate with corner values c0, c1, c2 over `size` texels (false when a
// value is non-finite or reaches beyond 2^24 texels).
struct PlaneBasis {
    double dx1, dy1, dx2, dy2, area;
};
__int128 signed_area(const TriangleSetup& t);
PlaneBasis plane_basis(const TriangleSetup& t, __int128 area);
bool texel_plane(const PlaneBasis& b, float c0, float c1, float c2, int size, Plane& out);

// Sets up the two triangles (a, b, c), (b, d, c) of an axis-aligned rectangle (a and b on one row,
// a and c in one column, d opposite a) for drawing as one rectangle: everything but the edges and
// the colour planes (the colour is taken as uniform), with the bounds of the rectangle. False when
// either triangle would draw nothing.
bool setup_rectangle(const Vertex& a, const Vertex& b, const Vertex& c, const Vertex& d, Cull cull, const Rect& clip,
                     int tex_width, int tex_height, TriangleSetup& t1, TriangleSetup& t2);

// One edge over the rows of a box of `width` pixels: where each row enters (or leaves) the inside
// of the edge, moved by exact integer steps from one row to the next.
struct EdgeWalk {
    std::int64_t m;       // edge value less the bias at pixel k of the current row
    std::int64_t k;       // pixel offset from the box's left column
    std::int64_t s;       // change per pixel
    std::int64_t step_y;  // change per row
    std::int64_t width;

    // Edge `i` of `t`, starting at pixel (x, y).
    EdgeWalk(const TriangleSetup& t, int i, int x, int y, std::int64_t width);
    EdgeWalk() = default;
    // s > 0: k is the first inside pixel (width when none); s < 0: k is the last (-1 when none);
    // s == 0: the whole row is inside when m >= 0.
    void next_row() {
        if (step_y != 0) {
            m += step_y;
            fix();
        }
    }
    // Moves k to the first pixel inside a left bound, or the last pixel inside a right bound; m is
    // the edge value at k throughout.
    void fix() {
        if (s > 0) {
            while (k < width && m < 0) m += s, ++k;
            while (k > 0 && m - s >= 0) m -= s, --k;
        } else if (s < 0) {
            while (k >= 0 && m < 0) m -= s, --k;
            while (k < width - 1 && m + s >= 0) m += s, ++k;
        }
    }
};

// Walks the rows of a triangle from min_y down, one row per call of next().
class RowWalker {
public:
    explicit RowWalker(const TriangleSetup& t);
    // The pixels [x_begin, x_end) of the current row inside the triangle (false when there are
    // none); then moves to the next row.
    bool next(int& x_begin, int& x_end);

private:
    int m_min_x;
    std::int64_t m_width;
    EdgeWalk m_walk[3];
};

inline bool RowWalker::next(int& x_begin, int& x_end) {
    std::int64_t lo = 0, hi = m_width - 1;
    bool empty = false;
    for (EdgeWalk& w : m_walk) {
        if (w.s > 0) lo = std::max(lo, w.k);
        else if (w.s < 0) hi = std::min(hi, w.k);
        else if (w.m < 0) empty = true;
        w.next_row();
    }
    if (empty || lo > hi) return false;
    x_begin = m_min_x + static_cast<int>(lo);
    x_end = m_min_x + static_cast<int>(hi) + 1;
    return true;
}

inline double plane_row(const Plane& p, const TriangleSetup& t, int py) { return p.at0 + p.dy * (py - t.y0); }
inline double plane_at(const Plane& p, const TriangleSetup& t, double row, int px) { return row + p.dx * (px - t.x0); }

}  // namespace pf::raster
