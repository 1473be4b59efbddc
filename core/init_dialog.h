#pragma once
// The start-up progress dialog DLG_TRKINIT: a picture, a status line and a progress bar, modeless
// and without owner, shown while the engine is created.
#include <atomic>

#include "core/types.h"
#include "platform/types.h"

// The dialog while it exists. Written by the UI thread; an error box on another thread reads it
// to close the dialog first.
extern std::atomic<pf::HWND> g_init_dialog;

void create_init_dialog(pf::HWND parent, const char* title, u16 steps);
void set_init_dialog_text(const char* text);
void step_init_dialog();
void close_init_dialog();
std::intptr_t init_dialog_proc(pf::HWND dialog, pf::UINT message, pf::WPARAM wParam, pf::LPARAM lParam);
