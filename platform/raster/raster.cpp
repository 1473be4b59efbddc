#include "platform/raster/raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/raster/column.h"
#include "platform/raster/grid.h"
#include "platform/raster/pixel.h"
#include "platform/raster/quad.h"
#include "platform/raster/sampler.h"
#include "platform/raster/setup.h"
#include "platform/raster/span.h"

namespace pf::raster {

namespace {

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// round(num / den) for den > 0, halves rounded up.
std::int64_t round_div(std::int64_t num, std::int64_t den) { return floor_div(2 * num + den, 2 * den); }

std::uint32_t lerp_color(std::uint32_t c0, std::uint32_t c1, std::int64_t i, std::int64_t n) {
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        std::int64_t a = c0 >> shift & 255, b = c1 >> shift & 255;
        out |= static_cast<std::uint32_t>(a + round_div((b - a) * i, n)) << shift;
    }
    return out;
}

// A line's end points at pixel centres and its steps whose major coordinate lies inside the clip.
struct LineSteps {
    std::int64_t x0, y0, dx, dy, n, i_lo, i_hi;
};

// False when the line is skipped (a coordinate out of range).
bool line_steps(const Rect& clip, const Sampler& sampler, const Vertex& a, const Vertex& b, LineSteps& s) {
    std::int64_t sx0, sy0, sx1, sy1;
    if (!snap(a.x, sx0) || !snap(a.y, sy0) || !snap(b.x, sx1) || !snap(b.y, sy1)) return false;
    if (sampler.active() && !(std::isfinite(a.u) && std::isfinite(a.v) && std::isfinite(b.u) && std::isfinite(b.v)))
        return false;
    s.x0 = round_div(sx0, kSubpixel), s.y0 = round_div(sy0, kSubpixel);
    const std::int64_t x1 = round_div(sx1, kSubpixel), y1 = round_div(sy1, kSubpixel);
    s.dx = x1 - s.x0, s.dy = y1 - s.y0;
    const bool x_major = std::llabs(s.dx) >= std::llabs(s.dy);
    s.n = std::max(std::llabs(s.dx), std::llabs(s.dy));
    const std::int64_t m0 = x_major ? s.x0 : s.y0, dm = x_major ? s.dx : s.dy;
    const std::int64_t lo_clip = x_major ? clip.left : clip.top, hi_clip = (x_major ? clip.right : clip.bottom) - 1;
    s.i_lo = 0, s.i_hi = s.n;
    if (dm >= 0) {
        s.i_lo = std::max<std::int64_t>(s.i_lo, lo_clip - m0);
        s.i_hi = std::min<std::int64_t>(s.i_hi, hi_clip - m0);
    } else {
        s.i_lo = std::max<std::int64_t>(s.i_lo, m0 - hi_clip);
        s.i_hi = std::min<std::int64_t>(s.i_hi, m0 - lo_clip);
    }
    return true;
}

// A vertical line of one colour without texture (falling rain) takes one source colour for every
// pixel: its pixel column and its rows inside the clip (none when first > last). False for any
// other line.
struct PixelColumn {
    std::int64_t x, first, last;
    std::uint32_t color;
    std::uint32_t source;  // the colour stage 0 gives; in the sprite state, the sprite's source
    bool shown;            // the source passes the alpha test
};

bool vertical_line(const Rect& clip, const Sampler& sampler, const Vertex& a, const Vertex& b, const LineSteps& s,
                   PixelColumn& c) {
    if (s.dx != 0 || sampler.active() || a.color != b.color) return false;
    c = {s.x0, 0, -1, a.color, 0, false};
    if (s.x0 < clip.left || s.x0 >= clip.right || s.i_lo > s.i_hi) return true;
    const std::int64_t top = s.dy >= 0 ? s.y0 + s.i_lo : s.y0 - s.i_hi;
    const std::int64_t bottom = s.dy >= 0 ? s.y0 + s.i_hi : s.y0 - s.i_lo;
    c.first = std::max<std::int64_t>(top, clip.top);
    c.last = std::min<std::int64_t>(bottom, clip.bottom - 1);
    return true;
}

// The source of a column's colour, worked out once for all its pixels.
void column_source(const PixelOps& ops, PixelColumn& c) {
    const std::uint32_t src = ops.combine(kOpaqueWhite, c.color);
    c.shown = ops.passes_alpha_test(src);
    c.source = src;
    // The sprite pixel of a white texel gives the bytes of combine and blend; its source, worked
    // out once without blending, blends the same as the texel under a white diffuse colour.
    if (ops.sprite_state()) c.source = SpritePixel{false, ops.sprite_pixel().alpha_modulate, 0}(kOpaqueWhite, c.color, 0);
}

// The rows [first, last] of a vertical line whose source is known, the same bytes as the steps of
// draw_line.
void draw_column(const Target& target, const PixelOps& ops, const PixelColumn& c, std::int64_t first,
                 std::int64_t last) {
    if (!c.shown || first > last) return;
    const std::ptrdiff_t pitch = target.pitch;
    std::uint32_t* px = target.pixels + first * pitch + c.x;
    if (ops.sprite_state()) {
        sprite_column(px, pitch, last - first + 1, c.source, ops.sprite_pixel());
        return;
    }
    for (std::int64_t k = 0; k <= last - first; ++k) px[k * pitch] = ops.blend(c.source, px[k * pitch]);
}

void draw_line(const Target& target, const Rect& clip, const Sampler& sampler, const PixelOps& ops, bool fast_paths,
               const Vertex& a, const Vertex& b) {
    LineSteps steps;
    if (!line_steps(clip, sampler, a, b, steps)) return;
    PixelColumn column;
    if (fast_paths && vertical_line(clip, sampler, a, b, steps, column)) {
        column_source(ops, column);
        draw_column(target, ops, column, column.first, column.last);
        return;
    }
    const std::int64_t x0 = steps.x0, y0 = steps.y0, dx = steps.dx, dy = steps.dy, n = steps.n;
    const std::int64_t i_lo = steps.i_lo, i_hi = steps.i_hi;
    for (std::int64_t i = i_lo; i <= i_hi; ++i) {
        std::int64_t x = n == 0 ? x0 : x0 + round_div(dx * i, n);
        std::int64_t y = n == 0 ? y0 : y0 + round_div(dy * i, n);
        if (x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom) continue;
        std::uint32_t diffuse = n == 0 ? a.color : lerp_color(a.color, b.color, i, n);
        std::uint32_t texel = kOpaqueWhite;
        if (sampler.active()) {
            double f = n == 0 ? 0.0 : static_cast<double>(i) / static_cast<double>(n);
            double u = (static_cast<double>(a.u) + (static_cast<double>(b.u) - a.u) * f) * sampler.width();
            double v = (static_cast<double>(a.v) + (static_cast<double>(b.v) - a.v) * f) * sampler.height();
            if (!(std::fabs(u) < 16777216.0 && std::fabs(v) < 16777216.0)) return;
            texel = sampler.fetch(sampler.address_u(texel_index(u)), sampler.address_v(texel_index(v)));
        }
        std::uint32_t src = ops.combine(texel, diffuse);
        if (!ops.passes_alpha_test(src)) continue;
        std::uint32_t& px = target.pixels[y * target.pitch + x];
        px = ops.blend(src, px);
    }
}

// Calls `draw(i0, i1, ...)` for each primitive of `per` indices that are all below `vertex_count`.
template <int kPer, class Draw>
void for_each_primitive(const std::uint16_t* indices, std::size_t index_count, std::size_t vertex_count, Draw draw) {
    std::size_t count = indices ? index_count : vertex_count;
    for (std::size_t p = 0; p + kPer <= count; p += kPer) {
        std::size_t idx[kPer];
        bool ok = true;
        for (int k = 0; k < kPer; ++k) {
            idx[k] = indices ? indices[p + k] : p + k;
            ok = ok && idx[k] < vertex_count;
        }
        if (ok) draw(idx);
    }
}

// Vertical lines of one colour each (rain), drawn a band of rows at a time so that the rows of a
// band stay in the cache while every line crosses it. Within a band each line is drawn in its
// order, so every pixel sees the lines in the order they were given. False, drawing nothing, when
// some line is not such a line.
bool draw_vertical_lines(const Target& target, const Rect& clip, const Sampler& sampler, const PixelOps& ops,
                         const Vertex* vertices, std::size_t vertex_count, const std::uint16_t* indices,
                         std::size_t index_count) {
    thread_local std::vector<PixelColumn> columns;
    columns.clear();
    bool all = true;
    std::int64_t top = clip.bottom, bottom = clip.top - 1;
    for_each_primitive<2>(indices, index_count, vertex_count, [&](const std::size_t* i) {
        LineSteps steps;
        PixelColumn c;
        if (!all || !line_steps(clip, sampler, vertices[i[0]], vertices[i[1]], steps)) return;
        if (!vertical_line(clip, sampler, vertices[i[0]], vertices[i[1]], steps, c)) {
            all = false;
            return;
        }
        if (c.first > c.last) return;
        column_source(ops, c);
        columns.push_back(c);
        top = std::min(top, c.first);
        bottom = std::max(bottom, c.last);
    });
    if (!all) return false;
    constexpr std::int64_t kBand = 16;
    for (std::int64_t y = top; y <= bottom; y += kBand)
        for (const PixelColumn& c : columns)
            if (c.first < y + kBand && c.last >= y)
                draw_column(target, ops, c, std::max(c.first, y), std::min(c.last, y + kBand - 1));
    return true;
}

// The triangles of a list whose p-th index is index(p): cells of two triangles (a, b, c), (b, d, c)
// on a rectangle go to `cells`, every other triangle is drawn on its own.
template <class Index>
void draw_list(const Target& target, const State& state, const Rect& clip, const Sampler& sampler,
               const PixelOps& ops, RectangleRun& cells, const Vertex* vertices, std::size_t vertex_count,
               std::size_t count, Index index) {
    TriangleSetup t;
    for (std::size_t p = 0; p + 3 <= count;) {
        const std::size_t i0 = index(p), i1 = index(p + 1), i2 = index(p + 2);
        if (i0 >= vertex_count || i1 >= vertex_count || i2 >= vertex_count) {
            p += 3;
            continue;
        }
        if (state.fast_paths && p + 6 <= count && index(p + 3) == i1 && index(p + 5) == i2) {
            const std::size_t i3 = index(p + 4);
            if (i3 < vertex_count && is_rectangle_pair(vertices[i0], vertices[i1], vertices[i2], vertices[i3])) {
                cells.add(vertices[i0], vertices[i1], vertices[i2], vertices[i3]);
                p += 6;
                continue;
            }
        }
        cells.flush();
        if (setup_triangle(vertices[i0], vertices[i1], vertices[i2], state.cull, clip, sampler.width(),
                           sampler.height(), t))
            draw_spans(target, t, sampler, ops, state.fast_paths);
        p += 3;
    }
}

// The number of quads when the list names the pairs (4k, 4k + 1, 4k + 2), (4k + 1, 4k + 3, 4k + 2)
// for k = 0, 1, ... over vertices below vertex_count, as sprite batches and block draws give them;
// 0 for any other list. The longest such list met is kept: a list that is its beginning is known
// at the cost of comparing the two.
std::size_t quad_count(const std::uint16_t* indices, std::size_t index_count, std::size_t vertex_count) {
    if (indices == nullptr || index_count == 0 || index_count % 6 != 0 || index_count / 6 * 4 > vertex_count)
        return 0;
    thread_local std::vector<std::uint16_t> known;
    const std::size_t quads = index_count / 6;
    if (index_count <= known.size() && std::memcmp(known.data(), indices, index_count * 2) == 0) return quads;
    for (std::size_t k = 0; k < quads; ++k) {
        const std::uint16_t* q = indices + 6 * k;
        const std::size_t a = 4 * k;
        if (q[0] != a || q[1] != a + 1 || q[2] != a + 2 || q[3] != a + 1 || q[4] != a + 3 || q[5] != a + 2) return 0;
    }
    if (index_count > known.size()) known.assign(indices, indices + index_count);
    return quads;
}

}  // namespace

void draw_triangles(const Target& target, const State& state, const Vertex* vertices, std::size_t vertex_count,
                    const std::uint16_t* indices, std::size_t index_count) {
    Rect clip = clip_rect(target, state);
    if (!vertices || !usable(target, clip)) return;
    Sampler sampler(state.texture, state.clamp);
    PixelOps ops(state, target.has_alpha);
    RectangleRun cells(target, clip, state, sampler, ops);
    Vertex grid[4];
    if (state.fast_paths && ops.sprite_state() &&
        unit_grid(vertices, vertex_count, indices, index_count, sampler, grid)) {
        cells.add(grid[0], grid[1], grid[2], grid[3]);
        cells.flush();
        return;
    }
    if (draw_axis_grid(target, clip, state, ops, vertices, vertex_count, indices, index_count)) return;
    // A list of quads goes to the cells a quad at a time, as draw_list would give them.
    if (state.fast_paths) {
        if (const std::size_t quads = quad_count(indices, index_count, vertex_count)) {
            cells.add_quads(vertices, quads);
            cells.flush();
            return;
        }
    }
    // The list with its index lookup chosen once: an index list, or the vertices in order.
    if (indices)
        draw_list(target, state, clip, sampler, ops, cells, vertices, vertex_count, index_count,
                  [indices](std::size_t p) -> std::size_t { return indices[p]; });
    else
        draw_list(target, state, clip, sampler, ops, cells, vertices, vertex_count, vertex_count,
                  [](std::size_t p) { return p; });
    cells.flush();
}

void draw_lines(const Target& target, const State& state, const Vertex* vertices, std::size_t vertex_count,
                const std::uint16_t* indices, std::size_t index_count) {
    Rect clip = clip_rect(target, state);
    if (!vertices || !usable(target, clip)) return;
    Sampler sampler(state.texture, state.clamp);
    PixelOps ops(state, target.has_alpha);
    if (state.fast_paths && !sampler.active() && draw_vertical_lines(target, clip, sampler, ops, vertices, vertex_count,
                                                                     indices, index_count))
        return;
    for_each_primitive<2>(indices, index_count, vertex_count, [&](const std::size_t* i) {
        draw_line(target, clip, sampler, ops, state.fast_paths, vertices[i[0]], vertices[i[1]]);
    });
}

}  // namespace pf::raster
