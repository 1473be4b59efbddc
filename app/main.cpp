#include <malloc.h>

#include <string>

#include "app/winmain.h"
#include "core/session_end.h"
#include "platform/window/backend.h"
#include "platform/window/window.h"

// The process entry: the engine takes no arguments, so the command line is not passed on.
int main() {
    // One malloc arena for every thread: the game's threads allocate little after start-up, and
    // an arena per thread keeps memory another thread freed resident.
    mallopt(M_ARENA_MAX, 1);
    // Without a display there is nothing to play on and nobody to answer: say why and stop before
    // anything is read or written.
    std::string error;
    if (!pf::window::open_display(&error)) {
        pf::window::report_no_display(error);
        return 1;
    }
    install_session_end_handler();
    return WinMain(nullptr, nullptr, "", pf::SW_SHOWNORMAL);
}
