#include "platform/raster/kernel.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pf::raster {

namespace {

#if defined(__SSE2__)

// Constants of one run; channels are widened to 16-bit lanes (b, g, r, a per pixel).
struct Lanes {
    __m128i zero = _mm_setzero_si128();
    __m128i c127 = _mm_set1_epi16(127);
    __m128i one = _mm_set1_epi16(1);
    __m128i c255 = _mm_set1_epi16(255);
    __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    __m128i fill;
    __m128i keep;     // the texel's own alpha survives the modulation where set
    __m128i diffuse;  // the diffuse channels, twice
    Lanes(std::uint32_t diffuse_color, const SpritePixel& sprite)
        : fill(_mm_set1_epi32(static_cast<int>(sprite.fill))),
          keep(sprite.alpha_modulate ? zero : alpha),
          diffuse(_mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(diffuse_color)), zero)) {}
};

// x / 255 in each 16-bit lane, exact for x up to 65152 (the largest sum that occurs).
inline __m128i div255(__m128i x, const Lanes& l) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), l.one), 8);
}

// modulate_fast on four texels, keeping the texel alpha unless the alpha is modulated too.
inline __m128i modulate4(__m128i t, const Lanes& l) {
    __m128i lo = _mm_unpacklo_epi8(t, l.zero), hi = _mm_unpackhi_epi8(t, l.zero);
    lo = div255(_mm_add_epi16(_mm_mullo_epi16(lo, l.diffuse), l.c127), l);
    hi = div255(_mm_add_epi16(_mm_mullo_epi16(hi, l.diffuse), l.c127), l);
    __m128i m = _mm_packus_epi16(lo, hi);
    return _mm_or_si128(_mm_andnot_si128(l.keep, m), _mm_and_si128(l.keep, t));
}

// Source alpha over the destination for four pixels. For alpha 255 and 0 the formula gives the
// source and the destination exactly, as the scalar shortcuts do.
inline __m128i blend4(__m128i s, __m128i d, const Lanes& l) {
    __m128i s_lo = _mm_unpacklo_epi8(s, l.zero), s_hi = _mm_unpackhi_epi8(s, l.zero);
    __m128i d_lo = _mm_unpacklo_epi8(d, l.zero), d_hi = _mm_unpackhi_epi8(d, l.zero);
    __m128i a_lo = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s_lo, 0xFF), 0xFF);
    __m128i a_hi = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s_hi, 0xFF), 0xFF);
    __m128i x_lo = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(s_lo, a_lo),
                                               _mm_mullo_epi16(d_lo, _mm_sub_epi16(l.c255, a_lo))), l.c127);
    __m128i x_hi = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(s_hi, a_hi),
                                               _mm_mullo_epi16(d_hi, _mm_sub_epi16(l.c255, a_hi))), l.c127);
    return _mm_or_si128(_mm_packus_epi16(div255(x_lo, l), div255(x_hi, l)), l.fill);
}

template <bool kWhite, bool kBlend>
int run4(std::uint32_t* dst, const std::uint32_t* texels, int n, const Lanes& l) {
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(texels + i));
        __m128i s = kWhite ? t : modulate4(t, l);
        __m128i* out = reinterpret_cast<__m128i*>(dst + i);
        if (!kBlend) {
            _mm_storeu_si128(out, _mm_or_si128(s, l.fill));
            continue;
        }
        __m128i a = _mm_and_si128(s, l.alpha);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, l.alpha)) == 0xFFFF) {
            _mm_storeu_si128(out, _mm_or_si128(s, l.fill));
            continue;
        }
        __m128i d = _mm_loadu_si128(out);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, l.zero)) == 0xFFFF) {
            _mm_storeu_si128(out, _mm_or_si128(d, l.fill));
            continue;
        }
        _mm_storeu_si128(out, blend4(s, d, l));
    }
    return i;
}

int vector_part(std::uint32_t* dst, const std::uint32_t* texels, int n, std::uint32_t diffuse,
                const SpritePixel& sprite) {
    if (n < 4) return 0;
    const Lanes l(diffuse, sprite);
    bool white = diffuse == 0xFFFFFFFFu;
    if (white) return sprite.blend ? run4<true, true>(dst, texels, n, l) : run4<true, false>(dst, texels, n, l);
    return sprite.blend ? run4<false, true>(dst, texels, n, l) : run4<false, false>(dst, texels, n, l);
}

#else

int vector_part(std::uint32_t*, const std::uint32_t*, int, std::uint32_t, const SpritePixel&) { return 0; }

#endif

}  // namespace

void sprite_run(std::uint32_t* dst, const std::uint32_t* texels, int n, std::uint32_t diffuse,
                const SpritePixel& sprite) {
    for (int i = vector_part(dst, texels, n, diffuse, sprite); i < n; ++i) dst[i] = sprite(texels[i], diffuse, dst[i]);
}

}  // namespace pf::raster
