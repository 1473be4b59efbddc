#include "tools/lib/engine_sound.h"

#include <cstdio>
#include <cstring>

#include "sound/ogg_one.h"
#include "sound/wave_out.h"

namespace trk_tools {

namespace {

bool starts_with(const std::string& path, const char* magic) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    char head[4] = {};
    const bool ok = std::fread(head, 1, 4, f) == 4 && std::memcmp(head, magic, 4) == 0;
    std::fclose(f);
    return ok;
}

bool read_wav(const std::string& path, EngineSound& out, std::string& error) {
    cWaveOut wave;
    if (!wave.Open(nullptr, path.c_str())) return error = "not a readable WAVE file: " + path, false;
    const pf::WAVEFORMATEX& f = *wave.GetFormat();
    out.kind = "WAV";
    out.source_tag = wave.GetSourceFormat()->wFormatTag;
    out.channels = f.nChannels;
    out.rate = f.nSamplesPerSec;
    out.bits = f.wBitsPerSample;
    out.pcm.resize(wave.GetDataSize());
    u32 count = 0;
    wave.Read(static_cast<u32>(out.pcm.size()), out.pcm.data(), &count);
    out.pcm.resize(count);
    return true;
}

bool read_ogg(const std::string& path, EngineSound& out, std::string& error) {
    cDSoundOggOne ogg;
    std::string name = path;
    pf::WAVEFORMATEX f{};
    if (!ogg.Open(nullptr, name.data()) || !ogg.GetFormat(nullptr, &f)) {
        return error = "not a readable Ogg Vorbis file: " + path, false;
    }
    out.kind = "Ogg Vorbis";
    out.channels = f.nChannels;
    out.rate = f.nSamplesPerSec;
    out.bits = 16;
    out.pcm.resize(ogg.GetPcmBytes());
    const i32 got = ogg.Decode(out.pcm.data(), static_cast<i32>(out.pcm.size()));
    ogg.Close();
    if (got < 0) return error = "Ogg Vorbis data is broken: " + path, false;
    out.pcm.resize(static_cast<std::size_t>(got));
    return true;
}

}  // namespace

std::string wave_tag_name(u16 tag) {
    switch (tag) {
    case 0x0001: return "PCM";
    case 0x0002: return "Microsoft ADPCM";
    case 0x0006: return "A-law";
    case 0x0007: return "u-law";
    case 0x0011: return "IMA ADPCM";
    case 0x0031: return "GSM 6.10";
    case 0x0055: return "MPEG layer 3";
    case 0xFFFE: return "extensible";
    default: {
        char text[16];
        std::snprintf(text, sizeof text, "tag 0x%04X", tag);
        return text;
    }
    }
}

bool read_engine_sound(const std::string& path, EngineSound& out, std::string& error) {
    out = EngineSound{};
    if (starts_with(path, "OggS")) return read_ogg(path, out, error);
    // Everything else goes to the WAVE reader, which says what is wrong with it.
    return read_wav(path, out, error);
}

std::vector<i16> engine_pcm16(const EngineSound& sound) {
    std::vector<i16> out;
    if (sound.bits == 8) {
        out.reserve(sound.pcm.size());
        for (u8 b : sound.pcm) out.push_back(static_cast<i16>((int(b) - 128) * 256));
        return out;
    }
    out.resize(sound.pcm.size() / 2);
    std::memcpy(out.data(), sound.pcm.data(), out.size() * 2);
    return out;
}

}  // namespace trk_tools
