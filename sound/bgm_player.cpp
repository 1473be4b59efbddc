/*
 * Plays music through either a WAV or a WMA stream object, picked by the type passed to Play.
 * m_type keeps that choice, and Stop, IsPlaying and the setters reach the matching stream only if
 * it exists. The setters also store their value, so that a later stream can be given it.
 */
#include "sound/bgm_player.h"

#include <new>

#include "core/trace.h"

void cSoundBGM::Release() {
    m_wave.reset();
    m_wma.reset();
}

bool cSoundBGM::PlayWave(const char* path, i32 half_bytes) {
    m_wave.reset();
    m_wave.reset(new (std::nothrow) cDSoundWaveStream(half_bytes));
    if (!m_wave) return false;
    m_wave->SetVolume(m_volume);
    m_wave->SetPan(m_pan);
    m_wave->SetFrequency(m_frequency);
    // A stream that fails to start is destroyed, so a non-null m_wave is one whose Play succeeded.
    if (!m_wave->Play(&cDSoundWaveStream::StreamRoutine, path)) {
        m_wave.reset();
        return false;
    }
    return true;
}

bool cSoundBGM::Play(i32 type, const char* path, u8 loop, i32 buffer_bytes, i32 fade_ms, i32 fade_target) {
    if (type != BGM_TYPE_WMA && type != BGM_TYPE_WAV) {
        trace("cSoundBGM::Play : Unususal bgm type[%d]", type);
        return false;
    }
    // Stored before the stream exists: after a failed start the type is already the new one with a
    // null stream, so the other methods must test the pointer too.
    m_type = type;
    if (type == BGM_TYPE_WAV) return PlayWave(path, buffer_bytes);
    m_wma.reset();
    m_wma.reset(new (std::nothrow) cDSoundWMAStream(buffer_bytes));
    if (!m_wma) {
        trace("cSoundBGM::Play : Create wma stream error");
        return false;
    }
    if (!m_wma->Initialize()) {
        trace("cSoundBGM::Play : Initialize wma stream error");
        m_wma.reset();
        return false;
    }
    // The first pass starts at the stored volume.
    m_wma->SetVolume(m_volume);
    if (!m_wma->Play(path, loop, fade_ms, fade_target)) {
        m_wma.reset();
        return false;
    }
    if (fade_ms == 0) {
        m_wma->SetVolume(m_volume);
        m_wma->SetPan(m_pan);
        m_wma->SetFrequency(m_frequency);
    }
    return true;
}

void cSoundBGM::Stop(i32 fade_ms) {
    if (m_type == BGM_TYPE_WAV && m_wave) {
        m_wave->Stop();
        m_wave.reset();
        return;
    }
    if (m_type != BGM_TYPE_WMA || !m_wma) return;
    m_wma->Stop(fade_ms);
    m_wma.reset();
}

void cSoundBGM::SetVolume(i32 volume) {
    m_volume = volume;
    if (m_type == BGM_TYPE_WMA && m_wma) m_wma->SetVolume(volume);
    if (m_type == BGM_TYPE_WAV && m_wave) m_wave->SetVolume(volume);
}

void cSoundBGM::SetPan(i32 pan) {
    m_pan = pan;
    if (m_type == BGM_TYPE_WMA && m_wma) m_wma->SetPan(pan);
    if (m_type == BGM_TYPE_WAV && m_wave) m_wave->SetPan(pan);
}

void cSoundBGM::SetFrequency(u32 hz) {
    m_frequency = hz;
    if (m_type == BGM_TYPE_WMA && m_wma) m_wma->SetFrequency(hz);
    if (m_type == BGM_TYPE_WAV && m_wave) m_wave->SetFrequency(hz);
}

// Only an existing WMA stream can answer false; for the WAV type, or with no stream, the answer is
// true.
bool cSoundBGM::IsPlaying() const { return m_type == BGM_TYPE_WMA && m_wma ? m_wma->IsSteady() : true; }
