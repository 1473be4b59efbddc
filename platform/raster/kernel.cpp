#include "platform/raster/kernel.h"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#define TRK_X86_VECTORS 1
#endif

namespace pf::raster {

namespace {

// Where the texel alpha is kept rather than modulated, the vector steps modulate it by 255 instead,
// which gives it back unchanged: (a * 255 + 127) / 255 = a.
std::uint32_t vector_diffuse(std::uint32_t diffuse, const SpritePixel& sprite) {
    return sprite.alpha_modulate ? diffuse : diffuse | 0xFF000000u;
}

#if defined(TRK_X86_VECTORS)

// The 128-bit steps. Channels are widened to 16-bit lanes (b, g, r, a per pixel); no lane sum
// exceeds 255 * 255 + 127 = 65152, and for x up to 65534, x / 255 is exactly
// ((x + 1) * 257) >> 16, one unsigned high multiply.
namespace sse2 {

struct Lanes {
    __m128i zero = _mm_setzero_si128();
    __m128i c128 = _mm_set1_epi16(128);  // the rounding 127 and the 1 of the division
    __m128i c255 = _mm_set1_epi16(255);
    __m128i c257 = _mm_set1_epi16(257);
    __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    __m128i fill;
    __m128i diffuse;   // the diffuse channels, twice
    bool fill_needed;  // pixels left as they are must still get the fill
    Lanes(std::uint32_t diffuse_color, const SpritePixel& sprite)
        : fill(_mm_set1_epi32(static_cast<int>(sprite.fill))),
          diffuse(_mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(diffuse_color)), zero)),
          fill_needed(sprite.fill != 0) {}
};

// (x + 128) / 255 for x + 128 at most 65534.
inline __m128i div255_rounded(__m128i x, const Lanes& l) { return _mm_mulhi_epu16(_mm_add_epi16(x, l.c128), l.c257); }

inline __m128i modulate(__m128i t, const Lanes& l) {
    __m128i lo = _mm_unpacklo_epi8(t, l.zero), hi = _mm_unpackhi_epi8(t, l.zero);
    lo = div255_rounded(_mm_mullo_epi16(lo, l.diffuse), l);
    hi = div255_rounded(_mm_mullo_epi16(hi, l.diffuse), l);
    return _mm_packus_epi16(lo, hi);
}

// Source alpha over the destination. For alpha 255 and 0 the formula gives the source and the
// destination exactly, as the scalar shortcuts do.
inline __m128i blend(__m128i s, __m128i d, const Lanes& l) {
    __m128i s_lo = _mm_unpacklo_epi8(s, l.zero), s_hi = _mm_unpackhi_epi8(s, l.zero);
    __m128i d_lo = _mm_unpacklo_epi8(d, l.zero), d_hi = _mm_unpackhi_epi8(d, l.zero);
    __m128i a_lo = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s_lo, 0xFF), 0xFF);
    __m128i a_hi = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s_hi, 0xFF), 0xFF);
    __m128i x_lo = _mm_add_epi16(_mm_mullo_epi16(s_lo, a_lo), _mm_mullo_epi16(d_lo, _mm_sub_epi16(l.c255, a_lo)));
    __m128i x_hi = _mm_add_epi16(_mm_mullo_epi16(s_hi, a_hi), _mm_mullo_epi16(d_hi, _mm_sub_epi16(l.c255, a_hi)));
    return _mm_or_si128(_mm_packus_epi16(div255_rounded(x_lo, l), div255_rounded(x_hi, l)), l.fill);
}

// Four texels, consecutive or picked by column.
template <bool kColumns>
inline __m128i load(const std::uint32_t* texels, const int* columns, int i) {
    if constexpr (kColumns)
        return _mm_setr_epi32(static_cast<int>(texels[columns[i]]), static_cast<int>(texels[columns[i + 1]]),
                              static_cast<int>(texels[columns[i + 2]]), static_cast<int>(texels[columns[i + 3]]));
    else
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(texels + i));
}

template <bool kWhite, bool kBlend, bool kColumns>
int run(std::uint32_t* dst, const std::uint32_t* texels, const int* columns, int n, const Lanes& l) {
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128i t = load<kColumns>(texels, columns, i);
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
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, l.zero)) == 0xFFFF) {
            if (l.fill_needed) _mm_storeu_si128(out, _mm_or_si128(_mm_loadu_si128(out), l.fill));
            continue;
        }
        _mm_storeu_si128(out, blend(s, _mm_loadu_si128(out), l));
    }
    return i;
}

template <bool kColumns>
int part(std::uint32_t* dst, const std::uint32_t* texels, const int* columns, int n, std::uint32_t diffuse,
         const SpritePixel& sprite) {
    if (n < 4) return 0;
    const Lanes l(diffuse, sprite);
    if (diffuse == 0xFFFFFFFFu)
        return sprite.blend ? run<true, true, kColumns>(dst, texels, columns, n, l)
                            : run<true, false, kColumns>(dst, texels, columns, n, l);
    return sprite.blend ? run<false, true, kColumns>(dst, texels, columns, n, l)
                        : run<false, false, kColumns>(dst, texels, columns, n, l);
}

}  // namespace sse2

// The same steps on 256 bits; unpacking and packing stay within each 128-bit half, so the pixel
// order is kept. The blend takes one byte multiply-add per channel pair: with the source and
// destination channels offset by -128 (signed bytes) and the weights a and 255 - a (unsigned),
// a * (s - 128) + (255 - a) * (d - 128) = s * a + d * (255 - a) - 32640 lies in -32640..32385, so
// the 16-bit sum never saturates, and adding 32768 gives the rounded sum plus one for the division.
namespace avx2 {

#define TRK_AVX2 __attribute__((target("avx2")))

struct Lanes {
    __m256i zero, c128, c257, c8000, flip, weight, alpha_lo, alpha_hi, alpha, fill, diffuse;
    __m256i beyond;    // bits of column steps past the eighth texel
    bool fill_needed;  // pixels left as they are must still get the fill
    int last_window;   // the last column from which eight texels of the row can be loaded
    TRK_AVX2 Lanes(std::uint32_t diffuse_color, const SpritePixel& sprite, int row_length = 0)
        : fill_needed(sprite.fill != 0), last_window(row_length - 8) {
        beyond = _mm256_set1_epi32(~7);
        zero = _mm256_setzero_si256();
        c128 = _mm256_set1_epi16(128);
        c257 = _mm256_set1_epi16(257);
        c8000 = _mm256_set1_epi16(static_cast<short>(0x8000));
        flip = _mm256_set1_epi8(static_cast<char>(0x80));
        weight = _mm256_set1_epi16(static_cast<short>(0xFF00));  // turns (a, a) into (a, 255 - a)
        // The alpha byte of pixels 0, 1 (and 2, 3) of each half, eight times each.
        alpha_lo = _mm256_setr_epi8(3, 3, 3, 3, 3, 3, 3, 3, 7, 7, 7, 7, 7, 7, 7, 7, 3, 3, 3, 3, 3, 3, 3, 3, 7, 7, 7, 7,
                                    7, 7, 7, 7);
        alpha_hi = _mm256_setr_epi8(11, 11, 11, 11, 11, 11, 11, 11, 15, 15, 15, 15, 15, 15, 15, 15, 11, 11, 11, 11,
                                    11, 11, 11, 11, 15, 15, 15, 15, 15, 15, 15, 15);
        alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
        fill = _mm256_set1_epi32(static_cast<int>(sprite.fill));
        diffuse = _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(diffuse_color)), zero);
    }
};

TRK_AVX2 inline __m256i modulate(__m256i t, const Lanes& l) {
    __m256i lo = _mm256_unpacklo_epi8(t, l.zero), hi = _mm256_unpackhi_epi8(t, l.zero);
    lo = _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(lo, l.diffuse), l.c128), l.c257);
    hi = _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(hi, l.diffuse), l.c128), l.c257);
    return _mm256_packus_epi16(lo, hi);
}

TRK_AVX2 inline __m256i blend(__m256i s, __m256i d, const Lanes& l) {
    const __m256i sf = _mm256_xor_si256(s, l.flip), df = _mm256_xor_si256(d, l.flip);
    const __m256i w_lo = _mm256_xor_si256(_mm256_shuffle_epi8(s, l.alpha_lo), l.weight);
    const __m256i w_hi = _mm256_xor_si256(_mm256_shuffle_epi8(s, l.alpha_hi), l.weight);
    __m256i lo = _mm256_maddubs_epi16(w_lo, _mm256_unpacklo_epi8(sf, df));
    __m256i hi = _mm256_maddubs_epi16(w_hi, _mm256_unpackhi_epi8(sf, df));
    lo = _mm256_mulhi_epu16(_mm256_add_epi16(lo, l.c8000), l.c257);
    hi = _mm256_mulhi_epu16(_mm256_add_epi16(hi, l.c8000), l.c257);
    return _mm256_or_si256(_mm256_packus_epi16(lo, hi), l.fill);
}

// Eight texels picked by column: scalar loads put together, which is faster than the gather
// instruction where it is microcoded. Columns from `last` on repeat the one before it, so that a
// short step reads no column past the run.
[[gnu::always_inline]] TRK_AVX2 inline __m256i pick(const std::uint32_t* texels, const int* c, int last = 7) {
    auto at = [&](int k) { return static_cast<int>(texels[c[std::min(k, last)]]); };
    const __m128i lo = _mm_setr_epi32(at(0), at(1), at(2), at(3));
    const __m128i hi = _mm_setr_epi32(at(4), at(5), at(6), at(7));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

// Eight texels picked by column. Where the eight columns lie within the eight texels from the
// first (a picture scaled up), those are loaded at once and put in place by one permutation.
[[gnu::always_inline]] TRK_AVX2 inline __m256i pick_window(const std::uint32_t* texels, const int* c,
                                                           const Lanes& l) {
    const int first = c[0];
    if (first <= l.last_window) {
        const __m256i step = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(c)),
                                              _mm256_set1_epi32(first));
        if (_mm256_testz_si256(step, l.beyond))
            return _mm256_permutevar8x32_epi32(
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(texels + first)), step);
    }
    return pick(texels, c);
}

// Eight texels, consecutive or picked by column.
template <bool kColumns>
[[gnu::always_inline]] TRK_AVX2 inline __m256i load(const std::uint32_t* texels, const int* columns, int i,
                                                    const Lanes& l) {
    if constexpr (kColumns)
        return pick_window(texels, columns + i, l);
    else
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(texels + i));
}

template <bool kWhite, bool kBlend, bool kColumns>
TRK_AVX2 int run(std::uint32_t* dst, const std::uint32_t* texels, const int* columns, int n, const Lanes& l) {
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i t = load<kColumns>(texels, columns, i, l);
        __m256i s = kWhite ? t : modulate(t, l);
        __m256i* out = reinterpret_cast<__m256i*>(dst + i);
        if (!kBlend) {
            _mm256_storeu_si256(out, _mm256_or_si256(s, l.fill));
            continue;
        }
        if (_mm256_testc_si256(s, l.alpha)) {  // every alpha 255
            _mm256_storeu_si256(out, _mm256_or_si256(s, l.fill));
            continue;
        }
        if (_mm256_testz_si256(s, l.alpha)) {  // every alpha 0
            if (l.fill_needed) _mm256_storeu_si256(out, _mm256_or_si256(_mm256_loadu_si256(out), l.fill));
            continue;
        }
        _mm256_storeu_si256(out, blend(s, _mm256_loadu_si256(out), l));
    }
    return i;
}

// The last 1..7 pixels of a run in one masked step; the lanes past n are neither read nor written.
TRK_AVX2 inline void tail(std::uint32_t* dst, const std::uint32_t* texels, const int* columns, int n, bool white,
                          bool blending, const Lanes& l) {
    const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    int* out = reinterpret_cast<int*>(dst);
    __m256i t = columns ? pick(texels, columns, n - 1)
                        : _mm256_maskload_epi32(reinterpret_cast<const int*>(texels), mask);
    __m256i s = white ? t : modulate(t, l);
    __m256i r = blending ? blend(s, _mm256_maskload_epi32(out, mask), l) : _mm256_or_si256(s, l.fill);
    _mm256_maskstore_epi32(out, mask, r);
}

// A whole run: the steps of eight, then the rest in one masked step.
template <bool kColumns>
TRK_AVX2 void sprite_steps(std::uint32_t* dst, const std::uint32_t* texels, const int* columns, int n,
                           std::uint32_t diffuse, const SpritePixel& sprite, int row_length) {
    const Lanes l(diffuse, sprite, row_length);
    const bool white = diffuse == 0xFFFFFFFFu;
    int done = 0;
    if (n >= 8) {
        if (white)
            done = sprite.blend ? run<true, true, kColumns>(dst, texels, columns, n, l)
                                : run<true, false, kColumns>(dst, texels, columns, n, l);
        else
            done = sprite.blend ? run<false, true, kColumns>(dst, texels, columns, n, l)
                                : run<false, false, kColumns>(dst, texels, columns, n, l);
    }
    if (done < n)
        tail(dst + done, kColumns ? texels : texels + done, kColumns ? columns + done : nullptr, n - done, white,
             sprite.blend, l);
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
// Lanes never mix, so either gives the bytes of the scalar pixel. `columns`, when set, picks the
// texels.
int vector_part(VectorLevel level, std::uint32_t* dst, const std::uint32_t* texels, const int* columns, int n,
                std::uint32_t diffuse, const SpritePixel& sprite, int row_length = 0) {
    if (level == VectorLevel::Scalar || n <= 0) return 0;
    diffuse = vector_diffuse(diffuse, sprite);
    if (level == VectorLevel::Avx2) {
        if (columns)
            avx2::sprite_steps<true>(dst, texels, columns, n, diffuse, sprite, row_length);
        else
            avx2::sprite_steps<false>(dst, texels, nullptr, n, diffuse, sprite, row_length);
        return n;
    }
    const int done = columns ? sse2::part<true>(dst, texels, columns, n, diffuse, sprite)
                             : sse2::part<false>(dst, texels, nullptr, n, diffuse, sprite);
    if (done < n) {
        std::uint32_t t[4] = {}, d[4] = {};
        for (int i = done; i < n; ++i) t[i - done] = columns ? texels[columns[i]] : texels[i], d[i - done] = dst[i];
        sse2::part<false>(d, t, nullptr, 4, diffuse, sprite);
        for (int i = done; i < n; ++i) dst[i] = d[i - done];
    }
    return n;
}

#else

VectorLevel detect() { return VectorLevel::Scalar; }

int vector_part(VectorLevel, std::uint32_t*, const std::uint32_t*, const int*, int, std::uint32_t,
                const SpritePixel&, int = 0) {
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
    for (int i = vector_part(level, dst, texels, nullptr, n, diffuse, sprite); i < n; ++i)
        dst[i] = sprite(texels[i], diffuse, dst[i]);
}

// Runs are short and many (a row part of a cell, a block of a mosaic): the widest level is called
// straight away.
void sprite_run(std::uint32_t* dst, const std::uint32_t* texels, int n, std::uint32_t diffuse,
                const SpritePixel& sprite) {
#if defined(TRK_X86_VECTORS)
    if (vector_level() == VectorLevel::Avx2) {
        if (n > 0) avx2::sprite_steps<false>(dst, texels, nullptr, n, vector_diffuse(diffuse, sprite), sprite, 0);
        return;
    }
#endif
    sprite_run_at(vector_level(), dst, texels, n, diffuse, sprite);
}

void sprite_run_columns_at(VectorLevel level, std::uint32_t* dst, const std::uint32_t* row, int row_length,
                           const int* columns, int n, std::uint32_t diffuse, const SpritePixel& sprite) {
    level = std::min(level, vector_level());
    for (int i = vector_part(level, dst, row, columns, n, diffuse, sprite, row_length); i < n; ++i)
        dst[i] = sprite(row[columns[i]], diffuse, dst[i]);
}

void sprite_run_columns(std::uint32_t* dst, const std::uint32_t* row, int row_length, const int* columns, int n,
                        std::uint32_t diffuse, const SpritePixel& sprite) {
#if defined(TRK_X86_VECTORS)
    if (vector_level() == VectorLevel::Avx2) {
        if (n > 0) avx2::sprite_steps<true>(dst, row, columns, n, vector_diffuse(diffuse, sprite), sprite, row_length);
        return;
    }
#endif
    sprite_run_columns_at(vector_level(), dst, row, row_length, columns, n, diffuse, sprite);
}

}  // namespace pf::raster
