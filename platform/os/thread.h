#pragma once
// Threads shaped like CreateThread: a thread created suspended waits behind a start gate until
// ResumeThread; WaitForSingleObject on its handle joins it with a time-out.
#include "platform/os/handle.h"

namespace pf {

using LPTHREAD_START_ROUTINE = DWORD (*)(void* parameter);

inline constexpr DWORD CREATE_SUSPENDED = 0x4;
inline constexpr DWORD STILL_ACTIVE = 259;

HANDLE CreateThread(void* security, std::size_t stack_size, LPTHREAD_START_ROUTINE start, void* parameter,
                    DWORD creation_flags, DWORD* thread_id);
// Returns the previous suspend count (1 for a thread that was waiting at its gate), or 0xFFFFFFFF.
DWORD ResumeThread(HANDLE thread);
BOOL GetExitCodeThread(HANDLE thread, DWORD* exit_code);
DWORD GetCurrentThreadId();

// Work that a thread must keep doing while it waits on a handle (the UI thread serves messages
// sent to its window from other threads). Installed by that thread for itself; null removes it.
using WaitService = void (*)();
void set_wait_service(WaitService service);

}  // namespace pf
