/*
 * Shows message boxes owned by the main window and centres dialogs over it. An error closes the
 * start-up dialog for good, while a question only hides it and brings it back after the answer.
 * Before the main window exists its handle is null, so the boxes simply have no owner.
 */
#include "core/message_boxes.h"

#include "core/init_dialog.h"
#include "core/main_window.h"
#include "platform/window/message_box.h"
#include "platform/window/resources.h"

int error_box(const char* text) {
    close_init_dialog();
    pf::MessageBoxA(g_main_hwnd, text, "错误  ", pf::MB_OK | pf::MB_ICONERROR | pf::MB_SETFOREGROUND | pf::MB_TOPMOST);
    return 1;
}

int info_box(const char* text) {
    if (pf::HWND dialog = g_init_dialog.load()) pf::ShowWindow(dialog, pf::SW_HIDE);
    const int answer = pf::MessageBoxA(g_main_hwnd, text, "Information", pf::MB_OKCANCEL | pf::MB_SETFOREGROUND);
    // The handle is loaded again because the dialog may have gone while the question was open.
    if (pf::HWND dialog = g_init_dialog.load()) pf::ShowWindow(dialog, pf::SW_SHOWNORMAL);
    return answer;
}

int show_message_box(const char* caption, const char* text, pf::UINT style) {
    pf::MSGBOXPARAMSA p{};
    p.cbSize = sizeof p;
    p.hwndOwner = g_main_hwnd;
    p.hInstance = g_instance;
    p.lpszText = text;
    p.lpszCaption = caption;
    p.dwStyle = style;
    return pf::MessageBoxIndirectA(&p);
}

void center_dialog(pf::HWND dialog) {
    // Stays at the screen's corner when there is no main window: a dialog 400 wide on a screen
    // 1920 wide then lands at x = 760.
    pf::POINT origin{0, 0};
    pf::RECT area{0, 0, 0, 0};
    if (g_main_hwnd && pf::IsWindow(g_main_hwnd)) {
        pf::ClientToScreen(g_main_hwnd, &origin);
        pf::GetWindowRect(g_main_hwnd, &area);
    } else {
        pf::HDC dc = pf::GetDC(nullptr);
        area = pf::RECT{0, 0, pf::GetDeviceCaps(dc, pf::HORZRES), pf::GetDeviceCaps(dc, pf::VERTRES)};
        pf::ReleaseDC(nullptr, dc);
    }
    pf::RECT own{0, 0, 0, 0};
    pf::GetWindowRect(dialog, &own);
    const int w = own.right - own.left, h = own.bottom - own.top;
    const int x = origin.x + ((area.right - area.left) - w) / 2;
    const int y = origin.y + ((area.bottom - area.top) - h) / 2;
    pf::SetWindowPos(dialog, pf::HWND_TOP, x, y, w, h, pf::SWP_SHOWWINDOW);
}
