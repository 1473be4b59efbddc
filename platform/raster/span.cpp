#include "platform/raster/span.h"

#include <cmath>
#include <vector>

namespace pf::raster {

namespace {

enum TexMode { kNoTexture, kLookup, kLookupArgb, kPerPixel };

std::uint32_t channel_value(double v) {
    double r = exact_floor(v + 0.5);
    return r <= 0 ? 0u : (r >= 255 ? 255u : static_cast<std::uint32_t>(r));
}

std::uint32_t interpolated_color(const TriangleSetup& t, const double row[4], int px) {
    std::uint32_t c = 0;
    for (int i = 0; i < 4; ++i) c |= channel_value(plane_at(t.color[i], t, row[i], px)) << (8 * i);
    return c;
}

// The commonest span of all: white diffuse over A8R8G8B8 texel columns looked up per triangle.
// `col` holds the texel column of each pixel from xb on.
void white_lookup_span(std::uint32_t* dst, const std::uint32_t* texels, const int* col, int xb, int xe,
                       SpritePixel sprite) {
    const std::uint32_t fill = sprite.fill;
    dst += xb;
    const int n = xe - xb;
    if (!sprite.blend) {
        for (int i = 0; i < n; ++i) dst[i] = texels[col[i]] | fill;
        return;
    }
    for (int i = 0; i < n; ++i) {
        std::uint32_t s = texels[col[i]];
        std::uint32_t a = s >> 24;
        if (a == 255) dst[i] = s | fill;
        else dst[i] = a ? sprite(s, 0xFFFFFFFFu, dst[i]) : dst[i] | fill;
    }
}

template <TexMode kTex, bool kUniform, bool kSprite>
void draw_rows(const Target& target, const TriangleSetup& t, const Sampler& sampler, const PixelOps& ops,
               std::vector<int>& columns) {
    if constexpr (kTex == kLookup || kTex == kLookupArgb) {
        double row_u = plane_row(t.u, t, t.min_y);
        columns.resize(static_cast<std::size_t>(t.max_x - t.min_x + 1));
        for (int px = t.min_x; px <= t.max_x; ++px)
            columns[px - t.min_x] = sampler.address_u(texel_index(plane_at(t.u, t, row_u, px)));
    }
    RowWalker rows(t);
    for (int py = t.min_y; py <= t.max_y; ++py) {
        int xb, xe;
        if (!rows.next(xb, xe)) continue;
        std::uint32_t* dst = target.pixels + static_cast<std::ptrdiff_t>(py) * target.pitch;
        double color_row[4];
        if constexpr (!kUniform)
            for (int i = 0; i < 4; ++i) color_row[i] = plane_row(t.color[i], t, py);
        double row_u = 0, row_v = 0;
        const std::uint8_t* texel_row = nullptr;
        if constexpr (kTex == kPerPixel) {
            row_u = plane_row(t.u, t, py);
            row_v = plane_row(t.v, t, py);
        } else if constexpr (kTex == kLookup || kTex == kLookupArgb) {
            // v does not change along the row: adding its zero x gradient changes no bit that matters.
            row_v = plane_row(t.v, t, py);
            texel_row = sampler.row(sampler.address_v(texel_index(row_v)));
        }
        const int* col = columns.data();  // indexed by px - min_x
        const SpritePixel sprite = ops.sprite_pixel();
        if constexpr (kTex == kLookupArgb && kUniform && kSprite) {
            if (t.color0 == 0xFFFFFFFFu) {
                white_lookup_span(dst, reinterpret_cast<const std::uint32_t*>(texel_row), col + (xb - t.min_x), xb, xe,
                                  sprite);
                continue;
            }
        }
        for (int px = xb; px < xe; ++px) {
            std::uint32_t diffuse;
            if constexpr (kUniform) diffuse = t.color0;
            else diffuse = interpolated_color(t, color_row, px);
            std::uint32_t texel;
            if constexpr (kTex == kNoTexture) {
                texel = kOpaqueWhite;
            } else if constexpr (kTex == kLookupArgb) {
                texel = reinterpret_cast<const std::uint32_t*>(texel_row)[col[px - t.min_x]];
            } else if constexpr (kTex == kLookup) {
                texel = sampler.fetch(texel_row, col[px - t.min_x]);
            } else {
                int tx = sampler.address_u(texel_index(plane_at(t.u, t, row_u, px)));
                int ty = sampler.address_v(texel_index(plane_at(t.v, t, row_v, px)));
                texel = sampler.fetch(tx, ty);
            }
            if constexpr (kSprite) {
                dst[px] = sprite(texel, diffuse, dst[px]);
            } else {
                std::uint32_t src = ops.combine(texel, diffuse);
                if (ops.passes_alpha_test(src)) dst[px] = ops.blend(src, dst[px]);
            }
        }
    }
}

template <TexMode kTex>
void dispatch_color(const Target& target, const TriangleSetup& t, const Sampler& s, const PixelOps& ops,
                    bool fast, std::vector<int>& columns) {
    bool uniform = fast && t.uniform_color;
    bool sprite = fast && ops.sprite_state();
    if (uniform && sprite) draw_rows<kTex, true, true>(target, t, s, ops, columns);
    else if (uniform) draw_rows<kTex, true, false>(target, t, s, ops, columns);
    else if (sprite) draw_rows<kTex, false, true>(target, t, s, ops, columns);
    else draw_rows<kTex, false, false>(target, t, s, ops, columns);
}

}  // namespace

void draw_spans(const Target& target, const TriangleSetup& t, const Sampler& sampler, const PixelOps& ops,
                bool fast_paths) {
    thread_local std::vector<int> columns;
    if (!sampler.active()) {
        dispatch_color<kNoTexture>(target, t, sampler, ops, fast_paths, columns);
    } else if (fast_paths && t.u.dy == 0.0 && t.v.dx == 0.0) {
        if (sampler.format() == TexelFormat::A8R8G8B8)
            dispatch_color<kLookupArgb>(target, t, sampler, ops, fast_paths, columns);
        else
            dispatch_color<kLookup>(target, t, sampler, ops, fast_paths, columns);
    } else {
        dispatch_color<kPerPixel>(target, t, sampler, ops, fast_paths, columns);
    }
}

}  // namespace pf::raster
