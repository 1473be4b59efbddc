/*
 * Passes process entry to run_game and returns its result as the exit code.
 */
#include "core/winmain.h"

#include "core/startup.h"

int WinMain(pf::HINSTANCE instance, pf::HINSTANCE, const char*, int show_command) {
    return run_game(instance, show_command);
}
