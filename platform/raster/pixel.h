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
    std::uint32_t sprite_pixel(std::uint32_t texel, std::uint32_t diffuse, std::uint32_t dest) const;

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

inline std::uint32_t PixelOps::sprite_pixel(std::uint32_t texel, std::uint32_t diffuse, std::uint32_t dest) const {
    std::uint32_t src;
    if (diffuse == 0xFFFFFFFFu) {
        src = texel;
    } else {
        std::uint32_t c = modulate(texel, diffuse);
        std::uint32_t a = m_sprite_alpha_modulate ? c >> 24 : texel >> 24;
        src = (c & 0x00FFFFFFu) | a << 24;
    }
    if (!m_blend) return src | m_fill_alpha;
    std::uint32_t a = src >> 24;
    if (a == 255) return src | m_fill_alpha;
    if (a == 0) return dest | m_fill_alpha;
    std::uint32_t ia = 255 - a;
    auto ch = [&](int shift) {
        return ((src >> shift & 255) * a + (dest >> shift & 255) * ia + 127) / 255 << shift;
    };
    return ch(24) | ch(16) | ch(8) | ch(0) | m_fill_alpha;
}

}  // namespace pf::raster
