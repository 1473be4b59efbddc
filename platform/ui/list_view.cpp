/*
 * Keeps the contents of a report list in a ListViewState and answers list messages from it.
 * list_view_message decodes wParam and lParam and passes the work to small helpers that edit or
 * read the state; they neither repaint nor notify, and list_view_changes tells a caller which
 * messages call for a redraw. For an owner-drawn list, paint_owner_drawn_list sizes a bitmap from
 * list_layout, draws the header and has the parent draw each visible row. Hit testing, item
 * rectangles and painting share the same header height, row height and scroll values, so a change
 * to one must be made in the others.
 */
#include "platform/ui/list_view.h"

#include <algorithm>
#include <cstring>

#include "platform/font/gdi.h"
#include "platform/text/codepage.h"
#include "platform/window/display_text.h"
#include "platform/window/messages.h"
#include "platform/window/window.h"
#include "platform/window/window_table.h"

namespace pf::ui {

namespace {

bool valid_row(const ListViewState& s, int row) { return row >= 0 && row < int(s.rows.size()); }

// Copies `text` into the caller's buffer (cut, terminated); returns the bytes copied.
LRESULT copy_out(const std::string& text, char* out, int size) {
    // The last byte is kept for the terminator: "abcdef" into a 5-byte buffer gives "abcd" and
    // returns 4.
    if (!out || size <= 0) return 0;
    const std::size_t n = std::min(text.size(), std::size_t(size - 1));
    std::memcpy(out, text.data(), n);
    out[n] = 0;
    return LRESULT(n);
}

// A row holds only as many texts as were set, so it grows on demand up to sub-item 255; skipped
// sub-items become empty strings, and a null text clears the cell.
void set_text(ListViewState& s, int row, int sub, const char* text) {
    if (!valid_row(s, row) || sub < 0 || sub > 255) return;
    std::vector<std::string>& r = s.rows[std::size_t(row)];
    if (std::size_t(sub) >= r.size()) r.resize(std::size_t(sub) + 1);
    r[std::size_t(sub)] = text ? text : "";
}

LRESULT insert_item(ListViewState& s, const LVITEMA* item) {
    if (!item) return -1;
    // An index past the end appends: with 3 rows, any iItem of 3 or more becomes 3. The position
    // really used is returned.
    const int at = std::clamp(item->iItem, 0, int(s.rows.size()));
    s.rows.insert(s.rows.begin() + at, std::vector<std::string>(1));
    // rows has already grown by one, so params is first brought to the old row count. Without this
    // begin() + at could lie past its end, and the two vectors would no longer match row for row.
    s.params.resize(s.rows.size() - 1);
    s.params.insert(s.params.begin() + at, (item->mask & LVIF_PARAM) ? item->lParam : 0);
    // The selection follows its row: with row 2 selected, an insertion at 1 moves it to 3. An
    // empty selection (-1) is below any position and stays as it is.
    if (s.selected >= at) ++s.selected;
    if ((item->mask & LVIF_TEXT) && item->pszText) s.rows[std::size_t(at)][0] = item->pszText;
    if ((item->mask & LVIF_STATE) && (item->stateMask & item->state & LVIS_SELECTED)) s.selected = at;
    return at;
}

// Fields not named in the mask keep the ListColumn defaults, so a column without LVCF_WIDTH has
// width 0. The rows are not touched: a text goes with the column at the same position, before and
// after the insertion.
LRESULT insert_column(ListViewState& s, int index, const LVCOLUMNA* column) {
    if (!column) return -1;
    ListColumn c;
    if ((column->mask & LVCF_TEXT) && column->pszText) c.text = column->pszText;
    if (column->mask & LVCF_WIDTH) c.width = std::max(0, column->cx);
    if (column->mask & LVCF_FMT) c.format = column->fmt;
    const int at = std::clamp(index, 0, int(s.columns.size()));
    s.columns.insert(s.columns.begin() + at, c);
    return at;
}

LRESULT set_state(ListViewState& s, int row, const LVITEMA* item) {
    if (!item) return FALSE;
    // Selection is the one state stored; a change that leaves LVIS_SELECTED out of the mask is
    // accepted without effect.
    if (!(item->stateMask & LVIS_SELECTED)) return TRUE;
    const bool on = (item->state & LVIS_SELECTED) != 0;
    if (row == -1) {
        if (!on) s.selected = -1;  // -1 means every item; a single-selection list takes only "none"
        return TRUE;
    }
    if (!valid_row(s, row)) return FALSE;
    if (on) s.selected = row;
    else if (s.selected == row) s.selected = -1;
    return TRUE;
}

// The search begins after `start`, so -1 begins at the first row. With row 3 selected, start -1
// gives 3 and start 3 gives -1, which ends a caller's loop over selected rows.
LRESULT next_item(const ListViewState& s, int start, UINT flags) {
    // The one selected row is also the focused one.
    if (flags & (LVNI_SELECTED | LVNI_FOCUSED)) return s.selected > start ? s.selected : -1;
    const int next = start + 1;
    return valid_row(s, next) ? next : -1;
}

// The rectangle spans all columns and moves with both scrolls: row 5 with top 2 begins at 20 + 3 *
// 18 = 74 and ends at 92. A row scrolled out of view still gets a rectangle, outside the visible
// rows.
LRESULT item_rect(const ListViewState& s, int row, RECT* r) {
    if (!r || !valid_row(s, row)) return FALSE;
    int width = 0;
    for (const ListColumn& c : s.columns) width += c.width;
    r->left = -s.scroll_x;
    r->right = width - s.scroll_x;
    r->top = kListHeaderHeight + (row - s.top) * kListRowHeight;
    r->bottom = r->top + kListRowHeight;
    return TRUE;
}

// The width of the text in the list's font.
LRESULT string_width(const ListViewState& s, const char* text) {
    if (!text || !*text || !s.canvas || !s.canvas->Font()) return 0;
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, s.canvas->Font());
    SIZE size{0, 0};
    GetTextExtentPoint32A(dc, text, int(std::strlen(text)), &size);
    // The font belongs to the canvas; deleting the DC only lets go of it.
    DeleteDC(dc);
    return size.cx;
}

LRESULT hit_test(const ListViewState& s, LVHITTESTINFO* info) {
    if (!info) return -1;
    // The miss result is written first, so each early return below leaves the record saying that
    // nothing was hit.
    info->iItem = -1;
    info->iSubItem = 0;
    info->flags = LVHT_NOWHERE;
    const int y = info->pt.y - kListHeaderHeight;
    // Must come before the division: -5 / 18 rounds to 0, and a point on the header would count as
    // the first row shown.
    if (y < 0) return -1;
    // For y = 60 in client coordinates, 40 pixels remain below the header and 40 / 18 = 2, so the
    // row is top + 2.
    const int row = s.top + y / kListRowHeight;
    int right = -s.scroll_x, sub = 0;
    for (const ListColumn& c : s.columns) {
        right += c.width;
        if (info->pt.x < right) break;
        ++sub;
    }
    // The column loop stops at sub 0 for a point left of the first column and runs to the column
    // count for one right of the last, so both are ruled out here.
    if (!valid_row(s, row) || info->pt.x < -s.scroll_x || sub >= int(s.columns.size())) return -1;
    info->iItem = row;
    info->iSubItem = sub;
    info->flags = LVHT_ONITEM;
    return row;
}

// FillRect leaves out the right and bottom edges, so a rectangle one pixel high or wide draws a
// single line.
void fill(HDC dc, const RECT& r, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

// The justification is a two-bit value, not separate flags, so it is masked and compared whole;
// other format bits are ignored.
UINT align_of(int format) {
    const int a = format & LVCFMT_JUSTIFYMASK;
    return a == LVCFMT_CENTER ? DT_CENTER : a == LVCFMT_RIGHT ? DT_RIGHT : DT_LEFT;
}

// The column titles on the button face, each column closed by a shadow line.
void paint_header(HDC dc, const ListViewState& s, const ListLayout& l) {
    fill(dc, RECT{0, 0, l.view_w, kListHeaderHeight}, GetSysColor(COLOR_BTNFACE));
    fill(dc, RECT{0, kListHeaderHeight - 1, l.view_w, kListHeaderHeight}, RGB(128, 128, 128));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    // Starts left of the view when scrolled, so titles stay above their columns.
    int x = -s.scroll_x;
    for (const ListColumn& c : s.columns) {
        RECT cell{x + 4, 0, x + c.width - 4, kListHeaderHeight - 1};
        // Titles may be given in UTF-8; the DC draws GBK.
        const std::string title = window::is_valid_utf8(c.text) ? text::utf8_to_gbk(c.text) : c.text;
        DrawTextA(dc, title.c_str(), -1, &cell, align_of(c.format) | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        fill(dc, RECT{x + c.width - 1, 2, x + c.width, kListHeaderHeight - 3}, RGB(128, 128, 128));
        x += c.width;
    }
}

void paint_grid(HDC dc, const ListViewState& s, const ListLayout& l) {
    const COLORREF grid = RGB(208, 208, 208);
    // Lines lie on the last pixel of each row, the first at 20 + 18 - 1 = 37. They go on below the
    // last row to the bottom of the view, but stop at the right edge of the columns.
    for (int y = kListHeaderHeight + kListRowHeight - 1; y < l.view_h; y += kListRowHeight)
        fill(dc, RECT{0, y, std::min(l.view_w, l.content_w - s.scroll_x), y + 1}, grid);
    int x = -s.scroll_x;
    for (const ListColumn& c : s.columns) {
        x += c.width;
        fill(dc, RECT{x - 1, kListHeaderHeight, x, l.view_h}, grid);
    }
}

}  // namespace

// A negative height asks for the character height without internal leading: 12 pixels is 9 points
// at 96 DPI (9 * 96 / 72).
ListCanvas::ListCanvas()
    // The dialogs' face at 9 points.
    : m_font(CreateFontA(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, "微软雅黑")) {}

// The window lets go of the surface before the bitmap is deleted, so it is not left with a dead
// handle. m_list is null if no pixels were ever asked for.
ListCanvas::~ListCanvas() {
    if (m_list) set_window_surface(m_list, nullptr);
    if (m_pixels) DeleteObject(m_pixels);
    if (m_font) DeleteObject(m_font);
}

// At an unchanged size the same bitmap comes back with its old picture, so the painter has to
// cover all of it. The canvas owns the bitmap; callers must not delete it or keep it across a
// change of size.
HBITMAP ListCanvas::Pixels(HWND list, int width, int height) {
    if (m_pixels && width == m_width && height == m_height) return m_pixels;
    if (m_pixels) DeleteObject(m_pixels);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = std::max(1, width);
    // A negative height makes the bitmap top-down, with the first row of pixels at the top.
    info.bmiHeader.biHeight = -std::max(1, height);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    m_pixels = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
    m_width = m_pixels ? std::max(1, width) : 0;
    m_height = m_pixels ? std::max(1, height) : 0;
    m_list = list;
    set_window_surface(list, m_pixels);
    return m_pixels;
}

// Each bar takes room from the other direction, so the vertical one is tested twice. With a 200 x
// 200 client, columns of 210 and 10 rows, the height 20 + 180 = 200 just fits; the horizontal bar
// then leaves 186, so the vertical bar is needed too and the view is 186 x 186.
ListLayout list_layout(const ListViewState& s, int width, int height) {
    ListLayout l;
    for (const ListColumn& c : s.columns) l.content_w += c.width;
    l.content_h = kListHeaderHeight + int(s.rows.size()) * kListRowHeight;
    l.vbar = l.content_h > height;
    l.hbar = l.content_w > width - (l.vbar ? kListScrollBarSize : 0);
    if (l.hbar && !l.vbar) l.vbar = l.content_h > height - kListScrollBarSize;
    l.view_w = std::max(1, width - (l.vbar ? kListScrollBarSize : 0));
    l.view_h = std::max(1, height - (l.hbar ? kListScrollBarSize : 0));
    return l;
}

// Gives 0 x 0 for a window not in the table. A border takes one pixel on each side, so a width of
// 100 leaves 98.
SIZE list_client_size(HWND list) {
    window::WindowRecord r;
    if (!window::table_get(list, &r)) return {0, 0};
    const int border = (r.style & WS_BORDER) ? 1 : 0;
    return {std::max<LONG>(0, r.rect.right - r.rect.left - 2 * border),
            std::max<LONG>(0, r.rect.bottom - r.rect.top - 2 * border)};
}

// Has to be kept in step with the cases that alter the state. LVM_SORTITEMS is included although
// list_view_message has no case for it, since sorting goes through list_sort_order and
// apply_list_order.
bool list_view_changes(UINT message) {
    switch (message) {
    case LVM_INSERTITEMA:
    case LVM_DELETEALLITEMS:
    case LVM_INSERTCOLUMNA:
    case LVM_SETITEMSTATE:
    case LVM_SETITEMTEXTA:
    case LVM_SORTITEMS:
    case LVM_SETEXTENDEDLISTVIEWSTYLE: return true;
    default: return false;
    }
}

// The grid goes on last because the parent may fill whole rows and would cover it. `s` must not
// change during the call: the loop reads it again after each message to the parent.
void paint_owner_drawn_list(HWND list, const ListViewState& s, int id) {
    if (!s.canvas) return;
    const SIZE client = list_client_size(list);
    const ListLayout l = list_layout(s, client.cx, client.cy);
    HBITMAP pixels = s.canvas->Pixels(list, l.view_w, l.view_h);
    if (!pixels) return;
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, pixels);
    SelectObject(dc, s.canvas->Font());
    fill(dc, RECT{0, 0, l.view_w, l.view_h}, GetSysColor(COLOR_WINDOW));
    paint_header(dc, s, l);
    const HWND parent = GetParent(list);
    for (int row = std::max(0, s.top); row < int(s.rows.size()); ++row) {
        const int y = kListHeaderHeight + (row - s.top) * kListRowHeight;
        if (y >= l.view_h) break;
        DRAWITEMSTRUCT d{};
        d.CtlType = ODT_LISTVIEW;
        d.CtlID = UINT(id);
        d.itemID = UINT(row);
        d.itemAction = ODA_DRAWENTIRE;
        d.itemState = row == s.selected ? ODS_SELECTED | ODS_FOCUS : 0;
        d.hwndItem = list;
        d.hDC = dc;
        // As wide as all columns, so it may reach beyond the bitmap on both sides, where drawing
        // is clipped.
        d.rcItem = RECT{-s.scroll_x, y, l.content_w - s.scroll_x, y + kListRowHeight};
        d.itemData = std::size_t(row) < s.params.size() ? ULONG_PTR(s.params[std::size_t(row)]) : 0;
        // Each row starts from the same DC state, whatever the one before left.
        const int saved = SaveDC(dc);
        // SendMessageA returns only when the parent has handled the message, so the record and the
        // DC may live on this stack frame.
        SendMessageA(parent, WM_DRAWITEM, WPARAM(id), reinterpret_cast<LPARAM>(&d));
        RestoreDC(dc, saved);
    }
    if (s.extended & LVS_EX_GRIDLINES) paint_grid(dc, s, l);
    DeleteDC(dc);
}

// order[i] is the old index of the row that goes to place i: params {30, 10, 20} sorted ascending
// give {1, 2, 0}. Rows that compare equal keep their order, and a null `compare` gives the present
// order.
std::vector<int> list_sort_order(const std::vector<LPARAM>& params, PFNLVCOMPARE compare, LPARAM data) {
    std::vector<int> order(params.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = int(i);
    if (compare)
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return compare(params[std::size_t(a)], params[std::size_t(b)], data) < 0;
        });
    return order;
}

bool apply_list_order(ListViewState& s, const std::vector<int>& order) {
    // Rows may have come or gone since the order was computed; if the counts differ nothing is
    // changed.
    if (order.size() != s.rows.size() || s.params.size() != s.rows.size()) return false;
    std::vector<std::vector<std::string>> rows(order.size());
    std::vector<LPARAM> params(order.size());
    int selected = -1;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const std::size_t from = std::size_t(order[i]);
        // Texts are moved, not copied, so `order` must name each old row exactly once.
        rows[i] = std::move(s.rows[from]);
        params[i] = s.params[from];
        // The selection stays with its row: under the order {1, 2, 0}, selected row 0 becomes row
        // 2.
        if (int(from) == s.selected) selected = int(i);
    }
    s.rows = std::move(rows);
    s.params = std::move(params);
    s.selected = selected;
    return true;
}

void set_list_scroll(ListViewState& s, int top, int scroll_x, int view_w, int view_h) {
    int content_w = 0;
    for (const ListColumn& c : s.columns) content_w += c.width;
    // Only whole rows count, so the last row can be scrolled fully into view: a height of 186
    // holds (186 - 20) / 18 = 9 rows, and with 30 rows the top goes no further than 21.
    const int per_page = std::max(1, (view_h - kListHeaderHeight) / kListRowHeight);
    s.top = std::clamp(top, 0, std::max(0, int(s.rows.size()) - per_page));
    s.scroll_x = std::clamp(scroll_x, 0, std::max(0, content_w - view_w));
}

LRESULT list_view_message(ListViewState& s, UINT message, WPARAM wParam, LPARAM lParam) {
    // The row or column index for most messages; the cast turns a WPARAM of -1 back into -1, which
    // set_state and next_item give a meaning of its own.
    const int index = int(wParam);
    switch (message) {
    case LVM_GETITEMCOUNT: return LRESULT(s.rows.size());
    case LVM_INSERTITEMA: return insert_item(s, reinterpret_cast<const LVITEMA*>(lParam));
    // Columns, their horizontal scroll and the extended style stay.
    case LVM_DELETEALLITEMS:
        s.rows.clear();
        s.params.clear();
        s.selected = -1;
        s.top = 0;
        return TRUE;
    case LVM_GETNEXTITEM: return next_item(s, index, UINT(LOWORD(DWORD_PTR(lParam))));
    case LVM_GETITEMRECT: return item_rect(s, index, reinterpret_cast<RECT*>(lParam));
    case LVM_GETSTRINGWIDTHA: return string_width(s, reinterpret_cast<const char*>(lParam));
    case LVM_HITTEST: return hit_test(s, reinterpret_cast<LVHITTESTINFO*>(lParam));
    case LVM_GETHEADER: return reinterpret_cast<LRESULT>(s.header);
    case LVM_GETTOPINDEX: return s.top;
    case LVM_INSERTCOLUMNA: return insert_column(s, index, reinterpret_cast<const LVCOLUMNA*>(lParam));
    case LVM_GETCOLUMNA: {
        auto* c = reinterpret_cast<LVCOLUMNA*>(lParam);
        if (!c || index < 0 || index >= int(s.columns.size())) return FALSE;
        const ListColumn& col = s.columns[std::size_t(index)];
        if (c->mask & LVCF_WIDTH) c->cx = col.width;
        if (c->mask & LVCF_FMT) c->fmt = col.format;
        if (c->mask & LVCF_TEXT) copy_out(col.text, c->pszText, c->cchTextMax);
        return TRUE;
    }
    case LVM_SETITEMSTATE: return set_state(s, index, reinterpret_cast<const LVITEMA*>(lParam));
    case LVM_GETITEMSTATE:
        // Returns those bits of the mask in lParam that hold; the selected row has both the
        // selected and the focused bit, other rows have none.
        return index == s.selected && valid_row(s, index) ? LRESULT(UINT(lParam) & (LVIS_SELECTED | LVIS_FOCUSED)) : 0;
    case LVM_SETITEMTEXTA: {
        const auto* item = reinterpret_cast<const LVITEMA*>(lParam);
        if (!item || !valid_row(s, index)) return FALSE;
        set_text(s, index, item->iSubItem, item->pszText);
        return TRUE;
    }
    case LVM_GETITEMTEXTA: {
        auto* item = reinterpret_cast<LVITEMA*>(lParam);
        if (!item || !valid_row(s, index) || item->iSubItem < 0) return 0;
        const std::vector<std::string>& r = s.rows[std::size_t(index)];
        // A sub-item that was never set still goes through copy_out, so the caller's buffer is
        // terminated.
        const std::string empty;
        return copy_out(std::size_t(item->iSubItem) < r.size() ? r[std::size_t(item->iSubItem)] : empty, item->pszText,
                        item->cchTextMax);
    }
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
        const DWORD old = s.extended;
        // A zero wParam means all bits are replaced. Otherwise only masked bits change: old 0x21
        // with mask 0x01 and value 0 becomes 0x20. The old style is returned.
        const DWORD mask = wParam ? DWORD(wParam) : ~DWORD(0);
        s.extended = (s.extended & ~mask) | (DWORD(lParam) & mask);
        return LRESULT(old);
    }
    default: return 0;
    }
}

}  // namespace pf::ui
