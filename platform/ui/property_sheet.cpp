// The property sheet: a modal dialog holding a tab strip, the pages (child dialogs made at their
// first showing) and the OK, Cancel and Apply buttons.
#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/window/message_box.h"
#include "platform/window/resources.h"
#include "platform/window/window_table.h"

namespace pf {

namespace ui {
namespace {

constexpr int kMargin = 7;        // pixels around the tabs, the page and the buttons
constexpr int kButtonW = 75;
constexpr int kButtonH = 23;
constexpr int kTabRowH = 21;      // a row of tabs (the UI font and its padding)

struct Page {
    const DialogTemplate* tmpl = nullptr;
    DLGPROC proc = nullptr;
    LPARAM param = 0;
    HWND hwnd = nullptr;
    bool shown = false;
};

// One sheet's state, owned by g_sheets from WM_INITDIALOG to WM_DESTROY. current is -1 until
// show_page first picks a page, and afterwards indexes pages even if that page's window could not
// be made. page_x and page_y are the pixel origin that all pages share.
struct Sheet {
    std::vector<Page> pages;
    int current = -1;
    HWND tabs = nullptr;
    HWND apply = nullptr;
    int page_x = 0;
    int page_y = 0;
};

// The only owner of the Sheet objects. A page's handler can end the sheet and so free its Sheet,
// which is why code that has just called into a page asks sheet_of again instead of keeping its
// old pointer.
std::map<HWND, std::unique_ptr<Sheet>> g_sheets;  // UI thread

Sheet* sheet_of(HWND hwnd) {
    auto it = g_sheets.find(hwnd);
    return it == g_sheets.end() ? nullptr : it->second.get();
}

// The width a tab needs for its title: the UI font draws CJK characters 13 pixels wide and
// others about 7.
int tab_width(const std::string& title) {
    // Starts with 14 pixels of padding, then adds each character by its UTF-8 lead byte. "AB"
    // gives 14 + 7 + 7 = 28; two CJK characters of three bytes each give 14 + 13 + 13 = 40. The
    // step is at least 1, so the loop ends on malformed text too.
    int w = 14;
    for (std::size_t i = 0; i < title.size();) {
        const unsigned char b = static_cast<unsigned char>(title[i]);
        const std::size_t step = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        w += b < 0x80 ? 7 : 13;
        i += step;
    }
    return w;
}

// Counts the rows the tabs wrap into, which sets how far down the pages start. With a width of
// 130, three tabs of 60 fill 120 pixels and then wrap, giving 2 rows. No titles still count as one
// row.
int tab_rows(const std::vector<std::string>& titles, int width) {
    int rows = 1, x = 0;
    for (const std::string& t : titles) {
        const int w = tab_width(t);
        // The x > 0 test keeps a tab wider than the whole strip on the row it starts, so it does
        // not leave an empty row before it.
        if (x + w > width && x > 0) {
            ++rows;
            x = 0;
        }
        x += w;
    }
    return rows;
}

// Sends one PSN_ code to a page and returns the answer the page left in DWLP_MSGRESULT. The slot
// is cleared first, so a page that sets nothing reads as 0 and not as an earlier answer. The
// record is on the stack, so this has to be a send and not a post.
LRESULT notify(HWND page, HWND sheet, UINT code) {
    PSHNOTIFY n{{sheet, 0, code}, 0};
    SetWindowLongPtrA(page, DWLP_MSGRESULT, 0);
    SendMessageA(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
    return GetWindowLongPtrA(page, DWLP_MSGRESULT);
}

// Every made page in page order; a page may destroy the sheet while it is told.
void notify_all(HWND sheet, UINT code) {
    for (std::size_t i = 0;; ++i) {
        Sheet* s = sheet_of(sheet);
        if (!s || i >= s->pages.size()) return;
        HWND page = s->pages[i].hwnd;
        // Pages that were never shown have no window yet and are passed over, so they hear neither
        // PSN_APPLY nor PSN_RESET.
        if (page && IsWindow(page)) notify(page, sheet, code);
    }
}

// Switches pages: tells and hides the old one, makes the new one's window if this is its first
// showing, shows it and then sends PSN_SETACTIVE. An index out of range, or that of the current
// page, does nothing.
void show_page(HWND sheet, int index) {
    Sheet* s = sheet_of(sheet);
    if (!s || index < 0 || index >= int(s->pages.size()) || index == s->current) return;
    if (s->current >= 0) {
        HWND old = s->pages[std::size_t(s->current)].hwnd;
        if (old) {
            notify(old, sheet, PSN_KILLACTIVE);
            ShowWindow(old, SW_HIDE);
        }
    }
    // Set before the tab strip is touched, so a nested request for the same page returns at the
    // check above.
    s->current = index;
    set_selection(s->tabs, index);
    Page& p = s->pages[std::size_t(index)];
    if (!p.hwnd) {
        HWND made = create_child_dialog(*p.tmpl, sheet, s->page_x, s->page_y, p.proc, p.param);
        // Making the page runs its own start-up code, which may end the sheet; the pointer and the
        // reference p taken before the call must not be used after it.
        s = sheet_of(sheet);
        if (!s) return;
        s->pages[std::size_t(index)].hwnd = made;
    }
    Page& q = s->pages[std::size_t(index)];
    // A page whose window could not be made stays current with a null handle; creation is tried
    // again the next time the user returns to it from another page.
    if (!q.hwnd || !IsWindow(q.hwnd)) return;
    ShowWindow(q.hwnd, SW_SHOWNORMAL);
    if (!q.shown) {
        q.shown = true;
        SendMessageA(q.hwnd, WM_SHOWWINDOW, TRUE, 0);
    }
    if (IsWindow(q.hwnd)) notify(q.hwnd, sheet, PSN_SETACTIVE);
}

// Shared by OK and Apply. The sheet is looked up again after the pages are told, since one of them
// may have ended it.
void apply(HWND sheet) {
    notify_all(sheet, PSN_APPLY);
    if (Sheet* s = sheet_of(sheet)) EnableWindow(s->apply, FALSE);
}

INT_PTR sheet_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Sheet* s = sheet_of(hwnd);
    // Messages that come before WM_INITDIALOG has registered the sheet, or after WM_DESTROY has
    // erased it, are left unhandled.
    if (!s) return FALSE;
    switch (message) {
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            apply(hwnd);
            if (sheet_of(hwnd)) EndDialog(hwnd, 1);
            return TRUE;
        case IDCANCEL:
            notify_all(hwnd, PSN_RESET);
            if (sheet_of(hwnd)) EndDialog(hwnd, 0);
            return TRUE;
        case ID_APPLY_NOW:
            // The command can also be sent by code, so a disabled button is checked here and not
            // only by the mouse.
            if (IsWindowEnabled(s->apply)) apply(hwnd);
            return TRUE;
        default: return FALSE;
        }
    case WM_CLOSE:
        // Closing goes through the Cancel command, so the pages get PSN_RESET on this path as
        // well.
        SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(WORD(IDCANCEL), BN_CLICKED), 0);
        return TRUE;
    case WM_NOTIFY: {
        const auto* n = reinterpret_cast<const NMHDR*>(lParam);
        // The tab strip is read with a combo box message; PropertySheetA fills it the same way
        // with CB_ADDSTRING.
        if (n && n->code == TCN_SELCHANGE) show_page(hwnd, int(SendMessageA(s->tabs, CB_GETCURSEL, 0, 0)));
        return TRUE;
    }
    case WM_DISPLAYCHANGE:
        // Pages hear of a display change; one of them may end the sheet.
        for (std::size_t i = 0;; ++i) {
            Sheet* t = sheet_of(hwnd);
            if (!t || i >= t->pages.size()) break;
            if (t->pages[i].hwnd && IsWindow(t->pages[i].hwnd))
                SendMessageA(t->pages[i].hwnd, WM_DISPLAYCHANGE, wParam, lParam);
        }
        return TRUE;
    // Frees the Sheet, so s must not be used past this point.
    case WM_DESTROY: g_sheets.erase(hwnd); return TRUE;
    default: break;
    }
    if (message == PSM_CHANGED) {
        EnableWindow(s->apply, TRUE);
        return TRUE;
    }
    if (message == PSM_UNCHANGED) {
        EnableWindow(s->apply, FALSE);
        return TRUE;
    }
    if (message == PSM_GETTABCONTROL) {
        SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, reinterpret_cast<LONG_PTR>(s->tabs));
        return TRUE;
    }
    if (message == PSM_GETCURRENTPAGEHWND) {
        HWND page = s->current >= 0 ? s->pages[std::size_t(s->current)].hwnd : nullptr;
        SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, reinterpret_cast<LONG_PTR>(page));
        return TRUE;
    }
    if (message == PSM_SETCURSEL) {
        show_page(hwnd, int(wParam));
        return TRUE;
    }
    return FALSE;
}

// Ctrl+Tab and Ctrl+Shift+Tab, Ctrl+PgDn and Ctrl+PgUp step through the pages.
bool sheet_keys(HWND hwnd, int vk, KeyMods mods) {
    Sheet* s = sheet_of(hwnd);
    if (!s || !mods.ctrl || s->pages.empty()) return false;
    int step = 0;
    if (vk == VK_TAB) step = mods.shift ? -1 : 1;
    if (vk == VK_NEXT) step = 1;
    if (vk == VK_PRIOR) step = -1;
    if (!step) return false;
    const int n = int(s->pages.size());
    // Adding n before the remainder keeps the index from going negative: from page 0 of 3, a step
    // of -1 gives (0 - 1 + 3) % 3 = 2, the last page.
    user_select(s->tabs, (s->current + step + n) % n);
    return true;
}

// Lays out the sheet in pixels around its largest page and converts the result to dialog units.
// With one row of tabs and a page 200 pixels high, the page starts at 7 + 21 = 28, the buttons at
// 28 + 200 + 7 = 235, and the height is 235 + 23 + 7 = 265.
DialogTemplate sheet_template(const PROPSHEETHEADERA& h, const std::vector<Page>& pages, int* page_x, int* page_y) {
    int page_w = 0, page_h = 0;
    std::vector<std::string> titles;
    for (const Page& p : pages) {
        page_w = std::max(page_w, dialog_units_to_pixels(p.tmpl->w));
        page_h = std::max(page_h, dialog_units_to_pixels(p.tmpl->h));
        titles.push_back(p.tmpl->caption);
    }
    const int width = page_w + 2 * kMargin;
    const int tabs_h = tab_rows(titles, width - 2 * kMargin) * kTabRowH;
    *page_x = kMargin;
    *page_y = kMargin + tabs_h;
    const int buttons_y = *page_y + page_h + kMargin;
    const int height = buttons_y + kButtonH + kMargin;
    // The template is in dialog units; sizes here are pixels, so they go through the inverse.
    auto du = [](int px) { return (px * 2 + 2) / 3; };
    DialogTemplate t;
    t.caption = h.pszCaption ? h.pszCaption : "";
    t.w = du(width);
    t.h = du(height);
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CENTER | DS_MODALFRAME;
    const int bw = du(kButtonW), bh = du(kButtonH), by = du(buttons_y);
    const int right = du(width - kMargin);
    // The buttons are placed back from the right margin. With bw = 50 and gaps of du(6) = 4, a
    // right edge of 196 puts OK at 38, Cancel at 92 and Apply at 146.
    t.controls = {
        {IDC_SHEET_TABS, ControlKind::TabStrip, "", du(kMargin), du(kMargin), du(width - 2 * kMargin), du(tabs_h), 0, ""},
        {IDOK, ControlKind::Button, "确定", right - 3 * bw - 2 * du(6), by, bw, bh, BS_DEFPUSHBUTTON, ""},
        {IDCANCEL, ControlKind::Button, "取消", right - 2 * bw - du(6), by, bw, bh, 0, ""},
        {ID_APPLY_NOW, ControlKind::Button, "应用(&A)", right - bw, by, bw, bh, WS_DISABLED, ""},
    };
    return t;
}

}  // namespace
}  // namespace ui

// Returns 1 when the sheet ends with OK and 0 for other endings, so Apply followed by Cancel gives
// 0. It returns -1, before a window is made, for an unusable header or a page without a template.
INT_PTR PropertySheetA(const PROPSHEETHEADERA* h) {
    const ResourceModule* m = resource_module();
    if (!h || !(h->dwFlags & PSH_PROPSHEETPAGE) || !h->ppsp || h->nPages == 0 || !m) return -1;
    std::vector<ui::Page> pages;
    for (UINT i = 0; i < h->nPages; ++i) {
        const PROPSHEETPAGEA& p = h->ppsp[i];
        const ui::DialogTemplate* t = m->dialog(resource_key(p.pszTemplate));
        if (!t) return -1;
        pages.push_back(ui::Page{t, p.pfnDlgProc, p.lParam, nullptr, false});
    }
    int page_x = 0, page_y = 0;
    const ui::DialogTemplate tmpl = ui::sheet_template(*h, pages, &page_x, &page_y);
    // A start page out of range, such as 5 of 3 pages, falls back to the first.
    const UINT start = h->nStartPage < h->nPages ? h->nStartPage : 0;
    struct Start {
        const PROPSHEETHEADERA* header;
        std::vector<ui::Page>* pages;
        int x, y;
        UINT start;
    } start_info{h, &pages, page_x, page_y, start};
    // The lambda captures nothing so that it can serve as a plain dialog procedure; its data comes
    // through lParam. That points at start_info on this stack frame, which stays alive because the
    // modal call returns only after the dialog ends.
    auto init = [](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> INT_PTR {
        if (message != WM_INITDIALOG) return ui::sheet_proc(hwnd, message, wParam, lParam);
        auto* info = reinterpret_cast<Start*>(lParam);
        auto sheet = std::make_unique<ui::Sheet>();
        sheet->pages = *info->pages;
        sheet->tabs = GetDlgItem(hwnd, IDC_SHEET_TABS);
        sheet->apply = GetDlgItem(hwnd, ID_APPLY_NOW);
        sheet->page_x = info->x;
        sheet->page_y = info->y;
        for (const ui::Page& p : sheet->pages)
            SendMessageA(sheet->tabs, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p.tmpl->caption.c_str()));
        // Registered before the key hook, the callback and show_page, since sheet_keys, sheet_proc
        // and show_page all find the sheet through this map.
        ui::g_sheets[hwnd] = std::move(sheet);
        // The apply button starts disabled, whatever the template's drawing state.
        EnableWindow(GetDlgItem(hwnd, ID_APPLY_NOW), FALSE);
        ui::set_key_hook(hwnd, ui::sheet_keys);
        if ((info->header->dwFlags & PSH_USECALLBACK) && info->header->pfnCallback)
            info->header->pfnCallback(hwnd, PSCB_INITIALIZED, 0);
        ui::show_page(hwnd, int(info->start));
        return TRUE;
    };
    return ui::run_modal_dialog(tmpl, h->hwndParent, init, reinterpret_cast<LPARAM>(&start_info)) == 1 ? 1 : 0;
}

// Converts the four edges in place. The dialog is only checked to be a window; the scale does not
// depend on it.
BOOL MapDialogRect(HWND dialog, RECT* rect) {
    if (!rect || !IsWindow(dialog)) return FALSE;
    rect->left = ui::dialog_units_to_pixels(rect->left);
    rect->top = ui::dialog_units_to_pixels(rect->top);
    rect->right = ui::dialog_units_to_pixels(rect->right);
    rect->bottom = ui::dialog_units_to_pixels(rect->bottom);
    return TRUE;
}

}  // namespace pf
