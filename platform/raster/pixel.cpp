/*
 * Turns pipeline state into per-pixel arithmetic on packed 32-bit colours with alpha in the top
 * byte. The constructor copies the state once and decides whether the shorter sprite path may
 * stand in for the general one. After that the object is only read: a texel and a diffuse colour
 * are combined into a source, which can be tested on its alpha and blended over the destination.
 */
#include "platform/raster/pixel.h"

namespace pf::raster {

namespace {

std::uint32_t pick(StageArg arg, std::uint32_t texel, std::uint32_t diffuse) {
    // At stage 0 the current colour is the diffuse colour.
    return arg == StageArg::Texture ? texel : diffuse;
}

std::uint32_t apply(StageOp op, StageArg arg1, StageArg arg2, std::uint32_t texel, std::uint32_t diffuse) {
    switch (op) {
    case StageOp::SelectArg1: return pick(arg1, texel, diffuse);
    case StageOp::SelectArg2: return pick(arg2, texel, diffuse);
    case StageOp::Modulate: return modulate(pick(arg1, texel, diffuse), pick(arg2, texel, diffuse));
    case StageOp::Disable: break;
    }
    return diffuse;
}

// Any argument other than Texture counts as diffuse, matching pick(). Order is ignored because
// modulation is symmetric.
bool is_texture_and_diffuse(StageArg a, StageArg b) {
    return (a == StageArg::Texture && b != StageArg::Texture) || (b == StageArg::Texture && a != StageArg::Texture);
}

}  // namespace

PixelOps::PixelOps(const State& s, bool target_alpha)
    : m_color_op(s.color_op), m_alpha_op(s.alpha_op), m_color_arg1(s.color_arg1), m_color_arg2(s.color_arg2),
      m_alpha_arg1(s.alpha_arg1), m_alpha_arg2(s.alpha_arg2), m_blend(s.blend), m_alpha_test(s.alpha_test),
      m_target_alpha(target_alpha), m_src(s.src_blend), m_dst(s.dest_blend), m_func(s.alpha_func),
      m_ref(s.alpha_ref), m_fill_alpha(target_alpha ? 0u : 0xFF000000u) {
    // Stage 0 disabled passes the diffuse colour; the alpha operation then is irrelevant too.
    if (m_color_op == StageOp::Disable) m_alpha_op = StageOp::Disable;
    bool color_ok = m_color_op == StageOp::Modulate && is_texture_and_diffuse(m_color_arg1, m_color_arg2);
    bool alpha_mod = m_alpha_op == StageOp::Modulate && is_texture_and_diffuse(m_alpha_arg1, m_alpha_arg2);
    // The texel's alpha taken unchanged, through whichever argument the operation selects.
    bool alpha_tex = (m_alpha_op == StageOp::SelectArg1 && m_alpha_arg1 == StageArg::Texture) ||
                     (m_alpha_op == StageOp::SelectArg2 && m_alpha_arg2 == StageArg::Texture);
    // SpritePixel hard-codes this one factor pair, so any other blend must take the general path.
    bool blend_ok = !m_blend || (m_src == Blend::SrcAlpha && m_dst == Blend::InvSrcAlpha);
    m_sprite = color_ok && (alpha_mod || alpha_tex) && blend_ok && !m_alpha_test;
    m_sprite_alpha_modulate = alpha_mod;
}

std::uint32_t PixelOps::combine(std::uint32_t texel, std::uint32_t diffuse) const {
    // Each operation runs on all four channels; the masks below then keep colour from one result
    // and alpha from the other.
    std::uint32_t c = apply(m_color_op, m_color_arg1, m_color_arg2, texel, diffuse);
    std::uint32_t a = apply(m_alpha_op, m_alpha_arg1, m_alpha_arg2, texel, diffuse);
    return (c & 0x00FFFFFFu) | (a & 0xFF000000u);
}

bool PixelOps::passes_alpha_test(std::uint32_t source) const {
    if (!m_alpha_test) return true;
    std::uint32_t a = source >> 24;
    switch (m_func) {
    case Compare::Never: return false;
    case Compare::Less: return a < m_ref;
    case Compare::Equal: return a == m_ref;
    case Compare::LessEqual: return a <= m_ref;
    case Compare::Greater: return a > m_ref;
    case Compare::NotEqual: return a != m_ref;
    case Compare::GreaterEqual: return a >= m_ref;
    case Compare::Always: return true;
    }
    // Reached only by a value outside the enumerators, which passes.
    return true;
}

std::uint32_t PixelOps::factor(Blend blend, std::uint32_t src_alpha, std::uint32_t dst_alpha) const {
    switch (blend) {
    case Blend::Zero: return 0;
    case Blend::One: return 255;
    case Blend::SrcAlpha: return src_alpha;
    case Blend::InvSrcAlpha: return 255 - src_alpha;
    case Blend::DestAlpha: return dst_alpha;
    case Blend::InvDestAlpha: return 255 - dst_alpha;
    }
    return 255;
}

std::uint32_t PixelOps::blend(std::uint32_t source, std::uint32_t dest) const {
    if (!m_blend) return source | m_fill_alpha;
    std::uint32_t sa = source >> 24;
    // A target without alpha reads as opaque, so DestAlpha acts as One and InvDestAlpha as Zero.
    std::uint32_t da = m_target_alpha ? dest >> 24 : 255u;
    std::uint32_t fs = factor(m_src, sa, da), fd = factor(m_dst, sa, da);
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        // Both products are summed before the single rounded division: 200 over 100 at source
        // alpha 128 gives (25600 + 12700 + 127) / 255 = 150. Factors such as One with One can
        // exceed 255 (200 + 100 gives 300), hence the clamp, without which the excess would spill
        // into the next channel.
        std::uint32_t v = ((source >> shift & 255) * fs + (dest >> shift & 255) * fd + 127) / 255;
        out |= (v > 255 ? 255u : v) << shift;
    }
    return out | m_fill_alpha;
}

}  // namespace pf::raster
