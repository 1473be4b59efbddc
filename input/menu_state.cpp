/*
 * Enables and grays entries in two menus at once, the window's main menu and the right-click
 * shortcut menu, so that both offer the same actions. `update_menu_for_game` switches the whole
 * in-game group, while `enable_menu_command` switches one action; both finish by redrawing the
 * menu bar. The `script_` entries only turn a u16 into a bool.
 */
#include "input/menu_state.h"

#include "core/game_threads.h"
#include "core/main_window.h"
#include "core/subsystems.h"
#include "core/window_proc.h"
#include "platform/window/menu.h"
#include "platform/window/messages.h"
#include "platform/window/window.h"

std::atomic<u8> g_popup_menu_enabled{1};

namespace {

// Right-click menu positions.
constexpr int POPUP_LOAD = 0;
constexpr int POPUP_SAVE = 1;
constexpr int POPUP_QUICK_LOAD = 3;
constexpr int POPUP_QUICK_SAVE = 4;
constexpr int POPUP_WINDOWED = 9;
constexpr int POPUP_FULL_SCREEN = 10;
constexpr int POPUP_SKIP = 16;
constexpr int POPUP_AUTO = 17;
constexpr int POPUP_TITLE = 18;
constexpr int POPUP_QUIT = 19;
// The quick-load submenu "快速读取(&L)" of the main menu.
constexpr pf::UINT MAIN_QUICK_LOAD_POSITION = 4;

pf::UINT state(bool on) { return on ? pf::MF_ENABLED : pf::MF_GRAYED; }

void command(pf::UINT id, bool on) { pf::EnableMenuItem(g_main_menu, id, pf::MF_BYCOMMAND | state(on)); }

// A submenu entry such as quick load carries no command id to look up, so it is addressed by its
// place in the bar.
void position(pf::UINT pos, bool on) { pf::EnableMenuItem(g_main_menu, pos, pf::MF_BYPOSITION | state(on)); }

void popup(int pos, bool on) {
    cSubsystems& s = subsystems();
    // Without a shortcut menu the request is dropped, not remembered for a menu created later.
    if (s.HasPopup(ePopup::Shortcut)) s.PopupEnable(ePopup::Shortcut, pos, on);
}

}  // namespace

void enable_popup_menu(bool on) { g_popup_menu_enabled = on ? 1 : 0; }

void update_menu_for_game(bool on) {
    for (int pos : {POPUP_LOAD, POPUP_SAVE, POPUP_QUICK_LOAD, POPUP_QUICK_SAVE, POPUP_SKIP, POPUP_AUTO, POPUP_TITLE})
        popup(pos, on);
    for (pf::UINT id : {IDM_LOAD, IDM_SAVE, IDM_RETURN_TO_TITLE, IDM_QUICK_SAVE}) command(id, on);
    position(MAIN_QUICK_LOAD_POSITION, on);
    // The save/load permission follows the menu state here; `enable_menu_command` leaves it alone.
    g_save_load_allowed = on ? 1 : 0;
    pf::DrawMenuBar(g_main_hwnd);
}

void enable_menu_command(u16 which, bool on) {
    switch (which) {
    case MENU_COMMAND_SAVE:
        command(IDM_SAVE, on);
        command(IDM_QUICK_SAVE, on);
        popup(POPUP_SAVE, on);
        popup(POPUP_QUICK_SAVE, on);
        break;
    case MENU_COMMAND_LOAD:
        command(IDM_LOAD, on);
        position(MAIN_QUICK_LOAD_POSITION, on);
        popup(POPUP_LOAD, on);
        popup(POPUP_QUICK_LOAD, on);
        break;
    case MENU_COMMAND_TITLE:
        command(IDM_RETURN_TO_TITLE, on);
        popup(POPUP_TITLE, on);
        break;
    case MENU_COMMAND_QUIT:
        command(IDM_EXIT, on);
        popup(POPUP_QUIT, on);
        break;
    case MENU_COMMAND_WINDOWED:
        // This case and the full-screen one set the same mode switch, so the later call decides
        // it, while each grays only its own menu items.
        set_mode_switch_enabled(on ? 1 : 0);
        command(IDM_WINDOWED, on);
        popup(POPUP_WINDOWED, on);
        break;
    case MENU_COMMAND_FULL_SCREEN:
        set_mode_switch_enabled(on ? 1 : 0);
        command(IDM_FULL_SCREEN, on);
        popup(POPUP_FULL_SCREEN, on);
        break;
    default: break;
    }
    pf::DrawMenuBar(g_main_hwnd);
}

// wParam 1 skips the quit question.
void close_main_window() { pf::SendMessageA(g_main_hwnd, pf::WM_CLOSE, 1, 0); }

void script_popup_enable(u16 on) { enable_popup_menu(on != 0); }

void script_menu_enable(u16 on) { update_menu_for_game(on != 0); }

void fullscreen_on_small_desktop(pf::HWND window, i32 bits_per_pixel, i32 width, i32 height) {
    // Both sides must be larger to return here: 800x600 stays windowed, but 800x480 at 16 bits
    // goes on to send the command. 640x480 at 8 or 24 bits stops at the depth test.
    if (width > 640 && height > 480) return;
    if (bits_per_pixel < 9 || bits_per_pixel == 24) return;
    pf::SendMessageA(window, pf::WM_COMMAND, IDM_FULL_SCREEN, 0);
}
