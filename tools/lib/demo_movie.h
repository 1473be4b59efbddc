#pragma once
// MPEG-1 movies made with FFmpeg's encoder (libavcodec, libavformat): an MPEG program stream
// (.mpg) holding one MPEG-1 video stream, written bit-exact so that a build gives the same bytes
// every time.
#include <functional>
#include <string>

#include "tools/lib/tim2_writer.h"

namespace trk_tools {

struct MovieFormat {
    int width = 320;    // even; a multiple of 16 encodes best
    int height = 240;
    int fps = 25;       // one of MPEG-1's rates: 24, 25, 30, 50 or 60
    int frames = 50;
    int bit_rate = 1200000;
};

// Draws frame `index` (0 based) of width x height pixels into `frame`; alpha is ignored.
using MovieFrameFn = std::function<void(int index, RgbaImage& frame)>;

// False with a message in `error` when the format is unusable or FFmpeg refuses.
bool write_mpeg1_movie(const std::string& path, const MovieFormat& format, const MovieFrameFn& draw, std::string& error);

}  // namespace trk_tools
