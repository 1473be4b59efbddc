/*
 * Runs the save/load dialog, its scrolling row list and the small dialog that asks for a save's
 * comment. Opening it scans the slots and starts a modal dialog, whose procedure creates the list
 * view and a child window for it. The view draws rows from save headers or quick-save records into
 * a back buffer, and Paint hands that bitmap to the window. Mouse and key input changes the view's
 * selection or scroll position, and OK reads the selection to save or load. The open dialog, view
 * and list window are shared through globals, which closing resets.
 */
#include "ui/save_load_dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/env_config.h"
#include "core/main_window.h"
#include "core/message_boxes.h"
#include "input/input_glue.h"
#include "platform/text/codepage.h"
#include "platform/ui/controls.h"
#include "platform/window/display_text.h"
#include "platform/window/message_box.h"
#include "platform/window/window.h"
#include "save/quick_save.h"
#include "save/save_data.h"
#include "scene/thumbnail.h"

// Nonzero while the dialog saves, 0 while it loads. The list view numbers its own mode the other
// way round: 0 to save, 1 to load, plus 2 while the quick saves are listed.
u8 g_save_load_mode = 0;
u8 g_page_switch_allowed = 0;
pf::HWND g_save_load_dialog = nullptr;
cTRKSaveListView* g_save_list_view = nullptr;
pf::HWND g_save_list_window = nullptr;
char g_save_comment[256] = {};
char g_default_comment[256] = {};
pf::HWND g_comment_dialog_shown = nullptr;

namespace {

// The thumbnail of the save the dialog makes, taken before the dialog covers the game.
cThumbnail g_dialog_thumbnail;
i32 g_list_position = 0;  // the list window's remembered scroll position
// Set by the first WM_CLOSE and cleared by WM_INITDIALOG, so the teardown runs once for each
// opening.
bool g_closing = false;

std::string gbk(const char* utf8) { return pf::text::utf8_to_gbk(utf8); }

void copy_text(char* out, std::size_t size, const std::string& text) {
    std::snprintf(out, size, "%s", text.c_str());
}

void copy_thumbnail(const u8* in, SaveListRow& out) { std::memcpy(out.thumbnail.data(), in, SLOT_THUMB_BYTES); }

}  // namespace

// Leaves a blank, unused row when there is no save data or the header cannot be copied. A slot
// marked empty still gets its texts filled in, but used stays false, and DrawRows then shows the
// empty-slot text instead.
void build_normal_save_row(i32 slot, SaveListRow& out) {
    out = SaveListRow{};
    static SaveSlotHeader h;  // large; the UI thread is its only user
    if (!g_save_data || !g_save_data->CopyHeader(slot, h)) return;
    // The year is not padded beyond two digits and the other fields are: 5 March 2024, 9:07 gives
    // "2024/03/05 09:07".
    std::snprintf(out.date, sizeof out.date, "%.2d/%.2d/%.2d %.2d:%.2d", h.date.wYear, h.date.wMonth, h.date.wDay,
                  h.date.wHour, h.date.wMinute);
    // The terminators are forced because the string calls below read up to a zero byte, and a
    // header's text may fill its whole array.
    h.comment[sizeof h.comment - 1] = 0;
    h.title[sizeof h.title - 1] = 0;
    h.line[sizeof h.line - 1] = 0;
    copy_text(out.comment, sizeof out.comment, gbk("『") + h.comment + gbk("』"));
    copy_text(out.line, sizeof out.line, h.line);
    copy_text(out.title, sizeof out.title, gbk("【") + h.title + gbk("】"));
    copy_thumbnail(h.thumbnail, out);
    out.used = h.empty == 0;
}

// A record outside 0..QUICK_SAVE_RECORDS-1 gives a blank, unused row. Date and comment are filled
// with a single blank, so the list shows just the title, line and picture for a quick save.
void build_quick_save_row(i32 record, SaveListRow& out) {
    out = SaveListRow{};
    if (record < 0 || record >= QUICK_SAVE_RECORDS) return;
    const QuickSaveSlot& r = g_quick_save_ring[record];
    // strnlen bounds the read to the array, so a title or line without a terminator does not run
    // into the fields behind it.
    std::string title(r.title, strnlen(r.title, sizeof r.title));
    std::string line(r.line, strnlen(r.line, sizeof r.line));
    copy_text(out.date, sizeof out.date, " ");
    copy_text(out.comment, sizeof out.comment, " ");
    copy_text(out.line, sizeof out.line, line);
    copy_text(out.title, sizeof out.title, gbk("【") + title + gbk("】"));
    copy_thumbnail(r.thumbnail, out);
    out.used = r.valid;
}

void build_save_row(i32 kind, i32 n, SaveListRow& out) {
    if (kind == 1) build_quick_save_row(n, out);
    else build_normal_save_row(n, out);
}

// ---- the list view ----

cTRKSaveListView::cTRKSaveListView()
    : m_normal(pf::CreateSolidBrush(pf::RGB(64, 64, 225))),
      m_saved_last(pf::CreateSolidBrush(pf::RGB(225, 64, 64))),
      m_selected_brush(pf::CreateSolidBrush(pf::RGB(24, 24, 148))),
      m_background(pf::CreateSolidBrush(pf::RGB(255, 255, 255))),
      m_selected(g_env_config.GetLastSaveNo()) {}

// The DC goes before the bitmap and the font, since both are selected into it and GDI objects
// should not be deleted while a DC holds them. The handles are cleared, so a second call finds
// nothing to delete.
void cTRKSaveListView::Release() {
    if (m_dc) pf::DeleteDC(m_dc);
    if (m_bitmap) pf::DeleteObject(reinterpret_cast<pf::HGDIOBJ>(m_bitmap));
    for (pf::HBRUSH* b : {&m_normal, &m_saved_last, &m_selected_brush, &m_background}) {
        if (*b) pf::DeleteObject(reinterpret_cast<pf::HGDIOBJ>(*b));
        *b = nullptr;
    }
    if (m_font) pf::DeleteObject(m_font);
    m_font = nullptr;
    m_dc = nullptr;
    m_bitmap = nullptr;
    m_bits = nullptr;
}

// Needs SetSize and the scroll limits from WM_SIZE first: the bitmap takes its size from the
// former, and ScrollTo clamps to the latter. The position WM_SIZE restored is replaced here by
// that of the selected row.
void cTRKSaveListView::CreateBackBuffer(pf::HWND window, i32 kind) {
    m_dc = pf::CreateCompatibleDC(nullptr);
    pf::BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = std::max(1, m_width);
    info.bmiHeader.biHeight = -std::max(1, m_height);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = pf::BI_RGB;
    void* bits = nullptr;
    m_bitmap = pf::CreateDIBSection(m_dc, &info, pf::DIB_RGB_COLORS, &bits, nullptr, 0);
    m_bits = static_cast<u8*>(bits);
    if (m_dc && m_bitmap) pf::SelectObject(m_dc, m_bitmap);
    // The rows are written in the dialogs' face, 16 pixels a line.
    m_font = pf::CreateFontA(16, 0, 0, 0, 400, 0, 0, 0, 134, 0, 0, 0, 0, "微软雅黑");
    if (m_dc && m_font) pf::SelectObject(m_dc, m_font);
    m_kind = kind;
    ScrollTo(window, m_selected * SAVE_LIST_ROW_STEP);
    Redraw(kind);
    Paint(window);
}

void cTRKSaveListView::fill(i32 x0, i32 y0, i32 x1, i32 y1, pf::HBRUSH brush) {
    const pf::RECT r{x0, y0, x1, y1};
    pf::FillRect(m_dc, &r, brush);
}

// The 80 x 60 picture at (x, y), clipped to the back buffer.
void cTRKSaveListView::draw_thumbnail(const u8* bgrx, i32 x, i32 y) {
    if (!m_bits) return;
    for (i32 row = 0; row < i32(SLOT_THUMB_HEIGHT); ++row) {
        const i32 ty = y + row;
        if (ty < 0 || ty >= m_height) continue;
        // The columns first..last-1 are those inside the buffer. With x = 5 and a width of 50,
        // first is 0 and last is 45, so 45 pixels of each line are copied; with x = -10 the copy
        // starts at source column 10. Both sides hold 4 bytes a pixel, hence the plain memcpy.
        const i32 first = std::max(0, -x), last = std::min<i32>(i32(SLOT_THUMB_WIDTH), m_width - x);
        if (last <= first) continue;
        std::memcpy(m_bits + (std::size_t(ty) * std::size_t(m_width) + std::size_t(x + first)) * 4,
                    bgrx + (std::size_t(row) * SLOT_THUMB_WIDTH + std::size_t(first)) * 4, std::size_t(last - first) * 4);
    }
}

void cTRKSaveListView::text(i32 x, i32 y, const char* gbk_text) {
    // Lines are 16 pixels high, so one starting more than 20 pixels above the buffer cannot show.
    if (y < -20 || y > m_height) return;
    pf::TextOutA(m_dc, x, y, gbk_text, int(std::strlen(gbk_text)));
}

// Draws the whole buffer anew from the current scroll position. Row i starts at SAVE_LIST_ROW_STEP
// * i - m_scroll_y, the same formula HitTest uses, so the two must change together. The window
// shows the result after Paint.
void cTRKSaveListView::DrawRows(i32 kind, i32 count) {
    if (!m_dc) return;
    fill(0, 0, m_width, m_height, m_background);
    pf::SetTextColor(m_dc, pf::RGB(255, 255, 255));
    pf::SetBkMode(m_dc, pf::TRANSPARENT);
    const std::string empty = gbk("空白存档");
    const i32 last = get_last_saved_row(m_mode);
    SaveListRow row;
    for (i32 i = 0; i < count; ++i) {
        const i32 y = SAVE_LIST_ROW_STEP * i - m_scroll_y;
        if (y + SAVE_LIST_ROW_HEIGHT < 0 || y >= m_height) continue;  // rows outside draw nothing
        pf::HBRUSH brush = m_normal;
        // Mode 2 is the quick-save list on the save page. OK does nothing there, so no row is
        // highlighted. In the other modes the selected colour wins over the colour of the row
        // saved last.
        if (m_mode != 2) {
            if (i == m_selected) brush = m_selected_brush;
            else if (i == last) brush = m_saved_last;
        }
        fill(0, y, m_width, y + SAVE_LIST_ROW_HEIGHT, brush);
        build_save_row(kind, i, row);
        char number[16];
        std::snprintf(number, sizeof number, "No %.3d", i + 1);
        text(4, y, number);
        if (!row.used) {
            text(106, y + 36, empty.c_str());
            continue;
        }
        draw_thumbnail(row.thumbnail.data(), 5, y + 20);
        text(90, y, row.date);
        text(260, y, row.comment);
        text(90, y + 16, row.title);
        // The line's pieces between carriage returns and line feeds, one under the other.
        i32 line_y = y + 36;
        const char* p = row.line;
        while (*p) {
            // GBK trail bytes start at 0x40, so searching byte by byte for a line break never
            // stops inside a character.
            const std::size_t n = std::strcspn(p, "\r\n");
            // The piece is empty just when the text opens with a line break, as runs of breaks are
            // skipped below. "AB\r\n\r\nCD" therefore puts AB at y + 36 and CD at y + 52, with no
            // gap for the blank line.
            if (n > 0) {
                text(106, line_y, std::string(p, n).c_str());
                line_y += 16;
            }
            p += n;
            while (*p == '\r' || *p == '\n') ++p;
        }
    }
}

void cTRKSaveListView::Redraw(i32 kind) {
    DrawRows(kind, kind == 1 ? SAVE_LIST_QUICK_ROWS : SAVE_LIST_NORMAL_ROWS);
}

void cTRKSaveListView::Paint(pf::HWND window) {
    // The dialog layer shows the back buffer itself; handing it over again marks the list changed.
    if (window && m_bitmap)
        pf::CallWindowProcA(pf::ui::control_proc, window, pf::STM_SETIMAGE, pf::IMAGE_BITMAP,
                            reinterpret_cast<pf::LPARAM>(m_bitmap));
}

// Sets the position without drawing, unlike ScrollBy; the caller redraws. ScrollMax is read for
// m_kind, so the kind has to be set beforehand.
void cTRKSaveListView::ScrollTo(pf::HWND, i32 y) {
    // Limited by the current kind's range, so the list never scrolls past its last row.
    const i32 top = std::min<i32>(SAVE_LIST_NORMAL_ROWS * SAVE_LIST_ROW_STEP - 300, ScrollMax(m_kind));
    m_scroll_y = std::clamp(y, 0, std::max(0, top));
    g_list_position = m_scroll_y;
}

void cTRKSaveListView::ApplyScrollRange(pf::HWND, i32) {}

// A list shorter than the window gives a negative maximum, which is stored as 0 so that the clamps
// in ScrollBy and ScrollTo keep a valid range.
void cTRKSaveListView::SetScrollMax(i32 kind, i32 maximum) {
    if (kind == 1) m_max_quick = std::max(0, maximum);
    else m_max_normal = std::max(0, maximum);
}

// The new position is clamped before it is compared, so a step past either end changes nothing and
// skips the redraw.
void cTRKSaveListView::ScrollBy(pf::HWND window, i32 delta) {
    const i32 y = std::clamp(m_scroll_y + delta, 0, ScrollMax(m_kind));
    if (y == m_scroll_y) return;
    m_scroll_y = y;
    g_list_position = y;
    Redraw(m_kind);
    Paint(window);
}

void cTRKSaveListView::OnWheel(pf::HWND window, pf::WPARAM wParam) {
    // The sign of the wheel delta alone counts: each message moves the list one row step,
    // downwards for a negative delta.
    ScrollBy(window, pf::GET_WHEEL_DELTA_WPARAM(wParam) < 0 ? SAVE_LIST_ROW_STEP : -SAVE_LIST_ROW_STEP);
}

void cTRKSaveListView::OnVScroll(pf::HWND window, pf::WPARAM wParam) {
    switch (pf::LOWORD(wParam)) {
    case pf::SB_LINEUP: ScrollBy(window, -10); break;
    case pf::SB_LINEDOWN: ScrollBy(window, 10); break;
    case pf::SB_PAGEUP: ScrollBy(window, -100); break;
    case pf::SB_PAGEDOWN: ScrollBy(window, 100); break;
    case pf::SB_THUMBPOSITION:
    // The thumb reports an absolute position, so the current one is subtracted to make the delta
    // ScrollBy expects.
    case pf::SB_THUMBTRACK: ScrollBy(window, i32(pf::HIWORD(wParam)) - m_scroll_y); break;
    default: break;
    }
}

// Switching lists goes back to the top with row 0 selected, since a row number of one list means
// nothing in the other.
void cTRKSaveListView::SetListKind(pf::HWND window, i32 kind) {
    m_kind = kind;
    // Keeps the mode in step with the kind while preserving save or load: load mode 1 becomes 3
    // for the quick saves and 1 again on return. The comparisons make a repeated switch to the
    // same kind harmless to the mode.
    if (kind == 0 && m_mode >= 2) m_mode -= 2;
    if (kind == 1 && m_mode < 2) m_mode += 2;
    ScrollTo(window, 0);
    m_selected = 0;
    Redraw(kind);
    Paint(window);
}

// A point that hits no row leaves the selection as it was. A hit redraws the buffer, and the
// caller must still call Paint.
void cTRKSaveListView::HitTest(i32 x, i32 y) {
    for (i32 r = 0; r < SAVE_LIST_NORMAL_ROWS; ++r) {
        const i32 top = SAVE_LIST_ROW_STEP * r - m_scroll_y;
        if (top <= y && y <= top + SAVE_LIST_ROW_HEIGHT && x >= 0 && x <= m_width) {
            m_selected = r;
            Redraw(m_kind);
        }
    }
}

// Modes 0 and 1 take the remembered slot from the settings, 2 and 3 the quick-save record written
// last. Another mode gives row 0.
i32 get_last_saved_row(i32 mode) {
    if (mode == 0 || mode == 1) return g_env_config.GetLastSaveNo();
    if (mode == 2 || mode == 3) return g_quick_save_last;
    return 0;
}

// ---- the list window ----

pf::LRESULT save_list_view_proc(pf::HWND window, pf::UINT message, pf::WPARAM wParam, pf::LPARAM lParam) {
    cTRKSaveListView* v = g_save_list_view;
    switch (message) {
    case pf::WM_SIZE:
        if (v) {
            // Each limit is the list's full height minus the window's: how far the list can move
            // before its end meets the lower edge.
            const i32 h = pf::HIWORD(lParam);
            const i32 m0 = SAVE_LIST_NORMAL_ROWS * SAVE_LIST_ROW_STEP - h, m1 = SAVE_LIST_QUICK_ROWS * SAVE_LIST_ROW_STEP - h;
            g_list_position = std::min(g_list_position, m0);
            v->SetScroll(0, g_list_position);
            v->SetScrollMax(0, m0);
            v->SetScrollMax(1, m1);
        }
        return 0;
    case pf::WM_PAINT:
        if (v) v->Paint(window);
        return 0;
    case pf::WM_VSCROLL:
        if (v) v->OnVScroll(window, wParam);
        return 0;
    case pf::WM_LBUTTONDOWN:
        if (v) {
            // The coordinates go through SHORT because they are signed 16-bit values; read
            // unsigned, a position just left of the window would become a large positive x.
            v->HitTest(pf::SHORT(pf::LOWORD(lParam)), pf::SHORT(pf::HIWORD(lParam)));
            v->Paint(window);
        }
        return 0;
    case pf::WM_LBUTTONDBLCLK:
        if (v) {
            // The first press of a double click selected the row; the second acts as OK.
            v->HitTest(pf::SHORT(pf::LOWORD(lParam)), pf::SHORT(pf::HIWORD(lParam)));
            v->Paint(window);
        }
        // OK can close the dialog before this call returns, which deletes the view and destroys
        // this window, so v must not be used after it.
        if (g_save_load_dialog) pf::SendMessageA(g_save_load_dialog, pf::WM_COMMAND, pf::IDOK, 0);
        return 0;
    default: return pf::CallWindowProcA(pf::ui::control_proc, window, message, wParam, lParam);
    }
}

// ---- the dialog ----

void check_normal_list_radio(pf::HWND dialog) {
    pf::SendDlgItemMessageA(dialog, IDC_SAVE_LIST_NORMAL, pf::BM_SETCHECK, pf::BST_CHECKED, 0);
    pf::SendDlgItemMessageA(dialog, IDC_SAVE_LIST_QUICK, pf::BM_SETCHECK, pf::BST_UNCHECKED, 0);
}

// The title doubles as the caption of the OK button, while the switch button names the other page.
// g_save_load_mode must already hold the new mode when this is called.
void set_save_load_page(pf::HWND dialog, const char* title) {
    pf::SetWindowTextA(dialog, title);
    pf::SetDlgItemTextA(dialog, pf::IDOK, title);
    pf::SetDlgItemTextA(dialog, IDC_SAVE_PAGE_SWITCH, g_save_load_mode ? "跳到读取页面" : "跳到保存页面");
    check_normal_list_radio(dialog);
}

// On failure the view stays allocated in g_save_list_view; the caller then sends WM_CLOSE, and
// close_list_view frees it.
bool create_save_list_view(pf::HWND dialog, i32 mode) {
    g_save_list_view = new cTRKSaveListView;
    check_normal_list_radio(dialog);
    g_save_list_view->SetMode(mode);
    set_save_load_page(dialog, g_save_load_mode ? "保  存" : "读取");
    if (!g_page_switch_allowed) pf::EnableWindow(pf::GetDlgItem(dialog, IDC_SAVE_PAGE_SWITCH), pf::FALSE);

    pf::RECT d{}, b{};
    pf::GetClientRect(dialog, &d);
    pf::GetWindowRect(pf::GetDlgItem(dialog, IDC_SAVE_PAGE_SWITCH), &b);
    // Leaves 12 pixels on either side, and three strips of the button's height plus 20 above and
    // below the list. A client area of 800 x 600 with a 30-pixel button gives a list of 776 x 450.
    const i32 width = (d.right - d.left) - 24;
    const i32 height = std::max<i32>(1, (d.bottom - d.top) - 3 * ((b.bottom - b.top) + 20));
    pf::ui::ControlTemplate t;
    t.id = IDC_SAVE_LIST_VIEW;
    t.kind = pf::ui::ControlKind::Custom;
    t.class_name = "SaveListView";
    t.style = pf::WS_DLGFRAME | pf::WS_VSCROLL;
    pf::HWND list = pf::ui::create_control(dialog, t);
    if (!list) return false;
    pf::MoveWindow(list, 12, 60, width, height, pf::FALSE);
    pf::SetWindowLongPtrA(list, pf::GWLP_WNDPROC, reinterpret_cast<pf::LONG_PTR>(&save_list_view_proc));
    g_save_list_window = list;
    g_save_list_view->SetSize(width, height);
    // The size is passed on by a direct call, so the scroll limits exist before CreateBackBuffer
    // scrolls to the selected row.
    save_list_view_proc(list, pf::WM_SIZE, 0, pf::MAKELPARAM(pf::WORD(width), pf::WORD(height)));
    g_save_list_view->CreateBackBuffer(list, 0);
    return true;
}

namespace {

// The view pointer is cleared before the window is destroyed, so messages that arrive during
// DestroyWindow find no view and are not drawn from freed objects.
void close_list_view() {
    if (g_save_list_view) {
        g_save_list_view->Release();
        delete g_save_list_view;
        g_save_list_view = nullptr;
    }
    if (g_save_list_window) {
        pf::DestroyWindow(g_save_list_window);
        g_save_list_window = nullptr;
    }
}

void switch_list(pf::HWND dialog, i32 kind) {
    if (!g_save_list_view) return;
    g_save_list_view->SetListKind(g_save_list_window, kind);
    g_save_list_view->ApplyScrollRange(g_save_list_window, kind);
    pf::SendDlgItemMessageA(dialog, IDC_SAVE_LIST_NORMAL, pf::BM_SETCHECK, kind == 0 ? pf::BST_CHECKED : pf::BST_UNCHECKED, 0);
    pf::SendDlgItemMessageA(dialog, IDC_SAVE_LIST_QUICK, pf::BM_SETCHECK, kind == 1 ? pf::BST_CHECKED : pf::BST_UNCHECKED, 0);
}

// The dialog stays open when a save or quick load is refused or the chosen slot has no save, so
// the player can pick another row.
void on_ok(pf::HWND dialog) {
    if (!g_save_list_view) return;
    const i32 r = g_save_list_view->GetSelection();
    const i32 kind = g_save_list_view->GetListKind();
    if (g_save_load_mode) {
        if (kind == 1) return;  // quick-save records are not saved from here
        // Both the hook and the text it returns may be null; either way an empty line is saved.
        const char* line = g_quick_save_hooks.history_line ? g_quick_save_hooks.history_line() : "";
        if (g_save_data && g_save_data->Save(dialog, 0, r, g_save_title, g_save_comment, line ? line : "",
                                             reinterpret_cast<const u8*>(g_dialog_thumbnail.pixels))) {
            g_env_config.SetLastSaveNo(r);
            pf::SendMessageA(dialog, pf::WM_CLOSE, 0, 0);
        }
        return;
    }
    if (kind == 1) {
        if (request_quick_load(dialog, r, 0, 1)) pf::SendMessageA(dialog, pf::WM_CLOSE, 0, 0);
        return;
    }
    i32 y, mo, d, h, mi;
    // GetSlotDate serves as the test for an existing save: 0 means there is one, and the date
    // itself is not used.
    if (g_save_data && r >= 0 && r < SAVE_LIST_NORMAL_ROWS && g_save_data->GetSlotDate(r, &y, &mo, &d, &h, &mi) == 0) {
        // The script thread loads the slot and closes the dialog.
        request_load_slot(dialog, r, 1, 1);
        return;
    }
    pf::MessageBoxA(dialog, "读取的文件不存在", "错误", pf::MB_ICONHAND | pf::MB_TOPMOST);
}

void on_page_switch(pf::HWND dialog) {
    if (!g_save_list_view) return;
    // The old value is passed on purpose, before it is flipped. Leaving the save page (1) gives
    // the view mode 1, which is load in its numbering; leaving the load page (0) gives mode 0,
    // save.
    g_save_list_view->SetMode(g_save_load_mode);
    g_save_load_mode = g_save_load_mode ? 0 : 1;
    set_save_load_page(dialog, g_save_load_mode ? "保  存" : "读取");
    switch_list(dialog, 0);
}

// Up and down move the selection a row and keep it in sight; Page Up and Page Down scroll.
bool list_keys(pf::HWND, int vk, pf::ui::KeyMods) {
    cTRKSaveListView* v = g_save_list_view;
    if (!v) return false;
    const i32 rows = v->GetListKind() == 1 ? SAVE_LIST_QUICK_ROWS : SAVE_LIST_NORMAL_ROWS;
    if (vk == pf::VK_PRIOR || vk == pf::VK_NEXT) {
        v->ScrollBy(g_save_list_window, vk == pf::VK_NEXT ? v->Height() : -v->Height());
        return true;
    }
    if (vk != pf::VK_UP && vk != pf::VK_DOWN) return false;
    const i32 row = std::clamp(v->GetSelection() + (vk == pf::VK_DOWN ? 1 : -1), 0, rows - 1);
    v->SetSelection(row);
    // Scrolls by the least that shows the whole row: with a view 300 high at position 0, a row
    // ending at 340 scrolls it by 40.
    const i32 top = row * SAVE_LIST_ROW_STEP, bottom = top + SAVE_LIST_ROW_HEIGHT;
    if (top < v->ScrollY()) v->ScrollBy(g_save_list_window, top - v->ScrollY());
    else if (bottom > v->ScrollY() + v->Height()) v->ScrollBy(g_save_list_window, bottom - v->Height() - v->ScrollY());
    // Drawn here even after a scroll, because ScrollBy draws nothing when the position stays the
    // same and the highlight has still moved.
    v->Redraw(v->GetListKind());
    v->Paint(g_save_list_window);
    return true;
}

}  // namespace

pf::INT_PTR save_load_dialog_proc(pf::HWND dialog, pf::UINT message, pf::WPARAM wParam, pf::LPARAM) {
    switch (message) {
    case pf::WM_INITDIALOG:
        g_save_load_dialog = dialog;
        // Cleared before the list is created: if that fails, the WM_CLOSE sent below would
        // otherwise be ignored after an earlier dialog had left the flag set.
        g_closing = false;
        center_dialog(dialog);
        if (!create_save_list_view(dialog, g_save_load_mode ? 0 : 1)) {
            pf::SendMessageA(dialog, pf::WM_CLOSE, 0, 0);
            return pf::TRUE;
        }
        pf::ui::set_key_hook(dialog, list_keys);
        if (g_main_hwnd) pf::EnableWindow(g_main_hwnd, pf::FALSE);
        pf::EnableWindow(dialog, pf::TRUE);
        return pf::TRUE;
    case pf::WM_COMMAND:
        // The whole of wParam is compared, so a notification matches just when its high word is 0,
        // as for a button click.
        switch (wParam) {
        case pf::IDOK: on_ok(dialog); break;
        case pf::IDCANCEL: pf::SendMessageA(dialog, pf::WM_CLOSE, 0, 0); break;
        case IDC_SAVE_LIST_NORMAL: switch_list(dialog, 0); break;
        case IDC_SAVE_LIST_QUICK: switch_list(dialog, 1); break;
        case IDC_SAVE_PAGE_SWITCH: on_page_switch(dialog); break;
        default: break;
        }
        return pf::TRUE;
    case pf::WM_MOUSEWHEEL:
        if (g_save_list_view) g_save_list_view->OnWheel(g_save_list_window, wParam);
        return pf::TRUE;
    case pf::WM_CLOSE:
        // Reached twice when the script thread closes a dialog the player already closed.
        if (g_closing) return pf::TRUE;
        g_closing = true;
        close_list_view();
        // The main window is enabled before EndDialog, because Windows cannot hand activation back
        // to a disabled window and would pick another one.
        if (g_main_hwnd) pf::EnableWindow(g_main_hwnd, pf::TRUE);
        g_save_load_dialog = nullptr;
        pf::EndDialog(dialog, 0);
        return pf::TRUE;
    case pf::WM_DISPLAYCHANGE: pf::SendMessageA(dialog, pf::WM_CLOSE, 0, 0); return pf::TRUE;
    case pf::WM_NOTIFY:
    case pf::WM_KEYDOWN: return pf::TRUE;
    default: return pf::FALSE;
    }
}

// Returns after the dialog has closed. The mode and the slot scan come first, since WM_INITDIALOG
// already reads the mode and draws the rows.
void open_save_load_dialog(u8 save_mode, u8 page_switch_allowed) {
    if (save_mode) request_thumbnail(g_dialog_thumbnail);
    g_save_load_mode = save_mode;
    g_page_switch_allowed = page_switch_allowed;
    if (g_save_data) g_save_data->ScanSlots(save_mode);
    pf::DialogBoxParamA(nullptr, "IDD_TRKSL_NEW_DLG", g_main_hwnd, save_load_dialog_proc, 0);
    // The click that closed the dialog does not reach the game.
    g_mouse_button = 0;
    poll_input();
}

// ---- the comment dialog ----

const char* get_default_comment(i32) { return g_default_comment; }

namespace {

// Saves hold GBK: typed text arrives as UTF-8 and is kept to 32 bytes at a character boundary.
void store_comment_as_gbk() {
    std::string text = g_save_comment;
    // Text that is not valid UTF-8 is taken to be GBK already and is not converted a second time.
    if (pf::window::is_valid_utf8(text)) text = pf::text::utf8_to_gbk(text);
    std::size_t n = 0;
    while (n < text.size()) {
        // A byte from 0x81 up leads a two-byte character, unless it is the last byte. After 31
        // ASCII letters a Chinese character would end at 33, so it is dropped whole and 31 bytes
        // remain; 16 Chinese characters fit exactly.
        const std::size_t step = u8(text[n]) >= 0x81 && n + 1 < text.size() ? 2 : 1;
        if (n + step > 32) break;
        n += step;
    }
    copy_text(g_save_comment, sizeof g_save_comment, text.substr(0, n));
}

}  // namespace

pf::INT_PTR comment_dialog_proc(pf::HWND dialog, pf::UINT message, pf::WPARAM wParam, pf::LPARAM) {
    switch (message) {
    case pf::WM_INITDIALOG:
        // Tells open_comment_dialog that the dialog really appeared.
        g_comment_dialog_shown = dialog;
        center_dialog(dialog);
        pf::SendDlgItemMessageA(dialog, IDC_COMMENT_EDIT, pf::EM_LIMITTEXT, 32, 0);
        pf::SetDlgItemTextA(dialog, IDC_COMMENT_EDIT, get_default_comment(0));
        pf::EnableWindow(dialog, pf::TRUE);
        pf::ui::set_focused_control(dialog, pf::GetDlgItem(dialog, IDC_COMMENT_EDIT));
        return pf::TRUE;
    case pf::WM_COMMAND:
        // Text is stored on OK alone. Closing in another way leaves g_save_comment empty, as
        // open_comment_dialog cleared it.
        if (wParam == pf::IDOK) {
            pf::GetDlgItemTextA(dialog, IDC_COMMENT_EDIT, g_save_comment, sizeof g_save_comment);
            store_comment_as_gbk();
            pf::SendMessageA(dialog, pf::WM_CLOSE, 0, 0);
        }
        return pf::TRUE;
    case pf::WM_CLOSE: pf::EndDialog(dialog, 0); return pf::TRUE;
    case pf::WM_DISPLAYCHANGE: pf::SendMessageA(dialog, pf::WM_CLOSE, 0, 0); return pf::TRUE;
    case pf::WM_KEYDOWN: return pf::TRUE;
    default: return pf::FALSE;
    }
}

// The result says whether the dialog was shown, not whether the player pressed OK.
bool open_comment_dialog(pf::HWND owner) {
    g_save_comment[0] = 0;
    g_comment_dialog_shown = nullptr;
    pf::DialogBoxParamA(nullptr, "IDD_COMMENT_DLG", owner, comment_dialog_proc, 0);
    const bool shown = g_comment_dialog_shown != nullptr;
    g_comment_dialog_shown = nullptr;
    return shown;
}

// Returns -1 when the dialog could not be shown and 1 otherwise, also when it was closed without
// OK; out then receives an empty text. A null out or a size of 0 skips the copy, and a longer
// comment is cut to size - 1 bytes.
int save_comment_hook(pf::HWND owner, char* out, u32 size) {
    if (!open_comment_dialog(owner)) return -1;
    if (out && size) std::snprintf(out, size, "%s", g_save_comment);
    return 1;
}
