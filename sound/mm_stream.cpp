#include "sound/mm_stream.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <vector>

#include "core/trace.h"
#include "platform/audio/dsound.h"
#include "platform/codec/audio_source.h"
#include "platform/os/event.h"
#include "platform/os/path.h"
#include "platform/text/codepage.h"
#include "sound/direct_sound.h"
#include "sound/wave_one.h"

namespace {

constexpr std::size_t kMaxPathChars = 128;  // with the terminator
constexpr u32 kWaitMs = 50;                 // the longest sleep between two looks at the cursor

}  // namespace

// What one run of the thread holds, and the counters of the pass playing.
struct cDSoundMMStream::Pass {
    pf::AudioSource source;
    pf::WAVEFORMATEX format{};
    pf::IDirectSoundBuffer8* buffer = nullptr;
    std::vector<u8> chunk;
    u32 size = 0;   // B: the buffer's bytes, whole frames
    u32 half = 0;   // C: the sample's bytes
    u64 written = 0, played = 0;
    u32 free = 0, write_at = 0, last = 0;

    ~Pass() {
        if (buffer != nullptr) {
            buffer->Stop();
            buffer->Release();
        }
    }

    // Copies `bytes` of `from` (silence when null) into the buffer at the write offset.
    bool Write(const u8* from, u32 bytes) {
        void* p1 = nullptr;
        void* p2 = nullptr;
        pf::DWORD n1 = 0, n2 = 0;
        if (pf::FAILED(buffer->Lock(write_at, bytes, &p1, &n1, &p2, &n2, 0))) return false;
        if (from != nullptr) {
            std::memcpy(p1, from, n1);
            if (p2 != nullptr) std::memcpy(p2, from + n1, n2);
        } else {
            std::memset(p1, 0, n1);
            if (p2 != nullptr) std::memset(p2, 0, n2);
        }
        buffer->Unlock(p1, n1, p2, n2);
        written += from != nullptr ? bytes : 0;
        free -= bytes;
        write_at = (write_at + bytes) % size;
        return true;
    }

    // Moves the played count on by the cursor's advance since the last look.
    bool Advance() {
        pf::DWORD cursor = 0, write_cursor = 0;
        if (pf::FAILED(buffer->GetCurrentPosition(&cursor, &write_cursor))) return false;
        const u32 step = cursor >= last ? cursor - last : cursor + size - last;
        played += step;
        free += step;
        last = cursor;
        return true;
    }

    // Milliseconds until the cursor reaches the end of the data, at least 1.
    u32 MsToEnd() const {
        if (played >= written || format.nAvgBytesPerSec == 0) return 1;
        return static_cast<u32>((written - played) * 1000 / format.nAvgBytesPerSec) + 1;
    }
};

cDSoundMMStream::cDSoundMMStream(u32 buffer_bytes)
    : m_buffer_bytes(buffer_bytes), m_chunk_bytes(buffer_bytes / 2),
      m_wake(pf::CreateEventA(nullptr, pf::FALSE, pf::FALSE, nullptr)) {}

cDSoundMMStream::~cDSoundMMStream() {
    Stop();
    if (m_wake != nullptr) pf::CloseHandle(m_wake);
}

void cDSoundMMStream::Stop() {
    if (m_thread.joinable()) {
        m_running = 0;
        pf::SetEvent(m_wake);
        // Every wait of the thread is bounded and looks at the running flag.
        m_thread.join();
    }
    m_path.clear();
    m_command = MM_CMD_STOP;
    m_state = MM_STOPPED;
}

bool cDSoundMMStream::Play(const char* path, i32 passes) {
    Stop();
    m_passes = passes;
    std::u32string chars;
    if (path == nullptr || m_wake == nullptr || !pf::text::to_utf32(pf::text::CodePage::GBK, path, chars) ||
        chars.size() + 1 > kMaxPathChars) {
        return false;
    }
    m_path = pf::fs::native_path(path);
    m_command = MM_CMD_PLAY;
    m_state = MM_STARTING;
    m_running = 1;
    m_ended = false;
    try {
        m_thread = std::thread([this] { StreamThread(); });
    } catch (const std::system_error&) {
        m_running = 0;
        return false;
    }
    return true;
}

void cDSoundMMStream::Command(i32 command, i32 argument) {
    m_argument = argument;
    m_command = command;
    pf::SetEvent(m_wake);
}

void cDSoundMMStream::SetVolume(i32 volume) { Command(MM_CMD_VOLUME, volume); }

void cDSoundMMStream::SetPan(i32 pan) { Command(MM_CMD_PAN, pan); }

// One look at the command word; false when the buffer fails.
bool cDSoundMMStream::ServeCommand(Pass& p) {
    i32 command = m_command;
    switch (command) {
    case MM_CMD_PLAY:
        if (m_state != MM_PLAYING) {
            if (pf::FAILED(p.buffer->Play(0, 0, pf::DSBPLAY_LOOPING))) return false;
            m_state = MM_PLAYING;
        }
        break;
    case MM_CMD_STOP:
        p.source.SetState(pf::STREAMSTATE_STOP);
        p.buffer->Stop();
        m_state = MM_STOPPED;
        break;
    case MM_CMD_VOLUME:
    case MM_CMD_PAN:
        if (command == MM_CMD_VOLUME) p.buffer->SetVolume(m_argument);
        else p.buffer->SetPan(m_argument);
        m_state = MM_PLAYING;
        // A command the owner gave meanwhile stays for the next look.
        m_command.compare_exchange_strong(command, MM_CMD_PLAY);
        break;
    default:
        break;
    }
    return true;
}

// Sets the buffer up for the file's format; false when it cannot be made.
bool cDSoundMMStream::Prepare(Pass& p) {
    if (pf::FAILED(p.source.OpenFile(m_path.c_str())) || pf::FAILED(p.source.GetFormat(&p.format))) {
        trace("cDSoundMMStream::StreamThread : Open error");
        return false;
    }
    // Samples of whole frames, the buffer two of them.
    const u32 block = p.format.nBlockAlign != 0 ? p.format.nBlockAlign : 1;
    p.half = m_chunk_bytes / block * block;
    p.size = 2 * p.half;
    if (p.half == 0) return false;
    p.buffer = create_sound_buffer(p.format, p.size, DSOUND_STREAM_FLAGS, "cDSoundMMStream::StreamThread");
    if (p.buffer == nullptr) return false;
    p.buffer->SetVolume(0);
    pf::IDirectSoundNotify* notify = nullptr;
    if (pf::SUCCEEDED(p.buffer->QueryInterface(pf::IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify)))) {
        const u32 quarter = p.half / 2 / block * block;
        const pf::DSBPOSITIONNOTIFY at[4] = {
            {0, m_wake}, {quarter, m_wake}, {p.half, m_wake}, {p.half + quarter, m_wake}};
        notify->SetNotificationPositions(quarter != 0 ? 4 : 2, quarter != 0 ? at : at + 1);
        notify->Release();
    }
    try {
        p.chunk.assign(p.half, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return pf::SUCCEEDED(p.source.SetBuffer(p.half, p.chunk.data()));
}

// From the start of the file: the first sample into the buffer at 0, then Play. False when the
// thread must end (no data, a failure, or Stop).
bool cDSoundMMStream::StartPass(Pass& p) {
    p.free = p.size;
    p.played = p.written = 0;
    p.write_at = p.last = 0;
    m_command = MM_CMD_PLAY;
    m_state = MM_STARTING;
    if (pf::FAILED(p.source.Seek(0)) || pf::FAILED(p.source.SetState(pf::STREAMSTATE_RUN))) return false;
    const pf::HRESULT first = p.source.Update(m_wake);
    if (pf::FAILED(first) || first == pf::MS_S_ENDOFSTREAM) {
        // A file without audio data has nothing to give in any later pass either.
        trace("cDSoundMMStream::StreamThread : No audio data");
        return false;
    }
    while (m_running && p.source.CompletionStatus() != pf::S_OK) pf::WaitForSingleObject(m_wake, kWaitMs);
    if (!m_running) return false;
    const u32 bytes = p.source.GetInfo();
    if (bytes == 0) {
        trace("cDSoundMMStream::StreamThread : No audio data");
        return false;
    }
    if (!p.Write(p.chunk.data(), bytes)) return false;
    p.buffer->SetCurrentPosition(0);
    return pf::SUCCEEDED(p.buffer->Play(0, 0, pf::DSBPLAY_LOOPING));
}

// Feeds the buffer until the data have played out (state 3) or Stop; false on a failure.
bool cDSoundMMStream::PlayPass(Pass& p) {
    bool data_pending = true;
    bool issued = false;
    while (m_running && m_state != MM_STOPPED) {
        if (data_pending) {
            pf::HRESULT hr = pf::MS_E_BUSY;
            if (!issued) {
                hr = p.source.Update(m_wake);
                issued = hr == pf::MS_S_PENDING;
            }
            if ((pf::FAILED(hr) && hr != pf::MS_E_BUSY) || hr == pf::MS_S_ENDOFSTREAM) {
                p.source.SetState(pf::STREAMSTATE_STOP);
                data_pending = issued = false;
            } else if (issued && p.source.CompletionStatus() == pf::S_OK && p.source.GetInfo() <= p.free) {
                issued = false;
                const u32 bytes = p.source.GetInfo();
                if (bytes > 0 && !p.Write(p.chunk.data(), bytes)) return false;
            }
        }
        // After the end, silence ahead of the cursor, one sample at a time.
        if (!data_pending && p.free > p.half && !p.Write(nullptr, p.half)) return false;
        if (!p.Advance()) return false;
        if (p.played >= p.written) m_command = MM_CMD_STOP;
        if (!ServeCommand(p)) return false;
        if (m_running && m_state != MM_STOPPED) {
            pf::WaitForSingleObject(m_wake, data_pending ? kWaitMs : std::min(kWaitMs, p.MsToEnd()));
        }
    }
    return true;
}

void cDSoundMMStream::StreamThread() {
    m_state = MM_STARTING;
    {
        Pass p;
        if (Prepare(p)) {
            while (m_running && m_passes != 0 && StartPass(p) && PlayPass(p)) {
                if (m_passes > 0) --m_passes;
            }
            p.buffer->Stop();
        }
        p.source.Close();
    }
    m_ended = true;
}
