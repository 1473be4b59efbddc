#pragma once
// Wrappers that name one dialog control by (dialog window, control identifier) and turn a call
// into the matching control message. A wrapper owns no control; an unbound one (dialog 0) sends
// nothing and reads 0.
#include <string>
#include <string_view>
#include <functional>

#include "core/types.h"
#include "platform/font/gdi.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/list_view.h"

class cDlgItem {
public:
    virtual ~cDlgItem() = default;

    void Bind(pf::HWND dialog, i32 id) {
        m_dialog = dialog;
        m_id = id;
    }
    pf::HWND Dialog() const { return m_dialog; }
    i32 Id() const { return m_id; }
    pf::HWND Window() const;

    void Enable(bool on) const;
    void Update() const;
    void Show(int command) const;

protected:
    pf::LRESULT Send(pf::UINT message, pf::WPARAM wParam, pf::LPARAM lParam) const;

    pf::HWND m_dialog = nullptr;
    i32 m_id = 0;
};

class cDlgButton : public cDlgItem {
public:
    void SetCheck(bool on) const;
    int GetCheck() const;
    void SetImage(pf::HBITMAP image) const;
};

class cDlgRadioButton : public cDlgButton {};

class cDlgCheckBox : public cDlgItem {
public:
    void SetCheck(bool on) const;
    bool IsChecked() const;
};

class cDlgComboBox : public cDlgItem {
public:
    void SetCurSel(int index) const;
    int GetCurSel() const;
    void AddString(const char* text) const;
    void DeleteString(int index) const;
};

class cDlgListBox : public cDlgItem {
public:
    void SetCurSel(int index) const;
    int GetCurSel() const;
    void AddString(const char* text) const;
    void DeleteString(int index) const;
    int FindStringExact(int start, const char* text) const;
};

class cDlgTrackBar : public cDlgItem {
public:
    // Each end is passed as a 16-bit value (a minimum of -50 as its two's complement).
    void SetRange(int min, int max) const;
    void SetPos(int pos) const;
    void SetTicFreq(int freq) const;
    void SetTic(int pos) const;
    int GetPos() const;
    void SetLineSize(int) const {}
};

class cDlgStatic : public cDlgItem {
public:
    void SetText(const char* text) const;
    // At most 256 bytes with the terminator.
    int GetText(char* buffer) const;
    void SetImage(pf::HBITMAP image) const;
};

// Report list views: only the earlier save dialog has them. Its lists are owner-drawn: the
// dialog hands WM_DRAWITEM to DrawItem, which paints a row in the colours below and cuts a
// column's text that does not fit with "...".
class cDlgListView : public cDlgItem {
public:
    static constexpr pf::COLORREF kSelectedBack = pf::RGB(100, 100, 255);
    static constexpr pf::COLORREF kHighlightBack = pf::RGB(0, 255, 0);

    int InsertColumn(int index, const pf::LVCOLUMNA& column) const;
    int InsertColumn(int index, const char* text, int width, int format) const;
    bool GetColumn(int index, pf::LVCOLUMNA* column) const;
    int InsertItem(const pf::LVITEMA& item) const;
    int InsertItem(int row, const char* text) const;
    bool SetItemText(int row, int sub, const char* text) const;
    int GetItemText(int row, int sub, char* buffer, int size) const;
    // Into one buffer of 256 bytes that the next call overwrites.
    const char* GetItemTextStatic(int row, int sub) const;
    int GetStringWidth(const char* text) const;
    bool DeleteAllItems() const;
    int GetItemCount() const;
    int GetNextItem(int start, pf::UINT flags) const;
    bool SetItemState(int row, pf::UINT state, pf::UINT mask) const;
    pf::UINT GetItemState(int row, pf::UINT mask) const;
    bool GetItemRect(int row, pf::RECT* rect, int code) const;
    bool SortItems(pf::PFNLVCOMPARE compare, pf::LPARAM data) const;
    pf::HWND GetHeader() const;
    int HitTest(pf::LVHITTESTINFO* info) const;
    void SetExtendedStyle(pf::DWORD style) const;
    int GetSel() const { return m_selected; }
    void SetSel(int item) { m_selected = item; }
    void SetOwnerDraw(bool on) { m_owner_draw = on; }
    bool IsOwnerDraw() const { return m_owner_draw; }
    void ClearHighlight() { m_highlight = 0; }
    bool IsHighlighted(int item) const { return m_highlight && item == m_highlighted; }

    // One row of the list (WM_DRAWITEM); records of other controls are left alone.
    void DrawItem(const pf::DRAWITEMSTRUCT* record);
    // With owner drawing on: the row becomes the highlighted and selected one and is painted in
    // green at once, on the list's own DC.
    void DrawHighlight(int item);
    // Paints the focused row again now.
    void RedrawSelection() const;
    void OnNotifyA(pf::LPARAM) const {}
    void OnNotifyB(pf::LPARAM) const {}

private:
    // The column texts of `item` across `row`: a text wider than the column less `cut_at` is cut
    // with "..." to fit the column less `fit_to` and drawn from `pad` pixels in; others are drawn
    // in the column's alignment, `pad` pixels in from either side.
    void DrawColumns(pf::HDC dc, int item, const pf::RECT& row, int cut_at, int fit_to, int pad) const;

    i32 m_selected = -1;
    u32 m_highlight = 0;
    i32 m_highlighted = 0;
    bool m_owner_draw = false;
};

class cDlgToolTip : public cDlgItem {
public:
    ~cDlgToolTip() override { Destroy(); }
    bool Create(pf::HWND parent);
    // A tip for `window`, shown while the pointer rests on it.
    bool AddTool(pf::HWND window, const char* text) const;
    void Destroy();
    pf::HWND Window() const { return m_tip; }

private:
    pf::HWND m_tip = nullptr;
};

class cDlgScrollBar : public cDlgItem {
public:
    // The control's own bar (SB_CTL): SB_VERT would move a bar the control does not have.
    void SetScrollPos(int pos) const;
};

class cDlgColorButton : public cDlgItem {
public:
    // The colour chooser owned by the main window; true with the colour's bytes after OK.
    static bool ChooseColor(u8* red, u8* green, u8* blue);
};

// The longest end of `text` (GBK bytes) that fits `width` pixels when it is cut with "...":
// characters are dropped from the end one whole character at a time (a double-byte character
// is never split) until text + "..." fits, or nothing is left. Text that fits is returned as is.
std::string fit_text_with_ellipsis(std::string_view gbk, int width, const std::function<int(std::string_view)>& measure);
