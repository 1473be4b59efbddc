#pragma once
// Report-style list views: columns, rows of item and sub-item texts, one selected row, shaped like
// the common-controls list view the engine is written against. Texts are the dialog's bytes (GBK
// or UTF-8), drawn by the dialog layer.
#include <string>
#include <vector>

#include "platform/ui/commctrl.h"

namespace pf {

inline constexpr UINT LVM_FIRST = 0x1000;
inline constexpr UINT LVM_GETITEMCOUNT = LVM_FIRST + 4;
inline constexpr UINT LVM_INSERTITEMA = LVM_FIRST + 7;
inline constexpr UINT LVM_DELETEALLITEMS = LVM_FIRST + 9;
inline constexpr UINT LVM_GETNEXTITEM = LVM_FIRST + 12;
inline constexpr UINT LVM_GETITEMRECT = LVM_FIRST + 14;
inline constexpr UINT LVM_GETSTRINGWIDTHA = LVM_FIRST + 17;
inline constexpr UINT LVM_GETCOLUMNA = LVM_FIRST + 25;
inline constexpr UINT LVM_INSERTCOLUMNA = LVM_FIRST + 27;
inline constexpr UINT LVM_SETITEMSTATE = LVM_FIRST + 43;
inline constexpr UINT LVM_GETITEMSTATE = LVM_FIRST + 44;
inline constexpr UINT LVM_GETITEMTEXTA = LVM_FIRST + 45;
inline constexpr UINT LVM_SETITEMTEXTA = LVM_FIRST + 46;
inline constexpr UINT LVM_SETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 54;
inline constexpr UINT LVM_LAST = LVM_FIRST + 0xFF;

inline constexpr UINT LVIF_TEXT = 0x0001;
inline constexpr UINT LVIF_STATE = 0x0008;
inline constexpr UINT LVIS_FOCUSED = 0x0001;
inline constexpr UINT LVIS_SELECTED = 0x0002;
inline constexpr UINT LVNI_ALL = 0x0000;
inline constexpr UINT LVNI_FOCUSED = 0x0001;
inline constexpr UINT LVNI_SELECTED = 0x0002;
inline constexpr int LVIR_BOUNDS = 0;
inline constexpr UINT LVCF_FMT = 0x0001;
inline constexpr UINT LVCF_WIDTH = 0x0002;
inline constexpr UINT LVCF_TEXT = 0x0004;
inline constexpr UINT LVCF_SUBITEM = 0x0008;
inline constexpr int LVCFMT_LEFT = 0;
inline constexpr int LVCFMT_CENTER = 2;
inline constexpr DWORD LVS_REPORT = 0x0001;
inline constexpr DWORD LVS_SINGLESEL = 0x0004;
inline constexpr DWORD LVS_SHOWSELALWAYS = 0x0008;
inline constexpr DWORD LVS_OWNERDRAWFIXED = 0x0400;
inline constexpr DWORD LVS_EX_GRIDLINES = 0x0001;
inline constexpr DWORD LVS_EX_FULLROWSELECT = 0x0020;

inline constexpr UINT NM_CLICK = UINT(-2);
inline constexpr UINT NM_DBLCLK = UINT(-3);
inline constexpr UINT NM_KILLFOCUS = UINT(-8);
inline constexpr UINT NM_SETFOCUS = UINT(-7);
inline constexpr UINT LVN_ITEMCHANGED = UINT(-101);

struct LVITEMA {
    UINT mask;
    int iItem;
    int iSubItem;
    UINT state;
    UINT stateMask;
    char* pszText;
    int cchTextMax;
    int iImage;
    LPARAM lParam;
};

struct LVCOLUMNA {
    UINT mask;
    int fmt;
    int cx;
    char* pszText;
    int cchTextMax;
    int iSubItem;
};

struct NMLISTVIEW {
    NMHDR hdr;
    int iItem;
    int iSubItem;
    UINT uNewState;
    UINT uOldState;
    UINT uChanged;
    POINT ptAction;
    LPARAM lParam;
};

namespace ui {

struct ListColumn {
    std::string text;
    int width = 0;
    int format = LVCFMT_LEFT;
};

struct ListViewState {
    std::vector<ListColumn> columns;
    std::vector<std::vector<std::string>> rows;  // item text, then the sub-items
    int selected = -1;
    DWORD extended = 0;
};

// Pixel rows of the drawn list: the header above the first row.
inline constexpr int kListHeaderHeight = 20;
inline constexpr int kListRowHeight = 18;

// Answers an LVM_* message.
LRESULT list_view_message(ListViewState& s, UINT message, WPARAM wParam, LPARAM lParam);

// The user picked row `row` of a list view (a click, or a double click with `twice`): the row is
// selected, the dialog gets LVN_ITEMCHANGED and NM_CLICK or NM_DBLCLK, NM_SETFOCUS when the list
// takes the focus (NM_KILLFOCUS to a list view that loses it), and the list's own procedure gets
// WM_LBUTTONDOWN or WM_LBUTTONDBLCLK at the row's place, for procedures that subclass it.
void user_pick_row(HWND list, int row, bool twice);

}  // namespace ui
}  // namespace pf
