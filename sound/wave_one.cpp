/*
 * Keeps one whole WAV sound in a DirectSound buffer of its data size and controls its playback.
 * LoadWave replaces the buffer and copies the samples in, and the other methods then act on that
 * buffer. Without one they do nothing, so a failed load leaves a silent object. Volume, pan and
 * frequency belong to the buffer and must be set again after each load.
 */
#include "sound/wave_one.h"

#include "core/trace.h"
#include "sound/direct_sound.h"
#include "sound/wave_out.h"

u32 pcm_length_ms(u32 bytes, u32 bytes_per_second) {
    if (bytes_per_second == 0) return 0;
    // The product needs 64 bits: 5000000 bytes times 1000 exceeds 32 bits. At 176400 bytes a
    // second the result is 28344 ms, rounded down.
    return static_cast<u32>(u64(bytes) * 1000 / bytes_per_second);
}

pf::IDirectSoundBuffer8* create_one_shot_buffer(const pf::WAVEFORMATEX& format, u32 bytes, const char* who) {
    return create_sound_buffer(format, bytes, DSOUND_ONE_SHOT_FLAGS, who);
}

pf::IDirectSoundBuffer8* create_sound_buffer(const pf::WAVEFORMATEX& format, u32 bytes, u32 flags, const char* who) {
    // Without a DirectSound device the result is null and nothing is traced.
    if (g_direct_sound == nullptr) return nullptr;
    pf::DSBUFFERDESC desc{};
    desc.dwSize = 36;
    desc.dwFlags = flags;
    desc.dwBufferBytes = bytes;
    desc.lpwfxFormat = &format;
    pf::IDirectSoundBuffer* first = nullptr;
    if (pf::FAILED(g_direct_sound->CreateSoundBuffer(&desc, &first, nullptr))) {
        trace("%s : Create secondary buffer error", who);
        return nullptr;
    }
    pf::IDirectSoundBuffer8* buffer = nullptr;
    const pf::HRESULT hr = first->QueryInterface(pf::IID_IDirectSoundBuffer8, reinterpret_cast<void**>(&buffer));
    // Drops the reference to the first interface; the queried one keeps the buffer alive.
    first->Release();
    if (pf::FAILED(hr)) {
        trace("%s : Get IID_IDirectSoundBuffer8 Interface error", who);
        return nullptr;
    }
    return buffer;
}

bool cDSoundWaveOne::LoadWave(cWaveOut& source) {
    if (m_buffer != nullptr) {
        m_buffer->Stop();
        m_buffer->SetCurrentPosition(0);
    }
    const pf::WAVEFORMATEX& format = *source.GetFormat();
    m_length = pcm_length_ms(source.GetDataSize(), format.nAvgBytesPerSec);
    Release();
    m_buffer = create_one_shot_buffer(format, source.GetDataSize(), "cDSoundWaveOne::LoadWave");
    if (m_buffer == nullptr) return false;
    void* p1 = nullptr;
    void* p2 = nullptr;
    pf::DWORD n1 = 0, n2 = 0;
    if (pf::FAILED(m_buffer->Lock(0, source.GetDataSize(), &p1, &n1, &p2, &n2, 0))) {
        // A buffer that was not filled is given up, so Play cannot sound its undefined contents.
        Release();
        return false;
    }
    u32 got = 0;
    source.Read(n1, static_cast<u8*>(p1), &got);
    // The locked range may come in two pieces. The second takes the data that follows the first,
    // so the reads must keep this order.
    if (p2 != nullptr && n2 > 0) source.Read(n2, static_cast<u8*>(p2), &got);
    if (pf::FAILED(m_buffer->Unlock(p1, n1, p2, n2))) {
        Release();
        return false;
    }
    return true;
}

bool cDSoundWaveOne::LoadWave(const char* path) {
    // The source is needed only during the load, because the samples are copied into the buffer.
    cWaveOut source;
    if (!source.Open(nullptr, path)) {
        trace("cDSoundWaveOne::LoadWave : Load wave file error");
        return false;
    }
    if (!LoadWave(source)) {
        trace("cDSoundWaveOne::LoadWave : Create sound buffer error");
        return false;
    }
    return true;
}

void cDSoundWaveOne::Play(u32 flags) {
    if (m_buffer == nullptr) return;
    // Stopping and going back to 0 makes a repeated Play start from the beginning instead of
    // continuing.
    m_buffer->Stop();
    m_buffer->SetCurrentPosition(0);
    m_buffer->Play(0, 0, flags);
}

void cDSoundWaveOne::Stop() {
    if (m_buffer != nullptr) m_buffer->Stop();
}

void cDSoundWaveOne::SetVolume(i32 volume) {
    if (m_buffer != nullptr) m_buffer->SetVolume(volume);
}

void cDSoundWaveOne::SetPan(i32 pan) {
    if (m_buffer != nullptr) m_buffer->SetPan(pan);
}

void cDSoundWaveOne::SetFrequency(u32 frequency) {
    if (m_buffer != nullptr) m_buffer->SetFrequency(frequency);
}

bool cDSoundWaveOne::IsPlaying() const {
    pf::DWORD status = 0;
    // A failed status query counts as not playing.
    return m_buffer != nullptr && pf::SUCCEEDED(m_buffer->GetStatus(&status)) && (status & pf::DSBSTATUS_PLAYING);
}

void cDSoundWaveOne::Release() {
    if (m_buffer != nullptr) m_buffer->Release();
    // The null marks the object as empty for the tests in the other methods and makes a second
    // Release harmless.
    m_buffer = nullptr;
}
