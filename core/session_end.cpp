#include "core/session_end.h"

#include "core/startup.h"
#include "platform/os/console_ctrl.h"
#include "platform/window/messages.h"
#include "platform/window/window.h"

pf::BOOL on_session_end(pf::DWORD) {
    pf::window::end_session_ui();
    request_quit();
    // The quit request is served by the loop's frame work; a thread message wakes the loop also
    // where it waits in GetMessage (inactive window).
    pf::PostMessageA(nullptr, pf::WM_NULL, 0, 0);
    return pf::TRUE;
}

void install_session_end_handler() { pf::SetConsoleCtrlHandler(on_session_end, pf::TRUE); }
