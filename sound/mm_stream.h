#pragma once
// cDSoundMMStream: the primary audio of any file the media reader opens, read through the
// multimedia-streaming source in samples of half the buffer and copied by a thread of its own
// into one looping buffer of B bytes, with silence after the end, for a number of passes
// (negative: endless). The owner drives it through a command word and reads a state word.
//
// The thread sleeps on one event between its steps: the owner's commands, the completion of a
// sample and the buffer's play cursor passing each quarter set it; every wait is bounded.
#include <atomic>
#include <string>
#include <thread>

#include "core/types.h"
#include "platform/os/handle.h"

// Command word values.
enum : i32 { MM_CMD_PLAY = 1, MM_CMD_STOP = 3, MM_CMD_VOLUME = 4, MM_CMD_PAN = 5 };
// State word values.
enum : i32 { MM_PLAYING = 1, MM_STARTING = 2, MM_STOPPED = 3 };

class cDSoundMMStream {
public:
    explicit cDSoundMMStream(u32 buffer_bytes);
    ~cDSoundMMStream();
    cDSoundMMStream(const cDSoundMMStream&) = delete;
    cDSoundMMStream& operator=(const cDSoundMMStream&) = delete;

    void Release() { Stop(); }
    // Ends and joins the thread when one is held; command and state are then 3.
    void Stop();
    // Stops, then starts the thread on `path` (the engine's path form, at most 127 characters)
    // for `passes` passes. False when the path does not convert or the thread cannot start.
    bool Play(const char* path, i32 passes);
    // Served by the thread at its next step; no wait.
    void SetVolume(i32 volume);
    void SetPan(i32 pan);

    i32 GetCommand() const { return m_command; }
    i32 GetState() const { return m_state; }
    // The thread has run to its end (a thread is still held until Stop or the next Play).
    bool HasEnded() const { return m_ended; }

private:
    struct Pass;
    void StreamThread();
    bool Prepare(Pass& pass);
    bool StartPass(Pass& pass);
    bool PlayPass(Pass& pass);
    bool ServeCommand(Pass& pass);
    void Command(i32 command, i32 argument);

    const u32 m_buffer_bytes;
    const u32 m_chunk_bytes;
    std::thread m_thread;
    std::atomic<i32> m_command{0};
    std::atomic<i32> m_state{0};
    std::atomic<i32> m_argument{0};
    std::atomic<u8> m_running{0};
    std::atomic<bool> m_ended{false};
    std::string m_path;  // host path; written only while no thread runs
    i32 m_passes = 0;    // the thread's once it runs
    pf::HANDLE m_wake = nullptr;  // auto reset
};
