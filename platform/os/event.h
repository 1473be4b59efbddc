#pragma once
// Manual- and auto-reset events with timed waits (WaitForSingleObject).
#include "platform/os/handle.h"

namespace pf {

HANDLE CreateEventA(void* security, BOOL manual_reset, BOOL initial_state, const char* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

}  // namespace pf
