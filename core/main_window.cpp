/*
 * Creates, shows and destroys the main window and defines the globals that describe it. Create
 * fills the globals first, because class registration takes the icon and cursor from them and Show
 * later reads the mode and client size; it then builds either a captioned window or a bare popup
 * the size of the screen. Destroy releases the handles and nulls them, so a second call skips
 * those releases.
 */
#include "core/main_window.h"

#include "core/message_boxes.h"
#include "platform/os/single_instance.h"
#include "platform/window/menu.h"
#include "platform/window/resources.h"
#include "resources/resources.h"

pf::HWND g_main_hwnd = nullptr;
pf::HMENU g_main_menu = nullptr;
pf::HINSTANCE g_instance = nullptr;
pf::HICON g_main_icon = nullptr;
pf::HCURSOR g_main_cursor = nullptr;
i32 g_client_width = 640;
i32 g_client_height = 480;
u8 g_windowed = 1;

std::atomic<u8> g_window_active{0};
std::atomic<u8> g_menu_active{0};
std::atomic<u8> g_init_finished{0};
std::atomic<u8> g_display_mode_error{0};
std::atomic<u8> g_menu_bar_by_alt{0};
std::atomic<u8> g_save_load_allowed{1};

std::atomic<i32> g_mouse_x{0};
std::atomic<i32> g_mouse_y{0};
std::atomic<i32> g_mouse_prev_x{-1};
std::atomic<i32> g_mouse_prev_y{-1};
std::atomic<i32> g_mouse_button{0};
std::atomic<i32> g_mouse_wheel{0};

namespace {

// The window layer finds menu 101, the dialogs and the pictures in the program's resources.
const bool g_resources_registered = (pf::set_resource_module(&trk_resources()), true);

// Used both to compute the outer size and to create the window; if the two differed, the client
// area would not get the requested size. There is no sizing border and no maximise box.
constexpr pf::DWORD kWindowedStyle = pf::WS_CAPTION | pf::WS_SYSMENU | pf::WS_MINIMIZEBOX;  // 0x00CA0000

bool register_class(const char* class_name, pf::HINSTANCE instance, pf::WNDPROC proc) {
    pf::WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    // Without CS_DBLCLKS the window procedure would get no double-click messages, only two
    // separate presses.
    wc.style = pf::CS_DBLCLKS | pf::CS_CLASSDC;
    wc.lpfnWndProc = proc;
    wc.hInstance = instance;
    wc.hIcon = g_main_icon;
    // The standard arrow is not stored in g_main_cursor, so Destroy does not try to destroy a
    // cursor that belongs to the system.
    wc.hCursor = g_main_cursor ? g_main_cursor : pf::LoadCursorA(nullptr, pf::IDC_ARROW);
    wc.hbrBackground = pf::GetStockObject(pf::BLACK_BRUSH);
    // The class menu serves only when the window is created with a null menu; otherwise
    // g_main_menu takes its place.
    wc.lpszMenuName = pf::MAKEINTRESOURCEA(101);
    wc.lpszClassName = class_name;
    return pf::RegisterClassExA(&wc) != 0;
}

}  // namespace

namespace cHWindow {

bool Create(const char* class_name, const char* title, u8 windowed, i32 width, i32 height, int, pf::HINSTANCE instance,
            pf::HMENU menu, pf::HICON icon, pf::HCURSOR cursor, pf::WNDPROC proc) {
    // These must be set before the window is made: register_class reads g_main_icon and
    // g_main_cursor, and the creation calls read g_main_menu.
    g_main_menu = menu;
    g_main_icon = icon;
    g_main_cursor = cursor;
    g_instance = instance;
    g_windowed = windowed;
    g_client_width = width;
    g_client_height = height;
    const bool ok = windowed ? CreateWindowed(class_name, title, width, height, instance, proc)
                             : CreateFullScreen(class_name, title, instance, proc);
    if (!ok) {
        error_box("cHWindow : 窗口生成失败。");
        return false;
    }
    return true;
}

bool CreateWindowed(const char* class_name, const char* title, i32 width, i32 height, pf::HINSTANCE instance,
                    pf::WNDPROC proc) {
    if (!register_class(class_name, instance, proc)) return false;
    // A size of 0 by 0 asks for a client area as large as the screen.
    if (width + height == 0) {
        width = pf::GetSystemMetrics(pf::SM_CXSCREEN);
        height = pf::GetSystemMetrics(pf::SM_CYSCREEN);
    }
    pf::RECT r{0, 0, width, height};
    // Grows the client rectangle by frame, caption and one menu row (the TRUE). Left and top
    // become negative, so the outer size is a difference: with a 3-pixel frame, left is -3 and
    // right is 643 for a width of 640, which gives 646.
    pf::AdjustWindowRect(&r, kWindowedStyle, pf::TRUE);
    g_main_hwnd = pf::CreateWindowExA(0, class_name, title, kWindowedStyle, pf::CW_USEDEFAULT, pf::CW_USEDEFAULT,
                                      r.right - r.left, r.bottom - r.top, pf::GetDesktopWindow(), g_main_menu,
                                      instance, nullptr);
    return g_main_hwnd != nullptr;
}

bool CreateFullScreen(const char* class_name, const char* title, pf::HINSTANCE instance, pf::WNDPROC proc) {
    if (!register_class(class_name, instance, proc)) return false;
    g_main_hwnd = pf::CreateWindowExA(0, class_name, title, pf::WS_POPUP, pf::CW_USEDEFAULT, pf::CW_USEDEFAULT,
                                      pf::GetSystemMetrics(pf::SM_CXSCREEN), pf::GetSystemMetrics(pf::SM_CYSCREEN),
                                      nullptr, g_main_menu, instance, nullptr);
    if (!g_main_hwnd) return false;
    // Input-method editing is switched off for the full-screen window only; Destroy switches it on
    // again.
    pf::WINNLSEnableIME(g_main_hwnd, pf::FALSE);
    return true;
}

void Show(int show_command) {
    if (g_windowed) {
        pf::RECT r{0, 0, g_client_width, g_client_height};
        pf::AdjustWindowRect(&r, kWindowedStyle, pf::TRUE);
        const int w = r.right - r.left;
        const int h = r.bottom - r.top;
        pf::HDC dc = pf::GetDC(nullptr);
        // Centres the outer window, not the client area: on a screen 1920 wide, a window of 646
        // starts at x = 637.
        const int x = (pf::GetDeviceCaps(dc, pf::HORZRES) - w) / 2;
        const int y = (pf::GetDeviceCaps(dc, pf::VERTRES) - h) / 2;
        pf::ReleaseDC(nullptr, dc);
        pf::SetWindowPos(g_main_hwnd, pf::HWND_TOP, x, y, w, h, pf::SWP_SHOWWINDOW);
    }
    pf::ShowWindow(g_main_hwnd, show_command);
    // Paints at once instead of waiting for the message loop to reach WM_PAINT.
    pf::UpdateWindow(g_main_hwnd);
}

void Destroy() {
    pf::stop_instance_raise();
    // The window goes first because it still uses the cursor and icon released below.
    if (g_main_hwnd) {
        pf::DestroyWindow(g_main_hwnd);
        g_main_hwnd = nullptr;
    }
    if (g_main_menu) {
        pf::DestroyMenu(g_main_menu);
        g_main_menu = nullptr;
    }
    if (g_main_cursor) {
        pf::DestroyCursor(g_main_cursor);
        g_main_cursor = nullptr;
    }
    if (g_main_icon) {
        pf::DestroyIcon(g_main_icon);
        g_main_icon = nullptr;
    }
    pf::WINNLSEnableIME(nullptr, pf::TRUE);
}

}  // namespace cHWindow

// Forgets the handles without releasing them, so live ones must go through Destroy first.
void reset_main_window_state() {
    g_main_hwnd = nullptr;
    g_main_menu = nullptr;
    g_instance = nullptr;
    g_main_icon = nullptr;
    g_main_cursor = nullptr;
    g_client_width = 640;
    g_client_height = 480;
    g_windowed = 1;
    g_window_active = 0;
    g_menu_active = 0;
    g_init_finished = 0;
    g_display_mode_error = 0;
    g_menu_bar_by_alt = 0;
    g_save_load_allowed = 1;
    g_mouse_x = 0;
    g_mouse_y = 0;
    g_mouse_prev_x = -1;
    g_mouse_prev_y = -1;
    g_mouse_button = 0;
    g_mouse_wheel = 0;
}

void answer_raise_request() {
    // Before start-up shows the window a question may be on screen: the window must not cover it.
    if (!g_main_hwnd || !pf::IsWindowVisible(g_main_hwnd)) return;
    // A minimised window still counts as visible, so it passes the check above and has to be
    // restored before it is raised.
    if (pf::IsIconic(g_main_hwnd)) pf::ShowWindow(g_main_hwnd, pf::SW_RESTORE);
    pf::SetForegroundWindow(g_main_hwnd);
}
