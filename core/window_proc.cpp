/*
 * Turns window messages into shared state and into work for the rest of the game. main_window_proc
 * notes the last mouse position, answers small messages itself and hands larger ones to the on_
 * helpers, while on_command carries out menu choices. Mouse, activity and menu state live in
 * globals, and other subsystems are reached through window_hooks(). Some helpers feed back into
 * the procedure: Alt+Enter and losing the foreground both send a display-mode command that
 * on_command then judges.
 */
#include "core/window_proc.h"

#include <cstring>

#include "core/game_threads.h"
#include "core/main_window.h"
#include "core/ui_loop.h"
#include "core/window_hooks.h"
#include "platform/window/menu.h"
#include "platform/window/message_box.h"

namespace {

using namespace pf;

constexpr const char* kDepthMessage = "画面模式设定不对应。请设为16位或者32位否则无法正确显示。";

// The existence test comes first, so the windowed query is not made without a device.
bool full_screen_device() { return window_hooks().D3DExists() && !window_hooks().D3DIsWindowed(); }

void restore_modes() { window_hooks().RestoreModeBytes(); }

LRESULT on_size(HWND hwnd, WPARAM kind) {
    if (kind == SIZE_RESTORED) {
        // A window restored while the colour depth is still refused is minimised again and the
        // message repeated, so it stays down until the error flag is cleared.
        if (g_display_mode_error.load()) {
            g_display_mode_error = 1;
            ShowWindow(hwnd, SW_MINIMIZE);
            MessageBoxA(hwnd, kDepthMessage, "Error", MB_ICONERROR | MB_SETFOREGROUND);
            return 0;
        }
        if (window_hooks().D3DExists() && !window_hooks().D3DIsReady()) window_hooks().D3DReset();
        g_display_mode_error = 0;
        g_window_active = 1;
    } else if (kind == SIZE_MINIMIZED) {
        g_window_active = 0;
    }
    return 0;
}

LRESULT on_activate(WPARAM wParam) {
    if (wParam == WA_INACTIVE) {
        g_window_active = 0;
    } else if ((wParam == WA_ACTIVE || wParam == WA_CLICKACTIVE) && !g_window_active.load()) {
        g_window_active = 1;
        // A button let go over another program may never report its release here, so the held
        // button is forgotten on return.
        g_mouse_button = 0;
    }
    return 0;
}

// A zero wParam asks first; any other value quits without the question. Scripts and the movie are
// held while the box is open and resumed only on refusal. When quitting, the flag data is saved
// before the quit message is posted, and scripts stay off.
LRESULT on_close(HWND hwnd, WPARAM wParam) {
    set_script_enabled(0);
    const bool movie = window_hooks().MoviePlayerExists();
    if (movie) window_hooks().PauseMovie(true);
    if (wParam == 0) {
        ValidateRect(hwnd, nullptr);
        const int answer = MessageBoxA(hwnd, "Moon harbor tale Version 1.0\n确定要结束吗。", "结束游戏",
                                       MB_OKCANCEL | MB_SETFOREGROUND | MB_TOPMOST);
        if (answer != IDOK) {
            if (movie) window_hooks().PauseMovie(false);
            set_script_enabled(1);
            return 0;
        }
    }
    window_hooks().SaveFlagData();
    PostQuitMessage(0);
    return 0;
}

// Losing the foreground drops a full-screen game to a window, unless the movie state is 1 or 3.
// The command is sent, not posted, so on_command has finished before DefWindowProcA runs; it
// ignores the request when the game is already windowed.
LRESULT on_activate_app(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!g_init_finished.load()) return 0;
    const u8 movie = window_hooks().MovieState();
    if (wParam == 0 && movie != 1 && movie != 3) {
        if (is_mode_switch_pending()) {
            SetForegroundWindow(hwnd);
            ShowWindow(hwnd, SW_SHOWNORMAL);
        } else {
            SendMessageA(hwnd, WM_COMMAND, IDM_WINDOWED, 0);
        }
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

LRESULT on_display_change(HWND hwnd, WPARAM depth) {
    // Drawing goes off before the wait, so the render thread cannot start a frame in between.
    draw_off(DRAW_OFF_DISPLAY);
    wait_render_idle();
    // Depths 16 and 32 pass, while 24 and anything up to 8 are refused. Drawing remains off for as
    // long as the message box is open, because draw_on comes after it returns.
    if (depth <= 8 || depth == 24) {
        g_display_mode_error = 1;
        ShowWindow(hwnd, SW_MINIMIZE);
        MessageBoxA(hwnd, kDepthMessage, "Error", MB_ICONERROR);
    } else if (g_display_mode_error.load()) {
        // The device is reset while drawing is still off and the render thread idle, and only then
        // is the error cleared.
        if (window_hooks().D3DExists() && !window_hooks().D3DIsReady()) window_hooks().D3DReset();
        g_display_mode_error = 0;
    }
    draw_on(DRAW_OFF_DISPLAY);
    return 0;
}

void attach_menu_bar(HWND hwnd, bool by_alt) {
    SetMenu(hwnd, g_main_menu);
    g_menu_bar_shown = 1;
    if (by_alt) g_menu_bar_by_alt = 1;
}

void detach_menu_bar(HWND hwnd) {
    SetMenu(hwnd, nullptr);
    g_menu_bar_shown = 0;
}

// Alt+Enter swaps the display mode, mode 1 being the windowed one. In full screen the release of
// another system key, such as Alt alone, toggles the menu bar. g_menu_bar_by_alt then keeps the
// next mouse move from taking the bar straight down.
LRESULT on_sys_key_up(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (wParam == WPARAM(VK_RETURN)) {
        SendMessageA(hwnd, WM_COMMAND, get_display_mode() == 1 ? IDM_FULL_SCREEN : IDM_WINDOWED, 0);
    } else if (full_screen_device()) {
        g_mouse_prev_x = g_mouse_x.load();
        g_mouse_prev_y = g_mouse_y.load();
        if (g_menu_bar_shown.load()) {
            detach_menu_bar(hwnd);
            g_menu_bar_by_alt = 0;
        } else {
            attach_menu_bar(hwnd, true);
        }
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

LRESULT on_mouse_move(HWND hwnd, LPARAM lParam) {
    if (!g_window_active.load()) return 0;
    g_mouse_x = GET_X_LPARAM(lParam);
    g_mouse_y = GET_Y_LPARAM(lParam);
    const i32 x = g_mouse_x.load(), y = g_mouse_y.load();
    // Windows can send a move although the pointer stood still. Equal coordinates therefore leave
    // the menu bar alone.
    if (!full_screen_device() || (x == g_mouse_prev_x.load() && y == g_mouse_prev_y.load())) return 0;
    if (!g_menu_bar_shown.load() && y >= 0 && y < MENU_BAND_ROWS) attach_menu_bar(hwnd, false);
    // After Alt, the first real move only clears the flag. With the pointer going from y 300 to
    // 301 and then 302, the bar is still there at 301 and is removed at 302.
    if (g_menu_bar_by_alt.load()) {
        g_mouse_prev_x = x;
        g_mouse_prev_y = y;
        g_menu_bar_by_alt = 0;
    } else if (!is_mode_switch_pending() && g_menu_bar_shown.load() && y >= MENU_BAND_ROWS) {
        detach_menu_bar(hwnd);
        InvalidateRect(hwnd, nullptr, FALSE);
        g_mouse_prev_x = x;
        g_mouse_prev_y = y;
    }
    return 0;
}

// The parameters carry pointers, so the sender must keep both strings alive until the message has
// been handled. Only this exact caption, with its two trailing spaces, gets the error icon; a null
// caption skips the comparison.
LRESULT on_show_error(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    const char* text = reinterpret_cast<const char*>(wParam);
    const char* caption = reinterpret_cast<const char*>(lParam);
    const bool error = caption && std::strcmp(caption, "错误  ") == 0;
    MessageBoxA(hwnd, text, caption, error ? MB_ICONERROR : 0);
    return 0;
}

LRESULT on_ask_ok_cancel(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    const int answer = MessageBoxA(hwnd, reinterpret_cast<const char*>(wParam), reinterpret_cast<const char*>(lParam),
                                   MB_OKCANCEL);
    return answer == IDOK ? 1 : 0;
}

void toggle_skip() {
    cWindowHooks& h = window_hooks();
    if (h.IsSkipActive()) {
        h.SetSkipToggle(0);
        h.SetSkipMode(0);
    } else {
        h.SetSkipToggle(1);
        h.SetSkipMode(1);
    }
}

void toggle_auto() {
    cWindowHooks& h = window_hooks();
    if (h.IsMessageWindowHidden()) return;
    // A logical not: the byte only ever holds 0 or 1 afterwards.
    const u8 value = h.GetAutoModeSetting() ? 0 : 1;
    // The setting, the running mode and the icons are given the same value so that they stay in
    // step.
    h.SetAutoModeSetting(value);
    h.SetAutoMode(value);
    h.ModeIconsUpdate(value);
}

// The identifiers do not follow the entry order (40043 is entry 2, 40041 is entry 3), so they are
// mapped one by one instead of by subtraction. -1 means the command is not a quick load.
int quick_load_entry(UINT id) {
    switch (id) {
    case IDM_QUICK_LOAD_1: return 0;
    case IDM_QUICK_LOAD_2: return 1;
    case IDM_QUICK_LOAD_3: return 2;
    case IDM_QUICK_LOAD_4: return 3;
    case IDM_QUICK_LOAD_5: return 4;
    default: return -1;
    }
}

// Puts back the skip and auto bytes saved at WM_INITMENU, so they come out of the menu as they
// went in.
void end_menu_command() {
    g_menu_active = 0;
    restore_modes();
}

}  // namespace

void on_command(HWND hwnd, WPARAM wParam) {
    // Menu choices have 0 in the high word. Accelerators carry 1 there, so they are dropped along
    // with nonzero control notifications.
    if (HIWORD(wParam) != 0) return;
    cWindowHooks& h = window_hooks();
    const UINT id = LOWORD(wParam);
    switch (id) {
    case IDM_SAVE:
    case IDM_LOAD:
        // When saving and loading are not allowed, the menu is still ended and the mode bytes
        // restored.
        if (g_save_load_allowed.load()) h.OpenSaveLoadDialog(id == IDM_SAVE, true);
        end_menu_command();
        return;
    case IDM_RETURN_TO_TITLE:
        if (MessageBoxA(g_main_hwnd, "返回到标题画面吗？    ", "回到标题画面  ", MB_OKCANCEL) == IDOK) {
            // The title flag is stored before the release store of the request, so a thread that
            // acquires the request also sees the flag.
            g_title_return.store(1);
            g_reset_request.store(1, std::memory_order_release);
        }
        end_menu_command();
        return;
    // Posted, so the question opens after this command has returned; the zero wParam is what makes
    // on_close ask.
    case IDM_EXIT: PostMessageA(hwnd, WM_CLOSE, 0, 0); return;
    case IDM_WINDOWED:
        // This only requests the switch; on_mouse_move and on_activate_app check whether one is
        // still pending.
        if (!g_in_window_mode.load() && !g_display_mode_error.load()) request_mode_switch(1);
        return;
    case IDM_FULL_SCREEN:
        if (g_in_window_mode.load() && !g_display_mode_error.load()) request_mode_switch(0);
        return;
    case IDM_DETAIL_SETTINGS:
        h.OpenMainConfigDialog(false);
        end_menu_command();
        return;
    case IDM_ENV_SETTINGS:
        h.ApplySkipSetting();
        h.OpenConfigSheet();
        h.CopySettingsToVariables();
        restore_modes();
        return;
    case IDM_RESET_ENV_SETTINGS:
        if (MessageBoxA(hwnd, "初始化环境设定吗？", "環境設定の初期化", MB_OKCANCEL) == IDCANCEL) return;
        h.ResetEnvSettings();
        h.CopySettingsToVariables();
        end_menu_command();
        h.ReplayBgm();
        return;
    case IDM_QUICK_SAVE: h.QuickSave(); return;
    case IDM_VERSION_INFO:
        h.OpenSystemInfoDialog();
        end_menu_command();
        return;
    case IDM_SKIP: toggle_skip(); return;
    case IDM_AUTO_MODE: toggle_auto(); return;
    // Unlike IDM_EXIT, this leaves with neither the question nor the flag save.
    case IDM_QUIT_NOW: PostQuitMessage(0); return;
    default:
        if (const int entry = quick_load_entry(id); entry >= 0) h.RequestQuickLoad(hwnd, entry);
        return;
    }
}

LRESULT main_window_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Taken before dispatch, so on_mouse_move can compare the incoming position with the one
    // before it.
    g_mouse_prev_x = g_mouse_x.load();
    g_mouse_prev_y = g_mouse_y.load();
    switch (message) {
    case WM_CREATE: g_window_active = 1; return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    case WM_SIZE: return on_size(hwnd, wParam);
    case WM_ACTIVATE: return on_activate(wParam);
    case WM_PAINT:
        // No frame is drawn here; validating empties the update region so that Windows does not
        // keep asking for a repaint.
        ValidateRect(hwnd, nullptr);
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_CLOSE: return on_close(hwnd, wParam);
    case WM_ACTIVATEAPP: return on_activate_app(hwnd, message, wParam, lParam);
    case WM_DISPLAYCHANGE: return on_display_change(hwnd, wParam);
    case WM_KEYDOWN: g_menu_active = 0; return 0;
    case WM_KEYUP: return 0;
    case WM_SYSKEYDOWN: return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_SYSKEYUP: return on_sys_key_up(hwnd, message, wParam, lParam);
    case WM_COMMAND: on_command(hwnd, wParam); return 0;
    case WM_TIMER:
        // Timer 0 keeps ticking until a tick finds the window active.
        if (g_window_active.load()) KillTimer(hwnd, 0);
        return 0;
    case WM_INITMENU: window_hooks().SaveModeBytes(); return 0;
    case WM_MENUSELECT:
        window_hooks().InputClear();
        // Only the exact value 0xFFFF is taken as the close notification; the real one carries
        // 0xFFFF in the high word, and the WM_EXITMENULOOP that follows it puts things right.
        if (wParam != 0xFFFF) {
            // An open menu counts as inactivity, which also makes on_mouse_move ignore the
            // pointer.
            g_window_active = 0;
            g_menu_active = 1;
        }
        return 0;
    case WM_MOUSEMOVE: return on_mouse_move(hwnd, lParam);
    case WM_LBUTTONDOWN:
        g_menu_active = 0;
        // The codes are 1 left, 2 middle, 3 right, 4 left double-click and 0 released. One value
        // serves the three buttons, so releasing one clears it even if another is still down.
        g_mouse_button = 1;
        return 0;
    case WM_LBUTTONDBLCLK: g_mouse_button = 4; return 0;
    case WM_MBUTTONDOWN: g_mouse_button = 2; return 0;
    case WM_RBUTTONDOWN: g_mouse_button = 3; return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: g_mouse_button = 0; return 0;
    // The whole wParam is kept: the signed wheel step is in the high word, key flags in the low
    // one. One notch forward with no key held gives 120 << 16, or 7864320.
    case WM_MOUSEWHEEL: g_mouse_wheel = i32(u32(wParam)); return 0;
    case WM_EXITMENULOOP:
        g_menu_active = 0;
        g_window_active = 1;
        return 0;
    case WM_MOVIE_NOTIFY:
        window_hooks().OnMovieNotify(wParam, lParam);
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_INIT_FINISHED: g_init_finished = 1; return 0;
    case WM_ASK_OK_CANCEL: return on_ask_ok_cancel(hwnd, wParam, lParam);
    case WM_SHOW_ERROR: return on_show_error(hwnd, wParam, lParam);
    default: return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}
