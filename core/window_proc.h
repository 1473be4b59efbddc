#pragma once
// The main window's procedure: mouse and activity globals, the full-screen menu-bar band, the
// quit question, the private messages the other threads send, and the commands of menu 101.
#include "core/types.h"
#include "platform/window/window.h"

// Private messages served by the UI thread for the other threads.
inline constexpr pf::UINT WM_INIT_FINISHED = 2027;
inline constexpr pf::UINT WM_ASK_OK_CANCEL = 2028;  // wParam text, lParam caption; 1 for OK
inline constexpr pf::UINT WM_SHOW_ERROR = 2029;     // wParam text, lParam caption
inline constexpr pf::UINT WM_MOVIE_NOTIFY = 0x464;
inline constexpr pf::UINT MCI_PAUSE = 0x809;
inline constexpr pf::UINT MCI_RESUME = 0x855;

// Menu 101 and shortcut-menu command identifiers.
inline constexpr pf::UINT IDM_EXIT = 40004;
inline constexpr pf::UINT IDM_LOAD = 40013;
inline constexpr pf::UINT IDM_SAVE = 40014;
inline constexpr pf::UINT IDM_DETAIL_SETTINGS = 40018;
inline constexpr pf::UINT IDM_VERSION_INFO = 40020;
inline constexpr pf::UINT IDM_ENV_SETTINGS = 40033;
inline constexpr pf::UINT IDM_RETURN_TO_TITLE = 40035;
inline constexpr pf::UINT IDM_QUICK_SAVE = 40037;
inline constexpr pf::UINT IDM_QUICK_LOAD_1 = 40039;
inline constexpr pf::UINT IDM_QUICK_LOAD_2 = 40040;
inline constexpr pf::UINT IDM_QUICK_LOAD_3 = 40043;
inline constexpr pf::UINT IDM_QUICK_LOAD_4 = 40041;
inline constexpr pf::UINT IDM_QUICK_LOAD_5 = 40042;
inline constexpr pf::UINT IDM_RESET_ENV_SETTINGS = 40044;
inline constexpr pf::UINT IDM_WINDOWED = 1045;
inline constexpr pf::UINT IDM_FULL_SCREEN = 1046;
inline constexpr pf::UINT IDM_SKIP = 2024;
inline constexpr pf::UINT IDM_AUTO_MODE = 2025;
inline constexpr pf::UINT IDM_HISTORY = 2030;
inline constexpr pf::UINT IDM_CALENDAR = 2031;
inline constexpr pf::UINT IDM_WINDOW_TOGGLE = 2032;
inline constexpr pf::UINT IDM_QUIT_NOW = 2034;

// Rows at the top of the full-screen picture that bring up the menu bar.
inline constexpr i32 MENU_BAND_ROWS = 16;

pf::LRESULT main_window_proc(pf::HWND hwnd, pf::UINT message, pf::WPARAM wParam, pf::LPARAM lParam);
void on_command(pf::HWND hwnd, pf::WPARAM wParam);
