#pragma once
// cSoundEffect: a fixed number of channels of one kind of sound (WAV, MP3 or Ogg Vorbis), played in
// turn: each Play takes the next channel, cutting off whatever it still plays.
//
// One lock guards the channels: the script thread plays while the UI thread changes volumes and
// stops sounds (settings pages, the movie state machine).
#include <memory>
#include <mutex>

#include "core/types.h"

class cWaveOut;
class cDSoundWaveOne;
class cDSoundMP3One;
class cDSoundOggOne;
struct cPacInfo;

inline constexpr i32 SOUND_TYPE_WAV = 0;
inline constexpr i32 SOUND_TYPE_MP3 = 1;
inline constexpr i32 SOUND_TYPE_OGG = 2;

struct SoundChannel {
    std::unique_ptr<cWaveOut> source;
    std::unique_ptr<cDSoundWaveOne> wav;
    std::unique_ptr<cDSoundMP3One> mp3;
    std::unique_ptr<cDSoundOggOne> ogg;
    i32 volume = 0;
    i32 pan = 0;

    SoundChannel();
    ~SoundChannel();
};

class cSoundEffect {
public:
    cSoundEffect(i32 type, i32 channel_count);
    ~cSoundEffect();
    cSoundEffect(const cSoundEffect&) = delete;
    cSoundEffect& operator=(const cSoundEffect&) = delete;

    // Plays `name` (an entry of `archive`, or a path without one) on the next channel. The length
    // in ms, 0 when nothing plays (also when the file opened but its buffer could not be made).
    u32 Play(cPacInfo* archive, const char* name, u8 loop);
    void StopAll();
    void SetVolumeAll(i32 volume);
    void SetPanAll(i32 pan);
    void StopLast();
    void SetVolumeLast(i32 volume);
    void SetPanLast(i32 pan);

    i32 Type() const { return m_type; }
    i32 ChannelCount() const { return m_count; }
    // Whether a channel's sound is playing now.
    bool IsPlaying(i32 channel) const;
    i32 LastChannel() const;

private:
    u32 PlayOn(SoundChannel& channel, cPacInfo* archive, const char* name, u8 loop);
    void StopChannel(SoundChannel& channel);
    void ApplyVolume(SoundChannel& channel);

    const i32 m_type;
    i32 m_count = 0;
    i32 m_next = 0;
    i32 m_last = 0;
    std::unique_ptr<SoundChannel[]> m_channels;
    mutable std::mutex m_mutex;
};
