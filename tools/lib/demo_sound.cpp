#include "tools/lib/demo_sound.h"

#include <algorithm>
#include <cmath>

namespace trk_tools {

namespace {

void put_u16(std::vector<u8>& out, u32 v) {
    out.push_back(static_cast<u8>(v));
    out.push_back(static_cast<u8>(v >> 8));
}
void put_u32(std::vector<u8>& out, u32 v) {
    put_u16(out, v & 0xFFFF);
    put_u16(out, v >> 16);
}
void put_tag(std::vector<u8>& out, const char* tag) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<u8>(tag[i]));
}

}  // namespace

std::vector<u8> make_tone_wav(int hz, int ms, int rate, int amplitude) {
    const u32 samples = static_cast<u32>(std::max(0, ms) * std::int64_t(rate) / 1000);
    const u32 data_bytes = samples * 2;
    std::vector<u8> out;
    put_tag(out, "RIFF");
    put_u32(out, 36 + data_bytes);
    put_tag(out, "WAVE");
    put_tag(out, "fmt ");
    put_u32(out, 16);
    put_u16(out, 1);  // PCM
    put_u16(out, 1);  // mono
    put_u32(out, static_cast<u32>(rate));
    put_u32(out, static_cast<u32>(rate) * 2);
    put_u16(out, 2);
    put_u16(out, 16);
    put_tag(out, "data");
    put_u32(out, data_bytes);
    const double fade = rate * 0.005;
    for (u32 i = 0; i < samples; ++i) {
        double envelope = std::min({1.0, i / fade, (samples - 1 - i) / fade});
        double v = hz > 0 ? std::sin(2.0 * 3.14159265358979 * hz * i / rate) * amplitude * envelope : 0.0;
        put_u16(out, static_cast<u16>(static_cast<i16>(std::lround(v))));
    }
    return out;
}

}  // namespace trk_tools
