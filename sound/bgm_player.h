#pragma once
// The music player: one piece at a time on the WMA stream, with volume, pan and frequency kept
// so that they carry over to the next piece. Not locked itself: the music glue serialises it.
#include <memory>

#include "core/types.h"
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
    // Type 2 plays `path` from its start (the old piece stops at once) and returns once it plays
    // or its stream has ended on a failure. The WAV stream back end is not built: type 1 answers
    // false, as does any other type.
    bool Play(i32 type, const char* path, u8 loop, i32 buffer_bytes, i32 fade_ms, i32 fade_target);
    void Stop(i32 fade_ms);
    void SetVolume(i32 volume);
    void SetPan(i32 pan);
    void SetFrequency(u32 hz);
    bool IsPlaying() const;

    i32 Type() const { return m_type; }
    i32 Volume() const { return m_volume; }
    cDSoundWMAStream* Stream() const { return m_wma.get(); }

private:
    i32 m_type = BGM_TYPE_NONE;
    i32 m_volume = 0;
    i32 m_pan = 0;
    u32 m_frequency = 0;
    std::unique_ptr<cDSoundWMAStream> m_wma;
};
