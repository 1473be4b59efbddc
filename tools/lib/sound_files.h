#pragma once
// Sound files for fixtures and the demo game: RIFF WAVE files of PCM, WAVE files compressed by
// FFmpeg's encoders (IMA ADPCM, Microsoft ADPCM), MP3 files (libmp3lame) and Ogg Vorbis streams
// made with libvorbisenc.
#include <string>
#include <vector>

#include "core/types.h"

namespace trk_tools {

// A RIFF WAVE file holding `data` as PCM of that shape (8-bit data is unsigned, as WAVE keeps it).
std::vector<u8> make_pcm_wav(const std::vector<u8>& data, int channels, int rate, int bits);
// 16-bit samples (interleaved) as little-endian bytes.
std::vector<u8> pcm16_bytes(const std::vector<i16>& samples);
// A test signal: a sine sweep with a little noise, `frames` frames of `channels` interleaved.
std::vector<i16> test_signal(int frames, int channels, int rate, int amplitude = 12000);

// Encodes 16-bit samples into a WAVE file with an FFmpeg encoder ("adpcm_ima_wav", "adpcm_ms",
// "pcm_alaw", ...). False with a message when the encoder or the muxer refuses.
bool write_encoded_wav(const std::string& path, const std::vector<i16>& samples, int channels, int rate,
                       const char* encoder, std::string& error);

// An MPEG layer III file (libmp3lame at a constant `bit_rate` in bit/s) as FFmpeg's muxer writes it:
// an ID3v2 tag, an Info frame with the encoder delay, then the audio frames; without `tags`, the
// audio frames alone.
bool write_encoded_mp3(const std::string& path, const std::vector<i16>& samples, int channels, int rate,
                       int bit_rate, std::string& error, bool tags = true);

// An Ogg Vorbis stream of 16-bit samples at a VBR quality from -0.1 to 1. Empty on failure.
// A comment (as "TAG=value") goes into the comment header when given.
std::vector<u8> encode_ogg_vorbis(const std::vector<i16>& samples, int channels, int rate, float quality = 0.4f,
                                  const char* comment = nullptr);

}  // namespace trk_tools
