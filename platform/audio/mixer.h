#pragma once
// The software mixer behind the DirectSound stand-in: every playing secondary buffer is resampled
// to the output rate, scaled by its volume and pan, summed and saturated to signed 16 bits.
//
// One mutex guards the list of voices and every voice's state; buffer calls from any thread and the
// output's render call take it briefly. Sample data is read without it: a buffer's owner writes
// through Lock only where the play cursor is not, as DirectSound asks.
#include <mutex>
#include <vector>

#include "platform/os/handle.h"
#include "platform/types.h"

namespace pf::audio {

inline constexpr DWORD kPositionStop = 0xFFFFFFFFu;  // DSBPN_OFFSETSTOP
inline constexpr DWORD kMixPeriodFrames = 512;

// Gain of a DirectSound volume in hundredths of a decibel; -10000 and below is exact silence.
float volume_gain(LONG volume);

struct Notification {
    DWORD frame;  // kPositionStop for the stop notification
    HANDLE event;
};

// One secondary buffer as the mixer sees it. Every field but `data` is guarded by the mixer's mutex.
struct Voice {
    const BYTE* data = nullptr;
    DWORD frames = 0;  // whole frames; a trailing partial frame is never played
    WORD channels = 2;
    WORD bits = 16;
    WORD block_align = 4;
    DWORD rate = 44100;      // the format's own rate
    DWORD frequency = 0;     // 0: the format's rate
    LONG volume = 0;
    LONG pan = 0;
    bool playing = false;
    bool looping = false;
    bool fresh = false;      // the frame at `pos` has not been consumed yet
    DWORD pos = 0;           // frame under the play cursor
    DWORD phase = 0;         // fraction of a frame past `pos`, in 1/2^32
    std::vector<Notification> notifications;
    // The side gains of `gains_volume` and `gains_pan`, worked out again only when those change.
    LONG gains_volume = 1;
    LONG gains_pan = 0;
    float gain_left = 1.0f;
    float gain_right = 1.0f;

    DWORD PlayRate() const { return frequency != 0 ? frequency : rate; }
};

class Mixer {
public:
    std::mutex& mutex() { return m_mutex; }

    // Both under the mutex.
    void Add(Voice* voice);
    void Remove(Voice* voice);

    // Output format; mixing and positions follow it from the next render.
    void SetOutput(DWORD rate, WORD channels);
    DWORD OutputRate();
    WORD OutputChannels();
    void SetMaster(LONG volume, LONG pan);

    // Mixes `frames` frames of interleaved s16 in the output's channel count into `out`.
    void Render(SHORT* out, DWORD frames);

    // Fires a voice's stop notifications; the caller holds the mutex.
    static void FireStop(Voice& voice);

private:
    void MixVoice(Voice& voice, float* acc, DWORD frames);

    std::mutex m_mutex;
    std::vector<Voice*> m_voices;
    std::vector<float> m_acc;
    DWORD m_rate = 44100;
    WORD m_channels = 2;
    LONG m_master_volume = 0;
    LONG m_master_pan = 0;
};

}  // namespace pf::audio
