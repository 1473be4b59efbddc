#pragma once
// The parts of the TIM2 layout that the engine reads: one file header of 16 bytes, then the first
// picture's header of 48 bytes, its image data at 64 and its colour table right after the image.
// Little-endian throughout.
#include <cstring>

#include "core/types.h"

namespace tim2 {

inline constexpr u32 kSignatureOffset = 0;
inline constexpr u32 kClutSizeOffset = 20;
inline constexpr u32 kImageSizeOffset = 24;
inline constexpr u32 kColourCountOffset = 30;
inline constexpr u32 kImageTypeOffset = 35;
inline constexpr u32 kWidthOffset = 36;
inline constexpr u32 kHeightOffset = 38;
inline constexpr u32 kImageDataOffset = 64;

inline constexpr u8 kType16 = 1;
inline constexpr u8 kType24 = 2;
inline constexpr u8 kType32 = 3;
inline constexpr u8 kTypeIndexed4 = 4;
inline constexpr u8 kTypeIndexed8 = 5;

inline constexpr char kSignature[4] = {'T', 'I', 'M', '2'};

inline bool has_signature(const u8* file, u32 size) {
    return file && size >= 4 && std::memcmp(file, kSignature, 4) == 0;
}

inline u16 read_u16(const u8* p) { return static_cast<u16>(p[0] | p[1] << 8); }
inline u32 read_u32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }

// The colour-table entry an 8-bit index reads: inside every block of 32 entries the second and
// third runs of eight are swapped. The mapping is its own inverse, so writers use it as well.
constexpr u32 clut_entry(u32 index) {
    u32 low = index & 0x1F;
    if (low >= 8 && low < 16) low += 8;
    else if (low >= 16 && low < 24) low -= 8;
    return (index & 0xE0) + low;
}

// Bytes of image data a picture of `pixels` pixels needs, by image type. Types the engine does
// not decode still have their size checked, so a header cannot ask for a buffer out of all
// proportion to its file; unknown types count one byte a pixel.
constexpr u64 image_bytes(u8 type, u64 pixels) {
    switch (type) {
        case kType16: return pixels * 2;
        case kType24: return pixels * 3;
        case kType32: return pixels * 4;
        case kTypeIndexed4: return (pixels + 1) / 2;
        default: return pixels;
    }
}

}  // namespace tim2
