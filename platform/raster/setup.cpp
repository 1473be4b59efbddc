/*
 * Turns three or four screen vertices into what the row loops need: integer edge steps, clipped
 * pixel bounds and attribute planes in double precision. A triangle is snapped, oriented, bounded,
 * given its edges and then its planes, in that order, because orienting may swap vertices 1 and 2
 * and the later steps read the swapped corners. A step that finds nothing to draw returns false
 * and leaves the output partly filled. The edge walkers need finished edges and bounds, and a
 * rectangle's setup fills no edges.
 */
#include "platform/raster/setup.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace pf::raster {

namespace {

// C++ division truncates towards zero, so a remainder with mixed signs needs one less: -300 / 256
// is -1, its floor -2.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

double channel(std::uint32_t color, int i) { return static_cast<double>((color >> (8 * i)) & 255); }

// Solves for the two gradients by Cramer's rule, with b.area as the determinant. For corners
// (0,0), (4,0), (0,2) the area is 8, and values 0, 8, 0 give dx = (8 * 2 - 0) / 8 = 2 and dy = 0.
bool make_plane(const PlaneBasis& b, double a0, double a1, double a2, Plane& out) {
    double d1 = a1 - a0, d2 = a2 - a0;
    out.at0 = a0;
    out.dx = (d1 * b.dy2 - d2 * b.dy1) / b.area;
    out.dy = (d2 * b.dx1 - d1 * b.dx2) / b.area;
    return std::isfinite(out.dx) && std::isfinite(out.dy);
}

}  // namespace

bool texel_plane(const PlaneBasis& b, float c0, float c1, float c2, int size, Plane& out) {
    double a0 = static_cast<double>(c0) * size, a1 = static_cast<double>(c1) * size, a2 = static_cast<double>(c2) * size;
    for (double a : {a0, a1, a2})
        if (!(std::fabs(a) < kMaxTexel)) return false;  // also false for NaN
    return make_plane(b, a0, a1, a2, out);
}

__int128 signed_area(const TriangleSetup& t) {
    // Widening the first factor makes the whole product 128 bits wide. Both factors are in 1/256
    // pixel, so legs of one pixel give 65536.
    return static_cast<__int128>(t.X[1] - t.X[0]) * (t.Y[2] - t.Y[0]) -
           static_cast<__int128>(t.X[2] - t.X[0]) * (t.Y[1] - t.Y[0]);
}

namespace {

// Drops culled and degenerate triangles and turns the others clockwise; `area` becomes positive.
bool orient(Cull cull, const Vertex* v[3], __int128& area, TriangleSetup& t) {
    // A zero area would later be the divisor of the gradients.
    if (area == 0) return false;
    if (area < 0) {
        // Counter-clockwise on screen (y grows downwards).
        if (cull == Cull::CounterClockwise) return false;
        // Vertices and snapped corners swap together so that attributes stay with their positions;
        // vertex 0 stays the anchor of the planes.
        std::swap(v[1], v[2]);
        std::swap(t.X[1], t.X[2]);
        std::swap(t.Y[1], t.Y[2]);
        area = -area;
        return true;
    }
    return cull != Cull::Clockwise;
}

// Rounds the minimum up and the maximum down to whole pixels: 300 to 600 in 1/256 pixel gives
// pixels 2 to 2, while 300 to 500 gives 2 to 1, which is empty.
bool bound(const Rect& clip, TriangleSetup& t) {
    std::int64_t min_x = std::min({t.X[0], t.X[1], t.X[2]}), max_x = std::max({t.X[0], t.X[1], t.X[2]});
    std::int64_t min_y = std::min({t.Y[0], t.Y[1], t.Y[2]}), max_y = std::max({t.Y[0], t.Y[1], t.Y[2]});
    // Pixel centres sit on integer coordinates.
    std::int64_t px0 = -floor_div(-min_x, kSubpixel), px1 = floor_div(max_x, kSubpixel);
    std::int64_t py0 = -floor_div(-min_y, kSubpixel), py1 = floor_div(max_y, kSubpixel);
    px0 = std::max<std::int64_t>(px0, clip.left);
    py0 = std::max<std::int64_t>(py0, clip.top);
    px1 = std::min<std::int64_t>(px1, clip.right - 1);
    py1 = std::min<std::int64_t>(py1, clip.bottom - 1);
    if (px0 > px1 || py0 > py1) return false;
    t.min_x = static_cast<int>(px0);
    t.max_x = static_cast<int>(px1);
    t.min_y = static_cast<int>(py0);
    t.max_y = static_cast<int>(py1);
    return true;
}

void set_edges(TriangleSetup& t) {
    for (int i = 0; i < 3; ++i) {
        int j = (i + 1) % 3;
        std::int64_t dx = t.X[j] - t.X[i], dy = t.Y[j] - t.Y[i];
        Edge& e = t.edge[i];
        e.step_x = -dy * kSubpixel;
        e.step_y = dx * kSubpixel;
        // Clockwise with y downwards, a top edge runs right and a left edge runs up.
        bool top_left = (dy == 0 && dx > 0) || dy < 0;
        // Edge values are integers, so taking 1 off turns the test > 0 into >= 0; a pixel exactly
        // on an edge between two adjoining triangles is then drawn by one of them only.
        e.bias = top_left ? 0 : 1;
        e.inv_step_x = e.step_x != 0 ? 1.0 / static_cast<double>(e.step_x) : 0.0;
    }
}

// The same value as the conversion of the 128-bit number, without the library call when it fits.
double to_double(__int128 v) {
    if (v >= INT64_MIN && v <= INT64_MAX) return static_cast<double>(static_cast<std::int64_t>(v));
    return static_cast<double>(v);
}

}  // namespace

PlaneBasis plane_basis(const TriangleSetup& t, __int128 area) {
    PlaneBasis b;
    b.dx1 = static_cast<double>(t.X[1] - t.X[0]) / kSubpixel;
    b.dy1 = static_cast<double>(t.Y[1] - t.Y[0]) / kSubpixel;
    b.dx2 = static_cast<double>(t.X[2] - t.X[0]) / kSubpixel;
    b.dy2 = static_cast<double>(t.Y[2] - t.Y[0]) / kSubpixel;
    b.area = to_double(area) / static_cast<double>(kSubpixel * kSubpixel);
    return b;
}

namespace {

bool set_planes(const Vertex* const v[3], __int128 area, int tex_width, int tex_height, TriangleSetup& t,
                bool color_planes = true) {
    const PlaneBasis b = plane_basis(t, area);
    t.x0 = static_cast<double>(t.X[0]) / kSubpixel;
    t.y0 = static_cast<double>(t.Y[0]) / kSubpixel;

    if (tex_width > 0 && tex_height > 0) {
        if (!texel_plane(b, v[0]->u, v[1]->u, v[2]->u, tex_width, t.u)) return false;
        if (!texel_plane(b, v[0]->v, v[1]->v, v[2]->v, tex_height, t.v)) return false;
    }
    // Set ahead of the early return, as rectangles are drawn with color0 and have no colour
    // planes.
    t.color0 = v[0]->color;
    t.uniform_color = v[0]->color == v[1]->color && v[0]->color == v[2]->color;
    if (!color_planes) return true;
    for (int i = 0; i < 4; ++i) {
        // A flat channel has zero gradients, which is exactly what the division would give.
        if (t.uniform_color) t.color[i] = {channel(v[0]->color, i), 0.0, 0.0};
        else make_plane(b, channel(v[0]->color, i), channel(v[1]->color, i), channel(v[2]->color, i), t.color[i]);
    }
    return true;
}

}  // namespace

bool setup_triangle(const Vertex& va, const Vertex& vb, const Vertex& vc, Cull cull, const Rect& clip,
                    int tex_width, int tex_height, TriangleSetup& t) {
    const Vertex* v[3] = {&va, &vb, &vc};
    for (int i = 0; i < 3; ++i)
        if (!snap(v[i]->x, t.X[i]) || !snap(v[i]->y, t.Y[i])) return false;
    __int128 area = signed_area(t);
    if (!orient(cull, v, area, t) || !bound(clip, t)) return false;
    set_edges(t);
    return set_planes(v, area, tex_width, tex_height, t);
}

bool setup_rectangle(const Vertex& a, const Vertex& b, const Vertex& c, const Vertex& d, Cull cull, const Rect& clip,
                     int tex_width, int tex_height, TriangleSetup& t1, TriangleSetup& t2) {
    std::int64_t X[4], Y[4];
    const Vertex* corner[4] = {&a, &b, &c, &d};
    for (int i = 0; i < 4; ++i)
        if (!snap(corner[i]->x, X[i]) || !snap(corner[i]->y, Y[i])) return false;
    const Vertex* v1[3] = {&a, &b, &c};
    const Vertex* v2[3] = {&b, &d, &c};
    t1.X[0] = X[0], t1.X[1] = X[1], t1.X[2] = X[2], t1.Y[0] = Y[0], t1.Y[1] = Y[1], t1.Y[2] = Y[2];
    t2.X[0] = X[1], t2.X[1] = X[3], t2.X[2] = X[2], t2.Y[0] = Y[1], t2.Y[1] = Y[3], t2.Y[2] = Y[2];
    __int128 area1 = signed_area(t1), area2 = signed_area(t2);
    // Read now, because orient makes a negative area positive.
    const bool clockwise = area1 > 0;
    if (!orient(cull, v1, area1, t1) || !orient(cull, v2, area2, t2) || !bound(clip, t1)) return false;
    // Both span the whole rectangle.
    t2.min_x = t1.min_x, t2.max_x = t1.max_x, t2.min_y = t1.min_y, t2.max_y = t1.max_y;
    if (!set_planes(v1, area1, tex_width, tex_height, t1, false)) return false;
    // Corners that orient swapped do not fit the argument below, so they take the full setup.
    if (clockwise && b.u == d.u && a.u == c.u && a.v == b.v && c.v == d.v) {
        // Texture coordinates along the axes at the corners: in the gradients of (b, d, c) the same
        // products come out as in those of (a, b, c), so they are equal bit for bit (up to the
        // sign of a zero, which picks no other texel). Only the anchor moves to b.
        t2.u = t1.u;
        t2.v = t1.v;
        // b.v equals a.v, so the v anchor value carries over and only u needs the value at b.
        if (tex_width > 0 && tex_height > 0) t2.u.at0 = static_cast<double>(b.u) * tex_width;
        t2.x0 = static_cast<double>(t2.X[0]) / kSubpixel;
        t2.y0 = static_cast<double>(t2.Y[0]) / kSubpixel;
        t2.color0 = b.color;
        t2.uniform_color = b.color == d.color && b.color == c.color;
        return true;
    }
    return set_planes(v2, area2, tex_width, tex_height, t2, false);
}

EdgeWalk::EdgeWalk(const TriangleSetup& t, int i, int x, int y, std::int64_t box_width) : width(box_width) {
    const std::int64_t Px = static_cast<std::int64_t>(x) * kSubpixel;
    const std::int64_t Py = static_cast<std::int64_t>(y) * kSubpixel;
    int j = (i + 1) % 3;
    const Edge& e = t.edge[i];
    // Edge value at the first row's first pixel, less the bias: a pixel is inside when it is >= 0.
    std::int64_t n = (t.X[j] - t.X[i]) * (Py - t.Y[i]) - (t.Y[j] - t.Y[i]) * (Px - t.X[i]) - e.bias;
    s = e.step_x;
    step_y = e.step_y;
    k = 0;
    // Left bound with the first pixel outside: n = -1000 and s = 256 estimate 3.9, so k = 3 and m
    // = -232, and fix() steps to k = 4, m = 24.
    if (s > 0 && n < 0) {
        double est = static_cast<double>(-n) * e.inv_step_x;
        // The limit is checked in double, before a huge estimate could overflow the integer
        // conversion.
        k = est > static_cast<double>(width) ? width : static_cast<std::int64_t>(est);
    } else if (s < 0 && n >= 0) {
        double est = static_cast<double>(n) * -e.inv_step_x;
        k = est > static_cast<double>(width) ? width : static_cast<std::int64_t>(est);
    }
    // m is recomputed in integers from k, so a rounding error in the estimate costs steps in fix()
    // but does not change the result.
    m = n + k * s;
    fix();
}

RowWalker::RowWalker(const TriangleSetup& t) : m_min_x(t.min_x), m_width(t.max_x - t.min_x + 1) {
    for (int i = 0; i < 3; ++i) m_walk[i] = EdgeWalk(t, i, t.min_x, t.min_y, m_width);
}

}  // namespace pf::raster
