/*
 * Decodes an Ogg Vorbis file into a small looping buffer: file bytes become pages, pages give
 * packets, packets give float samples, and these are stored as 16-bit PCM in the half that is
 * free. Open runs the set-up in a fixed order (file, headers, decoder, buffer, events, thread),
 * after which Loop does the decoding on the stream's own thread. StopThread comes before anything
 * that frees the buffer, the events or the decoder, because the thread uses them all. The ready
 * flags record which library states exist, so a set-up that stopped half way can still be cleared.
 */
#include "sound/ogg_stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/os/event.h"
#include "platform/os/file.h"
#include "platform/os/thread.h"

namespace {

constexpr u32 kReadPiece = 4096;  // the file is read in pieces of this
constexpr pf::DWORD kThreadEndWait = 5000;
constexpr u32 kLoopWait = 1000;   // the thread looks at the running flag at least this often

}  // namespace

i16 ogg_sample_to_s16(float sample) {
    const double v = static_cast<double>(sample) * 32767.0;
    // A NaN fails both range tests below and would reach the cast to int, which is undefined for
    // it, so it becomes silence here.
    if (std::isnan(v)) return 0;
    if (v >= 32767.0) return 32767;
    if (v <= -32768.0) return -32768;
    // A sample of 0.5 scales to 16383.5 and gives 16383; -0.5 gives -16383.
    return static_cast<i16>(static_cast<int>(v));  // truncated toward zero
}

bool cDSoundOggStream::Open(u32 file_held, const char* path, u8 loop) {
    // The old thread goes first, since the next two calls free what it works with. None of the
    // three closes the file, which is what lets `file_held` reuse it.
    StopThread();
    Release();
    ClearDecoder();
    m_loop = loop;
    m_data_end = m_last_page = m_last_fill_silent = false;
    m_refills = 0;
    if (file_held == 0) {
        if (m_file != nullptr) pf::CloseHandle(m_file);
        m_file = path != nullptr ? pf::CreateFileA(path, pf::GENERIC_READ, 0, nullptr, pf::OPEN_EXISTING,
                                                   pf::FILE_ATTRIBUTE_NORMAL, nullptr)
                                 : pf::INVALID_HANDLE_VALUE;
        // A failed open is turned into null, so the rest of the class has one value to test for
        // "no file".
        if (m_file == pf::INVALID_HANDLE_VALUE) m_file = nullptr;
    }
    if (m_file == nullptr) return false;
    // Moving by 0 bytes only reports the current position. Rewind returns to it, so a stream may
    // begin part of the way into a file.
    m_file_start = pf::SetFilePointer(m_file, 0, nullptr, pf::FILE_CURRENT);
    if (m_file_start == pf::INVALID_SET_FILE_POINTER) return false;
    ogg_sync_init(&m_sync);
    m_sync_ready = true;
    if (!ReadHeaders() || !StartDecoder()) return false;
    // Kept outside m_info, which ClearDecoder wipes, so that Rewind can compare the headers of a
    // later pass with the first.
    m_channels = m_info.channels;
    m_rate = m_info.rate;
    // DirectSound refuses what it cannot play (more than two channels, a rate out of its range).
    if (m_info.channels > 2 || m_info.rate > 200000) return false;
    const pf::WAVEFORMATEX format =
        pf::make_pcm_format(static_cast<pf::WORD>(m_info.channels), static_cast<pf::DWORD>(m_info.rate), 16);
    // Two halves make 8192 bytes. For 16-bit stereo at 44100 Hz, 176400 bytes a second, one half
    // lasts about 23 ms, which is the time the thread has for a refill.
    if (create_stream_buffer(format, 2 * OGG_STREAM_HALF, &m_buffer) != StreamBufferStep::Done) return false;
    return CreateStreamEvent();
}

bool cDSoundOggStream::NextPage() {
    for (;;) {
        const int r = ogg_sync_pageout(&m_sync, &m_page);
        if (r > 0) return true;
        if (r < 0) continue;  // bytes skipped to find the next page
        // No whole page is buffered yet. The memory belongs to libogg, and ogg_sync_wrote must
        // report how much of it was filled before ogg_sync_pageout can see the new bytes.
        m_sync_buffer = ogg_sync_buffer(&m_sync, kReadPiece);
        if (m_sync_buffer == nullptr) return false;
        if (!pf::ReadFile(m_file, m_sync_buffer, kReadPiece, &m_bytes_read, nullptr) || m_bytes_read == 0) {
            return false;
        }
        ogg_sync_wrote(&m_sync, static_cast<long>(m_bytes_read));
    }
}

// The three headers, from as many pages as they take; pages of other logical streams are skipped.
bool cDSoundOggStream::ReadHeaders() {
    if (!NextPage()) return false;
    // The serial number of the first page selects the logical stream that is decoded.
    ogg_stream_init(&m_stream, ogg_page_serialno(&m_page));
    m_stream_ready = true;
    vorbis_info_init(&m_info);
    vorbis_comment_init(&m_comment);
    m_info_ready = true;
    if (ogg_stream_pagein(&m_stream, &m_page) < 0) return false;
    m_last_page = ogg_page_eos(&m_page) != 0;
    // Counts packets rather than pages, because a header may span pages and one page may hold
    // several headers.
    for (int headers = 0; headers < 3;) {
        const int r = ogg_stream_packetout(&m_stream, &m_packet);
        if (r < 0) return false;
        if (r == 0) {
            if (m_last_page || !NextPage()) return false;
            // The end flag counts only on a page that the stream accepted. A page with another
            // serial number is refused, and its flag must not end this stream.
            if (ogg_stream_pagein(&m_stream, &m_page) == 0) m_last_page = ogg_page_eos(&m_page) != 0;
            continue;
        }
        if (vorbis_synthesis_headerin(&m_info, &m_comment, &m_packet) < 0) return false;
        ++headers;
    }
    return true;
}

bool cDSoundOggStream::StartDecoder() {
    if (vorbis_synthesis_init(&m_dsp, &m_info) != 0) return false;
    vorbis_block_init(&m_dsp, &m_block);
    // Set only once both states exist, because ClearDecoder clears the block and the DSP state
    // together.
    m_dsp_ready = true;
    return true;
}

// Takes the states down in the reverse order of their making; the DSP state refers to m_info, so
// it must go first. The flags allow a call at any stage, or twice. The page and packet are zeroed
// because they point into memory owned by the states just cleared.
void cDSoundOggStream::ClearDecoder() {
    if (m_dsp_ready) {
        vorbis_block_clear(&m_block);
        vorbis_dsp_clear(&m_dsp);
    }
    if (m_stream_ready) ogg_stream_clear(&m_stream);
    if (m_info_ready) {
        vorbis_comment_clear(&m_comment);
        vorbis_info_clear(&m_info);
    }
    if (m_sync_ready) ogg_sync_clear(&m_sync);
    m_dsp_ready = m_stream_ready = m_info_ready = m_sync_ready = false;
    m_page = {};
    m_packet = {};
    m_sync_buffer = nullptr;
}

// Builds the decoder again from the headers, which must be read before any audio packet. FillPart
// takes a false result as the end of the data.
bool cDSoundOggStream::Rewind() {
    ClearDecoder();
    if (pf::SetFilePointer(m_file, static_cast<pf::LONG>(m_file_start), nullptr, pf::FILE_BEGIN) ==
        pf::INVALID_SET_FILE_POINTER) {
        return false;
    }
    ogg_sync_init(&m_sync);
    m_sync_ready = true;
    m_last_page = false;
    // The buffer keeps the format of the first pass.
    return ReadHeaders() && m_info.channels == m_channels && m_info.rate == m_rate && StartDecoder();
}

// Drains what the decoder has ready, then takes the next packet, and reads the file only when no
// packet is left; samples that do not fit stay in the decoder for the next call.
i32 cDSoundOggStream::Decode(u8* dest, i32 bytes) {
    if (!m_dsp_ready || dest == nullptr || bytes <= 0) return 0;
    const int channels = m_info.channels;
    // One 16-bit sample for each channel, so 4 bytes in stereo. Only whole frames are written:
    // 4096 bytes hold 1024 of them.
    const i32 frame = channels * 2;
    i32 written = 0;
    while (bytes - written >= frame) {
        float** pcm = nullptr;
        const int ready = vorbis_synthesis_pcmout(&m_dsp, &pcm);
        if (ready > 0) {
            const int n = std::min(ready, (bytes - written) / frame);
            u8* out = dest + written;
            for (int i = 0; i < n; ++i) {
                for (int c = 0; c < channels; ++c) {
                    const i16 v = ogg_sample_to_s16(pcm[c][i]);
                    std::memcpy(out + (static_cast<size_t>(i) * channels + c) * 2, &v, 2);
                }
            }
            // Marks n frames as used; without this the next vorbis_synthesis_pcmout would return
            // the same samples again.
            vorbis_synthesis_read(&m_dsp, n);
            written += n * frame;
            continue;
        }
        const int r = ogg_stream_packetout(&m_stream, &m_packet);
        if (r > 0) {
            // A packet that does not decode is dropped and decoding goes on with the next one.
            if (vorbis_synthesis(&m_block, &m_packet) == 0) vorbis_synthesis_blockin(&m_dsp, &m_block);
            continue;
        }
        if (r < 0) continue;  // a gap in the data: the next packet follows
        // Tested only when no packet is left, so the packets of the last page are still decoded.
        if (m_last_page || !NextPage()) break;
        if (ogg_stream_pagein(&m_stream, &m_page) == 0) m_last_page = ogg_page_eos(&m_page) != 0;
    }
    return written;
}

// With looping, a part may take several passes: a file of 1000 decoded bytes fills a 4096-byte
// part with four full passes and 96 bytes of a fifth.
u32 cDSoundOggStream::FillPart(u8* dest, u32 bytes) {
    u32 done = 0;
    bool rewound = false;  // nothing decoded since the last rewind
    while (done < bytes && !m_data_end) {
        const i32 got = Decode(dest + done, static_cast<i32>(bytes - done));
        done += static_cast<u32>(got);
        if (done == bytes) break;
        if (got > 0) rewound = false;
        // `rewound` prevents an endless loop on a file with headers but no sound: the first empty
        // Decode rewinds, the second finds the flag still set and ends the data.
        if (m_loop != 0 && !rewound && Rewind()) {
            rewound = true;
            continue;
        }
        m_data_end = true;
    }
    fill_silence(dest + done, bytes - done, 16);
    return done;
}

// Half 1 starts at byte 4096. Lock may return the range in two pieces, so their sound is added up,
// and the half counts as silent only if neither piece got any.
pf::HRESULT cDSoundOggStream::FillHalf(u32 half) {
    if (m_buffer == nullptr) return pf::E_FAIL;
    void *p1 = nullptr, *p2 = nullptr;
    pf::DWORD n1 = 0, n2 = 0;
    const pf::HRESULT hr = m_buffer->Lock(half * OGG_STREAM_HALF, OGG_STREAM_HALF, &p1, &n1, &p2, &n2, 0);
    if (pf::FAILED(hr)) return hr;
    u32 sound = FillPart(static_cast<u8*>(p1), n1);
    if (p2 != nullptr) sound += FillPart(static_cast<u8*>(p2), n2);
    m_last_fill_silent = sound == 0;
    return m_buffer->Unlock(p1, n1, p2, n2);
}

bool cDSoundOggStream::CreateStreamEvent() {
    // Set before the thread exists, because Loop tests it and may start running at once.
    m_running = 1;
    if (!m_events.Create() ||
        pf::FAILED(m_buffer->QueryInterface(pf::IID_IDirectSoundNotify, reinterpret_cast<void**>(&m_notify))) ||
        pf::FAILED(m_events.Register(m_notify, OGG_STREAM_HALF))) {
        m_running = 0;
        return false;
    }
    pf::InitializeCriticalSection(&m_section);
    m_section_ready = true;
    m_thread = pf::CreateThread(nullptr, 0, &cDSoundOggStream::StreamThread, this, 0, nullptr);
    if (m_thread == nullptr) m_running = 0;
    return m_thread != nullptr;
}

// The buffer always loops; the end of the data is silence, and once the half that held the last
// sound has played the buffer stops and the thread ends.
void cDSoundOggStream::Loop() {
    // Half 0 needs its sound before Play starts at offset 0.
    FillHalf(0);
    m_buffer->Stop();
    m_buffer->SetCurrentPosition(0);
    if (pf::FAILED(m_buffer->Play(0, 0, pf::DSBPLAY_LOOPING))) m_running = 0;
    m_refills = 1;
    while (m_running != 0) {
        pf::EnterCriticalSection(&m_section);
        const StreamWake wake = m_events.Wait(kLoopWait);
        if (wake == StreamWake::First || wake == StreamWake::Second) {
            // If the sound ends inside half 0, the next wake fills half 1 with silence, and the
            // wake after that comes when half 0 has been played, so stopping here cuts nothing
            // off.
            if (m_data_end && m_last_fill_silent) {
                m_buffer->Stop();
                m_running = 0;
            } else {
                // First means that playback has entered half 0, which leaves half 1 free to fill,
                // and the other way round.
                FillHalf(wake == StreamWake::First ? 1 : 0);
                ++m_refills;
            }
        } else if (wake == StreamWake::Stop) {
            m_running = 0;
        }
        pf::LeaveCriticalSection(&m_section);
    }
}

pf::DWORD cDSoundOggStream::StreamThread(void* stream) {
    static_cast<cDSoundOggStream*>(stream)->Loop();
    return 0;
}

void cDSoundOggStream::StopThread() {
    // The flag is cleared before the event is set, so a thread woken by the event finds it already
    // 0. Without the event the wait could last up to kLoopWait.
    m_running = 0;
    if (m_buffer != nullptr) m_buffer->Stop();
    if (m_events.stop != nullptr) pf::SetEvent(m_events.stop);
    if (m_thread == nullptr) return;
    // A thread that ended by itself is joined here too.
    pf::WaitForSingleObject(m_thread, kThreadEndWait);
    pf::CloseHandle(m_thread);
    m_thread = nullptr;
}

// The file is closed after the thread has been stopped, because Decode reads from it on that
// thread.
void cDSoundOggStream::Close() {
    StopThread();
    Release();
    if (m_file != nullptr) pf::CloseHandle(m_file);
    m_file = nullptr;
    ClearDecoder();
}

void cDSoundOggStream::Release() {
    if (m_buffer != nullptr) m_buffer->Stop();
    // The buffer goes before its events, so the mixer never signals a closed event.
    release_interface(m_notify);
    release_interface(m_buffer);
    m_events.Close();
    // Exists only if CreateStreamEvent got that far; the flag also lets Release run repeatedly.
    if (m_section_ready) pf::DeleteCriticalSection(&m_section);
    m_section_ready = false;
}
