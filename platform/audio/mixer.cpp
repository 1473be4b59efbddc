#include "platform/audio/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/audio/mix_kernel.h"
#include "platform/os/event.h"

namespace pf::audio {

float volume_gain(LONG volume) {
    if (volume <= -10000) return 0.0f;
    if (volume >= 0) return 1.0f;
    return std::pow(10.0f, static_cast<float>(volume) / 2000.0f);
}

namespace {

// A positive pan attenuates the left side by pan/100 dB, a negative one the right side.
void pan_gains(LONG volume, LONG pan, float& left, float& right) {
    left = right = volume_gain(volume);
    if (pan > 0) left *= volume_gain(-pan);
    if (pan < 0) right *= volume_gain(pan);
}

template <int Bits, int Channels>
inline void read_frame(const BYTE* data, DWORD frame, float& l, float& r) {
    const BYTE* p = data + static_cast<std::size_t>(frame) * (Bits / 8 * Channels);
    if constexpr (Bits == 8) {
        // 8-bit samples are unsigned around 0x80.
        l = static_cast<float>((int(p[0]) - 128) * 256);
        r = Channels == 2 ? static_cast<float>((int(p[1]) - 128) * 256) : l;
    } else {
        std::int16_t s;
        std::memcpy(&s, p, 2);
        l = s;
        if constexpr (Channels == 2) {
            std::memcpy(&s, p + 2, 2);
            r = s;
        } else {
            r = l;
        }
    }
}

template <int Bits, int Channels>
inline void read_frame_int(const BYTE* data, DWORD frame, int& l, int& r) {
    const BYTE* p = data + static_cast<std::size_t>(frame) * (Bits / 8 * Channels);
    if constexpr (Bits == 8) {
        l = (int(p[0]) - 128) * 256;
        r = Channels == 2 ? (int(p[1]) - 128) * 256 : l;
    } else {
        std::int16_t s;
        std::memcpy(&s, p, 2);
        l = s;
        if constexpr (Channels == 2) {
            std::memcpy(&s, p + 2, 2);
            r = s;
        } else {
            r = l;
        }
    }
}

// Linear interpolation between frames `at` and `next` at a fraction of 1/2^32, in integers with 15
// bits of fraction (a difference of 16-bit samples times it fits in 31 bits); 0 gives frame `at`.
template <int Bits, int Channels>
inline void interpolate(const BYTE* data, DWORD at, DWORD next, DWORD phase, float& l, float& r) {
    int l0, r0, l1, r1;
    read_frame_int<Bits, Channels>(data, at, l0, r0);
    read_frame_int<Bits, Channels>(data, next, l1, r1);
    const int f = static_cast<int>(phase >> 17);
    l = static_cast<float>(l0 + (((l1 - l0) * f) >> 15));
    r = Channels == 2 ? static_cast<float>(r0 + (((r1 - r0) * f) >> 15)) : l;
}

constexpr std::uint64_t kUnitStep = std::uint64_t(1) << 32;

struct Pass {
    std::uint64_t advances = 0;  // frames the cursor moved into
    bool ended = false;          // a one-shot passed its last frame
    bool landed = false;         // the last step moved the cursor: its frame is not output yet
};

// One output frame at the buffer's end, where the next frame wraps (looping) or does not exist.
// Returns false when a one-shot has passed its last frame.
template <int Bits, int Channels>
bool mix_edge(Voice& v, float* acc, std::uint64_t step, float gl, float gr, Pass& pass) {
    const DWORD total = v.frames;
    DWORD next = v.pos + 1;
    if (next >= total) next = v.looping ? 0 : v.pos;
    float l, r;
    interpolate<Bits, Channels>(v.data, v.pos, next, v.phase, l, r);
    acc[0] += l * gl;
    acc[1] += r * gr;
    const std::uint64_t p = std::uint64_t(v.phase) + step;
    v.phase = static_cast<DWORD>(p);
    const std::uint64_t advance = p >> 32;
    pass.landed = advance != 0;
    if (advance == 0) return true;
    std::uint64_t next_pos = std::uint64_t(v.pos) + advance;
    pass.advances += advance;
    if (next_pos >= total) {
        if (!v.looping) {
            // The frames past the last one were never consumed.
            pass.advances -= next_pos - (total - 1);
            pass.ended = true;
            pass.landed = false;
            return false;
        }
        next_pos %= total;
    }
    v.pos = static_cast<DWORD>(next_pos);
    return true;
}

// A step of more than one frame can leave the cursor past the last frame: a looping buffer wraps,
// a one-shot has ended (returns false).
inline bool pass_end(Voice& v, Pass& pass) {
    if (!v.looping) {
        pass.advances -= v.pos - (v.frames - 1);
        pass.ended = true;
        pass.landed = false;
        return false;
    }
    v.pos %= v.frames;
    return true;
}

// Mixes one voice into `acc` (stereo) with linear interpolation at a fixed-point step. Runs of
// frames whose neighbour lies inside the buffer go without checks; a fraction of 0 gives the
// stored sample exactly.
template <int Bits, int Channels>
Pass mix_run(Voice& v, float* acc, DWORD frames, std::uint64_t step, float gl, float gr) {
    Pass pass;
    const DWORD total = v.frames;
    DWORD i = 0;
    while (i < frames) {
        std::uint64_t run = 0;
        if (std::uint64_t(v.pos) + 1 < total) {
            const std::uint64_t room = (std::uint64_t(total - 1 - v.pos) << 32) - v.phase;
            run = std::min<std::uint64_t>((room + step - 1) / step, frames - i);
        }
        if (run > 0) {
            std::uint64_t p = (std::uint64_t(v.pos) << 32) | v.phase;
            const std::uint64_t first = p;
            const DWORD vectored = mix_vector_run(Bits, Channels, v.data, acc + 2 * std::size_t(i), p, step,
                                                  static_cast<DWORD>(run), gl, gr);
            p += vectored * step;
            float* out = acc + 2 * (std::size_t(i) + vectored);
            const std::uint64_t rest = run - vectored;
            if (step == kUnitStep && static_cast<DWORD>(p) == 0) {
                // At the output's own rate every frame is a stored frame.
                const DWORD at = static_cast<DWORD>(p >> 32);
                for (std::uint64_t k = 0; k < rest; ++k, out += 2) {
                    float l, r;
                    read_frame<Bits, Channels>(v.data, at + static_cast<DWORD>(k), l, r);
                    out[0] += l * gl;
                    out[1] += r * gr;
                }
                p += rest * step;
            } else {
                for (std::uint64_t k = 0; k < rest; ++k, p += step, out += 2) {
                    const DWORD at = static_cast<DWORD>(p >> 32);
                    float l, r;
                    interpolate<Bits, Channels>(v.data, at, at + 1, static_cast<DWORD>(p), l, r);
                    out[0] += l * gl;
                    out[1] += r * gr;
                }
            }
            pass.advances += (p >> 32) - (first >> 32);
            pass.landed = ((p - step) >> 32) != (p >> 32);
            v.pos = static_cast<DWORD>(p >> 32);
            v.phase = static_cast<DWORD>(p);
            i += static_cast<DWORD>(run);
            if (v.pos >= total && !pass_end(v, pass)) return pass;
            continue;
        }
        if (!mix_edge<Bits, Channels>(v, acc + 2 * std::size_t(i), step, gl, gr, pass)) return pass;
        ++i;
    }
    return pass;
}

using MixFn = Pass (*)(Voice&, float*, DWORD, std::uint64_t, float, float);

MixFn mix_fn(const Voice& v) {
    if (v.bits == 8) return v.channels == 2 ? mix_run<8, 2> : mix_run<8, 1>;
    return v.channels == 2 ? mix_run<16, 2> : mix_run<16, 1>;
}

// The event for frame X fires when the cursor consumes X: when X is output or passed over. The
// frames consumed in one render are `first` (unless an earlier render output it) up to the last
// frame output, counted without the wrap; X fires once per pass.
void fire_crossed(Voice& v, DWORD first, bool include_first, const Pass& pass) {
    const DWORD total = v.frames;
    const std::uint64_t lo = include_first ? 0 : 1;
    const std::uint64_t end = pass.advances + (pass.landed ? 0 : 1);  // one past the last consumed
    for (const Notification& n : v.notifications) {
        if (n.frame == kPositionStop || n.frame >= total) continue;
        const std::uint64_t k = (n.frame + total - first) % total;
        const std::uint64_t at = k >= lo ? k : k + total;
        if (at < end) SetEvent(n.event);
    }
}

}  // namespace

void Mixer::FireStop(Voice& voice) {
    for (const Notification& n : voice.notifications) {
        if (n.frame == kPositionStop) SetEvent(n.event);
    }
}

void Mixer::Add(Voice* voice) { m_voices.push_back(voice); }

void Mixer::Remove(Voice* voice) { std::erase(m_voices, voice); }

void Mixer::SetOutput(DWORD rate, WORD channels) {
    std::lock_guard lock(m_mutex);
    m_rate = rate;
    m_channels = channels;
}

DWORD Mixer::OutputRate() {
    std::lock_guard lock(m_mutex);
    return m_rate;
}

WORD Mixer::OutputChannels() {
    std::lock_guard lock(m_mutex);
    return m_channels;
}

void Mixer::SetMaster(LONG volume, LONG pan) {
    std::lock_guard lock(m_mutex);
    m_master_volume = volume;
    m_master_pan = pan;
}

void Mixer::MixVoice(Voice& v, float* acc, DWORD frames) {
    if (v.frames == 0 || v.data == nullptr) return;
    if (v.volume != v.gains_volume || v.pan != v.gains_pan) {
        pan_gains(v.volume, v.pan, v.gain_left, v.gain_right);
        v.gains_volume = v.volume;
        v.gains_pan = v.pan;
    }
    const float gl = v.gain_left, gr = v.gain_right;
    const std::uint64_t step = (std::uint64_t(v.PlayRate()) << 32) / m_rate;
    const DWORD first = v.pos;
    const bool include_first = v.fresh;
    const Pass pass = mix_fn(v)(v, acc, frames, step, gl, gr);
    v.fresh = pass.landed;
    fire_crossed(v, first, include_first, pass);
    if (pass.ended) {
        // A one-shot that ran out stops and rewinds, as the next Play expects.
        v.playing = false;
        v.pos = 0;
        v.phase = 0;
        FireStop(v);
    }
}

void Mixer::Render(SHORT* out, DWORD frames) {
    if (frames == 0) return;
    std::lock_guard lock(m_mutex);
    m_acc.assign(static_cast<std::size_t>(frames) * 2, 0.0f);
    for (Voice* v : m_voices) {
        if (v->playing) MixVoice(*v, m_acc.data(), frames);
    }
    float ml, mr;
    pan_gains(m_master_volume, m_master_pan, ml, mr);
    // Saturated and rounded half away from zero, without branches so the loops vectorise.
    auto saturate = [](float x) -> SHORT {
        x = std::min(std::max(x, -32768.0f), 32767.0f);
        return static_cast<SHORT>(static_cast<int>(x + std::copysign(0.5f, x)));
    };
    const float* acc = m_acc.data();
    const DWORD vectored = saturate_vector_run(acc, out, frames, m_channels, ml, mr);
    if (m_channels == 2) {
        for (DWORD i = 2 * vectored; i < 2 * frames; i += 2) {
            out[i] = saturate(acc[i] * ml);
            out[i + 1] = saturate(acc[i + 1] * mr);
        }
    } else {
        for (DWORD i = vectored; i < frames; ++i) out[i] = saturate((acc[2 * i] * ml + acc[2 * i + 1] * mr) * 0.5f);
    }
}

}  // namespace pf::audio
