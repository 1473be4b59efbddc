#include "platform/ui/list_view.h"

#include <algorithm>
#include <cstring>

#include "platform/font/gdi.h"

namespace pf::ui {

namespace {

bool valid_row(const ListViewState& s, int row) { return row >= 0 && row < int(s.rows.size()); }

// Copies `text` into the caller's buffer (cut, terminated); returns the bytes copied.
LRESULT copy_out(const std::string& text, char* out, int size) {
    if (!out || size <= 0) return 0;
    const std::size_t n = std::min(text.size(), std::size_t(size - 1));
    std::memcpy(out, text.data(), n);
    out[n] = 0;
    return LRESULT(n);
}

void set_text(ListViewState& s, int row, int sub, const char* text) {
    if (!valid_row(s, row) || sub < 0 || sub > 255) return;
    std::vector<std::string>& r = s.rows[std::size_t(row)];
    if (std::size_t(sub) >= r.size()) r.resize(std::size_t(sub) + 1);
    r[std::size_t(sub)] = text ? text : "";
}

LRESULT insert_item(ListViewState& s, const LVITEMA* item) {
    if (!item) return -1;
    const int at = std::clamp(item->iItem, 0, int(s.rows.size()));
    s.rows.insert(s.rows.begin() + at, std::vector<std::string>(1));
    if (s.selected >= at) ++s.selected;
    if ((item->mask & LVIF_TEXT) && item->pszText) s.rows[std::size_t(at)][0] = item->pszText;
    if ((item->mask & LVIF_STATE) && (item->stateMask & item->state & LVIS_SELECTED)) s.selected = at;
    return at;
}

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

LRESULT next_item(const ListViewState& s, int start, UINT flags) {
    if (flags & LVNI_SELECTED) return s.selected > start ? s.selected : -1;
    const int next = start + 1;
    return valid_row(s, next) ? next : -1;
}

LRESULT item_rect(const ListViewState& s, int row, RECT* r) {
    if (!r || !valid_row(s, row)) return FALSE;
    int width = 0;
    for (const ListColumn& c : s.columns) width += c.width;
    r->left = 0;
    r->right = width;
    r->top = kListHeaderHeight + row * kListRowHeight;
    r->bottom = r->top + kListRowHeight;
    return TRUE;
}

// The width of the text in the lists' face (the dialogs' face at 16 pixels).
LRESULT string_width(const char* text) {
    if (!text || !*text) return 0;
    HFONT font = CreateFontA(16, 0, 0, 0, 400, 0, 0, 0, 134, 0, 0, 0, 0, "微软雅黑");
    if (!font) return 0;
    const Image image = render_text_image(font, text, RGB(0, 0, 0));
    DeleteObject(font);
    return image.width;
}

}  // namespace

LRESULT list_view_message(ListViewState& s, UINT message, WPARAM wParam, LPARAM lParam) {
    const int index = int(wParam);
    switch (message) {
    case LVM_GETITEMCOUNT: return LRESULT(s.rows.size());
    case LVM_INSERTITEMA: return insert_item(s, reinterpret_cast<const LVITEMA*>(lParam));
    case LVM_DELETEALLITEMS:
        s.rows.clear();
        s.selected = -1;
        return TRUE;
    case LVM_GETNEXTITEM: return next_item(s, index, UINT(LOWORD(DWORD_PTR(lParam))));
    case LVM_GETITEMRECT: return item_rect(s, index, reinterpret_cast<RECT*>(lParam));
    case LVM_GETSTRINGWIDTHA: return string_width(reinterpret_cast<const char*>(lParam));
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
        const std::string empty;
        return copy_out(std::size_t(item->iSubItem) < r.size() ? r[std::size_t(item->iSubItem)] : empty, item->pszText,
                        item->cchTextMax);
    }
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
        const DWORD old = s.extended;
        const DWORD mask = wParam ? DWORD(wParam) : ~DWORD(0);
        s.extended = (s.extended & ~mask) | (DWORD(lParam) & mask);
        return LRESULT(old);
    }
    default: return 0;
    }
}

}  // namespace pf::ui
