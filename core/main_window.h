#pragma once
#include "platform/types.h"

// The main window; null until it is created.
extern pf::HWND g_main_hwnd;
