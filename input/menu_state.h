#pragma once
// The menu commands the game enables and grays for its screens: the main menu's load, save, back
// to title, quick-save and quick-load entries and the matching right-click items, the right-click
// menu itself, and closing the window without the quit question. Called from the script thread and
// from the UI thread's movie state machine.
#include <atomic>

#include "core/types.h"
#include "platform/types.h"

// The right-click menu may open (the pop-up menu reads it).
extern std::atomic<u8> g_popup_menu_enabled;

// Which `enable_menu_command` entries exist.
enum eMenuCommand : u16 {
    MENU_COMMAND_SAVE = 0,
    MENU_COMMAND_LOAD = 1,
    MENU_COMMAND_TITLE = 2,
    MENU_COMMAND_QUIT = 3,
    MENU_COMMAND_WINDOWED = 4,
    MENU_COMMAND_FULL_SCREEN = 5,
};

void enable_popup_menu(bool on);
void update_menu_for_game(bool on);
void enable_menu_command(u16 which, bool on);
void close_main_window();
// The callers' entries: POPUP and MENUGAME, the movie state machine and the engine screens.
void script_popup_enable(u16 on);
void script_menu_enable(u16 on);
// Full screen on a small desktop (unless it is wider than 640 and taller than 480), at a colour
// depth of 9 bits or more other than 24.
void fullscreen_on_small_desktop(pf::HWND window, i32 bits_per_pixel, i32 width, i32 height);
