/*
 * Synthesizes short mono 16-bit sounds from sine waves, as bare samples or as a complete WAVE file
 * in memory. tone_samples is the base of the rest: make_tone_wav wraps its output in a header,
 * while the voice and tune generators call it with pitch 0 for a silent buffer of the right length
 * and then overwrite each sample. Nothing is kept between calls.
 */
#include "tools/lib/demo_sound.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

namespace trk_tools {

namespace {

constexpr double kPi = 3.14159265358979;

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

std::vector<i16> tone_samples(int hz, int ms, int rate, int amplitude) {
    // The product is taken in 64 bits so that long sounds do not overflow. 1000 ms at 22050 gives
    // 22050 samples; a negative ms gives none.
    const u32 samples = static_cast<u32>(std::max(0, ms) * std::int64_t(rate) / 1000);
    std::vector<i16> out(samples);
    const double fade = rate * 0.005;
    for (u32 i = 0; i < samples; ++i) {
        // At 22050 the fade is 110.25 samples long. The first and last samples get 0, and a sound
        // shorter than two fades stays below full amplitude.
        double envelope = std::min({1.0, i / fade, (samples - 1 - i) / fade});
        double v = hz > 0 ? std::sin(2.0 * kPi * hz * i / rate) * amplitude * envelope : 0.0;
        out[i] = static_cast<i16>(std::lround(v));
    }
    return out;
}

std::vector<u8> make_tone_wav(int hz, int ms, int rate, int amplitude) {
    const std::vector<i16> samples = tone_samples(hz, ms, rate, amplitude);
    const u32 data_bytes = static_cast<u32>(samples.size()) * 2;
    std::vector<u8> out;
    put_tag(out, "RIFF");
    // The RIFF size leaves out the 8 bytes of its own tag and size field: 44 header bytes less 8
    // is 36.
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
    for (i16 v : samples) put_u16(out, static_cast<u16>(v));
    return out;
}

std::vector<i16> voice_samples(int hz, int ms, int rate) {
    // Syllables: the loudness rises and falls four times a second, never quite to silence, with a
    // little vibrato and a second harmonic so that it hums rather than beeps.
    std::vector<i16> out = tone_samples(0, ms, rate);
    double phase = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / rate;
        // Runs between 0.10 and 1.0; the quarter-turn offset starts the sound at its quietest
        // point.
        const double syllable = 0.55 + 0.45 * std::sin(2 * kPi * 4 * t - kPi / 2);
        const double edge = std::min({1.0, t / 0.02, (double(out.size() - 1 - i) / rate) / 0.02});
        // The pitch wavers by 1 percent, so the phase is summed step by step to keep the wave
        // continuous.
        phase += 2 * kPi * hz * (1 + 0.01 * std::sin(2 * kPi * 5 * t)) / rate;
        const double v = (std::sin(phase) + 0.3 * std::sin(2 * phase)) * 7000 * syllable * edge;
        out[i] = static_cast<i16>(std::lround(v));
    }
    return out;
}

std::vector<i16> tune_samples(int hz, int ms, int rate) {
    // Eighth notes at 120 beats a minute over the major chord of `hz` (1, 5/4, 3/2, 2), each with a
    // soft attack and decay; the phrase repeats to fill `ms`.
    static const double steps[] = {1.0, 1.25, 1.5, 2.0, 1.5, 1.25, 1.0, 1.5};
    const std::size_t note = static_cast<std::size_t>(rate / 4);
    std::vector<i16> out = tone_samples(0, ms, rate);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::size_t k = i / note, j = i % note;
        const double f = hz * steps[k % std::size(steps)];
        // A note starts at 0 and has decayed to about 0.05 (e to the -3) at its end, which softens
        // the phase restart at j = 0.
        const double envelope = std::min(1.0, double(j) / (rate * 0.01)) * std::exp(-3.0 * double(j) / note);
        out[i] = static_cast<i16>(std::lround(std::sin(2 * kPi * f * double(j) / rate) * 5000 * envelope));
    }
    return out;
}

}  // namespace trk_tools
