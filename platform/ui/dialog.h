#pragma once
// Dialogs from templates, shaped like the Win32 dialog calls: modeless (CreateDialogParamA) and
// modal (DialogBoxParamA, whose loop keeps the game picture moving), controls found by dialog and
// identifier, and a dialog procedure that receives init, command, notify, scroll, draw-item,
// close and destroy. Programmatic setters never notify the procedure; a user's action always does.
#include <string>

#include "platform/ui/dialog_template.h"
#include "platform/window/window.h"

namespace pf {

using INT_PTR = std::intptr_t;
using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

// Static controls.
inline constexpr UINT STM_SETICON = 0x0170;
inline constexpr UINT STM_SETIMAGE = 0x0172;
inline constexpr UINT STM_GETIMAGE = 0x0173;
inline constexpr WPARAM IMAGE_BITMAP = 0;

// Buttons.
inline constexpr UINT BM_GETCHECK = 0x00F0;
inline constexpr UINT BM_SETCHECK = 0x00F1;
inline constexpr UINT BM_CLICK = 0x00F5;
inline constexpr UINT BM_SETIMAGE = 0x00F7;
inline constexpr WPARAM BST_UNCHECKED = 0;
inline constexpr WPARAM BST_CHECKED = 1;
inline constexpr WORD BN_CLICKED = 0;

// Progress bars.
inline constexpr UINT PBM_SETRANGE = WM_USER + 1;
inline constexpr UINT PBM_SETPOS = WM_USER + 2;
inline constexpr UINT PBM_DELTAPOS = WM_USER + 3;
inline constexpr UINT PBM_SETSTEP = WM_USER + 4;
inline constexpr UINT PBM_STEPIT = WM_USER + 5;
inline constexpr UINT PBM_SETRANGE32 = WM_USER + 6;
inline constexpr UINT PBM_GETRANGE = WM_USER + 7;
inline constexpr UINT PBM_GETPOS = WM_USER + 8;
inline constexpr UINT PBM_SETBARCOLOR = WM_USER + 9;
inline constexpr UINT PBM_SETBKCOLOR = 0x2001;
inline constexpr DWORD CLR_DEFAULT = 0xFF000000u;

struct PBRANGE {
    int iLow;
    int iHigh;
};


HWND CreateDialogParamA(HINSTANCE instance, const char* name, HWND owner, DLGPROC proc, LPARAM param);
INT_PTR DialogBoxParamA(HINSTANCE instance, const char* name, HWND owner, DLGPROC proc, LPARAM param);
BOOL EndDialog(HWND dialog, INT_PTR result);
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND control);
LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
BOOL SetDlgItemTextA(HWND dialog, int id, const char* text);
UINT GetDlgItemTextA(HWND dialog, int id, char* buffer, int size);
BOOL IsDialogMessageA(HWND dialog, MSG* msg);

namespace ui {

// A dialog from a template given directly, for dialogs the engine builds in code and for tests.
HWND create_dialog(const DialogTemplate& tmpl, HWND owner, DLGPROC proc, LPARAM param);
INT_PTR run_modal_dialog(const DialogTemplate& tmpl, HWND owner, DLGPROC proc, LPARAM param);

// A dialog inside another (a property-sheet page): a child window at `x`, `y` pixels of the
// parent's client area, hidden until shown.
HWND create_child_dialog(const DialogTemplate& tmpl, HWND parent, int x, int y, DLGPROC proc, LPARAM param);

// The user's actions, as the drawn dialog reports them (also what tests use to act as the user):
// each notifies the dialog procedure as Windows would. Actions on a disabled or hidden control,
// or on a dialog under a modal one, do nothing.
void user_click(HWND control);
void user_close(HWND dialog);
// Combo and list boxes: the selection moves to `index`, then CBN_SELCHANGE / LBN_SELCHANGE.
void user_select(HWND control, int index);
// Combo boxes: the list opens (CBN_DROPDOWN) or closes (CBN_CLOSEUP).
void user_drop_down(HWND combo);
void user_close_up(HWND combo);
// List boxes: a double click on the selected entry (LBN_DBLCLK).
void user_double_click(HWND list);
// Custom controls (a child window of a registered class): a press of the left button at client
// pixel (x, y), WM_LBUTTONDOWN, or WM_LBUTTONDBLCLK when it is the second press of a double click.
void user_press_at(HWND control, int x, int y, bool twice);
// The wheel turned over a dialog: WM_MOUSEWHEEL with `delta` (120 a notch, negative toward the
// user) to the dialog procedure.
void user_wheel(HWND dialog, int delta);
// Track bars: the thumb moves to `pos` (clamped) and WM_HSCROLL with `code` goes to the dialog.
void user_track(HWND trackbar, int pos, WORD code);
// Edits: the text becomes `text` (cut to the limit), then EN_CHANGE.
void user_type(HWND edit, const std::string& text);
// A key pressed in the dialog: Tab and Shift+Tab move the focus, arrows move in radio groups,
// track bars, combo and list boxes, Space presses buttons, Enter is IDOK, Escape IDCANCEL,
// Alt+letter the control whose text marks that letter with '&'. True when the key was used.
struct KeyMods {
    bool shift = false;
    bool alt = false;
    bool ctrl = false;
};
bool user_key(HWND dialog, int vk, KeyMods mods = {});

// The control with the keyboard focus in a dialog (its child dialogs included); null for none.
HWND focused_control(HWND dialog);
void set_focused_control(HWND dialog, HWND control);
// The dialog that takes the user's input now: the innermost modal dialog, else `dialog` itself.
bool accepts_input(HWND dialog);
// A dialog's own handling of keys before the standard rules (the property sheet's Ctrl+Tab).
using KeyHook = bool (*)(HWND dialog, int vk, KeyMods mods);
void set_key_hook(HWND dialog, KeyHook hook);

// Whether a window is a dialog of this layer.
bool is_dialog(HWND hwnd);
// The innermost modal dialog open now; null when none is.
HWND innermost_modal_dialog();
// Drops the focus and key handling kept for a dialog (its WM_DESTROY).
void forget_dialog_input(HWND dialog);

}  // namespace ui
}  // namespace pf
