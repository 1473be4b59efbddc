/*
 * Checks the header of a TIM2 file against the file's length, then converts its first picture to
 * four bytes a pixel. Decode gathers the header fields in a local record, gets a buffer sized in
 * whole 256 x 256 tiles and picks a loop by image type. Colours with 24 or 32 bits go through
 * block loops with an optional AVX2 build, indexed ones through a table of 256 ready pixels.
 * GetInfo then hands out the sizes and the pixel pointer.
 */
#include "graphics/tim2_reader.h"

#include <cstring>

#include "core/trace.h"
#include "graphics/tim2_format.h"

namespace {

// Rounds up: 256 gives 1 tile, 257 gives 2 and 0 gives 0.
u32 tiles_for(u32 size) { return size / 256 + (size % 256 != 0); }

// Pixels go in blocks of a fixed count, which the compiler turns into vector shuffles. On x86-64
// a second build of each loop uses AVX2 byte shuffles when the processor has them; the choice is
// made by a plain test at run time (no loader-resolved functions, which sanitizers cannot run).
constexpr u64 kBlock = 16;
#if defined(__x86_64__) && defined(__GNUC__)
#define TRK_AVX2_LOOPS 1
// Inlining must be forced: the loops have to be compiled inside the AVX2 functions to use those
// instructions, and a plain call would run the ordinary build.
#define TRK_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define TRK_AVX2_LOOPS 0
#define TRK_ALWAYS_INLINE inline
#endif

// The file stores R, G, B; the output is B, G, R with full alpha, since the source has none.
TRK_ALWAYS_INLINE void rgb24_pixel(const u8* src, u8* out) {
    out[0] = src[2];
    out[1] = src[1];
    out[2] = src[0];
    out[3] = 255;
}

TRK_ALWAYS_INLINE void rgba32_pixel(const u8* src, u8* out) {
    out[0] = src[2];
    out[1] = src[1];
    out[2] = src[0];
    out[3] = src[3];
}

// The restrict qualifiers promise that source and output do not overlap, so decoding in place is
// not allowed.
TRK_ALWAYS_INLINE void rgb24_loop(const u8* __restrict src, u8* __restrict out, u64 pixels) {
    u64 i = 0;
    for (; i + kBlock <= pixels; i += kBlock)
        for (u64 k = 0; k < kBlock; ++k) rgb24_pixel(src + (i + k) * 3, out + (i + k) * 4);
    // Finishes what is left after the whole blocks: 35 pixels are two blocks and 3 single ones.
    for (; i < pixels; ++i) rgb24_pixel(src + i * 3, out + i * 4);
}

TRK_ALWAYS_INLINE void rgba32_loop(const u8* __restrict src, u8* __restrict out, u64 pixels) {
    u64 i = 0;
    for (; i + kBlock <= pixels; i += kBlock)
        for (u64 k = 0; k < kBlock; ++k) rgba32_pixel(src + (i + k) * 4, out + (i + k) * 4);
    for (; i < pixels; ++i) rgba32_pixel(src + i * 4, out + i * 4);
}

#if TRK_AVX2_LOOPS
__attribute__((target("avx2"))) void rgb24_avx2(const u8* __restrict src, u8* __restrict out, u64 pixels) {
    rgb24_loop(src, out, pixels);
}
__attribute__((target("avx2"))) void rgba32_avx2(const u8* __restrict src, u8* __restrict out, u64 pixels) {
    rgba32_loop(src, out, pixels);
}
// Reads as false until its initialiser has run, so an earlier decode would use the ordinary loop.
const bool s_has_avx2 = __builtin_cpu_supports("avx2");
#endif

void decode_rgb24(const u8* __restrict src, u8* __restrict out, u64 pixels) {
#if TRK_AVX2_LOOPS
    if (s_has_avx2) return rgb24_avx2(src, out, pixels);
#endif
    rgb24_loop(src, out, pixels);
}

void decode_rgba32(const u8* __restrict src, u8* __restrict out, u64 pixels) {
#if TRK_AVX2_LOOPS
    if (s_has_avx2) return rgba32_avx2(src, out, pixels);
#endif
    rgba32_loop(src, out, pixels);
}

// Entries past the table's colour count or past its bytes read as transparent black.
void decode_indexed8(const u8* src, const u8* clut, u32 entries, u8* out, u64 pixels) {
    u32 lut[256];
    for (u32 b = 0; b < 256; ++b) {
        u32 e = tim2::clut_entry(b);
        // The limit applies to the swapped entry, not to the index. With 16 entries, index 8 maps
        // to 16 and turns transparent, while index 16 maps to 8 and gets its colour.
        if (e >= entries) {
            lut[b] = 0;
            continue;
        }
        const u8* c = clut + e * 4;
        // Packed so that a little-endian copy of the word writes B, G, R, A.
        lut[b] = u32(c[2]) | u32(c[1]) << 8 | u32(c[0]) << 16 | u32(c[3]) << 24;
    }
    for (u64 i = 0; i < pixels; ++i) std::memcpy(out + i * 4, &lut[src[i]], 4);
}

}  // namespace

cTim2Reader::~cTim2Reader() = default;

bool cTim2Reader::CanDecode(const u8* file, u32 size) { return tim2::has_signature(file, size); }

const cPictureInfo* cTim2Reader::GetInfo() {
    // Fetched on each call because the buffer belongs to the base class. The returned record is
    // this object's own and changes with the next Decode.
    m_info.pixels = Pixels();
    return &m_info;
}

bool cTim2Reader::Decode(const u8* file, u32 size) {
    // The highest header field ends at byte 40, so this length covers every read below.
    if (!file || size < tim2::kImageDataOffset) {
        trace("cTim2Reader::Decode : file too short [%u]", size);
        return false;
    }
    cPictureInfo info;
    std::memcpy(info.signature, file, 4);
    info.clut_size = tim2::read_u32(file + tim2::kClutSizeOffset);
    info.image_size = tim2::read_u32(file + tim2::kImageSizeOffset);
    info.image_type = file[tim2::kImageTypeOffset];
    info.width = tim2::read_u16(file + tim2::kWidthOffset);
    info.height = tim2::read_u16(file + tim2::kHeightOffset);
    info.tiles_x = tiles_for(info.width);
    info.tiles_y = tiles_for(info.height);
    info.padded_width = info.tiles_x * 256;
    info.padded_height = info.tiles_y * 256;

    const u64 pixels = u64(info.width) * info.height;
    // Summed in 64 bits, since two 32-bit sizes from the file could wrap and pass the test.
    const u64 end = u64(tim2::kImageDataOffset) + info.image_size + info.clut_size;
    if (end > size) {
        trace("cTim2Reader::Decode : data past the end of the file [%llu > %u]",
              static_cast<unsigned long long>(end), size);
        return false;
    }
    // Keeps the decode loops inside the image data: an 8-bit 640 x 448 picture needs 286720 bytes.
    if (info.image_size < tim2::image_bytes(info.image_type, pixels)) {
        trace("cTim2Reader::Decode : image data too small for %ux%u [%u]", info.width, info.height,
              info.image_size);
        return false;
    }

    const u64 buffer_bytes = u64(info.padded_width) * info.padded_height * 4;
    u8* out = AllocPixels(buffer_bytes);
    // Files refused above leave the earlier info and pixels alone; a failed allocation still
    // replaces the info.
    m_info = info;
    if (!out) {
        trace("cTim2Reader::Decode : pixel buffer allocation error");
        return false;
    }
    const u8* image = file + tim2::kImageDataOffset;
    const bool decoded = info.image_type == tim2::kType24 || info.image_type == tim2::kType32 ||
                         info.image_type == tim2::kTypeIndexed8;
    // Only what the picture does not cover needs clearing.
    const u64 covered = decoded ? pixels * 4 : 0;
    std::memset(out + covered, 0, buffer_bytes - covered);
    switch (info.image_type) {
        case tim2::kType24: decode_rgb24(image, out, pixels); break;
        case tim2::kType32: decode_rgba32(image, out, pixels); break;
        case tim2::kTypeIndexed8: {
            u32 entries = tim2::read_u16(file + tim2::kColourCountOffset);
            // The header's count may exceed the table: a count of 256 with 64 table bytes leaves
            // 16 entries.
            if (entries > info.clut_size / 4) entries = info.clut_size / 4;
            if (entries > 256) entries = 256;
            decode_indexed8(image, image + info.image_size, entries, out, pixels);
            break;
        }
        default:
            trace("cTim2Reader::Decode : image type %u is not decoded", info.image_type);
            break;
    }
    return true;
}
