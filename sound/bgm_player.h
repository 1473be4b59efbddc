#pragma once
// The music player: one piece at a time on the WMA stream (type 2) or the WAV stream (type 1),
// with volume, pan and frequency kept so that they carry over to the next piece. Not locked
// itself: the music glue serialises it.
#include <memory>

#include "core/types.h"
#include "sound/wave_stream.h"
#include "sound/wma_stream.h"

inline constexpr i32 BGM_TYPE_NONE = -1;
inline constexpr i32 BGM_TYPE_WAV = 1;
inline constexpr i32 BGM_TYPE_WMA = 2;

class cSoundBGM {
public:
    cSoundBGM() = default;
    ~cSoundBGM() { Release(); }
    cSoundBGM(const cSoundBGM&) = delete;
    cSoundBGM& operator=(const cSoundBGM&) = delete;

    void Release();
    // Plays `path` from its start (the old piece of that type stops at once). Type 2 returns once
    // it plays or its stream has ended on a failure. Type 1 streams a WAVE file with halves of
    // `buffer_bytes`, looped endlessly (loop and fade are not used); false when it cannot start.
    // Any other type answers false.
    bool Play(i32 type, const char* path, u8 loop, i32 buffer_bytes, i32 fade_ms, i32 fade_target);
    void Stop(i32 fade_ms);
    void SetVolume(i32 volume);
    void SetPan(i32 pan);
    void SetFrequency(u32 hz);
    bool IsPlaying() const;

    i32 Type() const { return m_type; }
    i32 Volume() const { return m_volume; }
    cDSoundWMAStream* Stream() const { return m_wma.get(); }
    cDSoundWaveStream* WaveStream() const { return m_wave.get(); }

private:
    bool PlayWave(const char* path, i32 half_bytes);

    i32 m_type = BGM_TYPE_NONE;
    i32 m_volume = 0;
    i32 m_pan = 0;
    u32 m_frequency = 0;
    std::unique_ptr<cDSoundWaveStream> m_wave;
    std::unique_ptr<cDSoundWMAStream> m_wma;
};
