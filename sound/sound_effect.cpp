/*
 * Plays sounds on a ring of channels whose players are made in the constructor for one sound type.
 * Play passes the next channel to PlayOn, which branches on the type, and then records it as the
 * last one for the methods that act on the latest play. Volume and pan are stored in the channel
 * as well as sent to its player. PlayOn, StopChannel and ApplyVolume take no lock and rely on
 * their public callers to hold it.
 */
#include "sound/sound_effect.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "core/message_boxes.h"
#include "sound/mp3_one.h"
#include "sound/ogg_one.h"
#include "sound/wave_one.h"
#include "sound/wave_out.h"

// Defined here because the unique_ptr members need the complete player types, which the header
// only declares.
SoundChannel::SoundChannel() = default;
SoundChannel::~SoundChannel() = default;

cSoundEffect::cSoundEffect(i32 type, i32 channel_count) : m_type(type) {
    // A negative count becomes 0, and Play then returns 0 before it touches a channel.
    const i32 count = channel_count > 0 ? channel_count : 0;
    m_channels.reset(new (std::nothrow) SoundChannel[count]);
    if (!m_channels) {
        error_box("cSoundEffect::cSoundEffect : メモリの確保に失敗");
        return;
    }
    m_count = count;
    m_next = 0;
    m_last = count - 1;
    for (i32 i = 0; i < count; ++i) {
        SoundChannel& c = m_channels[i];
        if (type == SOUND_TYPE_WAV) {
            c.wav.reset(new (std::nothrow) cDSoundWaveOne);
            c.source.reset(new (std::nothrow) cWaveOut);
            if (!c.wav || !c.source) {
                error_box("SEを再生するためのメモリが不足しています。");
                // Only the channels before this one are complete. A failure at index 2 of 4 leaves
                // 2 in use, so PlayOn can use the players without testing them.
                m_count = i;
                return;
            }
        } else if (type == SOUND_TYPE_MP3 || type == SOUND_TYPE_OGG) {
            if (type == SOUND_TYPE_MP3) c.mp3.reset(new (std::nothrow) cDSoundMP3One);
            else c.ogg.reset(new (std::nothrow) cDSoundOggOne);
            // Only the player of this type was tried, so two null pointers mean that its
            // allocation failed.
            if (!c.mp3 && !c.ogg) {
                error_box("SEを再生するためのメモリが不足しています。");
                m_count = i;
                return;
            }
        }
    }
}

cSoundEffect::~cSoundEffect() = default;

u32 cSoundEffect::PlayOn(SoundChannel& c, cPacInfo* archive, const char* name, u8 loop) {
    // The Ogg loader writes its own ending into the name.
    char scratch[260];
    // Holds 259 characters and the terminator; a longer name is cut.
    std::snprintf(scratch, sizeof scratch, "%s", name);
    if (m_type == SOUND_TYPE_WAV) {
        c.source->Close();
        if (!c.source->Open(archive, scratch)) return 0;
        // A file whose buffer cannot be made plays nothing: that is a failed play.
        if (!c.wav->LoadWave(*c.source)) return 0;
        // LoadWave has made a new buffer, which knows nothing of earlier settings, so the stored
        // volume and pan are applied each time, before the sound starts.
        c.wav->SetVolume(c.volume);
        c.wav->SetPan(c.pan);
        c.wav->Play(loop ? pf::DSBPLAY_LOOPING : 0);
        return c.wav->GetLength();
    }
    if (m_type == SOUND_TYPE_OGG) {
        // The volume goes on before the voice starts, so that a muted voice never sounds.
        if (!c.ogg->LoadAndPlay(archive, scratch, c.volume)) return 0;
        return c.ogg->GetLength();
    }
    if (m_type == SOUND_TYPE_MP3) return c.mp3->LoadAndPlay(archive, scratch, loop ? pf::DSBPLAY_LOOPING : 0);
    return 0;
}

u32 cSoundEffect::Play(cPacInfo* archive, const char* name, u8 loop) {
    std::lock_guard lock(m_mutex);
    if (m_count == 0 || name == nullptr) return 0;
    const u32 length = PlayOn(m_channels[m_next], archive, name, loop);
    // The turn moves on even when the play failed. With 3 channels the order is 0, 1, 2, 0, and a
    // failed play still becomes the last channel.
    m_last = m_next;
    m_next = (m_next + 1) % m_count;
    return length;
}

// A WAV channel also gives up its buffer and its source, and PlayOn opens both afresh for the next
// sound.
void cSoundEffect::StopChannel(SoundChannel& c) {
    if (m_type == SOUND_TYPE_WAV) {
        c.wav->Stop();
        c.wav->Release();
        c.source->Close();
    } else if (m_type == SOUND_TYPE_OGG) {
        c.ogg->Stop();
    } else if (m_type == SOUND_TYPE_MP3) {
        // Stopping every sound stops MP3 sounds as well.
        c.mp3->Stop();
    }
}

// Tests the pointers instead of the type, since a channel holds only the player of its own type.
void cSoundEffect::ApplyVolume(SoundChannel& c) {
    if (c.wav) c.wav->SetVolume(c.volume);
    if (c.mp3) c.mp3->SetVolume(c.volume);
    if (c.ogg) c.ogg->SetVolume(c.volume);
}

void cSoundEffect::StopAll() {
    std::lock_guard lock(m_mutex);
    for (i32 i = 0; i < m_count; ++i) StopChannel(m_channels[i]);
}

void cSoundEffect::SetVolumeAll(i32 volume) {
    std::lock_guard lock(m_mutex);
    for (i32 i = 0; i < m_count; ++i) {
        // Stored on idle channels too, because PlayOn reads it when it starts a WAV or Ogg sound.
        m_channels[i].volume = volume;
        ApplyVolume(m_channels[i]);
    }
}

void cSoundEffect::SetPanAll(i32 pan) {
    std::lock_guard lock(m_mutex);
    for (i32 i = 0; i < m_count; ++i) {
        // An Ogg channel only stores the value, since its player has no pan control.
        m_channels[i].pan = pan;
        if (m_channels[i].wav) m_channels[i].wav->SetPan(pan);
        if (m_channels[i].mp3) m_channels[i].mp3->SetPan(pan);
    }
}

void cSoundEffect::StopLast() {
    std::lock_guard lock(m_mutex);
    if (m_count == 0) return;
    SoundChannel& c = m_channels[m_last];
    if (m_type == SOUND_TYPE_WAV) StopChannel(c);
    if (m_type == SOUND_TYPE_MP3) c.mp3->Stop();
}

void cSoundEffect::SetVolumeLast(i32 volume) {
    std::lock_guard lock(m_mutex);
    if (m_count == 0) return;
    m_channels[m_last].volume = volume;
    ApplyVolume(m_channels[m_last]);
}

void cSoundEffect::SetPanLast(i32 pan) {
    std::lock_guard lock(m_mutex);
    if (m_count == 0) return;
    m_channels[m_last].pan = pan;
    if (m_channels[m_last].wav) m_channels[m_last].wav->SetPan(pan);
    if (m_channels[m_last].mp3) m_channels[m_last].mp3->SetPan(pan);
}

bool cSoundEffect::IsPlaying(i32 channel) const {
    std::lock_guard lock(m_mutex);
    // An index outside the ring counts as not playing, so callers may pass one unchecked.
    if (channel < 0 || channel >= m_count) return false;
    const SoundChannel& c = m_channels[channel];
    return (c.wav && c.wav->IsPlaying()) || (c.mp3 && c.mp3->IsPlaying()) || (c.ogg && c.ogg->IsPlaying());
}

i32 cSoundEffect::LastChannel() const {
    std::lock_guard lock(m_mutex);
    return m_last;
}
