#pragma once
// A hit map of the message window's button bar, written by the TIM2 writer: each button's
// rectangle in its RGB565 colour, everything else colour 0. The map is shorter than the screen.
#include <iterator>
#include <vector>

#include "core/types.h"
#include "tools/lib/tim2_writer.h"

namespace {

struct HitBox {
    u16 colour;
    i32 x, y, w, h;
};
// Buttons on the bar's row, the hide box below the load button's right edge.
constexpr HitBox HIT_BOXES[] = {
    {0x0800, 379, 323, 30, 21}, {0x1000, 410, 323, 30, 21}, {0x1800, 441, 323, 30, 21},
    {0x2800, 472, 323, 30, 21}, {0x3000, 503, 323, 30, 21}, {0x3800, 534, 323, 30, 21},
    {0x4000, 565, 323, 30, 21}, {0x5000, 596, 323, 28, 21}, {0x5800, 624, 344, 15, 15},
};
// The map stops above the bottom of the screen: nothing below it is a button.
constexpr u16 MAP_W = 640, MAP_H = 360;

std::vector<u8> hit_map_file() {
    std::vector<u8> palette(4 * 16, 0);
    std::vector<u8> image(size_t(MAP_W) * MAP_H, 0);
    for (size_t k = 0; k < std::size(HIT_BOXES); ++k) {
        const HitBox& b = HIT_BOXES[k];
        const u8 index = u8(k + 1);
        palette[index * 4 + 0] = u8((b.colour >> 11) << 3);  // RGB565 red back to 8 bits
        palette[index * 4 + 3] = 255;
        for (i32 y = b.y; y < b.y + b.h; ++y)
            for (i32 x = b.x; x < b.x + b.w; ++x) image[size_t(y) * MAP_W + x] = index;
    }
    palette[3] = 255;
    return trk_tools::tim2_write(trk_tools::kTim2Type8, MAP_W, MAP_H, image, palette);
}

}  // namespace
