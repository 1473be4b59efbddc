#pragma once
// The main-window and screen calls of the Direct3D device manager, behind one small interface so
// that the window layer can install its own and tests can record them. The default answers as a
// 640 x 480 window on a desktop of the adapter's display mode.
#include "core/types.h"
#include "platform/types.h"

inline constexpr u32 kWindowStyleWindowed = 0x00CA0000;  // WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX
inline constexpr u32 kWindowStylePopup = 0x80000000;     // WS_POPUP

class cD3DWindowCalls {
public:
    virtual ~cD3DWindowCalls() = default;
    // GetDeviceCaps of the screen: HORZRES, VERTRES, BITSPIXEL, VREFRESH.
    virtual void GetScreenCaps(u32& width, u32& height, u32& bits, u32& refresh);
    // The main window's client rectangle.
    virtual pf::RECT GetClientRect();
    virtual bool HasMenu() { return true; }
    // SetWindowLongA(GWL_STYLE).
    virtual void SetStyle(u32 style) {}
    // SetMenu with the main menu, or with none.
    virtual void AttachMenu(bool attach) {}
    // AdjustWindowRect: the window rectangle around a client rectangle.
    virtual pf::RECT AdjustWindowRect(const pf::RECT& client, u32 style, bool menu) { return client; }
    // SetWindowPos(HWND_TOPMOST or HWND_NOTOPMOST, ..., SWP_SHOWWINDOW).
    virtual void SetWindowPos(bool topmost, i32 x, i32 y, i32 width, i32 height) {}
    virtual void EnableIME(bool enable) {}
    // InvalidateRect(NULL, NULL, FALSE).
    virtual void InvalidateAll() {}
};

// The calls in use; null restores the default.
void set_d3d_window_calls(cD3DWindowCalls* calls);
cD3DWindowCalls& d3d_window_calls();
