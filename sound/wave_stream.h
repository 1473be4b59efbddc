#pragma once
// The WAV stream: a RIFF WAVE file read from disk in pieces (cWaveRead) into a looping
// DirectSound buffer of two halves of H bytes (cDSoundWaveStream). Playback reaching the start of
// one half signals an event, and the stream thread refills the other half; at the end of the data
// the file starts again, so the stream loops endlessly and seamlessly.
//
// The thread routine comes from the caller: it gets the stream as its parameter and must run its
// StreamLoop (cDSoundWaveStream::StreamRoutine does).
#include <atomic>
#include <memory>

#include "core/types.h"
#include "platform/audio/dsound.h"
#include "platform/codec/mmio.h"
#include "platform/os/sync.h"
#include "platform/os/thread.h"
#include "sound/stream_halves.h"

// A format as the file holds it: WAVEFORMATEX and, for tags other than PCM, its extra bytes.
using WaveFormatBlock = std::unique_ptr<u8[]>;

// Reads the "fmt " chunk of the RIFF/WAVE file whose first chunk goes into `riff`. E_FAIL leaves
// no format; a block alignment of 0 or extra bytes beyond the chunk are refused.
pf::HRESULT read_wave_format(pf::HMMIO file, pf::MMCKINFO* riff, WaveFormatBlock* format);
// Opens the file and reads its format; the file is closed again on failure.
pf::HRESULT open_wave_file(const char* path, pf::HMMIO* file, WaveFormatBlock* format, pf::MMCKINFO* riff);
// Goes to the first byte of the "data" chunk inside the RIFF chunk. Its size, the bytes left to
// read, is cut to what the RIFF chunk and the file hold, in whole blocks of `block_align`.
pf::HRESULT start_wave_data(pf::HMMIO file, pf::MMCKINFO* data, const pf::MMCKINFO* riff, u32 block_align);
// Up to `n` further data bytes into `dest`; `got` receives how many (0 at the end of the data).
pf::HRESULT read_wave_data(pf::HMMIO file, u32 n, u8* dest, pf::MMCKINFO* data, u32* got);

class cWaveRead {
public:
    cWaveRead() = default;
    ~cWaveRead() { Close(); }
    cWaveRead(const cWaveRead&) = delete;
    cWaveRead& operator=(const cWaveRead&) = delete;

    pf::HRESULT Open(const char* path);
    // Back to the first data byte.
    pf::HRESULT Reset();
    pf::HRESULT Read(u32 n, u8* dest, u32* got);
    pf::HRESULT Close();

    const pf::WAVEFORMATEX* GetFormat() const { return reinterpret_cast<const pf::WAVEFORMATEX*>(m_format.get()); }
    u32 DataLeft() const { return m_data.cksize; }
    // The data bytes from the start (after the last Reset).
    u32 DataSize() const { return m_data_size; }

private:
    WaveFormatBlock m_format;
    pf::HMMIO m_file = nullptr;
    pf::MMCKINFO m_data{};
    pf::MMCKINFO m_riff{};
    u32 m_data_size = 0;
};

class cDSoundWaveStream {
public:
    explicit cDSoundWaveStream(i32 half_size);
    ~cDSoundWaveStream() { Stop(); }
    cDSoundWaveStream(const cDSoundWaveStream&) = delete;
    cDSoundWaveStream& operator=(const cDSoundWaveStream&) = delete;

    // Opens `path`, fills the first half and plays the buffer looped with the stored volume, pan
    // and frequency; the thread started with `routine` refills it. False after a trace text; what
    // was made stays until the next Stop.
    bool Play(pf::LPTHREAD_START_ROUTINE routine, const char* path);
    bool CreateStreamEvent(pf::LPTHREAD_START_ROUTINE routine, u32 sample_rate);
    // Stops the buffer and the thread and releases everything; the stream may Play again.
    void Stop();
    void Release();
    // Stored, and applied at once when a buffer exists.
    void SetVolume(i32 volume);
    void SetPan(i32 pan);
    void SetFrequency(u32 frequency);
    // Refills half 0 or 1 from the file.
    pf::HRESULT FillHalf(u32 half);
    // The stream thread's body: refills a half per notification until stopped.
    void StreamLoop();
    // A thread routine for Play: runs StreamLoop of the stream given as the parameter.
    static pf::DWORD StreamRoutine(void* stream);

    bool IsRunning() const { return m_running != 0; }
    // Halves filled since Play (the first one by Play itself).
    u32 Refills() const { return m_refills; }
    i32 GetVolume() const { return m_volume; }

private:
    void FillPart(u8* dest, u32 bytes);

    i32 m_half;
    u32 m_buffer_size = 0;
    std::unique_ptr<cWaveRead> m_reader;
    pf::IDirectSoundBuffer8* m_buffer = nullptr;
    pf::IDirectSoundNotify* m_notify = nullptr;
    cStreamEvents m_events;
    pf::HANDLE m_thread = nullptr;
    pf::CRITICAL_SECTION m_section;
    bool m_section_ready = false;
    std::atomic<u8> m_running{0};  // written by the owner, read by the stream thread
    std::atomic<u32> m_refills{0};
    i32 m_volume = 0;
    i32 m_pan = 0;
    u32 m_frequency = 0;
};
