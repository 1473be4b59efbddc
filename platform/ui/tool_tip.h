#pragma once
// Tool tips ("tooltips_class32"): a hidden pop-up that keeps a text for each tool (a control);
// while the pointer rests on a tool that the tip watches (TTF_SUBCLASS), the dialog layer shows
// its text beside the pointer.
#include <cstddef>
#include <string>

#include "platform/ui/commctrl.h"

namespace pf {

inline constexpr const char* TOOLTIPS_CLASSA = "tooltips_class32";
inline constexpr DWORD TTS_ALWAYSTIP = 0x01;
inline constexpr UINT TTF_IDISHWND = 0x0001;
inline constexpr UINT TTF_SUBCLASS = 0x0010;
inline constexpr UINT TTM_ADDTOOLA = WM_USER + 4;
inline constexpr UINT TTM_DELTOOLA = WM_USER + 5;
inline constexpr UINT TTM_GETTOOLCOUNT = WM_USER + 13;

struct TOOLINFOA {
    UINT cbSize;
    UINT uFlags;
    HWND hwnd;     // the window that owns the tool
    UINT_PTR uId;  // with TTF_IDISHWND, the tool's window
    RECT rect;
    HINSTANCE hinst;
    char* lpszText;
    LPARAM lParam;
    void* lpReserved;
};

// The record sizes the tip accepts: without lParam, and without the reserved field.
inline constexpr UINT TTTOOLINFOA_V1_SIZE = UINT(offsetof(TOOLINFOA, lParam));
inline constexpr UINT TTTOOLINFOA_V2_SIZE = UINT(offsetof(TOOLINFOA, lpReserved));

// Registers the common controls' window classes that CreateWindowExA makes (the tool tip).
void InitCommonControls();

namespace ui {

// The text shown for `tool` by a tip that watches it; empty when none does. `always` is set
// when the tip also shows over a dialog that does not take input (TTS_ALWAYSTIP).
std::string tool_tip_text(HWND tool, bool* always = nullptr);

}  // namespace ui
}  // namespace pf
