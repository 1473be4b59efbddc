#pragma once
// Report-style list views: columns, rows of item and sub-item texts, one selected row, shaped like
// the common-controls list view the engine is written against. Texts are the dialog's bytes (GBK
// or UTF-8), drawn by the dialog layer; an owner-drawn list (LVS_OWNERDRAWFIXED) has its rows
// painted by its parent through WM_DRAWITEM into pixels of its own.
#include <memory>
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
inline constexpr UINT LVM_HITTEST = LVM_FIRST + 18;
inline constexpr UINT LVM_ENSUREVISIBLE = LVM_FIRST + 19;
inline constexpr UINT LVM_GETCOLUMNA = LVM_FIRST + 25;
inline constexpr UINT LVM_INSERTCOLUMNA = LVM_FIRST + 27;
inline constexpr UINT LVM_GETHEADER = LVM_FIRST + 31;
inline constexpr UINT LVM_GETTOPINDEX = LVM_FIRST + 39;
inline constexpr UINT LVM_SETITEMSTATE = LVM_FIRST + 43;
inline constexpr UINT LVM_GETITEMSTATE = LVM_FIRST + 44;
inline constexpr UINT LVM_GETITEMTEXTA = LVM_FIRST + 45;
inline constexpr UINT LVM_SETITEMTEXTA = LVM_FIRST + 46;
inline constexpr UINT LVM_SORTITEMS = LVM_FIRST + 48;
inline constexpr UINT LVM_SETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 54;
inline constexpr UINT LVM_LAST = LVM_FIRST + 0xFF;

inline constexpr UINT LVIF_TEXT = 0x0001;
inline constexpr UINT LVIF_PARAM = 0x0004;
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
inline constexpr int LVCFMT_RIGHT = 1;
inline constexpr int LVCFMT_CENTER = 2;
inline constexpr int LVCFMT_JUSTIFYMASK = 3;
inline constexpr UINT LVHT_NOWHERE = 0x0001;
inline constexpr UINT LVHT_ONITEM = 0x000E;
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

struct LVHITTESTINFO {
    POINT pt;  // client coordinates
    UINT flags;
    int iItem;
    int iSubItem;
};

// Sorting: negative when the first item goes first; the arguments are the items' lParam values.
using PFNLVCOMPARE = int (*)(LPARAM, LPARAM, LPARAM);

// The header of a report list (LVM_GETHEADER): its item count is the list's column count.
inline constexpr UINT HDM_GETITEMCOUNT = 0x1200;

// Owner drawing (WM_DRAWITEM, wParam the control identifier, lParam the record).
inline constexpr UINT ODT_LISTVIEW = 102;
inline constexpr UINT ODA_DRAWENTIRE = 0x0001;
inline constexpr UINT ODS_SELECTED = 0x0001;
inline constexpr UINT ODS_FOCUS = 0x0010;

struct DRAWITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemAction;
    UINT itemState;
    HWND hwndItem;
    HDC hDC;
    RECT rcItem;  // the row in the list's client coordinates
    ULONG_PTR itemData;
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

// What a list view owns: the font it measures and draws in and, when owner-drawn, the pixels its
// rows are painted into (shown by the dialog layer, reached through GetDC). Shared by the copies
// of the control's state; freed with the last.
class ListCanvas {
public:
    ListCanvas();
    ~ListCanvas();
    ListCanvas(const ListCanvas&) = delete;
    ListCanvas& operator=(const ListCanvas&) = delete;

    HFONT Font() const { return m_font; }
    // The pixels, made again when the size changes; null when they cannot be made.
    HBITMAP Pixels(HWND list, int width, int height);
    HBITMAP Pixels() const { return m_pixels; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

private:
    HFONT m_font = nullptr;
    HBITMAP m_pixels = nullptr;
    HWND m_list = nullptr;
    int m_width = 0;
    int m_height = 0;
};

struct ListViewState {
    std::vector<ListColumn> columns;
    std::vector<std::vector<std::string>> rows;  // item text, then the sub-items
    std::vector<LPARAM> params;                  // each row's lParam
    int selected = -1;
    DWORD extended = 0;
    int top = 0;       // the first row shown
    int scroll_x = 0;  // pixels the columns are scrolled to the left
    HWND header = nullptr;
    std::shared_ptr<ListCanvas> canvas;
};

// Pixel rows of the drawn list: the header above the first row.
inline constexpr int kListHeaderHeight = 20;
inline constexpr int kListRowHeight = 18;
inline constexpr int kListScrollBarSize = 14;

// Where an owner-drawn list shows its rows inside its client area of `width` x `height`: the
// part not taken by scroll bars, which appear when the rows or columns do not fit.
struct ListLayout {
    int view_w = 0;
    int view_h = 0;
    int content_w = 0;  // all columns
    int content_h = 0;  // the header and all rows
    bool vbar = false;
    bool hbar = false;
};
ListLayout list_layout(const ListViewState& s, int width, int height);
// The client size of a list view window (inside its border).
SIZE list_client_size(HWND list);

// Answers an LVM_* message.
LRESULT list_view_message(ListViewState& s, UINT message, WPARAM wParam, LPARAM lParam);
// Whether the message changes what the list shows.
bool list_view_changes(UINT message);

// Paints an owner-drawn list into its pixels: the header, then each row shown through
// WM_DRAWITEM to the list's parent, then the grid lines. UI thread, outside a frame.
void paint_owner_drawn_list(HWND list, const ListViewState& s, int id);
// LVM_SORTITEMS in two steps, so that the compare function runs without the controls' lock:
// the rows' order by `compare`, then the rows (and the selection) put in that order.
std::vector<int> list_sort_order(const std::vector<LPARAM>& params, PFNLVCOMPARE compare, LPARAM data);
bool apply_list_order(ListViewState& s, const std::vector<int>& order);
// The first row shown and the columns' scroll, kept inside what a view of that size can show.
void set_list_scroll(ListViewState& s, int top, int scroll_x, int view_w, int view_h);

// The user picked row `row` of a list view (a click, or a double click with `twice`): the row is
// selected, the dialog gets LVN_ITEMCHANGED and NM_CLICK or NM_DBLCLK, NM_SETFOCUS when the list
// takes the focus (NM_KILLFOCUS to a list view that loses it), and the list's own procedure gets
// WM_LBUTTONDOWN or WM_LBUTTONDBLCLK at the row's place, for procedures that subclass it.
void user_pick_row(HWND list, int row, bool twice);

}  // namespace ui
}  // namespace pf
