#pragma once
// Windows Media files for tests and benchmarks, made with FFmpeg's asf muxer, wmav2 encoder and
// wmv2 encoder; and the plain libavcodec decode of any audio file, the yardstick for the engine's
// media reader.
#include <string>
#include <vector>

#include "core/types.h"

namespace trk_tools {

struct AsfContent {
    std::vector<i16> samples;  // interleaved; empty: no audio stream
    int channels = 2;
    int rate = 44100;
    int video_frames = 0;      // frames of a small wmv2 picture at 10 a second; 0: no video stream
};

// Writes the content as an ASF file. False with a message when an encoder or the muxer refuses.
bool write_asf(const std::string& path, const AsfContent& content, std::string& error);

// `seconds` of a sine of `hz` at `amplitude`, interleaved over `channels`.
std::vector<i16> sine_samples(double seconds, double hz, int channels, int rate, double amplitude = 12000);

// The first audio stream of a file decoded straight with libavcodec and converted to interleaved
// s16 at its own rate (at most 2 channels). False with a message.
bool decode_audio_direct(const std::string& path, std::vector<i16>& samples, int& channels, int& rate,
                         std::string& error);

}  // namespace trk_tools
