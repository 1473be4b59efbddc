#pragma once
// Menus: a thread-safe model of menu bars and pop-up menus, shaped like the Win32 menu calls.
// Item texts are UTF-8; a text that is not valid UTF-8 is taken as GBK (save titles). The menu
// bar is drawn and tracked by the compositor.
#include <string>
#include <vector>

#include "platform/window/resources.h"
#include "platform/window/window.h"

namespace pf {

inline constexpr UINT MF_BYCOMMAND = 0x0000;
inline constexpr UINT MF_BYPOSITION = 0x0400;
inline constexpr UINT MF_ENABLED = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_DISABLED = 0x0002;
inline constexpr UINT MF_UNCHECKED = 0x0000;
inline constexpr UINT MF_CHECKED = 0x0008;
inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_POPUP = 0x0010;
inline constexpr UINT MF_HILITE = 0x0080;
inline constexpr UINT MF_SEPARATOR = 0x0800;
inline constexpr UINT MF_MOUSESELECT = 0x8000;

inline constexpr UINT MIIM_STATE = 0x0001;
inline constexpr UINT MIIM_ID = 0x0002;
inline constexpr UINT MIIM_SUBMENU = 0x0004;
inline constexpr UINT MIIM_CHECKMARKS = 0x0008;
inline constexpr UINT MIIM_TYPE = 0x0010;
inline constexpr UINT MIIM_DATA = 0x0020;
inline constexpr UINT MIIM_STRING = 0x0040;
inline constexpr UINT MIIM_FTYPE = 0x0100;

inline constexpr UINT MFT_STRING = 0x0000;
inline constexpr UINT MFT_SEPARATOR = 0x0800;
inline constexpr UINT MFS_ENABLED = 0x0000;
inline constexpr UINT MFS_UNCHECKED = 0x0000;
inline constexpr UINT MFS_GRAYED = 0x0003;
inline constexpr UINT MFS_DISABLED = 0x0003;
inline constexpr UINT MFS_CHECKED = 0x0008;
inline constexpr UINT MFS_HILITE = 0x0080;

inline constexpr UINT TPM_LEFTALIGN = 0x0000;
inline constexpr UINT TPM_RIGHTBUTTON = 0x0002;
inline constexpr UINT TPM_RETURNCMD = 0x0100;

struct MENUITEMINFOA {
    UINT cbSize;
    UINT fMask;
    UINT fType;
    UINT fState;
    UINT wID;
    HMENU hSubMenu;
    HBITMAP hbmpChecked;
    HBITMAP hbmpUnchecked;
    DWORD_PTR dwItemData;
    char* dwTypeData;
    UINT cch;
    HBITMAP hbmpItem;
};

HMENU CreateMenu();
HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU menu);
BOOL SetMenu(HWND hwnd, HMENU menu);
HMENU GetMenu(HWND hwnd);
BOOL DrawMenuBar(HWND hwnd);
// Returns the item's previous MF_GRAYED | MF_DISABLED bits, or 0xFFFFFFFF when there is no item.
DWORD EnableMenuItem(HMENU menu, UINT item, UINT flags);
// Returns the previous MF_CHECKED bit, or 0xFFFFFFFF when there is no item.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags);
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
BOOL GetMenuItemInfoA(HMENU menu, UINT item, BOOL by_position, MENUITEMINFOA* info);
BOOL SetMenuItemInfoA(HMENU menu, UINT item, BOOL by_position, const MENUITEMINFOA* info);
BOOL InsertMenuItemA(HMENU menu, UINT item, BOOL by_position, const MENUITEMINFOA* info);
BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, const char* text);
BOOL DeleteMenu(HMENU menu, UINT item, UINT flags);
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int position);
HMENU GetSubMenu(HMENU menu, int position);
// Shows a pop-up menu over `hwnd`'s canvas at screen point (x, y), kept inside the window, and
// waits until it closes; any thread (it is shown by the UI thread). `hwnd` gets WM_ENTERMENULOOP,
// WM_INITMENUPOPUP, WM_MENUSELECT for each highlight, WM_MENUSELECT(0xFFFF0000, 0) and
// WM_EXITMENULOOP, then the chosen item's WM_COMMAND (posted); with TPM_RETURNCMD the command is
// returned instead. FALSE for a dead menu or window, while another pop-up is open, and where
// nobody could choose (a display nobody sees).
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND hwnd, const RECT* rect);
// A menu resource of the module (see resources.h).
HMENU LoadMenuA(HINSTANCE instance, const char* name);

namespace window {

// A snapshot of one menu for drawing and tests.
struct MenuItemView {
    UINT id = 0;
    std::string text;  // UTF-8
    bool separator = false;
    bool grayed = false;
    bool checked = false;
    HMENU submenu = nullptr;
};

bool menu_alive(HMENU menu);
std::vector<MenuItemView> menu_items(HMENU menu);
// The text as drawn: "&X" becomes "(X)" when the text does not already show it, "&&" becomes "&".
std::string menu_display_text(const std::string& text);
// Bumped on every change of any menu, so the compositor knows when the bar must be redrawn.
unsigned menu_revision();
void menu_reset();

}  // namespace window
}  // namespace pf
