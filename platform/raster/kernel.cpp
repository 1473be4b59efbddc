#include "platform/raster/kernel.h"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#define TRK_X86_VECTORS 1
#endif

namespace pf::raster {

namespace {

#if defined(TRK_X86_VECTORS)

// The 128-bit steps. Channels are widened to 16-bit lanes (b, g, r, a per pixel); no lane sum
// exceeds 255 * 255 + 127, below which (x + (x >> 8) + 1) >> 8 is exactly x / 255.
namespace sse2 {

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
        : fill(_mm_set1_epi32(static_cast<int>(sprite.fill))), keep(sprite.alpha_modulate ? zero : alpha),
          diffuse(_mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(diffuse_color)), zero)) {}
};

inline __m128i div255(__m128i x, const Lanes& l) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), l.one), 8);
}

// modulate_fast, keeping the texel alpha unless the alpha is modulated too.
inline __m128i modulate(__m128i t, const Lanes& l) {
    __m128i lo = _mm_unpacklo_epi8(t, l.zero), hi = _mm_unpackhi_epi8(t, l.zero);
    lo = div255(_mm_add_epi16(_mm_mullo_epi16(lo, l.diffuse), l.c127), l);
    hi = div255(_mm_add_epi16(_mm_mullo_epi16(hi, l.diffuse), l.c127), l);
    __m128i m = _mm_packus_epi16(lo, hi);
    return _mm_or_si128(_mm_andnot_si128(l.keep, m), _mm_and_si128(l.keep, t));
}

// Source alpha over the destination. For alpha 255 and 0 the formula gives the source and the
// destination exactly, as the scalar shortcuts do.
inline __m128i blend(__m128i s, __m128i d, const Lanes& l) {
    __m128i s_lo = _mm_unpacklo_epi8(s, l.zero), s_hi = _mm_unpackhi_epi8(s, l.zero);
    __m128i d_lo = _mm_unpacklo_epi8(d, l.zero), d_hi = _mm_unpackhi_epi8(d, l.zero);
    __m128i a_lo = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s_lo, 0xFF), 0xFF);
    __m128i a_hi = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s_hi, 0xFF), 0xFF);
    __m128i x_lo = _mm_add_epi16(
        _mm_add_epi16(_mm_mullo_epi16(s_lo, a_lo), _mm_mullo_epi16(d_lo, _mm_sub_epi16(l.c255, a_lo))), l.c127);
    __m128i x_hi = _mm_add_epi16(
        _mm_add_epi16(_mm_mullo_epi16(s_hi, a_hi), _mm_mullo_epi16(d_hi, _mm_sub_epi16(l.c255, a_hi))), l.c127);
    return _mm_or_si128(_mm_packus_epi16(div255(x_lo, l), div255(x_hi, l)), l.fill);
}

template <bool kWhite, bool kBlend>
int run(std::uint32_t* dst, const std::uint32_t* texels, int n, const Lanes& l) {
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(texels + i));
        __m128i s = kWhite ? t : modulate(t, l);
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
        _mm_storeu_si128(out, blend(s, d, l));
    }
    return i;
}

int part(std::uint32_t* dst, const std::uint32_t* texels, int n, std::uint32_t diffuse, const SpritePixel& sprite) {
    if (n < 4) return 0;
    const Lanes l(diffuse, sprite);
    if (diffuse == 0xFFFFFFFFu)
        return sprite.blend ? run<true, true>(dst, texels, n, l) : run<true, false>(dst, texels, n, l);
    return sprite.blend ? run<false, true>(dst, texels, n, l) : run<false, false>(dst, texels, n, l);
}

}  // namespace sse2

// The same steps on 256 bits; unpacking and packing stay within each 128-bit half, so the pixel
// order is kept.
namespace avx2 {

#define TRK_AVX2 __attribute__((target("avx2")))

struct Lanes {
    __m256i zero, c127, one, c255, alpha, fill, keep, diffuse;
    TRK_AVX2 Lanes(std::uint32_t diffuse_color, const SpritePixel& sprite) {
        zero = _mm256_setzero_si256();
        c127 = _mm256_set1_epi16(127);
        one = _mm256_set1_epi16(1);
        c255 = _mm256_set1_epi16(255);
        alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
        fill = _mm256_set1_epi32(static_cast<int>(sprite.fill));
        keep = sprite.alpha_modulate ? zero : alpha;
        diffuse = _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(diffuse_color)), zero);
    }
};

TRK_AVX2 inline __m256i div255(__m256i x, const Lanes& l) {
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(x, _mm256_srli_epi16(x, 8)), l.one), 8);
}

TRK_AVX2 inline __m256i modulate(__m256i t, const Lanes& l) {
    __m256i lo = _mm256_unpacklo_epi8(t, l.zero), hi = _mm256_unpackhi_epi8(t, l.zero);
    lo = div255(_mm256_add_epi16(_mm256_mullo_epi16(lo, l.diffuse), l.c127), l);
    hi = div255(_mm256_add_epi16(_mm256_mullo_epi16(hi, l.diffuse), l.c127), l);
    __m256i m = _mm256_packus_epi16(lo, hi);
    return _mm256_or_si256(_mm256_andnot_si256(l.keep, m), _mm256_and_si256(l.keep, t));
}

TRK_AVX2 inline __m256i blend(__m256i s, __m256i d, const Lanes& l) {
    __m256i s_lo = _mm256_unpacklo_epi8(s, l.zero), s_hi = _mm256_unpackhi_epi8(s, l.zero);
    __m256i d_lo = _mm256_unpacklo_epi8(d, l.zero), d_hi = _mm256_unpackhi_epi8(d, l.zero);
    __m256i a_lo = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s_lo, 0xFF), 0xFF);
    __m256i a_hi = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s_hi, 0xFF), 0xFF);
    __m256i x_lo = _mm256_add_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(s_lo, a_lo), _mm256_mullo_epi16(d_lo, _mm256_sub_epi16(l.c255, a_lo))),
        l.c127);
    __m256i x_hi = _mm256_add_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(s_hi, a_hi), _mm256_mullo_epi16(d_hi, _mm256_sub_epi16(l.c255, a_hi))),
        l.c127);
    return _mm256_or_si256(_mm256_packus_epi16(div255(x_lo, l), div255(x_hi, l)), l.fill);
}

template <bool kWhite, bool kBlend>
TRK_AVX2 int run(std::uint32_t* dst, const std::uint32_t* texels, int n, const Lanes& l) {
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(texels + i));
        __m256i s = kWhite ? t : modulate(t, l);
        __m256i* out = reinterpret_cast<__m256i*>(dst + i);
        if (!kBlend) {
            _mm256_storeu_si256(out, _mm256_or_si256(s, l.fill));
            continue;
        }
        __m256i a = _mm256_and_si256(s, l.alpha);
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(a, l.alpha)) == -1) {
            _mm256_storeu_si256(out, _mm256_or_si256(s, l.fill));
            continue;
        }
        __m256i d = _mm256_loadu_si256(out);
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(a, l.zero)) == -1) {
            _mm256_storeu_si256(out, _mm256_or_si256(d, l.fill));
            continue;
        }
        _mm256_storeu_si256(out, blend(s, d, l));
    }
    return i;
}

TRK_AVX2 int part(std::uint32_t* dst, const std::uint32_t* texels, int n, std::uint32_t diffuse,
                  const SpritePixel& sprite) {
    if (n < 8) return 0;
    const Lanes l(diffuse, sprite);
    if (diffuse == 0xFFFFFFFFu)
        return sprite.blend ? run<true, true>(dst, texels, n, l) : run<true, false>(dst, texels, n, l);
    return sprite.blend ? run<false, true>(dst, texels, n, l) : run<false, false>(dst, texels, n, l);
}

// The last 1..7 pixels of a run in one masked step; the lanes past n are neither read nor written.
TRK_AVX2 void tail(std::uint32_t* dst, const std::uint32_t* texels, int n, std::uint32_t diffuse,
                   const SpritePixel& sprite) {
    const Lanes l(diffuse, sprite);
    const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    int* out = reinterpret_cast<int*>(dst);
    __m256i t = _mm256_maskload_epi32(reinterpret_cast<const int*>(texels), mask);
    __m256i s = diffuse == 0xFFFFFFFFu ? t : modulate(t, l);
    __m256i r = sprite.blend ? blend(s, _mm256_maskload_epi32(out, mask), l) : _mm256_or_si256(s, l.fill);
    _mm256_maskstore_epi32(out, mask, r);
}

#undef TRK_AVX2

}  // namespace avx2

VectorLevel detect() {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return VectorLevel::Avx2;
    if (__builtin_cpu_supports("sse2")) return VectorLevel::Sse2;
    return VectorLevel::Scalar;
}

// The widest level takes the whole steps and then the rest in one step of its own (short runs, such
// as the mosaic's 7-pixel blocks, are common): a masked step under AVX2, a padded one under SSE2.
// Lanes never mix, so either gives the bytes of the scalar pixel.
int vector_part(VectorLevel level, std::uint32_t* dst, const std::uint32_t* texels, int n, std::uint32_t diffuse,
                const SpritePixel& sprite) {
    if (level == VectorLevel::Scalar || n <= 0) return 0;
    if (level == VectorLevel::Avx2) {
        const int done = avx2::part(dst, texels, n, diffuse, sprite);
        if (done < n) avx2::tail(dst + done, texels + done, n - done, diffuse, sprite);
        return n;
    }
    const int done = sse2::part(dst, texels, n, diffuse, sprite);
    if (done < n) {
        std::uint32_t t[4] = {}, d[4] = {};
        for (int i = done; i < n; ++i) t[i - done] = texels[i], d[i - done] = dst[i];
        sse2::part(d, t, 4, diffuse, sprite);
        for (int i = done; i < n; ++i) dst[i] = d[i - done];
    }
    return n;
}

#else

VectorLevel detect() { return VectorLevel::Scalar; }

int vector_part(VectorLevel, std::uint32_t*, const std::uint32_t*, int, std::uint32_t, const SpritePixel&) {
    return 0;
}

#endif

}  // namespace

VectorLevel vector_level() {
    static const VectorLevel level = detect();
    return level;
}

void sprite_run_at(VectorLevel level, std::uint32_t* dst, const std::uint32_t* texels, int n, std::uint32_t diffuse,
                   const SpritePixel& sprite) {
    level = std::min(level, vector_level());
    for (int i = vector_part(level, dst, texels, n, diffuse, sprite); i < n; ++i)
        dst[i] = sprite(texels[i], diffuse, dst[i]);
}

void sprite_run(std::uint32_t* dst, const std::uint32_t* texels, int n, std::uint32_t diffuse,
                const SpritePixel& sprite) {
    sprite_run_at(vector_level(), dst, texels, n, diffuse, sprite);
}

}  // namespace pf::raster
