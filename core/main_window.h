#pragma once
// The program's one top-level window: its handles, its state bytes and the mouse globals that the
// window procedure writes. `cHWindow` is a set of functions over these globals.
#include <atomic>

#include "core/types.h"
#include "platform/types.h"
#include "platform/window/window.h"

// Window globals: written by the UI thread before the game threads start.
extern pf::HWND g_main_hwnd;  // null until the window is created
extern pf::HMENU g_main_menu;
extern pf::HINSTANCE g_instance;
extern pf::HICON g_main_icon;
extern pf::HCURSOR g_main_cursor;  // null: the standard arrow
extern i32 g_client_width;
extern i32 g_client_height;
extern u8 g_windowed;

// Window-state bytes. Written by the UI thread (g_menu_active also by the script thread's click
// handling, g_save_load_allowed by the menu-state code); read by the game threads.
extern std::atomic<u8> g_window_active;
extern std::atomic<u8> g_menu_active;
extern std::atomic<u8> g_init_finished;
extern std::atomic<u8> g_display_mode_error;
extern std::atomic<u8> g_menu_bar_by_alt;
extern std::atomic<u8> g_save_load_allowed;

// Mouse globals in client coordinates, written by the UI thread and read by the input bindings.
extern std::atomic<i32> g_mouse_x;
extern std::atomic<i32> g_mouse_y;
extern std::atomic<i32> g_mouse_prev_x;
extern std::atomic<i32> g_mouse_prev_y;
// 0 none, 1 left, 2 middle, 3 right, 4 left double click.
extern std::atomic<i32> g_mouse_button;
// The whole wParam of the last WM_MOUSEWHEEL (the signed delta is its high word). The reader takes
// it with exchange(0), so no notch is lost between its read and its clear.
extern std::atomic<i32> g_mouse_wheel;

namespace cHWindow {
bool Create(const char* class_name, const char* title, u8 windowed, i32 width, i32 height, int show_command,
            pf::HINSTANCE instance, pf::HMENU menu, pf::HICON icon, pf::HCURSOR cursor, pf::WNDPROC proc);
bool CreateWindowed(const char* class_name, const char* title, i32 width, i32 height, pf::HINSTANCE instance,
                    pf::WNDPROC proc);
bool CreateFullScreen(const char* class_name, const char* title, pf::HINSTANCE instance, pf::WNDPROC proc);
void Show(int show_command);
void Destroy();
}  // namespace cHWindow

// Puts the window globals and state bytes back to their initial values (tests).
void reset_main_window_state();

// A second start of the program asks this one to come forward (UI thread): a minimised window is
// restored and raised, but nothing happens before start-up has shown it.
void answer_raise_request();
