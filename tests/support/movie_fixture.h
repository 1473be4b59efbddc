#pragma once
// Writes a small MPEG program stream at test time with FFmpeg's encoders: mpeg1video 320 x 240 at
// 25 fps, each second one solid colour (the colours given), and, when asked, an mp2 stereo 44100 Hz
// tone. True when the file was written.
#include <cstdint>
#include <string>
#include <vector>

namespace trk_test {

struct MovieSpec {
    std::vector<std::uint32_t> colours = {0xFFFF0000u, 0xFF0000FFu};  // one per second, A8R8G8B8
    bool sound = true;
};

bool write_test_movie(const std::string& path, const MovieSpec& spec = {});

}  // namespace trk_test
