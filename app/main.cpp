#include "app/winmain.h"
#include "platform/window/window.h"

// The process entry: the engine takes no arguments, so the command line is not passed on.
int main() { return WinMain(nullptr, nullptr, "", pf::SW_SHOWNORMAL); }
