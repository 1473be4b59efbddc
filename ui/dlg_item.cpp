#include "ui/dlg_item.h"

#include <cstring>

#include "platform/window/window.h"

using namespace pf;

HWND cDlgItem::Window() const { return m_dialog ? GetDlgItem(m_dialog, m_id) : nullptr; }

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
bool cDlgCheckBox::IsChecked() const { return Send(BM_GETCHECK, 0, 0) != 0; }

void cDlgComboBox::SetCurSel(int index) const { Send(CB_SETCURSEL, WPARAM(index), 0); }
int cDlgComboBox::GetCurSel() const { return int(Send(CB_GETCURSEL, 0, 0)); }
void cDlgComboBox::AddString(const char* text) const { Send(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)); }
void cDlgComboBox::DeleteString(int index) const { Send(CB_DELETESTRING, WPARAM(index), 0); }

void cDlgListBox::SetCurSel(int index) const { Send(LB_SETCURSEL, WPARAM(index), 0); }
int cDlgListBox::GetCurSel() const { return int(Send(LB_GETCURSEL, 0, 0)); }
void cDlgListBox::AddString(const char* text) const { Send(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)); }
void cDlgListBox::DeleteString(int index) const { Send(LB_DELETESTRING, WPARAM(index), 0); }
int cDlgListBox::FindStringExact(int start, const char* text) const {
    return int(Send(LB_FINDSTRINGEXACT, WPARAM(start), reinterpret_cast<LPARAM>(text)));
}

void cDlgTrackBar::SetRange(int min, int max) const { Send(TBM_SETRANGE, 0, MAKELPARAM(WORD(min), WORD(max))); }
void cDlgTrackBar::SetPos(int pos) const { Send(TBM_SETPOS, 1, LPARAM(pos)); }
void cDlgTrackBar::SetTicFreq(int freq) const { Send(TBM_SETTICFREQ, WPARAM(freq), 0); }
void cDlgTrackBar::SetTic(int pos) const { Send(TBM_SETTIC, 0, LPARAM(pos)); }
int cDlgTrackBar::GetPos() const { return int(Send(TBM_GETPOS, 0, 0)); }

void cDlgStatic::SetText(const char* text) const {
    if (HWND w = Window()) SetWindowTextA(w, text);
}

int cDlgStatic::GetText(char* buffer) const {
    if (!buffer) return 0;
    buffer[0] = 0;
    HWND w = Window();
    return w ? GetWindowTextA(w, buffer, 256) : 0;
}

int cDlgListView::InsertColumn(int index, const char* text, int width, int format) const {
    LVCOLUMNA c{};
    c.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    c.fmt = format;
    c.cx = width;
    c.pszText = const_cast<char*>(text);
    c.iSubItem = index;
    return int(Send(LVM_INSERTCOLUMNA, WPARAM(index), reinterpret_cast<LPARAM>(&c)));
}

int cDlgListView::InsertItem(int row, const char* text) const {
    LVITEMA item{};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.pszText = const_cast<char*>(text);
    return int(Send(LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
}

bool cDlgListView::SetItemText(int row, int sub, const char* text) const {
    LVITEMA item{};
    item.iSubItem = sub;
    item.pszText = const_cast<char*>(text);
    return Send(LVM_SETITEMTEXTA, WPARAM(row), reinterpret_cast<LPARAM>(&item)) != 0;
}

int cDlgListView::GetItemText(int row, int sub, char* buffer, int size) const {
    LVITEMA item{};
    item.iSubItem = sub;
    item.pszText = buffer;
    item.cchTextMax = size;
    return int(Send(LVM_GETITEMTEXTA, WPARAM(row), reinterpret_cast<LPARAM>(&item)));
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

void cDlgListView::SetExtendedStyle(DWORD style) const { Send(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LPARAM(style)); }

void cDlgStatic::SetImage(HBITMAP image) const { Send(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(image)); }

bool cDlgToolTip::Create(HWND parent) {
    // There is no tool-tip window class here; the wrapper stays without a window.
    (void)parent;
    m_tip = nullptr;
    return false;
}

void cDlgToolTip::Destroy() {
    if (m_tip) DestroyWindow(m_tip);
    m_tip = nullptr;
}

void cDlgScrollBar::SetScrollPos(int pos) const {
    if (HWND w = Window()) pf::SetScrollPos(w, SB_CTL, pos, TRUE);
}

bool cDlgColorButton::ChooseColor(u8* red, u8* green, u8* blue) {
    static COLORREF last = 0;
    static COLORREF custom[16] = {};
    CHOOSECOLORA cc{};
    cc.lStructSize = sizeof cc;
    cc.hwndOwner = window::main_window();
    cc.rgbResult = last;
    cc.lpCustColors = custom;
    cc.Flags = CC_RGBINIT | CC_FULLOPEN;
    if (!ChooseColorA(&cc)) return false;
    last = cc.rgbResult;
    if (red) *red = GetRValue(last);
    if (green) *green = GetGValue(last);
    if (blue) *blue = GetBValue(last);
    return true;
}

std::string fit_text_with_ellipsis(std::string_view gbk, int width, const std::function<int(std::string_view)>& measure) {
    if (measure(gbk) <= width) return std::string(gbk);
    // The character boundaries, walked from the front so that a trail byte is never taken for
    // a lead byte.
    std::vector<std::size_t> ends;
    for (std::size_t i = 0; i < gbk.size();) {
        const unsigned char b = static_cast<unsigned char>(gbk[i]);
        i += b >= 0x81 && i + 1 < gbk.size() ? 2 : 1;
        ends.push_back(i);
    }
    for (std::size_t k = ends.size(); k-- > 0;) {
        std::string cut(gbk.substr(0, k == 0 ? 0 : ends[k - 1]));
        cut += "...";
        if (k == 0 || measure(cut) <= width) return cut;
    }
    return "...";
}
