/*
 * Streams a RIFF WAVE file through a looping DirectSound buffer of two halves. Play opens a
 * cWaveRead, fills the first half, starts the thread and then the buffer; StreamLoop waits for the
 * notifications and has FillHalf overwrite the half that is not playing. The free functions do the
 * chunk parsing, with the cksize of the data chunk serving as the count of bytes left to read.
 * Owner and thread share the buffer, reader and events, so Release stops the buffer, wakes the
 * thread and waits for it before letting them go.
 */
#include "sound/wave_stream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/trace.h"
#include "platform/os/event.h"

namespace {

constexpr pf::FOURCC kWave = pf::mmioFOURCC('W', 'A', 'V', 'E');
constexpr pf::FOURCC kFmt = pf::mmioFOURCC('f', 'm', 't', ' ');
constexpr pf::FOURCC kData = pf::mmioFOURCC('d', 'a', 't', 'a');

// How long Release waits for the stream thread once it has been told to stop, and how long the
// thread blocks at most before it looks at the running flag again.
constexpr pf::DWORD kThreadEndWait = 5000;
constexpr u32 kLoopWait = 1000;

bool read_bytes(pf::HMMIO file, void* dest, pf::LONG n) {
    return pf::mmioRead(file, static_cast<char*>(dest), n) == n;
}

}  // namespace

// The caller's format is emptied first and filled at the very end, so a failure at any step in
// between leaves it empty.
pf::HRESULT read_wave_format(pf::HMMIO file, pf::MMCKINFO* riff, WaveFormatBlock* format) {
    format->reset();
    if (pf::mmioDescend(file, riff, nullptr, 0) != pf::MMSYSERR_NOERROR) return pf::E_FAIL;
    if (riff->ckid != pf::FOURCC_RIFF || riff->fccType != kWave) return pf::E_FAIL;
    pf::MMCKINFO fmt{};
    fmt.ckid = kFmt;
    if (pf::mmioDescend(file, &fmt, riff, pf::MMIO_FINDCHUNK) != pf::MMSYSERR_NOERROR) return pf::E_FAIL;
    if (fmt.cksize < pf::WAVEFORMAT_PCM_SIZE) return pf::E_FAIL;
    pf::WAVEFORMATEX head{};
    if (!read_bytes(file, &head, pf::WAVEFORMAT_PCM_SIZE)) return pf::E_FAIL;
    u16 extra = 0;
    // For PCM the extra size stays 0 and bytes past the common fields are ignored. Other tags keep
    // their extra size in the two bytes that follow.
    if (head.wFormatTag != pf::WAVE_FORMAT_PCM) {
        if (fmt.cksize < sizeof(pf::WAVEFORMATEX) || !read_bytes(file, &extra, 2)) return pf::E_FAIL;
        if (extra > fmt.cksize - sizeof(pf::WAVEFORMATEX)) return pf::E_FAIL;
    }
    // Play and start_wave_data divide by the block alignment.
    if (head.nBlockAlign == 0) return pf::E_FAIL;
    WaveFormatBlock block(new (std::nothrow) u8[sizeof(pf::WAVEFORMATEX) + extra]);
    if (!block) return pf::E_FAIL;
    head.cbSize = extra;
    std::memcpy(block.get(), &head, sizeof head);
    if (extra > 0 && !read_bytes(file, block.get() + sizeof head, extra)) return pf::E_FAIL;
    if (pf::mmioAscend(file, &fmt, 0) != pf::MMSYSERR_NOERROR) return pf::E_FAIL;
    *format = std::move(block);
    return pf::S_OK;
}

pf::HRESULT open_wave_file(const char* path, pf::HMMIO* file, WaveFormatBlock* format, pf::MMCKINFO* riff) {
    *file = pf::mmioOpenA(path, nullptr, pf::MMIO_READ);
    if (*file == nullptr) return pf::E_FAIL;
    const pf::HRESULT hr = read_wave_format(*file, riff, format);
    if (pf::FAILED(hr)) {
        pf::mmioClose(*file, 0);
        *file = nullptr;
    }
    return hr;
}

pf::HRESULT start_wave_data(pf::HMMIO file, pf::MMCKINFO* data, const pf::MMCKINFO* riff, u32 block_align) {
    if (file == nullptr || block_align == 0) return pf::E_FAIL;
    const pf::LONG file_size = pf::mmioSeek(file, 0, SEEK_END);
    // The RIFF data offset points at the form type, so 4 more is the first inner chunk: 8 + 4 = 12
    // in a plain file. Seeking there by absolute position lets Reset call this from wherever
    // reading stopped.
    if (file_size < 0 || pf::mmioSeek(file, static_cast<pf::LONG>(riff->dwDataOffset + 4), SEEK_SET) < 0) {
        return pf::E_FAIL;
    }
    *data = {};
    data->ckid = kData;
    if (pf::mmioDescend(file, data, riff, pf::MMIO_FINDCHUNK) != pf::MMSYSERR_NOERROR) return pf::E_FAIL;
    // A size past the RIFF chunk or the file (a truncated file) plays what is there.
    const u64 end = std::min<u64>(u64(riff->dwDataOffset) + riff->cksize, u64(file_size));
    const u64 start = data->dwDataOffset;
    // With the end at 902, the start at 44 and blocks of 4 bytes, 858 bytes are there and 856 are
    // kept. A start past the end gives 0 instead of a wrapped size.
    u64 size = std::min<u64>(data->cksize, end > start ? end - start : 0);
    data->cksize = static_cast<pf::DWORD>(size - size % block_align);
    return pf::S_OK;
}

pf::HRESULT read_wave_data(pf::HMMIO file, u32 n, u8* dest, pf::MMCKINFO* data, u32* got) {
    *got = 0;
    n = std::min<u32>(n, data->cksize);
    if (n == 0) return pf::S_OK;
    const pf::LONG read = pf::mmioRead(file, reinterpret_cast<char*>(dest), static_cast<pf::LONG>(n));
    if (read <= 0) {
        data->cksize = 0;  // the file changed under us: the data ends here
        return pf::E_FAIL;
    }
    *got = static_cast<u32>(read);
    // A short read ends the data at once: 1000 bytes out of 4096 asked for leave 0, so the next
    // call reports the end instead of trying again.
    data->cksize = static_cast<u32>(read) < n ? 0 : data->cksize - n;
    return pf::S_OK;
}

// ---- cWaveRead ----

pf::HRESULT cWaveRead::Open(const char* path) {
    Close();
    m_format.reset();
    if (path == nullptr || pf::FAILED(open_wave_file(path, &m_file, &m_format, &m_riff))) return pf::E_FAIL;
    return Reset();
}

pf::HRESULT cWaveRead::Reset() {
    if (m_file == nullptr || !m_format) return pf::E_FAIL;
    const pf::HRESULT hr = start_wave_data(m_file, &m_data, &m_riff, GetFormat()->nBlockAlign);
    // m_data.cksize counts down with reading, so the full size is copied here. On failure both
    // become 0, and Read then returns no bytes.
    m_data_size = pf::SUCCEEDED(hr) ? m_data.cksize : 0;
    if (pf::FAILED(hr)) m_data.cksize = 0;
    return hr;
}

pf::HRESULT cWaveRead::Read(u32 n, u8* dest, u32* got) {
    *got = 0;
    if (m_file == nullptr) return pf::E_FAIL;
    return read_wave_data(m_file, n, dest, &m_data, got);
}

pf::HRESULT cWaveRead::Close() {
    if (m_file != nullptr) pf::mmioClose(m_file, 0);
    m_file = nullptr;
    m_data = {};
    m_data_size = 0;
    return pf::S_OK;
}

// ---- cDSoundWaveStream ----

cDSoundWaveStream::cDSoundWaveStream(i32 half_size) : m_half(half_size) {}

bool cDSoundWaveStream::Play(pf::LPTHREAD_START_ROUTINE routine, const char* path) {
    Stop();
    m_reader.reset(new (std::nothrow) cWaveRead);
    if (!m_reader) {
        trace("cDSoundWaveStream::Play : Create wave read routine error(not memory)");
        return false;
    }
    if (path == nullptr || pf::FAILED(m_reader->Open(path))) {
        trace("CDSoundWaveStream : Open wave error [%.255s]", path != nullptr ? path : "");
        return false;
    }
    const pf::WAVEFORMATEX& format = *m_reader->GetFormat();
    // Whole frames per half, so that both notifications and every refill fall on a frame.
    const u32 half = m_half > 0 ? static_cast<u32>(m_half) - static_cast<u32>(m_half) % format.nBlockAlign : 0;
    // A half size of 4098 with 4-byte frames has become 4096; zero, negative and
    // smaller-than-a-frame sizes have become 0 and are refused. The upper limit keeps both halves
    // together within DSBSIZE_MAX.
    if (half == 0 || half > pf::DSBSIZE_MAX / 2) {
        trace("cDSoundWaveStream::Play : Unusual half size[%d]", m_half);
        return false;
    }
    m_buffer_size = 2 * half;
    switch (create_stream_buffer(format, m_buffer_size, &m_buffer)) {
    case StreamBufferStep::Create: trace("cDSoundWaveStream::LoadWave : Create secondary buffer error"); return false;
    case StreamBufferStep::Query:
        trace("cDSoundWaveStream::LoadWave : Get IID_IDirectSoundBuffer8 Interface error");
        return false;
    case StreamBufferStep::Done: break;
    }
    if (pf::FAILED(m_buffer->QueryInterface(pf::IID_IDirectSoundNotify, reinterpret_cast<void**>(&m_notify)))) {
        m_notify = nullptr;
        trace("CDSoundWaveStream : Create sound notify error");
        return false;
    }
    // The first half is in before the buffer plays; the thread only ever refills.
    if (pf::FAILED(FillHalf(0))) return false;
    m_refills = 1;
    // Comes before the buffer plays: DirectSound takes notification positions only while a buffer
    // is stopped, and the thread must exist to answer the first one.
    if (!CreateStreamEvent(routine, format.nSamplesPerSec)) {
        trace("cDSoundWaveStream::Play : Create stream event error");
        return false;
    }
    // Set before the buffer starts, so the first sound is already at the stored level.
    m_buffer->SetVolume(m_volume);
    m_buffer->SetPan(m_pan);
    // 0, the starting value, is DSBFREQUENCY_ORIGINAL: the rate of the format.
    m_buffer->SetFrequency(m_frequency);
    if (pf::FAILED(m_buffer->Play(0, 0, pf::DSBPLAY_LOOPING))) {
        trace("cDSoundWaveStream::Play : Play buffer error");
        return false;
    }
    return true;
}

bool cDSoundWaveStream::CreateStreamEvent(pf::LPTHREAD_START_ROUTINE routine, u32) {
    // Set before the thread starts, since StreamLoop leaves at once when it finds 0.
    m_running = 1;
    if (!m_events.Create() || pf::FAILED(m_events.Register(m_notify, m_buffer_size / 2))) {
        trace("cDSoundWaveStream::CreateStreamEvent : Set stop position error");
        return false;
    }
    // The thread enters this section, so it is made first; m_section_ready tells Release that
    // there is one to delete.
    pf::InitializeCriticalSection(&m_section);
    m_section_ready = true;
    m_thread = routine != nullptr ? pf::CreateThread(nullptr, 0, routine, this, 0, nullptr) : nullptr;
    if (m_thread == nullptr) {
        trace("cDSoundWaveStream::CreateStreamEvent : Create strem thread error");
        return false;
    }
    return true;
}

void cDSoundWaveStream::Stop() {
    m_running = 0;
    Release();
}

// Waits for the stream thread, so it must not be called from that thread.
void cDSoundWaveStream::Release() {
    m_running = 0;
    // Stopping fires the stop notification; the stop event is also set for a buffer that was not
    // playing, so the thread wakes at once either way.
    if (m_buffer != nullptr) m_buffer->Stop();
    if (m_events.stop != nullptr) pf::SetEvent(m_events.stop);
    // The thread uses the buffer, reader, events and section, so the wait comes before any of them
    // is released.
    if (m_thread != nullptr) {
        if (pf::WaitForSingleObject(m_thread, kThreadEndWait) != pf::WAIT_OBJECT_0) {
            trace("cDSoundWaveStream::Release : Stream thread did not end");
        }
        pf::CloseHandle(m_thread);
        m_thread = nullptr;
    }
    // The buffer goes before its events, so the mixer never signals a closed event.
    release_interface(m_notify);
    release_interface(m_buffer);
    m_events.Close();
    m_reader.reset();
    if (m_section_ready) pf::DeleteCriticalSection(&m_section);
    m_section_ready = false;
    m_refills = 0;
}

void cDSoundWaveStream::SetVolume(i32 volume) {
    // The value outlives Stop, so it can be set before the first Play and applies again to later
    // ones.
    m_volume = volume;
    if (m_buffer != nullptr) m_buffer->SetVolume(volume);
}

void cDSoundWaveStream::SetPan(i32 pan) {
    m_pan = pan;
    if (m_buffer != nullptr) m_buffer->SetPan(pan);
}

void cDSoundWaveStream::SetFrequency(u32 frequency) {
    m_frequency = frequency;
    if (m_buffer != nullptr) m_buffer->SetFrequency(frequency);
}

// Fills with the data from the read position on, starting the data again at its end, so a loop
// point never leaves old bytes behind; silence when the file has no data or a read fails.
void cDSoundWaveStream::FillPart(u8* dest, u32 bytes) {
    const u16 bits = m_reader->GetFormat()->wBitsPerSample;
    u32 done = 0;
    // With 4096 bytes wanted, 1000 left and 3000 in the data, the passes give 1000, 3000 and 96
    // bytes, with a Reset between them.
    while (done < bytes) {
        u32 got = 0;
        const pf::HRESULT hr = m_reader->Read(bytes - done, dest + done, &got);
        done += got;
        if (done == bytes) break;
        // Reset is reached only when the data has run out without an error. A data size of 0 must
        // end here, or the loop would never advance.
        if (pf::FAILED(hr) || m_reader->DataLeft() != 0 || pf::FAILED(m_reader->Reset()) ||
            m_reader->DataSize() == 0) {
            // The sample width matters because 8-bit PCM rests at 128 and 16-bit PCM at 0.
            fill_silence(dest + done, bytes - done, bits);
            break;
        }
    }
}

pf::HRESULT cDSoundWaveStream::FillHalf(u32 half) {
    if (m_buffer == nullptr || !m_reader) return pf::E_FAIL;
    const u32 size = m_buffer_size / 2;
    void *p1 = nullptr, *p2 = nullptr;
    pf::DWORD n1 = 0, n2 = 0;
    // With halves of 4096 bytes, half 1 locks bytes 4096 to 8191. Lock can hand a range back in
    // two parts, so both are filled in order and the same pointers go back to Unlock.
    pf::HRESULT hr = m_buffer->Lock(half * size, size, &p1, &n1, &p2, &n2, 0);
    if (pf::FAILED(hr)) return hr;
    FillPart(static_cast<u8*>(p1), n1);
    if (p2 != nullptr) FillPart(static_cast<u8*>(p2), n2);
    hr = m_buffer->Unlock(p1, n1, p2, n2);
    if (pf::FAILED(hr)) return hr;
    if (m_reader->DataLeft() == 0) m_reader->Reset();
    return pf::S_OK;
}

void cDSoundWaveStream::StreamLoop() {
    if (m_buffer == nullptr || m_events.stop == nullptr) return;
    while (m_running != 0) {
        pf::EnterCriticalSection(&m_section);
        switch (m_events.Wait(kLoopWait)) {
        // Playback has entered the first half, so the second is free to overwrite. Play leaves
        // that half unfilled, so this wake also brings its first data.
        case StreamWake::First:
            FillHalf(1);
            ++m_refills;
            break;
        case StreamWake::Second:
            FillHalf(0);
            ++m_refills;
            break;
        case StreamWake::Stop: m_running = 0; break;
        case StreamWake::Timeout: break;
        }
        pf::LeaveCriticalSection(&m_section);
    }
}

// Static, so that it has the plain signature CreateThread needs; the parameter is the object that
// CreateStreamEvent passes.
pf::DWORD cDSoundWaveStream::StreamRoutine(void* stream) {
    if (stream != nullptr) static_cast<cDSoundWaveStream*>(stream)->StreamLoop();
    return 0;
}
