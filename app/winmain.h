#pragma once
#include "platform/types.h"

// The program's entry; the command line is ignored.
int WinMain(pf::HINSTANCE instance, pf::HINSTANCE previous, const char* command_line, int show_command);
