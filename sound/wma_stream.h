#pragma once
// The music stream: a file decoded by the media reader and streamed into one looping secondary
// buffer of B bytes by a thread of its own. Between the reader's delivery thread and the stream
// thread sits a ring of 2B bytes; the reader is paced against what the buffer has played, so the
// ring never overflows and a pass starts as soon as B/2 bytes are decoded. The owner talks to the
// thread through a one-slot command word (the last writer wins); volume and pan also stay in
// their fields and are applied at every pass start and resume.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "core/file.h"
#include "core/types.h"
#include "platform/codec/wm_reader.h"
#include "platform/os/handle.h"

// Command word values.
enum : i32 {
    WMA_CMD_NONE = 0,
    WMA_CMD_STOP = 1,
    WMA_CMD_PAUSE = 2,
    WMA_CMD_RESUME = 3,
    WMA_CMD_IDLE = 4,
    WMA_CMD_VOLUME = 5,
    WMA_CMD_PAN = 6,
    WMA_CMD_FREQUENCY = 7,
    WMA_CMD_FADE_IN = 8,
    WMA_CMD_FADE_OUT = 9,
};

// State word values; 6 to 23 are the failures of the stream thread.
enum : i32 { WMA_PLAYING = 0, WMA_STOPPED = 1, WMA_PAUSED = 2, WMA_INITIAL = 4 };

class cDSoundWMAStream final : public pf::IWMReaderCallback {
public:
    explicit cDSoundWMAStream(i32 buffer_bytes);
    ~cDSoundWMAStream();
    cDSoundWMAStream(const cDSoundWMAStream&) = delete;
    cDSoundWMAStream& operator=(const cDSoundWMAStream&) = delete;

    // Makes the reader's four status events; false while the thread runs, and (with a trace) when
    // one cannot be made.
    bool Initialize();
    // Starts the thread on `path`; false when the file cannot be read, a thread is held or the
    // stream was not initialized.
    bool Play(const char* path, u8 loop, i32 fade_ms, i32 fade_target);
    // With a fade time the thread fades out and ends by itself; without, returns once it ended.
    // That wait dispatches no window messages: a message served there could reach the music
    // player while it deletes this stream.
    void Stop(i32 fade_ms);
    void Pause();
    bool Resume();
    i32 GetState() const { return m_state; }
    i32 GetCommand() const { return m_command; }
    void SetVolume(i32 volume);
    void SetPan(i32 pan);
    // Returns once the thread has taken the command or has ended.
    void SetFrequency(u32 hz);
    bool IsSteady() const;
    // Joins a thread that has ended by itself (keeping the caller's window messages moving);
    // false while it runs or when none is held.
    bool WaitEnd();
    // Stores the event and signals it.
    void SetSampleEvent(pf::HANDLE event);
    void Shutdown();

    // Bytes the buffer has played in this pass, and the bytes the reader delivered.
    u64 Played() const { return m_played; }
    u64 Delivered() const;

    pf::HRESULT OnStatus(pf::WMT_STATUS status, pf::HRESULT result) override;
    pf::HRESULT OnSample(pf::DWORD output, pf::QWORD time, pf::QWORD duration, pf::DWORD flags, const pf::BYTE* data,
                         pf::DWORD length) override;
    bool ConsumedBytes(pf::QWORD* bytes) override;

private:
    struct Thread;
    friend struct Thread;
    friend pf::DWORD StreamingWMAPlay(void* stream);
    void ThreadMain();
    // Command and state changes wake the owner's waits and the thread's polls.
    void SetState(i32 state);
    void SetCommand(i32 command);
    void Wake();
    // Waits until `ready` holds; every change of command or state looks again.
    template <class Pred> void WaitFor(Pred ready);
    // Waits up to `ms` for a command or state change.
    void Doze(u32 ms);
    // Whether a status event is signalled within `ms`.
    static bool Signalled(const cOwnedHandle& event, u32 ms);
    void ResetStatus();

    const i32 m_buffer_bytes;
    std::atomic<i32> m_command{WMA_CMD_IDLE};
    std::atomic<i32> m_state{WMA_INITIAL};
    std::atomic<i32> m_argument{0};
    i32 m_passes = 0;
    std::string m_path;
    std::atomic<i32> m_volume{0};
    std::atomic<i32> m_pan{0};
    std::atomic<i32> m_fade_ms{0};
    std::atomic<i32> m_fade_target{0};
    std::atomic<u64> m_played{0};
    std::atomic<bool> m_thread_done{false};
    cOwnedHandle m_thread;
    pf::DWORD m_thread_id = 0;

    // The reader's statuses, manual-reset: opened, end of file or error, stopped, closed.
    cOwnedHandle m_opened_event, m_end_event, m_stopped_event, m_closed_event;
    pf::HANDLE m_sample_event = nullptr;  // the owner's; not closed here

    // The ring between the reader and the stream thread.
    mutable std::mutex m_ring_mutex;
    std::condition_variable m_ring_changed;  // a sample or an end came
    std::unique_ptr<u8[]> m_ring;
    u32 m_ring_size = 0, m_ring_write = 0, m_ring_read = 0, m_ring_fill = 0;
    u64 m_delivered = 0;
    pf::HRESULT m_open_result = 0;

    // Wakes for the owner's waits and the thread's polls.
    std::mutex m_wake_mutex;
    std::condition_variable m_wake;
    u64 m_wake_count = 0;
};

// The stream thread's procedure; `stream` is the cDSoundWMAStream. Answers 0.
pf::DWORD StreamingWMAPlay(void* stream);

// Waits until `handle` is signalled while the calling thread's window messages keep moving: one
// pending message removed and dispatched at a time between bounded waits on the handle (a WM_QUIT
// met there is put back for the main loop). Only the UI thread has a message queue; elsewhere
// this is a plain wait. Returns at once when the handle cannot be waited on.
void wait_with_message_pump(pf::HANDLE handle);
