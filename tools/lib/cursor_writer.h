#pragma once
// Cursor files for fixtures: a static cursor (.cur: an icon directory of one 32-bit DIB picture with
// its AND mask and hot spot) and an animated cursor (.ani: a RIFF "ACON" file of .cur frames with a
// step sequence and rates in jiffies).
#include <cstdint>
#include <vector>

namespace trk_tools {

struct CursorPicture {
    int width = 0;   // 1 to 256
    int height = 0;
    int hot_x = 0;
    int hot_y = 0;
    std::vector<std::uint32_t> argb;  // width x height, top row first; alpha 0 is transparent
};

std::vector<std::uint8_t> cur_write(const CursorPicture& picture);
// `sequence` and `rates` may be empty (frames in order, the default rate for every step).
std::vector<std::uint8_t> ani_write(const std::vector<CursorPicture>& frames, const std::vector<std::uint32_t>& sequence,
                                    const std::vector<std::uint32_t>& rates, std::uint32_t default_rate = 6);

}  // namespace trk_tools
