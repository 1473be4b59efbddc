/*
 * Keeps one 8-bit indexed TIM2 picture in memory and answers which colour lies at a point.
 * tim2_load_color_map reads the file into a temporary buffer and passes it to
 * tim2_load_color_map_data, which checks it and copies pixels and palette into s_map.
 * tim2_color_at then looks points up there. Loading frees the old map first, so a failed load
 * leaves no map at all.
 */
#include "graphics/color_map.h"

#include <cstring>
#include <memory>
#include <new>

#include "core/file.h"
#include "core/trace.h"
#include "graphics/tim2_format.h"

// Points into s_map.block without owning it; null whenever no map is loaded.
u8* g_color_map = nullptr;

namespace {

struct ColorMapState {
    std::unique_ptr<u8[]> block;
    u16 width = 0;
    u16 height = 0;
    u16 colours = 0;
    u8 palette[256 * 4] = {};
    i32 last_x = -1;
    i32 last_y = -1;
    u16 last_colour = 0;
};

ColorMapState s_map;

// A new or freed map must not answer from the previous map's lookup.
void reset_cache() {
    // A query for (-1, -1) matches these starting values, so last_colour must be 0, the same
    // answer as for other points outside.
    s_map.last_x = -1;
    s_map.last_y = -1;
    s_map.last_colour = 0;
}

}  // namespace

void tim2_free_color_map() {
    s_map.block.reset();
    g_color_map = nullptr;
    reset_cache();
}

bool tim2_load_color_map_data(const u8* file, u32 size) {
    tim2_free_color_map();
    if (!tim2::has_signature(file, size) || size < tim2::kImageDataOffset) {
        trace("tim2_load_color_map : not a TIM2 file");
        return false;
    }
    if (file[tim2::kImageTypeOffset] != tim2::kTypeIndexed8) {
        trace("tim2_load_color_map : not an 8-bit indexed picture [%u]", file[tim2::kImageTypeOffset]);
        return false;
    }
    const u16 width = tim2::read_u16(file + tim2::kWidthOffset);
    const u16 height = tim2::read_u16(file + tim2::kHeightOffset);
    const u16 colours = tim2::read_u16(file + tim2::kColourCountOffset);
    const u32 image_size = tim2::read_u32(file + tim2::kImageSizeOffset);
    const u32 pixels = u32(width) * height;
    // Summed in 64 bits so that a huge image size from the file cannot wrap round and pass the
    // test below.
    const u64 clut_end = u64(tim2::kImageDataOffset) + image_size + u64(colours) * 4;
    // These limits protect the copies that follow: pixels must fit the block, 256 colours fill the
    // palette, and both image and palette must end within the file.
    if (size > kColorMapBytes || pixels > kColorMapBytes || colours > 256 || image_size < pixels ||
        clut_end > size) {
        trace("tim2_load_color_map : map sizes out of range [%ux%u, %u colours, %u bytes]", width,
              height, colours, size);
        return false;
    }

    s_map.block.reset(new (std::nothrow) u8[kColorMapBytes]);
    if (!s_map.block) {
        trace("tim2_load_color_map : map allocation error");
        return false;
    }
    u8* map = s_map.block.get();
    const u8* image = file + tim2::kImageDataOffset;
    // Indices go through clut_entry once here, so the palette can be copied in file order and
    // lookups need no remapping.
    for (u32 i = 0; i < pixels; ++i) map[i] = static_cast<u8>(tim2::clut_entry(image[i]));
    std::memset(map + pixels, 0, kColorMapBytes - pixels);
    std::memset(s_map.palette, 0, sizeof s_map.palette);
    // The palette is found by the stored image size, which may be larger than width times height.
    std::memcpy(s_map.palette, image + image_size, u32(colours) * 4);
    s_map.width = width;
    s_map.height = height;
    s_map.colours = colours;
    g_color_map = map;
    return true;
}

bool tim2_load_color_map(const cPacInfo* archive, const char* name) {
    tim2_free_color_map();
    if (!name) return false;
    std::unique_ptr<u8[]> buffer(new (std::nothrow) u8[kColorMapBytes]);
    if (!buffer) {
        trace("tim2_load_color_map : file buffer allocation error");
        return false;
    }
    // An entry larger than the buffer does not load.
    cFile file;
    const u32 size = archive ? file.LoadPacData(archive, name, buffer.get(), kColorMapBytes)
                             : file.LoadFile(name, buffer.get(), kColorMapBytes);
    if (size == 0) {
        trace("tim2_load_color_map : cannot read [%s]", name);
        return false;
    }
    // The loader copies what it needs, so the buffer can go when this function returns.
    return tim2_load_color_map_data(buffer.get(), size);
}

u16 tim2_color_at(i32 x, i32 y) {
    // This test comes before the map check, which is why freeing a map has to reset the cache.
    if (x == s_map.last_x && y == s_map.last_y) return s_map.last_colour;
    // The screen's own bounds are inclusive, as callers have always passed them.
    if (x < 0 || y < 0 || x > 640 || y > 480 || !g_color_map) return 0;
    // The map may be smaller than the screen; points beyond it give 0, which is also the value of
    // black.
    if (x >= s_map.width || y >= s_map.height) return 0;
    const u8* c = s_map.palette + u32(g_color_map[u32(y) * s_map.width + u32(x)]) * 4;
    // Packs the first three palette bytes as 5, 6 and 5 bits; the fourth is not used. Bytes 255,
    // 128, 0 become 31, 32, 0, which is 0xFC00.
    s_map.last_colour = static_cast<u16>((c[0] >> 3) << 11 | (c[1] >> 2) << 5 | (c[2] >> 3));
    s_map.last_x = x;
    s_map.last_y = y;
    return s_map.last_colour;
}
