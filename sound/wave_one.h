#pragma once
// cDSoundWaveOne: a WAVE sound decoded whole into one DirectSound buffer, played once or looped.
#include "core/types.h"
#include "platform/audio/dsound.h"

class cWaveOut;

class cDSoundWaveOne {
public:
    cDSoundWaveOne() = default;
    ~cDSoundWaveOne() { Release(); }
    cDSoundWaveOne(const cDSoundWaveOne&) = delete;
    cDSoundWaveOne& operator=(const cDSoundWaveOne&) = delete;

    // Builds the buffer from an open reader. The length is set even when the buffer cannot be made;
    // the result tells whether there is a sound to play.
    bool LoadWave(cWaveOut& source);
    bool LoadWave(const char* path);
    // Stops, rewinds and plays (DSBPLAY_LOOPING loops).
    void Play(u32 flags);
    void Stop();
    void SetVolume(i32 volume);
    void SetPan(i32 pan);
    void SetFrequency(u32 frequency);
    u32 GetLength() const { return m_length; }
    bool IsLoaded() const { return m_buffer != nullptr; }
    bool IsPlaying() const;
    void Release();

private:
    pf::IDirectSoundBuffer8* m_buffer = nullptr;
    u32 m_length = 0;
};

// The length in ms of `bytes` PCM bytes at `bytes_per_second`, truncated; 0 for a rate of 0.
u32 pcm_length_ms(u32 bytes, u32 bytes_per_second);
// A secondary buffer of the one-shot kind for `bytes` of `format`, as IDirectSoundBuffer8; null when
// there is no device or the buffer cannot be made (the reason goes to the trace).
pf::IDirectSoundBuffer8* create_one_shot_buffer(const pf::WAVEFORMATEX& format, u32 bytes, const char* who);
// The same with the buffer flags given.
pf::IDirectSoundBuffer8* create_sound_buffer(const pf::WAVEFORMATEX& format, u32 bytes, u32 flags, const char* who);
