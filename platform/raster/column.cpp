/*
 * Writes one colour down a column of pixels, choosing by its alpha and the blend setting between
 * storing it, keeping the pixels and blending. In the blend, blend_steps takes the rows four at a
 * time and returns how many it did, and ConstantBlend finishes the rest one by one. Both round
 * alike, so a pixel's bytes do not depend on which of them handled it.
 */
#include "platform/raster/column.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define TRK_X86_VECTORS 1
#endif

namespace pf::raster {

namespace {

// The blend of one constant source of alpha 1..254: its share s * a + 127 and the destination's
// share 255 - a, two channels to a 32-bit lane as SpritePixel has them.
struct ConstantBlend {
    // With the destination's share added, a lane reaches at most 255 * 255 + 127 = 65152, so it
    // stays within 16 bits and never carries into the channel above.
    std::uint32_t rb, ag, ia, fill;
    ConstantBlend(std::uint32_t source, std::uint32_t fill_alpha)
        : rb((source & 0x00FF00FFu) * (source >> 24) + 0x007F007Fu),
          ag(((source >> 8) & 0x00FF00FFu) * (source >> 24) + 0x007F007Fu),
          ia(255 - (source >> 24)),
          fill(fill_alpha) {}
    std::uint32_t operator()(std::uint32_t dest) const {
        // Alpha and green are shifted down into the lanes for the multiplication and back up by 8
        // after the division.
        return div255_lanes(rb + (dest & 0x00FF00FFu) * ia) | div255_lanes(ag + ((dest >> 8) & 0x00FF00FFu) * ia) << 8 |
               fill;
    }
};

#if defined(TRK_X86_VECTORS)

// Four pixels a step: each channel widened to a 16-bit lane, s * a + 128 + d * (255 - a) at most
// 65153, and for x up to 65534, (x - 128 + 127) / 255 is exactly (x * 257) >> 16.
std::int64_t blend_steps(std::uint32_t* px, std::ptrdiff_t pitch, std::int64_t rows, std::uint32_t source,
                         std::uint32_t fill) {
    const std::uint32_t a = source >> 24;
    const __m128i zero = _mm_setzero_si128();
    const __m128i share = _mm_add_epi16(
        _mm_mullo_epi16(_mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(source)), zero),
                        _mm_set1_epi16(static_cast<short>(a))),
        _mm_set1_epi16(128));
    const __m128i ia = _mm_set1_epi16(static_cast<short>(255 - a));
    const __m128i c257 = _mm_set1_epi16(257);
    const __m128i fill4 = _mm_set1_epi32(static_cast<int>(fill));
    std::int64_t k = 0;
    for (; k + 4 <= rows; k += 4) {
        std::uint32_t* p0 = px + k * pitch;
        std::uint32_t* p1 = p0 + pitch;
        std::uint32_t* p2 = p1 + pitch;
        std::uint32_t* p3 = p2 + pitch;
        const __m128i d01 = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(*p0)),
                                               _mm_cvtsi32_si128(static_cast<int>(*p1)));
        const __m128i d23 = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(*p2)),
                                               _mm_cvtsi32_si128(static_cast<int>(*p3)));
        // With s = 200, a = 100 and d = 50 a lane holds 20000 + 128 + 7750 = 27878, and (27878 *
        // 257) >> 16 gives 109. The multiplication must be the unsigned one, since sums pass
        // 32767.
        const __m128i lo = _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d01, zero), ia), share), c257);
        const __m128i hi = _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d23, zero), ia), share), c257);
        const __m128i out = _mm_or_si128(_mm_packus_epi16(lo, hi), fill4);
        *p0 = static_cast<std::uint32_t>(_mm_cvtsi128_si32(out));
        *p1 = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(out, 1)));
        *p2 = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(out, 2)));
        *p3 = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(out, 3)));
    }
    // A multiple of 4: for 10 rows this is 8, leaving rows 8 and 9 to the caller.
    return k;
}

#else

// Without the vectors no row is done here, so the caller's loop blends them all.
std::int64_t blend_steps(std::uint32_t*, std::ptrdiff_t, std::int64_t, std::uint32_t, std::uint32_t) { return 0; }

#endif

}  // namespace

void sprite_column(std::uint32_t* px, std::ptrdiff_t pitch, std::int64_t rows, std::uint32_t source,
                   const SpritePixel& sprite) {
    const std::uint32_t a = source >> 24;
    if (!sprite.blend || a == 255) {
        for (std::int64_t k = 0; k < rows; ++k) px[k * pitch] = source | sprite.fill;
        return;
    }
    // With alpha 0 the blend would give each pixel back unchanged, so only the fill bits need
    // setting.
    if (a == 0) {
        if (sprite.fill != 0)
            for (std::int64_t k = 0; k < rows; ++k) px[k * pitch] |= sprite.fill;
        return;
    }
    const std::int64_t done = blend_steps(px, pitch, rows, source, sprite.fill);
    const ConstantBlend blend(source, sprite.fill);
    for (std::int64_t k = done; k < rows; ++k) px[k * pitch] = blend(px[k * pitch]);
}

}  // namespace pf::raster
