/*
 * Runs the modal dialog that saves or loads the game, with one list of slots, one of quick saves
 * and one holding the latest save. open_old_save_load_dialog sets the mode and scans the slots
 * before the dialog opens; WM_INITDIALOG then builds the one g_save_list_tab, subclasses the lists
 * and fills them. Focus notifications choose the active list, painting a row refreshes the preview
 * and texts, and on_ok saves or asks for a load from the active list. WM_CLOSE frees the tab, so
 * code that runs after it must not use the old pointer. A nonzero g_save_load_mode means saving
 * throughout.
 */
#include "ui/old_save_dialog.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/env_config.h"
#include "core/main_window.h"
#include "core/message_boxes.h"
#include "platform/text/codepage.h"
#include "platform/ui/controls.h"
#include "platform/window/message_box.h"
#include "platform/window/resources.h"
#include "platform/window/window.h"
#include "save/quick_save.h"
#include "save/save_data.h"
#include "scene/thumbnail.h"
#include "ui/config_pages.h"
#include "ui/save_load_dialog.h"

// Null while no dialog is open, which is also how init_old_save_load_dialog detects that one is
// already up.
cTRKSaveListTab* g_save_list_tab = nullptr;

namespace {

// The position here is the list number k used everywhere below: 0 for slots, 1 for quick saves, 2
// for the latest save. g_replaced and the tab's lists follow the same order.
constexpr int kListIds[3] = {IDC_OLD_SAVE_LIST, IDC_OLD_QUICK_LIST, IDC_OLD_LATEST_LIST};
constexpr int kNoPreviewBitmap = 212;
constexpr int kThumbWidth = 80;
constexpr int kThumbHeight = 60;

// The procedures the subclassing replaced, one a list.
pf::WNDPROC g_replaced[3] = {nullptr, nullptr, nullptr};
// The thumbnail of the save the dialog makes, taken before the dialog covers the game.
cThumbnail g_old_thumbnail;

std::string gbk(const char* utf8) { return pf::text::utf8_to_gbk(utf8); }

// A slot's header under the lock; false for a slot outside the table.
bool header_of(int slot, SaveSlotHeader& h) {
    if (!g_save_data || !g_save_data->CopyHeader(slot, h)) return false;
    // The last byte of each text is forced to 0, so callers can use the fields as C strings
    // whatever the header holds.
    h.title[sizeof h.title - 1] = 0;
    h.comment[sizeof h.comment - 1] = 0;
    h.line[sizeof h.line - 1] = 0;
    return true;
}

// Every caller gets the same object, so a header is good only until the next header_of on it, and
// IsSlotUsed and ShowDateLine both reload it.
SaveSlotHeader& scratch_header() {
    static SaveSlotHeader h;  // large; the UI thread is its only user
    return h;
}

// The range is tested before the ring is indexed, because callers pass list rows that may be -1.
bool quick_record_valid(int record) {
    return record >= 0 && record < QUICK_SAVE_RECORDS && g_quick_save_ring[record].valid != 0;
}

int list_of(int id) {
    for (int k = 0; k < 3; ++k)
        if (kListIds[k] == id) return k;
    return -1;
}

// InsertItem creates the row with its first text; the other columns can be set only once the row
// exists.
void add_row(cDlgListView& list, int row, const std::vector<std::string>& texts) {
    list.InsertItem(row, texts.empty() ? "" : texts[0].c_str());
    for (std::size_t i = 1; i < texts.size(); ++i) list.SetItemText(row, int(i), texts[i].c_str());
}

// Shared body of the three list procedures, with k telling which list was called. Pointer moves
// stop here and do not reach the list's own procedure.
pf::LRESULT subclass(int k, pf::HWND list, pf::UINT message, pf::WPARAM wParam, pf::LPARAM lParam) {
    switch (message) {
    case pf::WM_DRAWITEM:
        if (g_save_list_tab) g_save_list_tab->DrawItem(k, reinterpret_cast<const pf::DRAWITEMSTRUCT*>(lParam));
        return pf::TRUE;
    case pf::WM_MOUSEMOVE: return 0;
    case pf::WM_LBUTTONDBLCLK:
        // Lists 1 and 2 only load.
        if (k == 0 || g_save_load_mode == 0) pf::SendMessageA(pf::GetParent(list), pf::WM_COMMAND, pf::IDOK, 0);
        break;
    default: break;
    }
    // A double click that completes a save closes the dialog inside the SendMessage above, and
    // closing clears g_replaced. The click then ends in control_proc instead of a call through
    // null.
    return g_replaced[k] ? pf::CallWindowProcA(g_replaced[k], list, message, wParam, lParam)
                         : pf::ui::control_proc(list, message, wParam, lParam);
}

// The width of a blank serves as a probe of the list's font: exactly 10 pixels selects the wider
// set of columns.
bool blank_is_ten_pixels(pf::HWND dialog) {
    return pf::SendDlgItemMessageA(dialog, IDC_OLD_SAVE_LIST, pf::LVM_GETSTRINGWIDTHA, 0,
                                   reinterpret_cast<pf::LPARAM>(" ")) == 10;
}

void on_ok(pf::HWND dialog) {
    cTRKSaveListTab* t = g_save_list_tab;
    if (!t) return;
    const int k = t->GetActiveList();
    int r = t->Selection(k);
    // List 2 has a single row, so its row number is not a slot. If the latest save is No.005,
    // selecting row 0 gives r = 4. With no latest save r becomes -1 and the message below appears.
    if (k == 2) r = r < 0 ? -1 : g_env_config.GetLastSaveNo();
    if (r < 0) {
        pf::MessageBoxA(dialog, "没有选择数据", "错误", pf::MB_ICONHAND | pf::MB_TOPMOST);
        return;
    }
    if (g_save_load_mode) {
        if (k != 0) return;  // saves go to slots only
        // A missing hook and a hook that returns null both end up as an empty line in the save.
        const char* line = g_quick_save_hooks.history_line ? g_quick_save_hooks.history_line() : "";
        if (g_save_data && g_save_data->Save(dialog, 0, r, g_save_title, g_save_comment, line ? line : "",
                                             reinterpret_cast<const u8*>(g_old_thumbnail.pixels))) {
            // The slot is recorded only after a successful save, and before WM_CLOSE, which
            // deletes the object `t` points to. A failed save leaves the dialog open.
            g_env_config.SetLastSaveNo(r);
            t->SetLastSaved(r);
            pf::SendMessageA(dialog, pf::WM_CLOSE, 0, 0);
        }
        return;
    }
    if (k == 1) {
        // The dialog closes only if the request is accepted; otherwise the player can choose
        // again.
        if (request_quick_load(dialog, r, 0, 1)) pf::SendMessageA(dialog, pf::WM_CLOSE, 0, 0);
        return;
    }
    // The slot is checked again here because the lists also show unused slots, and the latest save
    // may point at one. A number outside the table counts as unused too.
    if (t->IsSlotUsed(r)) {
        // The script thread loads the slot and closes the dialog.
        request_load_slot(dialog, r, 1, 1);
        return;
    }
    pf::MessageBoxA(dialog, "读取的文件不存在", "错误", pf::MB_ICONHAND | pf::MB_TOPMOST);
}

// The list that gains or loses the focus becomes the active one (a move between lists ends with
// the list that gained it); all three show the change.
void on_focus_change(pf::HWND dialog, int k) {
    cTRKSaveListTab* t = g_save_list_tab;
    if (!t) return;
    // The highlight goes first so that the immediate repaint no longer shows it. All lists are
    // invalidated after SetActiveList because DrawItem shows a selection only where owner drawing
    // is on.
    t->List(k).ClearHighlight();
    t->List(k).RedrawSelection();
    t->SetActiveList(k);
    for (int id : kListIds) pf::InvalidateRect(pf::GetDlgItem(dialog, id), nullptr, pf::FALSE);
}

pf::INT_PTR on_notify(pf::HWND dialog, pf::LPARAM lParam) {
    const auto* n = reinterpret_cast<const pf::NMHDR*>(lParam);
    if (!n) return pf::FALSE;
    // Notifications of other controls give -1 and are answered FALSE, which leaves them to the
    // dialog's default handling.
    const int k = list_of(int(n->idFrom));
    if (k < 0) return pf::FALSE;
    if (n->code == pf::NM_SETFOCUS || n->code == pf::NM_KILLFOCUS) on_focus_change(dialog, k);
    return pf::TRUE;
}

// A row of one of the lists is painted; the details beside them follow the selection.
pf::INT_PTR on_draw_item(pf::HWND dialog, pf::LPARAM lParam) {
    const auto* d = reinterpret_cast<const pf::DRAWITEMSTRUCT*>(lParam);
    cTRKSaveListTab* t = g_save_list_tab;
    const int k = d ? list_of(int(d->CtlID)) : -1;
    if (!t || k < 0) return pf::FALSE;
    t->DrawItem(k, d);
    // There is no handler for a changed selection: the change repaints rows, and each painted row
    // brings the details up to date. When saving, list 0 is forced because only slots can be the
    // target.
    t->ShowSelectionInfo(dialog, g_save_load_mode != 0);
    return pf::TRUE;
}

}  // namespace

// ---- cTRKSaveListTab ----

cTRKSaveListTab::cTRKSaveListTab() {
    // Loaded once and kept for the tab's lifetime, since SetPreview puts it back whenever there is
    // no thumbnail.
    m_no_preview = pf::LoadBitmapA(pf::GetModuleHandleA(nullptr), pf::MAKEINTRESOURCEA(kNoPreviewBitmap));
}

cTRKSaveListTab::~cTRKSaveListTab() {
    // The control is made to let go of its bitmap before the bitmaps are deleted below. Dialog()
    // is null if Init never ran.
    if (m_preview.Dialog()) m_preview.SetImage(nullptr);
    if (m_font) pf::DeleteObject(m_font);
    if (m_no_preview) pf::DeleteObject(m_no_preview);
    if (m_thumbnail) pf::DeleteObject(m_thumbnail);
}

// The controls are bound before SetInfoFont, which sends the new font to m_message.
void cTRKSaveListTab::Init(pf::HWND dialog) {
    m_dialog = dialog;
    for (int k = 0; k < 3; ++k) m_lists[k].Bind(dialog, kListIds[k]);
    m_message.Bind(dialog, IDC_OLD_MESSAGE);
    m_preview.Bind(dialog, IDC_OLD_PREVIEW);
    m_date.Bind(dialog, IDC_OLD_DATE);
    SetInfoFont();
}

// WM_SETFONT does not hand the font over, so the tab keeps m_font and deletes it on the next call
// or in the destructor.
void cTRKSaveListTab::SetInfoFont() {
    if (m_font) pf::DeleteObject(m_font);
    m_font = pf::CreateFontA(16, 0, 0, 0, 0, 0, 0, 0, pf::GB2312_CHARSET, pf::OUT_DEFAULT_PRECIS, pf::CLIP_DEFAULT_PRECIS,
                             pf::ANTIALIASED_QUALITY, 2 /* VARIABLE_PITCH */, sample_face(g_env_config.GetFontIndex()));
    if (m_font && m_message.Window())
        pf::SendMessageA(m_message.Window(), pf::WM_SETFONT, reinterpret_cast<pf::WPARAM>(m_font), pf::TRUE);
}

// Asks the control for its first selected row, -1 if none, rather than using GetSel, which changes
// only with painting or an explicit set.
int cTRKSaveListTab::Selection(int k) const {
    const int id = kListIds[clamp_list(k)];
    return m_dialog ? int(pf::SendDlgItemMessageA(m_dialog, id, pf::LVM_GETNEXTITEM, pf::WPARAM(-1), pf::LVNI_SELECTED))
                    : -1;
}

void cTRKSaveListTab::DrawItem(int k, const pf::DRAWITEMSTRUCT* record) { List(k).DrawItem(record); }

// Turns owner drawing on for list k and off for the others, so that only the active list shows its
// selection.
void cTRKSaveListTab::SetActiveList(int k) {
    k = clamp_list(k);
    for (int i = 0; i < 3; ++i) m_lists[i].SetOwnerDraw(i == k);
    m_active = k;
}

// False as well when there is no save data or the row lies outside the slot table. The call
// overwrites the shared scratch header.
bool cTRKSaveListTab::IsSlotUsed(int row) const {
    SaveSlotHeader& h = scratch_header();
    return header_of(row, h) && h.empty == 0;
}

void cTRKSaveListTab::SetPreview(const u8* thumbnail) {
    if (!thumbnail) {
        m_preview.SetImage(m_no_preview);
        return;
    }
    // The bitmap is made on first use and its pixels are rewritten for each later thumbnail. If
    // creation fails, the no-preview picture is shown.
    if (!m_thumbnail) {
        pf::BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = kThumbWidth;
        // A negative height stores the rows from the top down, so the first row of the thumbnail
        // is the top of the picture.
        info.bmiHeader.biHeight = -kThumbHeight;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = pf::BI_RGB;
        void* bits = nullptr;
        m_thumbnail = pf::CreateDIBSection(nullptr, &info, pf::DIB_RGB_COLORS, &bits, nullptr, 0);
        m_thumbnail_bits = static_cast<u8*>(bits);
        if (!m_thumbnail || !m_thumbnail_bits) {
            m_preview.SetImage(m_no_preview);
            return;
        }
    }
    // The bitmap holds 80 * 60 * 4 = 19200 bytes, so SLOT_THUMB_BYTES must not be larger.
    std::memcpy(m_thumbnail_bits, thumbnail, SLOT_THUMB_BYTES);
    m_preview.SetImage(m_thumbnail);
}

void cTRKSaveListTab::ShowDateLine(int k, int row) {
    SaveSlotHeader& h = scratch_header();
    // Quick saves have no slot header, so their date line stays empty, as it does for an unused
    // slot.
    if (k == 1 || !header_of(row, h) || h.empty) {
        m_date.SetText("");
        return;
    }
    // The header's own fields, as the current dialog prints them.
    char date[64];
    // The precision pads to at least two digits but does not shorten: 7 March 2024, 9:05 prints as
    // "2024/03/07 09:05", followed by three blanks and the comment.
    std::snprintf(date, sizeof date, "%.2d/%.2d/%.2d %.2d:%.2d   ", h.date.wYear, h.date.wMonth, h.date.wDay,
                  h.date.wHour, h.date.wMinute);
    m_date.SetText((date + std::string(h.comment, strnlen(h.comment, sizeof h.comment))).c_str());
}

void cTRKSaveListTab::ShowSelectionInfo(pf::HWND, bool force_list0) {
    const int k = force_list0 ? 0 : m_active;
    // For list 2 the slot comes from m_last_saved, so the latest save is described whether or not
    // its row is selected. For the other lists the row is itself the slot or record number.
    const int row = k == 2 ? m_last_saved : Selection(k);
    if (row < 0) {
        SetPreview(nullptr);
        m_message.SetText(" ");
        m_date.SetText(" ");
        return;
    }
    if (k == 1) {
        if (quick_record_valid(row)) {
            const QuickSaveSlot& r = g_quick_save_ring[row];
            SetPreview(r.thumbnail);
            m_message.SetText(std::string(r.line, strnlen(r.line, sizeof r.line)).c_str());
        } else {
            SetPreview(nullptr);
            m_message.SetText(" ");
        }
    } else {
        SaveSlotHeader& h = scratch_header();
        const bool used = header_of(row, h) && h.empty == 0;
        SetPreview(used ? h.thumbnail : nullptr);
        m_message.SetText(used ? h.line : " ");
    }
    // Comes last because ShowDateLine loads the scratch header again, which `h` above refers to.
    ShowDateLine(k, row);
}

// ---- columns and rows ----

void add_old_save_columns(pf::HWND dialog, bool wide) {
    // Columns are numbered in the order in which add_row receives the texts.
    cDlgListView& l = g_save_list_tab->List(0);
    l.InsertColumn(0, gbk("序号").c_str(), wide ? 50 : 40, pf::LVCFMT_CENTER);
    l.InsertColumn(1, gbk("保  存名").c_str(), wide ? 420 : 390, pf::LVCFMT_CENTER);
    (void)dialog;
}

void add_old_quick_columns(pf::HWND dialog, bool wide) {
    cDlgListView& l = g_save_list_tab->List(1);
    l.InsertColumn(0, gbk("序号").c_str(), wide ? 50 : 40, pf::LVCFMT_CENTER);
    // Untitled column for the "New!" mark that fill_old_quick_list puts on the most recent record.
    l.InsertColumn(1, "", 40, pf::LVCFMT_CENTER);
    l.InsertColumn(2, gbk("保  存名").c_str(), wide ? 90 : 61, pf::LVCFMT_CENTER);
    (void)dialog;
}

void add_old_latest_columns(pf::HWND dialog, bool wide) {
    cDlgListView& l = g_save_list_tab->List(2);
    l.InsertColumn(0, gbk("序号").c_str(), wide ? 50 : 40, pf::LVCFMT_CENTER);
    l.InsertColumn(1, gbk("保  存名").c_str(), wide ? 270 : 263, pf::LVCFMT_CENTER);
    (void)dialog;
}

// Row and slot number must stay equal, because on_ok and ShowSelectionInfo use the selected row of
// this list as the slot. The shown number is one higher: slot 0 is "No.001".
void fill_old_save_list(pf::HWND) {
    cDlgListView& l = g_save_list_tab->List(0);
    l.DeleteAllItems();
    const int slots = g_save_data ? g_save_data->SlotCount() : 0;
    SaveSlotHeader& h = scratch_header();
    // Every slot, the last one included.
    for (int slot = 0; slot < slots; ++slot) {
        char number[16];
        std::snprintf(number, sizeof number, "No.%.3d", slot + 1);
        const bool used = header_of(slot, h) && h.empty == 0;
        add_row(l, slot, {number, used ? gbk("「") + h.title + gbk("」") : gbk("-----未使用-----")});
    }
}

void fill_old_quick_list(pf::HWND) {
    cDlgListView& l = g_save_list_tab->List(1);
    l.DeleteAllItems();
    // Invalid records get a row as well, which keeps the row equal to the index in
    // g_quick_save_ring.
    for (int record = 0; record < QUICK_SAVE_RECORDS; ++record) {
        char number[16];
        std::snprintf(number, sizeof number, "No.%d", record + 1);
        if (quick_record_valid(record)) {
            const QuickSaveSlot& r = g_quick_save_ring[record];
            // The title is read straight from the ring, without the terminator header_of would
            // add, so strnlen limits its length.
            add_row(l, record, {number, record == g_quick_save_last ? "New!" : "",
                                std::string(r.title, strnlen(r.title, sizeof r.title))});
        } else {
            add_row(l, record, {number, "", "---"});
        }
    }
}

// The list has one row in either case. The number shown is that of the slot, while the row is 0,
// which on_ok translates back.
void fill_old_latest_list(pf::HWND) {
    cDlgListView& l = g_save_list_tab->List(2);
    l.DeleteAllItems();
    const int last = g_env_config.GetLastSaveNo();
    SaveSlotHeader& h = scratch_header();
    if (last != -1 && header_of(last, h) && h.empty == 0) {
        char number[16];
        std::snprintf(number, sizeof number, "No.%.3d", last + 1);
        add_row(l, 0, {number, gbk("「") + h.title + gbk("」")});
    } else {
        add_row(l, 0, {"", gbk("-----未使用-----")});
    }
}

// A window procedure is not told which list number it serves, so each list has its own small
// procedure that fixes k.
pf::LRESULT old_save_list_proc(pf::HWND list, pf::UINT message, pf::WPARAM wParam, pf::LPARAM lParam) {
    return subclass(0, list, message, wParam, lParam);
}
pf::LRESULT old_quick_list_proc(pf::HWND list, pf::UINT message, pf::WPARAM wParam, pf::LPARAM lParam) {
    return subclass(1, list, message, wParam, lParam);
}
pf::LRESULT old_latest_list_proc(pf::HWND list, pf::UINT message, pf::WPARAM wParam, pf::LPARAM lParam) {
    return subclass(2, list, message, wParam, lParam);
}

// ---- the dialog ----

bool init_old_save_load_dialog(pf::HWND dialog) {
    // Refused before anything is changed, so the tab and the replaced procedures of the open
    // dialog stay as they are.
    if (g_save_list_tab) {
        error_box("无法同时显示多个对话框");
        return false;
    }
    // The tab must exist and be bound before the lists are subclassed, since the new procedures
    // and the calls below reach the lists through it.
    g_save_list_tab = new cTRKSaveListTab;
    g_save_list_tab->Init(dialog);
    constexpr pf::WNDPROC procs[3] = {old_save_list_proc, old_quick_list_proc, old_latest_list_proc};
    for (int k = 0; k < 3; ++k) {
        pf::HWND list = pf::GetDlgItem(dialog, kListIds[k]);
        // The call returns the previous procedure, which subclass needs to pass on the messages it
        // does not handle.
        g_replaced[k] = reinterpret_cast<pf::WNDPROC>(
            pf::SetWindowLongPtrA(list, pf::GWLP_WNDPROC, reinterpret_cast<pf::LONG_PTR>(procs[k])));
        // Quick saves and the latest save can only be loaded, so their lists are disabled when
        // saving.
        if (k > 0) pf::EnableWindow(list, g_save_load_mode ? pf::FALSE : pf::TRUE);
        g_save_list_tab->List(k).SetExtendedStyle(pf::LVS_EX_GRIDLINES);
    }
    const bool wide = blank_is_ten_pixels(dialog);
    add_old_save_columns(dialog, wide);
    add_old_quick_columns(dialog, wide);
    add_old_latest_columns(dialog, wide);
    pf::SetWindowTextA(dialog, g_save_load_mode ? "保存游戏存档" : "读取游戏存档");
    pf::SetDlgItemTextA(dialog, pf::IDOK, g_save_load_mode ? "保  存" : "读取");
    fill_old_save_list(dialog);
    fill_old_quick_list(dialog);
    fill_old_latest_list(dialog);
    g_save_list_tab->SetActiveList(0);
    // Must come before any details are shown for list 2, which takes its slot from this value.
    g_save_list_tab->SetLastSaved(g_env_config.GetLastSaveNo());
    g_save_list_tab->ShowSelectionInfo(dialog, true);
    return true;
}

// The list windows outlive this call and still run the subclass procedures, which is why subclass
// checks both the tab and g_replaced for null.
void release_old_save_load_dialog() {
    delete g_save_list_tab;
    g_save_list_tab = nullptr;
    for (pf::WNDPROC& p : g_replaced) p = nullptr;
}

pf::INT_PTR old_save_load_dialog_proc(pf::HWND dialog, pf::UINT message, pf::WPARAM wParam, pf::LPARAM lParam) {
    switch (message) {
    case pf::WM_INITDIALOG:
        center_dialog(dialog);
        // A second dialog at once is refused and closes at once, not left half made.
        if (!init_old_save_load_dialog(dialog)) {
            // The main window is left alone here: the dialog that is already open has disabled it
            // and will enable it again.
            pf::EndDialog(dialog, 0);
            return pf::TRUE;
        }
        if (g_main_hwnd) pf::EnableWindow(g_main_hwnd, pf::FALSE);
        pf::EnableWindow(dialog, pf::TRUE);
        return pf::TRUE;
    case pf::WM_NOTIFY: return on_notify(dialog, lParam);
    case pf::WM_DRAWITEM: return on_draw_item(dialog, lParam);
    case pf::WM_COMMAND:
        // The whole wParam is compared, so only a notification code of 0, which a button click
        // sends, matches. The double click in subclass sends the same value.
        if (wParam == pf::IDOK) on_ok(dialog);
        else if (wParam == pf::IDCANCEL) pf::SendMessageA(dialog, pf::WM_CLOSE, 0, 0);
        return pf::TRUE;
    // A changed display mode closes the comment dialog first and then this one.
    case pf::WM_DISPLAYCHANGE:
        if (g_comment_dialog_shown) {
            pf::SendMessageA(g_comment_dialog_shown, pf::WM_CLOSE, 0, 0);
            g_comment_dialog_shown = nullptr;
        }
        pf::SendMessageA(dialog, pf::WM_CLOSE, 0, 0);
        return pf::TRUE;
    // The comparison with Dialog() keeps a refused second dialog from freeing the tab of the
    // first.
    case pf::WM_CLOSE:
        // Reached again when the script thread closes a dialog the player already closed.
        if (!g_save_list_tab || g_save_list_tab->Dialog() != dialog) return pf::TRUE;
        release_old_save_load_dialog();
        // Enabled before the dialog ends, so that Windows can give the activation back to the main
        // window rather than to another program.
        if (g_main_hwnd) pf::EnableWindow(g_main_hwnd, pf::TRUE);
        pf::EndDialog(dialog, 0);
        return pf::TRUE;
    case pf::WM_KEYDOWN: return pf::TRUE;
    default: return pf::FALSE;
    }
}

// Mode and slot scan must precede the dialog, because WM_INITDIALOG reads both to set the captions
// and fill the lists. The call returns only after EndDialog.
void open_old_save_load_dialog(u8 save_mode) {
    if (save_mode) request_thumbnail(g_old_thumbnail);
    g_save_load_mode = save_mode;
    if (g_save_data) g_save_data->ScanSlots(save_mode);
    pf::DialogBoxParamA(nullptr, "IDD_TRKSL_DLG", g_main_hwnd, old_save_load_dialog_proc, 0);
}
