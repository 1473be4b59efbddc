/*
 * Gives the Direct3D device manager its window and screen operations, made on g_main_hwnd and
 * g_main_menu. The object has no fields and is registered by address, so install and remove just
 * switch that pointer between it and null.
 */
#include "app/main_window_d3d.h"

#include "core/main_window.h"
#include "graphics/d3d_device_window.h"
#include "platform/window/menu.h"
#include "platform/window/resources.h"

namespace {

// Every call may come from the render thread: the window layer changes the window's state at once
// and posts the screen work to the UI thread.
class cMainWindowD3DCalls : public cD3DWindowCalls {
public:
    void GetScreenCaps(u32& width, u32& height, u32& bits, u32& refresh) override {
        pf::HDC dc = pf::GetDC(nullptr);
        width = u32(pf::GetDeviceCaps(dc, pf::HORZRES));
        height = u32(pf::GetDeviceCaps(dc, pf::VERTRES));
        bits = u32(pf::GetDeviceCaps(dc, pf::BITSPIXEL));
        refresh = u32(pf::GetDeviceCaps(dc, pf::VREFRESH));
        pf::ReleaseDC(nullptr, dc);
    }
    pf::RECT GetClientRect() override {
        // Starting value that remains if the call fails without writing the rectangle.
        pf::RECT r{0, 0, 640, 480};
        pf::GetClientRect(g_main_hwnd, &r);
        return r;
    }
    bool HasMenu() override { return pf::GetMenu(g_main_hwnd) != nullptr; }
    void SetStyle(u32 style) override { pf::SetWindowLongA(g_main_hwnd, pf::GWL_STYLE, pf::LONG(style)); }
    // SetMenu with null detaches the menu without destroying it, so g_main_menu can be attached
    // again later.
    void AttachMenu(bool attach) override { pf::SetMenu(g_main_hwnd, attach ? g_main_menu : nullptr); }
    pf::RECT AdjustWindowRect(const pf::RECT& client, u32 style, bool menu) override {
        pf::RECT r = client;
        // Grows a client area to the whole window: with 3-pixel borders and a 20-pixel caption,
        // 0,0,640,480 becomes -3,-23,643,483.
        pf::AdjustWindowRect(&r, style, menu ? pf::TRUE : pf::FALSE);
        return r;
    }
    void SetWindowPos(bool topmost, i32 x, i32 y, i32 width, i32 height) override {
        // Position, size and topmost order all change in this one call, which also shows a hidden
        // window.
        pf::SetWindowPos(g_main_hwnd, topmost ? pf::HWND_TOPMOST : pf::HWND_NOTOPMOST, x, y, width, height,
                         pf::SWP_SHOWWINDOW);
    }
    void EnableIME(bool enable) override { pf::WINNLSEnableIME(g_main_hwnd, enable ? pf::TRUE : pf::FALSE); }
    void InvalidateAll() override { pf::InvalidateRect(nullptr, nullptr, pf::FALSE); }
};

cMainWindowD3DCalls g_calls;

}  // namespace

void install_main_window_d3d_calls() { set_d3d_window_calls(&g_calls); }
void remove_main_window_d3d_calls() { set_d3d_window_calls(nullptr); }
