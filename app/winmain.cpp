/*
 * Installs the subsystems, then the window hooks, and only then enters run_game, whose result is
 * returned.
 */
#include "app/winmain.h"

#include "app/engine_subsystems.h"
#include "app/engine_window_hooks.h"
#include "core/startup.h"

int WinMain(pf::HINSTANCE instance, pf::HINSTANCE, const char*, int show_command) {
    install_engine_subsystems();
    install_engine_window_hooks();
    return run_game(instance, show_command);
}
