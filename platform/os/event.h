#pragma once
// Manual- and auto-reset events with timed waits (WaitForSingleObject), and the wait for any one of
// several events (WaitForMultipleObjects).
#include "platform/os/handle.h"

namespace pf {

inline constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

HANDLE CreateEventA(void* security, BOOL manual_reset, BOOL initial_state, const char* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// Waits until one of `count` events is signalled and answers WAIT_OBJECT_0 + its index (the lowest
// index when several are); an auto-reset event is reset by the wait that takes it. WAIT_TIMEOUT
// after `milliseconds` (INFINITE: no limit). Only wait-any is served: `wait_all`, a handle that is
// not an event, or a count outside 1 to MAXIMUM_WAIT_OBJECTS answer WAIT_FAILED.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all, DWORD milliseconds);

}  // namespace pf
