#pragma once
// The script's input commands (MOUSEPOS, HITCODE, CLICK, CLICK4, CLICKSTATE, MOUSEDOWN, MOUSEUP,
// KEY, KEYDOWN, KEYUP, WHEEL, KEYWAIT, POPUP, HITMAP, HITMAPFREE, MENUGAME, MENUTITLE, QUIT,
// UIREQUEST) acting on the input glue. The edge commands keep latches across executions, so a
// script polls them in a loop with FRAME or WAIT between.
#include "core/types.h"

// The window procedure's button code as the commands report it: 1 left, 2 right, 3 middle.
u16 map_mouse_button(i32 code);

// Installs the commands as the VM's input interface (g_script_input) with cleared latches.
void input_commands_install();
