/*
 * Turns method calls on dialog controls into window messages. Most calls go through Send, which
 * addresses the control by dialog and identifier each time, while calls that need a handle look it
 * up through Window. The list view part also paints rows: DrawItem answers WM_DRAWITEM,
 * DrawHighlight paints one row at once, and both leave the texts to DrawColumns, which shortens
 * them with fit_text_with_ellipsis. The tool tip wrapper differs from the rest in that it creates
 * and destroys its own window.
 */
#include "ui/dlg_item.h"

#include <cstring>

#include "platform/ui/tool_tip.h"
#include "platform/window/window.h"
#include "ui/config_sheet.h"

using namespace pf;

// Looked up on every call, so the result is null both for an unbound wrapper and for a dialog that
// has no control with this identifier.
HWND cDlgItem::Window() const { return m_dialog ? GetDlgItem(m_dialog, m_id) : nullptr; }

// The 0 for an unbound wrapper is also a valid row index, which is why InsertItem, GetNextItem and
// HitTest check m_dialog themselves and return -1.
LRESULT cDlgItem::Send(UINT message, WPARAM wParam, LPARAM lParam) const {
    return m_dialog ? SendDlgItemMessageA(m_dialog, m_id, message, wParam, lParam) : 0;
}

void cDlgItem::Enable(bool on) const {
    if (HWND w = Window()) EnableWindow(w, on ? TRUE : FALSE);
}

void cDlgItem::Update() const {
    if (HWND w = Window()) UpdateWindow(w);
}

void cDlgItem::Show(int command) const {
    if (HWND w = Window()) ShowWindow(w, command);
}

void cDlgButton::SetCheck(bool on) const { Send(BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0); }
int cDlgButton::GetCheck() const { return int(Send(BM_GETCHECK, 0, 0)); }
void cDlgButton::SetImage(HBITMAP image) const { Send(BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(image)); }

void cDlgCheckBox::SetCheck(bool on) const { Send(BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0); }
// Any state but unchecked counts, so an indeterminate box reads as checked, while
// cDlgButton::GetCheck returns the raw state.
bool cDlgCheckBox::IsChecked() const { return Send(BM_GETCHECK, 0, 0) != 0; }

void cDlgComboBox::SetCurSel(int index) const { Send(CB_SETCURSEL, WPARAM(index), 0); }
int cDlgComboBox::GetCurSel() const { return int(Send(CB_GETCURSEL, 0, 0)); }
void cDlgComboBox::AddString(const char* text) const { Send(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)); }
void cDlgComboBox::DeleteString(int index) const { Send(CB_DELETESTRING, WPARAM(index), 0); }

void cDlgListBox::SetCurSel(int index) const { Send(LB_SETCURSEL, WPARAM(index), 0); }
int cDlgListBox::GetCurSel() const { return int(Send(LB_GETCURSEL, 0, 0)); }
void cDlgListBox::AddString(const char* text) const { Send(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)); }
void cDlgListBox::DeleteString(int index) const { Send(LB_DELETESTRING, WPARAM(index), 0); }
// The search begins after row `start` and wraps round to the top, so -1 covers the list from its
// first row. The result is -1 when nothing matches.
int cDlgListBox::FindStringExact(int start, const char* text) const {
    return int(Send(LB_FINDSTRINGEXACT, WPARAM(start), reinterpret_cast<LPARAM>(text)));
}

// The 0 asks for no repaint. SetPos passes 1, so setting the position afterwards redraws the
// slider with the new range.
void cDlgTrackBar::SetRange(int min, int max) const { Send(TBM_SETRANGE, 0, MAKELPARAM(WORD(min), WORD(max))); }
void cDlgTrackBar::SetPos(int pos) const { Send(TBM_SETPOS, 1, LPARAM(pos)); }
void cDlgTrackBar::SetTicFreq(int freq) const { Send(TBM_SETTICFREQ, WPARAM(freq), 0); }
void cDlgTrackBar::SetTic(int pos) const { Send(TBM_SETTIC, 0, LPARAM(pos)); }
int cDlgTrackBar::GetPos() const { return int(Send(TBM_GETPOS, 0, 0)); }

void cDlgStatic::SetText(const char* text) const {
    if (HWND w = Window()) SetWindowTextA(w, text);
}

// The buffer must hold 256 bytes. It is emptied before the control is looked up, so the caller has
// a valid string even when there is no control.
int cDlgStatic::GetText(char* buffer) const {
    if (!buffer) return 0;
    buffer[0] = 0;
    HWND w = Window();
    return w ? GetWindowTextA(w, buffer, 256) : 0;
}

int cDlgListView::InsertColumn(int index, const LVCOLUMNA& column) const {
    return int(Send(LVM_INSERTCOLUMNA, WPARAM(index), reinterpret_cast<LPARAM>(&column)));
}

// The sub-item number equals the column index, and DrawColumns relies on that when it reads the
// text of column i as sub-item i.
int cDlgListView::InsertColumn(int index, const char* text, int width, int format) const {
    LVCOLUMNA c{};
    c.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    c.fmt = format;
    c.cx = width;
    c.pszText = const_cast<char*>(text);
    c.iSubItem = index;
    return InsertColumn(index, c);
}

// Fails past the last column, which is what ends the loop in DrawColumns. The caller sets
// column->mask to choose the fields that are filled in.
bool cDlgListView::GetColumn(int index, LVCOLUMNA* column) const {
    return column && Send(LVM_GETCOLUMNA, WPARAM(index), reinterpret_cast<LPARAM>(column)) != 0;
}

int cDlgListView::InsertItem(const LVITEMA& item) const {
    return m_dialog ? int(Send(LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item))) : -1;
}

int cDlgListView::InsertItem(int row, const char* text) const {
    LVITEMA item{};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.pszText = const_cast<char*>(text);
    return InsertItem(item);
}

// Only changes a row that exists, so InsertItem has to come first. The message takes the row from
// wParam and needs no mask.
bool cDlgListView::SetItemText(int row, int sub, const char* text) const {
    LVITEMA item{};
    item.iSubItem = sub;
    item.pszText = const_cast<char*>(text);
    return Send(LVM_SETITEMTEXTA, WPARAM(row), reinterpret_cast<LPARAM>(&item)) != 0;
}

// The buffer is emptied first so that an unbound wrapper leaves an empty string rather than old
// bytes.
int cDlgListView::GetItemText(int row, int sub, char* buffer, int size) const {
    if (buffer && size > 0) buffer[0] = 0;
    LVITEMA item{};
    item.iSubItem = sub;
    item.pszText = buffer;
    item.cchTextMax = size;
    return int(Send(LVM_GETITEMTEXTA, WPARAM(row), reinterpret_cast<LPARAM>(&item)));
}

// The buffer is shared by all list views, so two results used in one expression are the same
// pointer.
const char* cDlgListView::GetItemTextStatic(int row, int sub) const {
    static char text[256];
    GetItemText(row, sub, text, sizeof text);
    return text;
}

int cDlgListView::GetStringWidth(const char* text) const {
    return int(Send(LVM_GETSTRINGWIDTHA, 0, reinterpret_cast<LPARAM>(text)));
}

bool cDlgListView::DeleteAllItems() const { return Send(LVM_DELETEALLITEMS, 0, 0) != 0; }

int cDlgListView::GetItemCount() const { return int(Send(LVM_GETITEMCOUNT, 0, 0)); }

int cDlgListView::GetNextItem(int start, UINT flags) const {
    return m_dialog ? int(Send(LVM_GETNEXTITEM, WPARAM(start), LPARAM(flags))) : -1;
}

bool cDlgListView::SetItemState(int row, UINT state, UINT mask) const {
    LVITEMA item{};
    item.state = state;
    item.stateMask = mask;
    return Send(LVM_SETITEMSTATE, WPARAM(row), reinterpret_cast<LPARAM>(&item)) != 0;
}

UINT cDlgListView::GetItemState(int row, UINT mask) const { return UINT(Send(LVM_GETITEMSTATE, WPARAM(row), LPARAM(mask))); }

// LVM_GETITEMRECT reads the wanted part (such as LVIR_BOUNDS) from rect->left and then overwrites
// the rectangle, so the code must be stored before sending.
bool cDlgListView::GetItemRect(int row, RECT* rect, int code) const {
    if (!rect) return false;
    rect->left = code;
    return Send(LVM_GETITEMRECT, WPARAM(row), reinterpret_cast<LPARAM>(rect)) != 0;
}

// The compare function receives the lParam of two items, not their rows. Rows added by the
// text-only InsertItem carry 0 there, so a list to be sorted needs the LVITEMA form.
bool cDlgListView::SortItems(PFNLVCOMPARE compare, LPARAM data) const {
    return Send(LVM_SORTITEMS, WPARAM(data), reinterpret_cast<LPARAM>(compare)) != 0;
}

HWND cDlgListView::GetHeader() const { return reinterpret_cast<HWND>(Send(LVM_GETHEADER, 0, 0)); }

int cDlgListView::HitTest(LVHITTESTINFO* info) const {
    return m_dialog ? int(Send(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(info))) : -1;
}

// With wParam 0 the whole set of extended styles is replaced, not just the bits given here.
void cDlgListView::SetExtendedStyle(DWORD style) const { Send(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LPARAM(style)); }

void cDlgListView::DrawColumns(HDC dc, int item, const RECT& row, int cut_at, int fit_to, int pad) const {
    constexpr UINT kText = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
    // Measures with the font selected into `dc`, so the caller must have the list's font there
    // before the columns are drawn.
    auto measure = [dc](std::string_view t) {
        SIZE size{0, 0};
        GetTextExtentPoint32A(dc, t.data(), int(t.size()), &size);
        return int(size.cx);
    };
    int left = row.left;
    LVCOLUMNA column{};
    column.mask = LVCF_FMT | LVCF_WIDTH;
    for (int i = 0; GetColumn(i, &column); ++i) {
        char text[260];
        GetItemText(item, i, text, sizeof text);
        const int width = column.cx;
        // For a column 90 wide, DrawItem (2, 2) cuts texts wider than 88 down to 88, while
        // DrawHighlight (12, 5) cuts those wider than 78 down to 85.
        if (measure(text) > width - cut_at) {
            const std::string cut = fit_text_with_ellipsis(text, width - fit_to, measure);
            RECT r{left + pad, row.top, left + width, row.bottom};
            DrawTextA(dc, cut.c_str(), int(cut.size()), &r, DT_LEFT | kText);
        } else {
            const int a = column.fmt & LVCFMT_JUSTIFYMASK;
            const UINT align = a == LVCFMT_CENTER ? DT_CENTER : a == LVCFMT_RIGHT ? DT_RIGHT : DT_LEFT;
            RECT r{left + pad, row.top + 1, left + width - pad, row.bottom};
            DrawTextA(dc, text, -1, &r, align | kText);
        }
        left += width;
    }
}

void cDlgListView::DrawItem(const DRAWITEMSTRUCT* record) {
    if (!record || int(record->CtlID) != m_id || !m_dialog) return;
    HDC dc = record->hDC;
    // The DC belongs to the sender of WM_DRAWITEM, so the colours set below are undone by
    // RestoreDC.
    const int saved = SaveDC(dc);
    const int item = int(record->itemID);
    const bool focused = (record->itemState & ODS_FOCUS) != 0;
    const bool selected = (record->itemState & ODS_SELECTED) != 0;
    const RECT row = record->rcItem;
    // GetSel therefore follows painting: it returns the row last painted as selected unless SetSel
    // or DrawHighlight stored another.
    if (selected) m_selected = item;
    // Only the active list (owner drawing on) shows its selection; a highlighted row shows too.
    COLORREF back = RGB(255, 255, 255);
    if ((selected && m_owner_draw) || IsHighlighted(item)) {
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        back = kSelectedBack;
    }
    HBRUSH brush = CreateSolidBrush(back);
    FillRect(dc, &row, brush);
    SetBkColor(dc, back);
    DrawColumns(dc, item, row, 2, 2, 1);
    // A list keeps its focused row after losing the keyboard, so the focus is checked to draw the
    // frame in one list only.
    if (focused && GetFocus() == Window()) DrawFocusRect(dc, &row);
    RestoreDC(dc, saved);
    DeleteObject(brush);
}

// The green lasts until DrawItem next paints the row, because DrawItem uses kSelectedBack for a
// highlighted row.
void cDlgListView::DrawHighlight(int item) {
    if (!m_owner_draw) return;
    m_highlight = 1;
    m_highlighted = item;
    m_selected = item;
    SetItemState(item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    HWND list = Window();
    RECT row{};
    if (!list || !GetItemRect(item, &row, LVIR_BOUNDS)) return;
    HDC dc = GetDC(list);
    // A DC from GetDC starts with the system font, and the widths measured in DrawColumns would
    // not match the list's text.
    SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(list, WM_GETFONT, 0, 0)));
    HBRUSH brush = CreateSolidBrush(kHighlightBack);
    FillRect(dc, &row, brush);
    SetBkColor(dc, kHighlightBack);
    DrawColumns(dc, item, row, 12, 5, 6);
    DrawFocusRect(dc, &row);
    ReleaseDC(list, dc);
    DeleteObject(brush);
    ShowWindow(m_dialog, SW_SHOW);
}

// With no focused row GetNextItem gives -1, GetItemRect fails and nothing is repainted. The
// background is not erased because DrawItem fills the whole row.
void cDlgListView::RedrawSelection() const {
    HWND list = Window();
    RECT row{};
    if (!list || !GetItemRect(GetNextItem(-1, LVNI_FOCUSED), &row, LVIR_BOUNDS)) return;
    InvalidateRect(list, &row, FALSE);
    UpdateWindow(list);
}

void cDlgStatic::SetImage(HBITMAP image) const { Send(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(image)); }

// An earlier tip is destroyed first, so repeated calls do not leak windows. `parent` becomes the
// owner, which AddTool gets back through GetParent.
bool cDlgToolTip::Create(HWND parent) {
    Destroy();
    InitCommonControls();
    m_tip = CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                            CW_USEDEFAULT, parent, nullptr, GetModuleHandleA(nullptr), nullptr);
    return m_tip != nullptr;
}

bool cDlgToolTip::AddTool(HWND window, const char* text) const {
    if (!m_tip) return false;
    TOOLINFOA info{};
    info.cbSize = TTTOOLINFOA_V2_SIZE;
    // The first flag makes uId a window handle, the second lets the tip watch that window's mouse
    // messages itself, so nobody has to relay them.
    info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    info.hwnd = GetParent(m_tip);
    info.uId = reinterpret_cast<UINT_PTR>(window);
    info.lpszText = const_cast<char*>(text);
    return SendMessageA(m_tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info)) != 0;
}

void cDlgToolTip::Destroy() {
    if (m_tip) DestroyWindow(m_tip);
    m_tip = nullptr;
}

void cDlgScrollBar::SetScrollPos(int pos) const {
    // The pf:: prefix is needed: the bare name would find this method instead of the system
    // function.
    if (HWND w = Window()) pf::SetScrollPos(w, SB_CTL, pos, TRUE);
}

bool cDlgColorButton::ChooseColor(u8* red, u8* green, u8* blue) {
    // Both statics outlive the call, so the chooser opens with the last accepted colour and the
    // custom colours. Cancelling returns false and leaves `last` and the outputs unchanged.
    static COLORREF last = 0;
    static COLORREF custom[16] = {};
    CHOOSECOLORA cc{};
    cc.lStructSize = sizeof cc;
    cc.hwndOwner = window::main_window();
    cc.rgbResult = last;
    cc.lpCustColors = custom;
    cc.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ENABLEHOOK;
    cc.lpfnHook = choose_color_hook;
    if (!ChooseColorA(&cc)) return false;
    last = cc.rgbResult;
    if (red) *red = GetRValue(last);
    if (green) *green = GetGValue(last);
    if (blue) *blue = GetBValue(last);
    return true;
}

// With 10 pixels a byte and width 50, "abcdef" measures 60, so "abcde...", "abcd..." and "abc..."
// are tried and "ab...", at exactly 50, is returned.
std::string fit_text_with_ellipsis(std::string_view gbk, int width, const std::function<int(std::string_view)>& measure) {
    if (measure(gbk) <= width) return std::string(gbk);
    // The character boundaries, walked from the front so that a trail byte is never taken for
    // a lead byte.
    std::vector<std::size_t> ends;
    for (std::size_t i = 0; i < gbk.size();) {
        const unsigned char b = static_cast<unsigned char>(gbk[i]);
        // The bytes B4 E6 41 give the ends 2 and 3. A lead byte with nothing after it counts as
        // one character, so the index never passes the end.
        i += b >= 0x81 && i + 1 < gbk.size() ? 2 : 1;
        ends.push_back(i);
    }
    // The first try already drops the last character, since the whole text did not fit. At k == 0
    // the bare "..." is returned even if it is too wide.
    for (std::size_t k = ends.size(); k-- > 0;) {
        std::string cut(gbk.substr(0, k == 0 ? 0 : ends[k - 1]));
        cut += "...";
        if (k == 0 || measure(cut) <= width) return cut;
    }
    // Reached only when the text is empty and still measures more than `width`, as with a negative
    // width.
    return "...";
}
