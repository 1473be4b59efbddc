#pragma once
// The Ogg Vorbis stream: an Ogg Vorbis file decoded page by page with libogg and libvorbis into a
// looping DirectSound buffer of two 4096-byte halves. A thread of the stream's own refills the
// half that has just been played when playback reaches the other one. At the end of the data the
// stream starts the file again (loop set), or fills silence and stops once the last sound has
// played, which ends the thread.
#include <atomic>

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include "core/types.h"
#include "platform/audio/dsound.h"
#include "platform/os/handle.h"
#include "platform/os/sync.h"
#include "sound/stream_halves.h"

inline constexpr u32 OGG_STREAM_HALF = 4096;

// A decoded sample as 16 bits: times 32767, truncated toward zero, clamped to -32768..32767.
i16 ogg_sample_to_s16(float sample);

class cDSoundOggStream {
public:
    cDSoundOggStream() = default;
    ~cDSoundOggStream() { Close(); }
    cDSoundOggStream(const cDSoundOggStream&) = delete;
    cDSoundOggStream& operator=(const cDSoundOggStream&) = delete;

    // Reads the headers, makes the buffer and starts the thread, which plays it. With `file_held`
    // the file already held is read from its current position; otherwise `path` is opened. False
    // at the first failing step; Close cleans up.
    bool Open(u32 file_held, const char* path, u8 loop);
    // Decodes up to `bytes` into `dest`; the bytes written, fewer only at the end of the data.
    i32 Decode(u8* dest, i32 bytes);
    bool CreateStreamEvent();
    pf::HRESULT FillHalf(u32 half);
    static pf::DWORD StreamThread(void* stream);
    // Stops and joins the thread, releases the buffer, closes the file, clears the decoder.
    void Close();
    // The buffer, its notifications, the events and the critical section.
    void Release();

    bool IsRunning() const { return m_running != 0; }
    // Halves filled since Open, counted once the thread has filled one.
    u32 Refills() const { return m_refills; }

private:
    bool ReadHeaders();
    // The next page of the file into m_page; false at the end of the file.
    bool NextPage();
    // Back to the start of the file with a fresh decoder, for the next pass of a loop.
    bool Rewind();
    bool StartDecoder();
    void ClearDecoder();
    void StopThread();
    // Decodes into one locked part, passing the end of the data as the loop flag says; the bytes
    // of sound written.
    u32 FillPart(u8* dest, u32 bytes);
    void Loop();

    pf::IDirectSoundBuffer8* m_buffer = nullptr;
    pf::IDirectSoundNotify* m_notify = nullptr;
    cStreamEvents m_events;
    pf::HANDLE m_thread = nullptr;
    pf::CRITICAL_SECTION m_section;
    bool m_section_ready = false;
    std::atomic<u8> m_running{0};  // cleared by the owner or by the thread at the end
    u8 m_loop = 0;
    pf::HANDLE m_file = nullptr;
    pf::DWORD m_file_start = 0;  // where the stream starts in the file
    int m_channels = 0;
    long m_rate = 0;

    ogg_sync_state m_sync{};
    ogg_stream_state m_stream{};
    ogg_page m_page{};
    ogg_packet m_packet{};
    vorbis_info m_info{};
    vorbis_comment m_comment{};
    vorbis_dsp_state m_dsp{};
    vorbis_block m_block{};
    bool m_sync_ready = false, m_stream_ready = false, m_info_ready = false, m_dsp_ready = false;

    pf::DWORD m_bytes_read = 0;
    char* m_sync_buffer = nullptr;
    bool m_last_page = false;  // the page that ends the logical stream is in
    bool m_data_end = false;   // the data is exhausted and not looped
    bool m_last_fill_silent = false;
    std::atomic<u32> m_refills{0};
};
