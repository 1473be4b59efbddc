#pragma once
// Named mutexes for the single-instance check, and the request by which a second start asks the
// running instance to bring its window forward.
//
// A named mutex is an flock'ed lock file in $XDG_RUNTIME_DIR (else the temp folder), named after a
// hash of the mutex name. It exists while any handle of any process holds the lock, so a second
// CreateMutexA of the same name, here or in another process, reports ERROR_ALREADY_EXISTS. The
// raise request travels over a UNIX socket beside the lock file.
#include <functional>
#include <string>

#include "platform/os/handle.h"

namespace pf {

inline constexpr DWORD ERROR_NOT_OWNER = 288;

// Security is ignored. A null name makes a mutex of this process alone. When the name exists
// already the handle is still returned (without ownership) and GetLastError gives
// ERROR_ALREADY_EXISTS; otherwise it gives ERROR_SUCCESS. Null when the lock file cannot be made.
HANDLE CreateMutexA(void* security, BOOL initial_owner, const char* name);
// Gives up the calling thread's ownership; the name stays taken until CloseHandle. These mutexes
// only mark a name as taken: waiting on one fails with WAIT_FAILED.
BOOL ReleaseMutex(HANDLE mutex);

// The host paths used for a mutex name (exposed for tests and diagnostics).
std::string instance_lock_path(const char* name);
std::string instance_socket_path(const char* name);

// Starts answering requests for `name` on a small listener thread. `on_raise` runs on that thread
// for each raise request (post to the window's thread from it). One name per process; false when
// already serving, when another live process serves the name, or when the socket cannot be made.
bool serve_instance_raise(const char* name, std::function<void()> on_raise);
// Stops the listener and removes its socket. Safe when nothing is served.
void stop_instance_raise();

// Asks the instance serving `name` to raise its window; true once it has confirmed the request.
bool request_instance_raise(const char* name);
// True when an instance serves `name` (it answers without raising anything).
bool probe_instance_raise(const char* name);

}  // namespace pf
