#pragma once
// SetConsoleCtrlHandler for the signals that end a session: SIGINT arrives as CTRL_C_EVENT,
// SIGHUP (the terminal or session closed) as CTRL_CLOSE_EVENT, SIGTERM (logout, shutdown, kill)
// as CTRL_SHUTDOWN_EVENT. As on Windows the handler runs on a thread of its own; it returns TRUE
// when it has dealt with the event, else the process ends at once with the signal's usual status.
#include "platform/types.h"

namespace pf {

inline constexpr DWORD CTRL_C_EVENT = 0;
inline constexpr DWORD CTRL_CLOSE_EVENT = 2;
inline constexpr DWORD CTRL_SHUTDOWN_EVENT = 6;

using PHANDLER_ROUTINE = BOOL (*)(DWORD ctrl_type);

// One handler at a time: adding replaces it, removing (add FALSE) clears it.
BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add);

}  // namespace pf
