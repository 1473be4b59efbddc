#pragma once
// Triangle setup: vertices snapped to 1/256 pixel, culling, edge functions with the top-left fill
// rule, the clipped bounding box, and the planes of the interpolated attributes.
#include <cstdint>

#include "platform/raster/raster.h"

namespace pf::raster {

inline constexpr int kSubpixelBits = 8;
inline constexpr std::int64_t kSubpixel = 1 << kSubpixelBits;

// Snaps a screen coordinate; false for a non-finite one or one beyond kMaxCoordinate.
bool snap(float value, std::int64_t& out);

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

// The pixels [x_begin, x_end) of row `py` inside the triangle; false when there are none.
bool row_span(const TriangleSetup& t, int py, int& x_begin, int& x_end);

inline double plane_row(const Plane& p, const TriangleSetup& t, int py) { return p.at0 + p.dy * (py - t.y0); }
inline double plane_at(const Plane& p, const TriangleSetup& t, double row, int px) { return row + p.dx * (px - t.x0); }

}  // namespace pf::raster
