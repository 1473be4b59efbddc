#include "core/main_window.h"

pf::HWND g_main_hwnd = nullptr;
