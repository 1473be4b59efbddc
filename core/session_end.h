#pragma once
// The end of the session from outside (SIGTERM, SIGINT, SIGHUP): the program quits as after a quit
// question answered yes: the flag data is written, the ordered shutdown runs (which writes
// TRK_NORM 0) and WinMain returns 0. Nothing is asked: open boxes and dialogs close with their
// default answer.
#include "platform/types.h"

void install_session_end_handler();
// The handler itself (its thread, or a test).
pf::BOOL on_session_end(pf::DWORD ctrl_type);
