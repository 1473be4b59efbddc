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
#include <thread>

#include "core/types.h"
#include "platform/codec/wm_reader.h"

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

    bool Initialize();
    // Starts the thread on `path`; false when the file cannot be read or a thread is held.
    bool Play(const char* path, u8 loop, i32 fade_ms, i32 fade_target);
    // With a fade time the thread fades out and ends by itself; without, returns once it ended.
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
    // Joins a thread that has ended by itself; false while it runs or when none is held.
    bool WaitEnd();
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
    void ThreadMain();
    // Command and state changes wake the owner's waits and the thread's polls.
    void SetState(i32 state);
    void SetCommand(i32 command);
    void Wake();
    // Waits until `ready` holds; every change of command or state looks again.
    template <class Pred> void WaitFor(Pred ready);
    // Waits up to `ms` for a command or state change.
    void Doze(u32 ms);
    // Waits up to `ms` (INFINITE: no bound) for a status flag of the reader.
    bool WaitStatus(bool cDSoundWMAStream::*flag, u32 ms);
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
    std::thread m_thread;

    // The ring between the reader and the stream thread.
    mutable std::mutex m_ring_mutex;
    std::condition_variable m_ring_changed;  // a sample or a status came
    std::unique_ptr<u8[]> m_ring;
    u32 m_ring_size = 0, m_ring_write = 0, m_ring_read = 0, m_ring_fill = 0;
    u64 m_delivered = 0;
    bool m_end = false, m_opened = false, m_stopped = false, m_closed = false;
    pf::HRESULT m_open_result = 0;

    // Wakes for the owner's waits and the thread's polls.
    std::mutex m_wake_mutex;
    std::condition_variable m_wake;
    u64 m_wake_count = 0;
};
