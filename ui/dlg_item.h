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

// Report list views: nothing of this program shows one, but the save dialogs of the earlier
// design keep their owner-drawn rows; the drawing's text fitting is here.
class cDlgListView : public cDlgItem {
public:
    int InsertColumn(int index, const char* text, int width, int format) const;
    int InsertItem(int row, const char* text) const;
    bool SetItemText(int row, int sub, const char* text) const;
    int GetItemText(int row, int sub, char* buffer, int size) const;
    bool DeleteAllItems() const;
    int GetItemCount() const;
    int GetNextItem(int start, pf::UINT flags) const;
    bool SetItemState(int row, pf::UINT state, pf::UINT mask) const;
    void SetExtendedStyle(pf::DWORD style) const;
    int GetSel() const { return m_selected; }
    void SetSel(int item) { m_selected = item; }
    void SetOwnerDraw(bool on) { m_owner_draw = on; }
    void ClearHighlight() { m_highlight = 0; }
    bool IsOwnerDraw() const { return m_owner_draw; }

private:
    i32 m_selected = -1;
    u32 m_highlight = 0;
    i32 m_highlighted = 0;
    bool m_owner_draw = false;
};

class cDlgToolTip : public cDlgItem {
public:
    ~cDlgToolTip() override { Destroy(); }
    bool Create(pf::HWND parent);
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
