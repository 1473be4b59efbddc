#include "platform/raster/raster.h"

#include <algorithm>
#include <cmath>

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

void draw_line(const Target& target, const Rect& clip, const Sampler& sampler, const PixelOps& ops,
               const Vertex& a, const Vertex& b) {
    std::int64_t sx0, sy0, sx1, sy1;
    if (!snap(a.x, sx0) || !snap(a.y, sy0) || !snap(b.x, sx1) || !snap(b.y, sy1)) return;
    if (sampler.active() && !(std::isfinite(a.u) && std::isfinite(a.v) && std::isfinite(b.u) && std::isfinite(b.v)))
        return;
    // End points rounded to the nearest pixel centre.
    std::int64_t x0 = round_div(sx0, kSubpixel), y0 = round_div(sy0, kSubpixel);
    std::int64_t x1 = round_div(sx1, kSubpixel), y1 = round_div(sy1, kSubpixel);
    std::int64_t dx = x1 - x0, dy = y1 - y0;
    bool x_major = std::llabs(dx) >= std::llabs(dy);
    std::int64_t n = std::max(std::llabs(dx), std::llabs(dy));
    // Only the steps whose major coordinate lies inside the clip.
    std::int64_t m0 = x_major ? x0 : y0, dm = x_major ? dx : dy;
    std::int64_t lo_clip = x_major ? clip.left : clip.top, hi_clip = (x_major ? clip.right : clip.bottom) - 1;
    std::int64_t i_lo = 0, i_hi = n;
    if (dm >= 0) {
        i_lo = std::max<std::int64_t>(i_lo, lo_clip - m0);
        i_hi = std::min<std::int64_t>(i_hi, hi_clip - m0);
    } else {
        i_lo = std::max<std::int64_t>(i_lo, m0 - hi_clip);
        i_hi = std::min<std::int64_t>(i_hi, m0 - lo_clip);
    }
    if (dx == 0 && !sampler.active() && a.color == b.color) {
        // A vertical line of one colour without texture (falling rain): one source colour for
        // every pixel, the same bytes as the steps below.
        if (x0 < clip.left || x0 >= clip.right || i_lo > i_hi) return;
        const std::uint32_t src = ops.combine(kOpaqueWhite, a.color);
        if (!ops.passes_alpha_test(src)) return;
        const std::int64_t top = dy >= 0 ? y0 + i_lo : y0 - i_hi, bottom = dy >= 0 ? y0 + i_hi : y0 - i_lo;
        const std::int64_t first = std::max<std::int64_t>(top, clip.top);
        const std::int64_t last = std::min<std::int64_t>(bottom, clip.bottom - 1);
        const SpritePixel sprite = ops.sprite_pixel();
        for (std::int64_t y = first; y <= last; ++y) {
            std::uint32_t& px = target.pixels[y * target.pitch + x0];
            // The sprite pixel of a white texel gives the bytes of combine and blend.
            px = ops.sprite_state() ? sprite(kOpaqueWhite, a.color, px) : ops.blend(src, px);
        }
        return;
    }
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

}  // namespace

void draw_triangles(const Target& target, const State& state, const Vertex* vertices, std::size_t vertex_count,
                    const std::uint16_t* indices, std::size_t index_count) {
    Rect clip = clip_rect(target, state);
    if (!vertices || !usable(target, clip)) return;
    Sampler sampler(state.texture, state.clamp);
    PixelOps ops(state, target.has_alpha);
    TriangleSetup t;
    RectangleRun cells(target, clip, state, sampler, ops);
    Vertex grid[4];
    if (state.fast_paths && ops.sprite_state() &&
        unit_grid(vertices, vertex_count, indices, index_count, sampler, grid)) {
        cells.add(grid[0], grid[1], grid[2], grid[3]);
        cells.flush();
        return;
    }
    const std::size_t count = indices ? index_count : vertex_count;
    auto index = [&](std::size_t p) -> std::size_t { return indices ? indices[p] : p; };
    for (std::size_t p = 0; p + 3 <= count;) {
        const std::size_t i0 = index(p), i1 = index(p + 1), i2 = index(p + 2);
        if (i0 >= vertex_count || i1 >= vertex_count || i2 >= vertex_count) {
            p += 3;
            continue;
        }
        // A cell of two triangles (a, b, c), (b, d, c) on a rectangle.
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
    cells.flush();
}

void draw_lines(const Target& target, const State& state, const Vertex* vertices, std::size_t vertex_count,
                const std::uint16_t* indices, std::size_t index_count) {
    Rect clip = clip_rect(target, state);
    if (!vertices || !usable(target, clip)) return;
    Sampler sampler(state.texture, state.clamp);
    PixelOps ops(state, target.has_alpha);
    for_each_primitive<2>(indices, index_count, vertex_count, [&](const std::size_t* i) {
        draw_line(target, clip, sampler, ops, vertices[i[0]], vertices[i[1]]);
    });
}

}  // namespace pf::raster
