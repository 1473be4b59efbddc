#pragma once
// Threads shaped like CreateThread: a thread created suspended waits behind a start gate until
// ResumeThread; WaitForSingleObject on its handle joins it with a time-out.
#include <condition_variable>
#include <functional>
#include <mutex>

#include "platform/os/handle.h"

namespace pf {

using LPTHREAD_START_ROUTINE = DWORD (*)(void* parameter);

inline constexpr DWORD CREATE_SUSPENDED = 0x4;
inline constexpr DWORD STILL_ACTIVE = 259;

// Security and stack size are accepted and ignored. Closing the handle before the thread ends is
// safe: a running thread goes on to its end, a thread still behind its gate never runs.
HANDLE CreateThread(void* security, std::size_t stack_size, LPTHREAD_START_ROUTINE start, void* parameter,
                    DWORD creation_flags, DWORD* thread_id);
// Returns the previous suspend count (1 for a thread that was waiting at its gate), or 0xFFFFFFFF.
DWORD ResumeThread(HANDLE thread);
// Only a thread that has not passed its start gate can be suspended (the count goes up); a running
// thread cannot be stopped from outside, so that fails with 0xFFFFFFFF.
DWORD SuspendThread(HANDLE thread);
BOOL GetExitCodeThread(HANDLE thread, DWORD* exit_code);
DWORD GetCurrentThreadId();

// Work that a thread must keep doing while it waits on a handle (the UI thread serves messages
// sent to its window from other threads). Installed by that thread for itself; null removes it.
// The service is not re-entered: a wait made inside the service blocks plainly.
using WaitService = void (*)();
void set_wait_service(WaitService service);

// The blocking core of every waitable object: blocks on `signal` until `ready()` holds or
// `milliseconds` pass (INFINITE: no limit), calling the calling thread's wait service about every
// millisecond meanwhile. `lock` holds the mutex that guards what `ready` reads; it is released
// while the service runs. Returns WAIT_OBJECT_0 or WAIT_TIMEOUT.
DWORD wait_until_ready(std::unique_lock<std::mutex>& lock, std::condition_variable& signal, DWORD milliseconds,
                       const std::function<bool()>& ready);

}  // namespace pf
