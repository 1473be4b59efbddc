#pragma once
// The per-pixel stages after sampling: the stage-0 colour and alpha operations, the alpha test and
// the blend, with exact integer rounding.
#include <cstdint>

#include "platform/raster/raster.h"

namespace pf::raster {

// (a * b + 127) / 255: exact identity for 255, zero for 0.
inline std::uint32_t mul255(std::uint32_t a, std::uint32_t b) { return (a * b + 127) / 255; }

inline std::uint32_t modulate(std::uint32_t x, std::uint32_t y) {
    return mul255(x >> 24, y >> 24) << 24 | mul255((x >> 16) & 255, (y >> 16) & 255) << 16 |
           mul255((x >> 8) & 255, (y >> 8) & 255) << 8 | mul255(x & 255, y & 255);
}

struct SpritePixel;

class PixelOps {
public:
    explicit PixelOps(const State& state, bool target_alpha);

    // Stage 0 from the texel and the diffuse colour.
    std::uint32_t combine(std::uint32_t texel, std::uint32_t diffuse) const;
    bool passes_alpha_test(std::uint32_t source) const;
    // The pixel written over `dest`.
    std::uint32_t blend(std::uint32_t source, std::uint32_t dest) const;

    // True for the usual sprite state: texture modulated by diffuse (or texture alpha alone),
    // source-alpha blending or none, no alpha test; `sprite_pixel` then gives the same bytes faster.
    bool sprite_state() const { return m_sprite; }
    struct SpritePixel sprite_pixel() const;

private:
    std::uint32_t factor(Blend blend, std::uint32_t src_alpha, std::uint32_t dst_alpha) const;

    StageOp m_color_op, m_alpha_op;
    StageArg m_color_arg1, m_color_arg2, m_alpha_arg1, m_alpha_arg2;
    bool m_blend, m_alpha_test, m_target_alpha;
    Blend m_src, m_dst;
    Compare m_func;
    std::uint32_t m_ref;
    bool m_sprite = false;
    bool m_sprite_alpha_modulate = false;
    std::uint32_t m_fill_alpha;  // OR-ed into written pixels: 0xFF000000 for an X8R8G8B8 target
};

// x / 255 for x below 65535, in each 16-bit lane of x (lanes below 65408, so none carries).
[[gnu::always_inline]] inline std::uint32_t div255_lanes(std::uint32_t x) { return ((x + ((x >> 8) & 0x00FF00FFu) + 0x00010001u) >> 8) & 0x00FF00FFu; }

// (a * b + 127) / 255 for each channel, two channels per multiply-free lane step.
[[gnu::always_inline]] inline std::uint32_t modulate_fast(std::uint32_t x, std::uint32_t y) {
    std::uint32_t b = (x & 255) * (y & 255) + 127;
    std::uint32_t g = ((x >> 8) & 255) * ((y >> 8) & 255) + 127;
    std::uint32_t r = ((x >> 16) & 255) * ((y >> 16) & 255) + 127;
    std::uint32_t a = (x >> 24) * (y >> 24) + 127;
    return div255_lanes(r << 16 | b) | div255_lanes(a << 16 | g) << 8;
}

// The sprite state's pixel: the same bytes as combine() then blend(), in fewer steps.
struct SpritePixel {
    bool blend;
    bool alpha_modulate;
    std::uint32_t fill;

    [[gnu::always_inline]] std::uint32_t operator()(std::uint32_t texel, std::uint32_t diffuse, std::uint32_t dest) const {
        std::uint32_t src;
        if (diffuse == 0xFFFFFFFFu) {
            src = texel;
        } else {
            std::uint32_t c = modulate_fast(texel, diffuse);
            src = alpha_modulate ? c : (c & 0x00FFFFFFu) | (texel & 0xFF000000u);
        }
        if (!blend) return src | fill;
        std::uint32_t a = src >> 24;
        if (a == 255) return src | fill;
        if (a == 0) return dest | fill;
        std::uint32_t ia = 255 - a;
        // Each lane at most 255 * 255 + 127.
        std::uint32_t rb = (src & 0x00FF00FFu) * a + (dest & 0x00FF00FFu) * ia + 0x007F007Fu;
        std::uint32_t ag = ((src >> 8) & 0x00FF00FFu) * a + ((dest >> 8) & 0x00FF00FFu) * ia + 0x007F007Fu;
        return div255_lanes(rb) | div255_lanes(ag) << 8 | fill;
    }
};

inline SpritePixel PixelOps::sprite_pixel() const { return {m_blend, m_sprite_alpha_modulate, m_fill_alpha}; }

}  // namespace pf::raster
