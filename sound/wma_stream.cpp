/*
 * Plays one audio file at a time on a thread of its own. Play starts the thread, which opens the
 * reader and the buffer and then runs passes: StartPass prefills and starts playback, and RunPass
 * follows the play cursor, copies blocks out of the ring, serves the command word and sleeps. The
 * reader's callbacks fill the ring and signal the status events under m_ring_mutex; commands and
 * states are atomics announced through m_wake. A failure is kept as a number in the state word and
 * ends the thread. Initialize must precede Play, and an ended thread must be joined before the
 * next Play.
 */
#include "sound/wma_stream.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "core/trace.h"
#include "platform/audio/dsound.h"
#include "platform/os/clock.h"
#include "platform/os/event.h"
#include "platform/os/thread.h"
#include "platform/window/window.h"
#include "sound/direct_sound.h"
#include "sound/stream_halves.h"

namespace {

constexpr u32 kBlock = 65536;  // data goes into the buffer in blocks of at most this
constexpr u32 kEndWait = 100;  // ms: how long the thread waits for a reader that may be at its end
// The level fades start from and end at, -50 dB in DirectSound's hundredths of a decibel. The
// fade-in in ServeCommand repeats it as 5000.0f, so the two must change together.
constexpr i32 kFadeFloor = -5000;

constexpr u32 kPumpSlice = 10;  // ms: the longest a waiting UI thread leaves a posted message

// The named states end at 4 and the numbers given to Thread::Fail start at 6, so one comparison
// separates them. A new ordinary state has to stay below 6.
bool is_failure(i32 state) { return state >= 6; }

}  // namespace

void wait_with_message_pump(pf::HANDLE handle) {
    if (!pf::window::on_ui_thread()) {
        pf::WaitForSingleObject(handle, pf::INFINITE);
        return;
    }
    bool quit = false;
    for (;;) {
        // The queue is looked at before the handle, so one pending message is handled even when
        // the handle is already signalled.
        pf::MSG msg{};
        if (quit) {
            pf::window::serve_sent();  // what other threads send still gets its answer
        } else if (pf::PeekMessageA(&msg, nullptr, 0, 0, pf::PM_REMOVE)) {
            if (msg.message == pf::WM_QUIT) {
                pf::PostQuitMessage(static_cast<int>(msg.wParam));  // the main loop must still see it
                // From here on nothing is taken from the queue: the reposted WM_QUIT would be
                // found again in each round.
                quit = true;
            } else {
                pf::TranslateMessage(&msg);
                pf::DispatchMessageA(&msg);
            }
        }
        // Each look at the queue also serves what other threads sent to the UI thread.
        if (pf::WaitForSingleObject(handle, kPumpSlice) != pf::WAIT_TIMEOUT) return;
    }
}

cDSoundWMAStream::cDSoundWMAStream(i32 buffer_bytes) : m_buffer_bytes(buffer_bytes) {}

cDSoundWMAStream::~cDSoundWMAStream() { Shutdown(); }

bool cDSoundWMAStream::Initialize() {
    // A running thread waits on the events and owns the command and state words.
    if (m_thread) return false;
    m_command = WMA_CMD_IDLE;
    m_state = WMA_INITIAL;
    m_argument = 0;
    m_passes = 0;
    // Manual-reset and unsignalled: a status stays readable however often it is looked at, which
    // the repeated EndSignalled(0) checks need, and has to be cleared by hand before it is awaited
    // again.
    for (cOwnedHandle* e : {&m_opened_event, &m_end_event, &m_stopped_event, &m_closed_event})
        e->reset(pf::CreateEventA(nullptr, pf::TRUE, pf::FALSE, nullptr));
    if (!m_opened_event || !m_end_event || !m_stopped_event || !m_closed_event) {
        trace("cDSoundWMAStream::Initialize : Initialize cDSoundWMAStream");
        return false;
    }
    m_path.clear();
    return true;
}

// The count is raised under the lock, so a thread already inside Doze sees a changed number and
// cannot mistake the wake for a spurious one.
void cDSoundWMAStream::Wake() {
    {
        std::lock_guard lock(m_wake_mutex);
        ++m_wake_count;
    }
    m_wake.notify_all();
}

void cDSoundWMAStream::SetState(i32 state) {
    m_state = state;
    Wake();
}

void cDSoundWMAStream::SetCommand(i32 command) {
    m_command = command;
    Wake();
}

// The predicate runs with m_wake_mutex held, so it may read atomics but must neither call Wake nor
// take the ring lock: Fail can reach Wake with the ring lock held, and the opposite order could
// deadlock. The 20 ms limit makes it look again even without a wake.
template <class Pred> void cDSoundWMAStream::WaitFor(Pred ready) {
    std::unique_lock lock(m_wake_mutex);
    while (!ready()) m_wake.wait_for(lock, std::chrono::milliseconds(20));
}

// Just changes made after the count is read end the sleep early. One that came shortly before is
// picked up when the time runs out, so `ms` is also the longest delay in serving a command.
void cDSoundWMAStream::Doze(u32 ms) {
    std::unique_lock lock(m_wake_mutex);
    const u64 seen = m_wake_count;
    m_wake.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_wake_count != seen; });
}

bool cDSoundWMAStream::Signalled(const cOwnedHandle& event, u32 ms) {
    return pf::WaitForSingleObject(event.get(), ms) == pf::WAIT_OBJECT_0;
}

void cDSoundWMAStream::ResetStatus() {
    for (const cOwnedHandle* e : {&m_opened_event, &m_end_event, &m_stopped_event, &m_closed_event})
        pf::ResetEvent(e->get());
}

bool cDSoundWMAStream::Play(const char* path, u8 loop, i32 fade_ms, i32 fade_target) {
    if (path == nullptr || m_thread || !m_closed_event) return false;
    // Opened just to learn whether the file can be read, so that the caller gets false at once
    // instead of finding a failure state later.
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    std::fclose(f);
    m_path = path;
    m_fade_ms = fade_ms;
    m_fade_target = fade_target;
    // The thread reads the path, the fade and the pass count without a lock, so everything is set
    // before CreateThread. Volume and pan are left alone: values set before Play still apply when
    // the first pass starts.
    m_command = WMA_CMD_IDLE;
    m_state = WMA_INITIAL;
    m_argument = 0;
    m_passes = loop != 0 ? -1 : 1;
    m_thread_done = false;
    m_thread.reset(pf::CreateThread(nullptr, 0, &StreamingWMAPlay, this, 0, &m_thread_id));
    if (!m_thread) {
        m_thread_id = 0;
        trace("cDSoundWMAStream::Play : Create thread error");
        return false;
    }
    return true;
}

void cDSoundWMAStream::Stop(i32 fade_ms) {
    // Stored before the command, because the thread decides between fading and stopping at once by
    // m_fade_ms when it finds WMA_CMD_STOP.
    m_fade_ms = fade_ms;
    m_fade_target = 0;
    if (fade_ms != 0) {
        SetCommand(WMA_CMD_STOP);
        return;
    }
    if (!m_thread) return;
    SetCommand(WMA_CMD_STOP);
    pf::WaitForSingleObject(m_thread.get(), pf::INFINITE);
    m_thread.reset();
    m_thread_id = 0;
}

void cDSoundWMAStream::Pause() {
    if (!m_thread || m_state != WMA_PLAYING) return;
    SetCommand(WMA_CMD_PAUSE);
    // The stop, failure and thread-done cases keep the caller from waiting forever when the piece
    // ends before the pause is served.
    WaitFor([&] {
        const i32 s = m_state;
        return s == WMA_PAUSED || s == WMA_STOPPED || is_failure(s) || m_thread_done;
    });
}

bool cDSoundWMAStream::Resume() {
    if (!m_thread || m_state != WMA_PAUSED) return false;
    SetCommand(WMA_CMD_RESUME);
    WaitFor([&] {
        const i32 s = m_state;
        return s == WMA_PLAYING || s == WMA_STOPPED || is_failure(s) || m_thread_done;
    });
    // True means that the request was made and the wait is over; the stream may have stopped or
    // failed instead of playing on.
    return true;
}

void cDSoundWMAStream::SetVolume(i32 volume) {
    // The argument goes in before the command, so that a thread which sees WMA_CMD_VOLUME finds
    // the value there. The three setters share this slot; m_volume keeps the level for the next
    // pass start, resume or fade-out.
    m_argument = volume;
    m_volume = volume;
    SetCommand(WMA_CMD_VOLUME);
}

void cDSoundWMAStream::SetPan(i32 pan) {
    m_argument = pan;
    m_pan = pan;
    SetCommand(WMA_CMD_PAN);
}

void cDSoundWMAStream::SetFrequency(u32 hz) {
    m_argument = static_cast<i32>(hz);
    SetCommand(WMA_CMD_FREQUENCY);
    if (!m_thread) return;
    // No field keeps the frequency for later, so the call waits until its command has left the
    // slot; otherwise the caller's next command could replace it unserved.
    WaitFor([&] {
        const i32 s = m_state;
        return m_command != WMA_CMD_FREQUENCY || s == WMA_STOPPED || is_failure(s) || m_thread_done;
    });
}

// Judged by the command word alone: idle, which Play and a served pause leave behind, counts as
// not steady, and so does either fade.
bool cDSoundWMAStream::IsSteady() const {
    const i32 c = m_command;
    return c != WMA_CMD_IDLE && c != WMA_CMD_FADE_IN && c != WMA_CMD_FADE_OUT;
}

bool cDSoundWMAStream::WaitEnd() {
    const i32 s = m_state;
    if (!m_thread || (s != WMA_STOPPED && !is_failure(s))) return false;
    // The final state is written before the thread has released its buffer and reader, so the
    // handle is waited for as well.
    wait_with_message_pump(m_thread.get());
    m_thread.reset();
    m_thread_id = 0;
    return true;
}

void cDSoundWMAStream::SetSampleEvent(pf::HANDLE event) {
    m_sample_event = event;
    pf::SetEvent(event);
}

void cDSoundWMAStream::Shutdown() {
    // The join comes first: the running thread waits on the events and copies from the ring that
    // are taken away below.
    if (m_thread) Stop(0);
    {
        std::lock_guard lock(m_ring_mutex);
        m_ring.reset();
        m_ring_size = 0;
    }
    for (cOwnedHandle* e : {&m_opened_event, &m_end_event, &m_stopped_event, &m_closed_event}) e->reset();
}

u64 cDSoundWMAStream::Delivered() const {
    std::lock_guard lock(m_ring_mutex);
    return m_delivered;
}

pf::HRESULT cDSoundWMAStream::OnStatus(pf::WMT_STATUS status, pf::HRESULT result) {
    {
        // Under the ring's lock, so that the prefill, which looks at the end event under it,
        // cannot miss the wake.
        std::lock_guard lock(m_ring_mutex);
        switch (status) {
        case pf::WMT_ERROR:
        // An error counts as the end of the data: what has already reached the ring is still
        // played before the pass finishes.
        case pf::WMT_EOF: pf::SetEvent(m_end_event.get()); break;
        case pf::WMT_OPENED:
            // Stored before the event is set, since Open reads the result as soon as its wait
            // returns.
            m_open_result = result;
            pf::SetEvent(m_opened_event.get());
            break;
        case pf::WMT_STOPPED: pf::SetEvent(m_stopped_event.get()); break;
        case pf::WMT_CLOSED: pf::SetEvent(m_closed_event.get()); break;
        }
    }
    m_ring_changed.notify_all();
    return pf::S_OK;
}

// Copies a sample into the ring; what does not fit is dropped (the reader's pacing keeps that
// from happening). Tested, copied and freed under one lock, so a late sample never meets a
// freed ring.
pf::HRESULT cDSoundWMAStream::OnSample(pf::DWORD output, pf::QWORD, pf::QWORD, pf::DWORD, const pf::BYTE* data,
                                       pf::DWORD length) {
    {
        std::lock_guard lock(m_ring_mutex);
        if (!m_ring || output != 0 || data == nullptr) return pf::S_OK;
        u32 left = length;
        while (left > 0 && m_ring_fill < m_ring_size) {
            // Limited by the ring's end, its free space and the rest of the sample. In a ring of
            // 262144 with the write position at 260000 and 1000 bytes held, a sample of 8000 goes
            // in as 2144 bytes, then 5856 from offset 0, leaving 9000 held.
            const u32 n = std::min({m_ring_size - m_ring_write, m_ring_size - m_ring_fill, left});
            std::memcpy(m_ring.get() + m_ring_write, data + (length - left), n);
            m_ring_write = (m_ring_write + n) % m_ring_size;
            m_ring_fill += n;
            // Counts just the bytes that went in. RunPass ends a pass when the played count
            // reaches this one, so counting dropped bytes would delay the end.
            m_delivered += n;
            left -= n;
        }
    }
    m_ring_changed.notify_all();
    return pf::S_OK;
}

bool cDSoundWMAStream::ConsumedBytes(pf::QWORD* bytes) {
    *bytes = m_played;
    return true;
}

// The stream thread's working set for one piece.
struct cDSoundWMAStream::Thread {
    cDSoundWMAStream& s;
    pf::IWMReader* reader = nullptr;
    pf::IDirectSoundBuffer8* buffer = nullptr;
    pf::WAVEFORMATEX format{};
    // Bytes in the looping buffer, set by ThreadMain: a request for 100000 becomes 131072, one for
    // 200001 becomes 200000. The ring holds twice as many.
    u32 B = 0;
    i32 passes = 0;
    // `free` is the part of the buffer that may be overwritten: it grows as the cursor advances
    // and shrinks with each write at write_offset.
    u32 last_cursor = 0, write_offset = 0, free = 0;
    // Bytes put into the buffer in this pass, silence included, so it equals the delivered count
    // only while no silence has been added.
    u64 written = 0;
    bool silence_written = false;
    // Volume units per millisecond.
    float fade_rate = 0;
    u32 fade_start = 0;
    // For a fade-in the level it ends at, for a fade-out the level it starts from.
    i32 fade_target = 0;

    // Returns false so that a failing step can record its state and leave in one statement. May be
    // called with the ring lock held, but not with m_wake_mutex, which SetState takes.
    bool Fail(i32 state, const char* text) {
        trace("%s", text);
        s.SetState(state);
        return false;
    }
    bool Open();
    bool StartPass();
    // One pass; false when the thread must end (failure or stop).
    bool RunPass();
    // Copies up to `n` bytes from the ring into the buffer at the write offset; false on a failed Lock.
    bool CopyFromRing(u32 n, i32 fail_state, const char* fail_text);
    bool WriteSilence();
    // Serves the command word; false when the pass must end.
    bool Poll();
    bool ServeCommand();
    void StopReader();
    bool EndSignalled(u32 ms) { return Signalled(s.m_end_event, ms); }
    u32 WaitHint() const;
    void End();
};

bool cDSoundWMAStream::Thread::Open() {
    {
        std::lock_guard lock(s.m_ring_mutex);
        s.m_ring_size = 2 * B;
        s.m_ring_write = s.m_ring_read = s.m_ring_fill = 0;
        s.m_delivered = 0;
        s.m_ring.reset(new (std::nothrow) u8[s.m_ring_size]);
        if (!s.m_ring) return Fail(6, "StreamingWMAPlay : Create ReadBuff error");
    }
    // Cleared before the reader is opened, because its status can arrive from another thread
    // before Open returns.
    s.ResetStatus();
    if (pf::FAILED(pf::WMCreateReader(nullptr, pf::WMT_RIGHT_PLAYBACK, &reader)))
        return Fail(8, "StreamingWMAPlay : Create WMAReader error");
    if (pf::FAILED(reader->Open(s.m_path.c_str(), &s, nullptr))) {
        char text[300];
        std::snprintf(text, sizeof text, "StreamingWMAPlay : Open error[%.255s]", s.m_path.c_str());
        return Fail(9, text);
    }
    wait_with_message_pump(s.m_opened_event.get());
    pf::HRESULT opened;
    {
        std::lock_guard lock(s.m_ring_mutex);
        opened = s.m_open_result;
    }
    if (opened != 0) return Fail(10, "StreamingWMAPlay : Stream thread error");
    pf::DWORD count = 0;
    if (pf::FAILED(reader->GetOutputCount(&count))) return Fail(11, "StreamingWMAPlay : Get output count error 1");
    // OnSample takes output 0 alone, so a file with any other number of outputs is refused.
    if (count != 1) return Fail(12, "StreamingWMAPlay : Get output count error 2");
    pf::WM_MEDIA_TYPE type{};
    if (pf::FAILED(reader->GetOutputType(0, &type))) return Fail(13, "StreamingWMAPlay : Get output props error");
    if (type.majortype != pf::WMMajorType::Audio) return Fail(15, "StreamingWMAPlay : Not wma deta");
    format = type.format;
    reader->SetLead(B);
    // Both failing steps give state 16; the traced text tells them apart.
    switch (create_stream_buffer(format, B, &buffer)) {
    case StreamBufferStep::Create: return Fail(16, "StreamingWMAPlay : Create sound buffer error");
    case StreamBufferStep::Query: return Fail(16, "StreamingWMAPlay : Query direct sound buffer8 error");
    case StreamBufferStep::Done: break;
    }
    return true;
}

bool cDSoundWMAStream::Thread::CopyFromRing(u32 n, i32 fail_state, const char* fail_text) {
    std::lock_guard lock(s.m_ring_mutex);
    // The caller may ask for more than the ring holds: StartPass asks for B bytes after a prefill
    // that may have stopped at half of that.
    n = std::min(n, s.m_ring_fill);
    void *p1 = nullptr, *p2 = nullptr;
    pf::DWORD n1 = 0, n2 = 0;
    // An empty ring counts as a failure here, so a pass whose reader delivers nothing ends with
    // the caller's state. RunPass looks at the fill first.
    if (n == 0 || pf::FAILED(buffer->Lock(write_offset, n, &p1, &n1, &p2, &n2, 0))) return Fail(fail_state, fail_text);
    u32 copied = 0;
    // Lock gives two parts when the range crosses the buffer's end: with B = 131072, 65536 bytes
    // at offset 98304 come as 32768 and 32768. The ring can wrap at a different place, so the
    // inner loop splits each part again.
    for (auto [part, size] : {std::pair{static_cast<u8*>(p1), n1}, std::pair{static_cast<u8*>(p2), n2}}) {
        u32 done = 0;
        while (part != nullptr && done < size) {
            const u32 k = std::min(size - done, s.m_ring_size - s.m_ring_read);
            std::memcpy(part + done, s.m_ring.get() + s.m_ring_read, k);
            s.m_ring_read = (s.m_ring_read + k) % s.m_ring_size;
            done += k;
        }
        copied += done;
    }
    s.m_ring_fill -= copied;
    buffer->Unlock(p1, n1, p2, n2);
    written += copied;
    write_offset = (write_offset + copied) % B;
    free -= std::min(free, copied);
    return true;
}

// Keeps the looping buffer from replaying old sound between the last data and the moment the
// thread notices the end. At 176400 bytes a second one block lasts about 371 ms, well over the 50
// ms the thread sleeps at most.
bool cDSoundWMAStream::Thread::WriteSilence() {
    void *p1 = nullptr, *p2 = nullptr;
    pf::DWORD n1 = 0, n2 = 0;
    const u32 n = std::min(kBlock, B);
    if (pf::FAILED(buffer->Lock(write_offset, n, &p1, &n1, &p2, &n2, 0)))
        return Fail(22, "StreamingWMAPlay : Loack buffer error 3");
    // 8-bit samples are unsigned, so their silence is the middle value and not zero.
    const u8 zero = format.wBitsPerSample == 8 ? 0x80 : 0;
    if (p1 != nullptr) std::memset(p1, zero, n1);
    if (p2 != nullptr) std::memset(p2, zero, n2);
    buffer->Unlock(p1, n1, p2, n2);
    written += n;
    write_offset = (write_offset + n) % B;
    free -= std::min(free, n);
    silence_written = true;
    return true;
}

void cDSoundWMAStream::Thread::StopReader() {
    // Without this the signal of an earlier stop would end the wait at once. A Stop that fails is
    // not waited for.
    pf::ResetEvent(s.m_stopped_event.get());
    if (pf::SUCCEEDED(reader->Stop())) wait_with_message_pump(s.m_stopped_event.get());
}

bool cDSoundWMAStream::Thread::StartPass() {
    // The end event of the pass before is still signalled and would make this pass look finished
    // from the start.
    s.ResetStatus();
    {
        std::lock_guard lock(s.m_ring_mutex);
        s.m_ring_write = s.m_ring_read = s.m_ring_fill = 0;
        s.m_delivered = 0;
    }
    // Cleared before the reader starts, because ConsumedBytes hands this number to it.
    s.m_played = 0;
    last_cursor = 0;  // a new pass starts at offset 0
    write_offset = 0;
    written = 0;
    silence_written = false;
    if (pf::FAILED(reader->Start(0, 0, 1.0f, nullptr))) return Fail(17, "StreamingWMAPlay : Decode error");
    // Prefill B/2 bytes, or all there is; a stop given meanwhile is served before the buffer plays.
    {
        std::unique_lock lock(s.m_ring_mutex);
        // A quarter of the 2 * B ring is B/2. SetCommand notifies m_wake and not m_ring_changed,
        // so the 20 ms limit is what lets a stop be noticed here.
        while (s.m_ring_fill < s.m_ring_size / 4 && !EndSignalled(0) && s.m_command != WMA_CMD_STOP)
            s.m_ring_changed.wait_for(lock, std::chrono::milliseconds(20));
    }
    // Ends before any sound is heard; ThreadMain then writes WMA_STOPPED. A stop with a fade goes
    // on and is turned into a fade-out by the first poll.
    if (s.m_command == WMA_CMD_STOP && s.m_fade_ms == 0) return false;
    // The whole buffer starts out free and the copy takes off what it wrote: with B = 131072 and
    // 65536 bytes prefilled, 65536 remain, enough for another block in the first round.
    free = B;
    if (!CopyFromRing(B, 18, "StreamingWMAPlay : Lock buffer error")) return false;
    buffer->SetCurrentPosition(0);
    if (pf::FAILED(buffer->Play(0, 0, pf::DSBPLAY_LOOPING))) return Fail(19, "StreamingWMAPlay : Play buffer error");
    buffer->SetPan(s.m_pan);
    if (s.m_fade_ms != 0 && s.m_command != WMA_CMD_STOP) {
        buffer->SetVolume(kFadeFloor);
        fade_target = s.m_fade_target;
        // A target of -1000 over 2000 ms gives 4000 / 2000 = 2 units per ms, so after 500 ms the
        // volume is -4000.
        fade_rate = static_cast<float>(static_cast<u32>(fade_target - kFadeFloor)) / static_cast<float>(s.m_fade_ms);
        fade_start = pf::timeGetTime();
        s.SetState(WMA_PLAYING);
        s.SetCommand(WMA_CMD_FADE_IN);
    } else {
        buffer->SetVolume(s.m_volume);
        s.SetState(WMA_PLAYING);
    }
    return true;
}

// How long the thread may sleep before the buffer needs it: until a block is free or the
// data runs out, bounded so that commands and cursor checks stay prompt.
u32 cDSoundWMAStream::Thread::WaitHint() const {
    // At least 1, so that a format without a byte rate cannot cause a division by zero.
    const u32 rate = std::max<u32>(1, format.nAvgBytesPerSec);
    const u64 delivered = s.Delivered();
    const u64 played = s.m_played;
    u64 bytes = delivered > played ? delivered - played : 0;
    // With 60000 bytes free, 5536 more make a block; at 176400 bytes a second that is 31 ms.
    if (free < kBlock) bytes = std::min<u64>(bytes, kBlock - free);
    const u64 ms = bytes * 1000 / rate;
    return static_cast<u32>(std::clamp<u64>(ms, 1, 50));
}

bool cDSoundWMAStream::Thread::RunPass() {
    if (!StartPass()) return false;
    for (;;) {
        pf::DWORD cursor = 0;
        if (pf::FAILED(buffer->GetCurrentPosition(&cursor, nullptr)))
            return Fail(20, "StreamingWMAPlay : get current position error");
        // The cursor wraps at B: from 130000 to 2000 in a buffer of 131072 is an advance of 3072.
        // A full lap would look like no advance, so rounds must come faster than the buffer plays
        // through.
        const u32 advance = cursor >= last_cursor ? cursor - last_cursor : cursor + B - last_cursor;
        s.m_played += advance;
        free += advance;
        last_cursor = cursor;
        if (s.m_played >= s.Delivered()) {
            s.SetState(WMA_STOPPED);
            buffer->Stop();
            // When the data ran out without an end status, the reader is still running and must be
            // stopped before another pass starts it again.
            if (!EndSignalled(kEndWait)) StopReader();
            s.SetState(WMA_STOPPED);
            return true;
        }
        if (free >= kBlock) {
            u32 fill;
            {
                // Read in a scope of its own, since CopyFromRing takes the same lock, which is not
                // recursive.
                std::lock_guard lock(s.m_ring_mutex);
                fill = s.m_ring_fill;
            }
            if (fill > 0) {
                if (!CopyFromRing(kBlock, 21, "StreamingWMAPlay : Lock buffer error 2")) return false;
            } else if (!silence_written && EndSignalled(0) && written == s.Delivered()) {
                // A sample may arrive after the fill was read as 0; comparing `written` with the
                // delivered count makes sure none is left in the ring before silence follows the
                // data.
                if (!WriteSilence()) return false;
            }
        }
        if (!Poll()) return false;
        if (s.m_state == WMA_STOPPED) return false;
        s.Doze(WaitHint());
    }
}

// Serves the command word; a paused stream stays here until it is resumed or stopped.
bool cDSoundWMAStream::Thread::Poll() {
    for (;;) {
        if (!ServeCommand()) return false;
        const i32 state = s.m_state;
        if (state == WMA_PLAYING || state == WMA_STOPPED) return true;
        s.Doze(50);
    }
}

bool cDSoundWMAStream::Thread::ServeCommand() {
    const i32 command = s.m_command;
    const i32 state = s.m_state;
    // A command that came meanwhile is kept for the next poll.
    const auto served = [&](i32 next) {
        i32 expected = command;
        s.m_command.compare_exchange_strong(expected, next);
        // Wakes SetFrequency, which waits for its command to leave the slot.
        s.Wake();
    };
    // While paused the slot must be left idle: WMA_CMD_NONE would be served as a resume by the
    // next poll.
    const auto after_setter = [&] { served(state == WMA_PAUSED ? WMA_CMD_IDLE : WMA_CMD_NONE); };
    switch (command) {
    // In any state but playing, an empty slot acts like a resume.
    case WMA_CMD_NONE:
    case WMA_CMD_RESUME:
        if (state == WMA_PLAYING) break;
        if (pf::FAILED(buffer->Play(0, 0, pf::DSBPLAY_LOOPING))) return Fail(23, "StreamingWMAPlay : Play error");
        buffer->SetVolume(s.m_volume);
        buffer->SetPan(s.m_pan);
        if (!EndSignalled(0)) reader->Resume();
        s.SetState(WMA_PLAYING);
        s.SetCommand(WMA_CMD_NONE);
        break;
    case WMA_CMD_STOP:
        // The stop becomes a fade-out that later polls advance while the pass keeps feeding the
        // buffer. From volume 0 over 1000 ms the rate is 5 units per ms: -2000 after 400 ms, and
        // the floor after 1000.
        if (s.m_fade_ms != 0) {
            fade_target = s.m_volume;
            fade_rate = static_cast<float>(s.m_volume - kFadeFloor) / static_cast<float>(s.m_fade_ms);
            fade_start = pf::timeGetTime();
            s.SetState(WMA_PLAYING);
            s.SetCommand(WMA_CMD_FADE_OUT);
            break;
        }
        buffer->Stop();
        if (!EndSignalled(0)) StopReader();
        passes = 0;
        s.SetState(WMA_STOPPED);
        return false;
    case WMA_CMD_PAUSE:
        if (state == WMA_PAUSED) break;
        buffer->Stop();
        if (!EndSignalled(0)) reader->Pause();
        s.SetState(WMA_PAUSED);
        s.SetCommand(WMA_CMD_IDLE);
        break;
    case WMA_CMD_VOLUME:
        buffer->SetVolume(s.m_argument);
        after_setter();
        break;
    case WMA_CMD_PAN:
        buffer->SetPan(s.m_argument);
        after_setter();
        break;
    case WMA_CMD_FREQUENCY:
        buffer->SetFrequency(static_cast<pf::DWORD>(s.m_argument));
        after_setter();
        break;
    // A fade stays in the slot and moves one step at each poll, so another command written over it
    // ends it.
    case WMA_CMD_FADE_IN: {
        // Unsigned subtraction stays right when the clock wraps: from 4294967000 to 200 is 496 ms.
        const u32 elapsed = pf::timeGetTime() - fade_start;
        const i32 v = static_cast<i32>(static_cast<float>(elapsed) * fade_rate - 5000.0f);
        if (v < fade_target) {
            buffer->SetVolume(v);
        } else {
            buffer->SetVolume(fade_target);
            s.SetState(WMA_PLAYING);
            served(WMA_CMD_NONE);
        }
        break;
    }
    case WMA_CMD_FADE_OUT: {
        const u32 elapsed = pf::timeGetTime() - fade_start;
        const i32 v = fade_target - static_cast<i32>(static_cast<float>(elapsed) * fade_rate);
        if (v > kFadeFloor) {
            buffer->SetVolume(v);
            break;
        }
        buffer->Stop();
        if (!EndSignalled(0)) StopReader();
        passes = 0;
        s.SetState(WMA_STOPPED);
        // Leaves the same command word behind as a stop without a fade.
        s.SetCommand(WMA_CMD_STOP);
        return false;
    }
    default: break;
    }
    return true;
}

// Also runs after a failed Open, when the buffer or the reader may not exist. The ring goes last,
// because the reader can deliver into it until it is closed.
void cDSoundWMAStream::Thread::End() {
    if (buffer != nullptr) {
        buffer->Stop();
        buffer->Release();
        buffer = nullptr;
    }
    if (reader != nullptr) {
        StopReader();
        pf::ResetEvent(s.m_closed_event.get());
        // Nothing arrives from the reader after its Close has returned.
        if (reader->Close() == pf::S_OK) wait_with_message_pump(s.m_closed_event.get());
        reader->Release();
        reader = nullptr;
    }
    std::lock_guard lock(s.m_ring_mutex);
    s.m_ring.reset();
    s.m_ring_size = s.m_ring_write = s.m_ring_read = s.m_ring_fill = 0;
}

pf::DWORD StreamingWMAPlay(void* stream) {
    static_cast<cDSoundWMAStream*>(stream)->ThreadMain();
    return 0;
}

void cDSoundWMAStream::ThreadMain() {
    Thread t{*this};
    // At least two blocks, whole frames of up to 4 bytes.
    t.B = static_cast<u32>(std::max(m_buffer_bytes, 2 * static_cast<i32>(kBlock))) & ~3u;
    if (t.Open()) {
        t.passes = m_passes;
        while (t.passes != 0) {
            if (!t.RunPass()) break;
            // A looping piece has -1 here, which is not counted down, so just a stop or a failure
            // ends it.
            if (t.passes > 0) --t.passes;
        }
        if (!is_failure(m_state)) SetState(WMA_STOPPED);
    }
    t.End();
    // Set last, to release owners still waiting for a state that will not come. Wake still uses
    // the object afterwards, so the stream may be destroyed only after the thread's handle has
    // been joined.
    m_thread_done = true;
    Wake();
}
