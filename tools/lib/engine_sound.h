#pragma once
// A sound file read by the engine's own readers (the WAVE reader with its codec conversion, the
// Ogg Vorbis and MP3 one-shot decoders, the media reader of the music stream), as the PCM the engine
// would play.
#include <string>
#include <vector>

#include "core/types.h"

namespace trk_tools {

struct EngineSound {
    std::string kind;       // "WAV", "Ogg Vorbis", "MP3" or "Windows Media"
    u16 source_tag = 0;     // the WAVE format tag as stored (0 for Ogg)
    u16 channels = 0;
    u32 rate = 0;
    u16 bits = 16;          // of the PCM the engine plays: 8 or 16
    std::vector<u8> pcm;    // as the engine's buffer holds it
    u32 Frames() const { return channels == 0 ? 0 : static_cast<u32>(pcm.size() / (channels * bits / 8)); }
};

// The name of a WAVE format tag ("PCM", "IMA ADPCM", ...), or "tag 0xNNNN".
std::string wave_tag_name(u16 tag);
// Reads a loose WAV, Ogg Vorbis, MP3 or Windows Media (ASF) file. False with a message; the engine's own messages also go to
// stderr.
bool read_engine_sound(const std::string& path, EngineSound& out, std::string& error);
// The PCM as 16-bit samples (8-bit data widened as the mixer does).
std::vector<i16> engine_pcm16(const EngineSound& sound);

}  // namespace trk_tools
