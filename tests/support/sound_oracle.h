#pragma once
// Test helpers for sound: FFmpeg's own reading of a file (demuxer and decoder) as the oracle the
// engine's decoding is compared with, and small edits of RIFF WAVE bytes for broken fixtures.
#include <string>
#include <vector>

#include "core/types.h"

namespace trk_test {

struct DecodedSound {
    int channels = 0;
    int rate = 0;
    std::vector<i16> samples;  // interleaved
};

// Decodes the first audio stream of a file to 16-bit samples at its own rate. False when FFmpeg
// cannot read it.
bool ffmpeg_decode(const std::string& path, DecodedSound& out);

// The file's bytes as 16-bit samples (for comparing a PCM buffer with DecodedSound::samples).
std::vector<i16> as_samples(const std::vector<u8>& bytes);

// Offset of the first chunk `id` in a RIFF WAVE byte string, or -1.
long find_chunk(const std::vector<u8>& wav, const char* id);
// Cuts `bytes` off the end of the data chunk (it must be the last chunk) and fixes the sizes.
void cut_data(std::vector<u8>& wav, u32 bytes);
void put_u32_at(std::vector<u8>& bytes, std::size_t at, u32 value);
void put_u16_at(std::vector<u8>& bytes, std::size_t at, u16 value);

}  // namespace trk_test
