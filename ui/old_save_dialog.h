#pragma once
// The earlier save/load dialog "IDD_TRKSL_DLG": three report lists (the save slots, the quick
// saves, the slot saved last) beside a preview, the message text and the date of the selected
// row. It shares the save mode, the save and load calls and the comment dialog with the current
// save/load dialog; nothing in the game opens it. Modal, UI thread.
#include "core/types.h"
#include "platform/font/gdi.h"
#include "platform/ui/dialog.h"
#include "ui/dlg_item.h"

inline constexpr int IDC_OLD_SAVE_LIST = 1066;
inline constexpr int IDC_OLD_QUICK_LIST = 1270;
inline constexpr int IDC_OLD_LATEST_LIST = 1144;
inline constexpr int IDC_OLD_MESSAGE = 1271;
inline constexpr int IDC_OLD_PREVIEW = 1272;
inline constexpr int IDC_OLD_DATE = 1274;
inline constexpr int IDC_OLD_QUICK_LABEL = 1275;
inline constexpr int IDC_OLD_QUICK_SAVE = 1278;
inline constexpr int IDC_OLD_QUICK_LOAD = 1279;

class cTRKSaveListTab {
public:
    cTRKSaveListTab();
    ~cTRKSaveListTab();
    cTRKSaveListTab(const cTRKSaveListTab&) = delete;
    cTRKSaveListTab& operator=(const cTRKSaveListTab&) = delete;

    void Init(pf::HWND dialog);
    // List 0 the save slots, 1 the quick saves, 2 the slot saved last; k is kept inside 0..2.
    cDlgListView& List(int k) { return m_lists[clamp_list(k)]; }
    int Selection(int k) const;
    // WM_DRAWITEM of list k.
    void DrawItem(int k, const pf::DRAWITEMSTRUCT* record);
    void SetActiveList(int k);
    int GetActiveList() const { return m_active; }
    void SetInfoFont();
    void SetLastSaved(int row) { m_last_saved = row; }
    int GetLastSaved() const { return m_last_saved; }
    void ShowDateLine(int k, int row);
    void ShowSelectionInfo(pf::HWND dialog, bool force_list0);
    bool IsSlotUsed(int row) const;
    // The row's thumbnail (80 x 60, BGRX), or the no-preview bitmap for null.
    void SetPreview(const u8* thumbnail);
    pf::HWND Dialog() const { return m_dialog; }

private:
    static int clamp_list(int k) { return k < 0 ? 0 : k > 2 ? 2 : k; }

    pf::HWND m_dialog = nullptr;
    int m_active = 2;
    cDlgListView m_lists[3];
    cDlgStatic m_message, m_preview, m_date;
    pf::HFONT m_font = nullptr;
    pf::HBITMAP m_no_preview = nullptr;
    pf::HBITMAP m_thumbnail = nullptr;  // the DIB shown for a row with a picture
    u8* m_thumbnail_bits = nullptr;
    int m_last_saved = -1;
};

extern cTRKSaveListTab* g_save_list_tab;

// Opens the dialog in save mode (1) or load mode (0).
void open_old_save_load_dialog(u8 save_mode);
pf::INT_PTR old_save_load_dialog_proc(pf::HWND dialog, pf::UINT message, pf::WPARAM wParam, pf::LPARAM lParam);
bool init_old_save_load_dialog(pf::HWND dialog);
void release_old_save_load_dialog();
void fill_old_save_list(pf::HWND dialog);
void fill_old_quick_list(pf::HWND dialog);
void fill_old_latest_list(pf::HWND dialog);
// The column widths depend on whether a blank measures 10 pixels in the lists' font.
void add_old_save_columns(pf::HWND dialog, bool wide);
void add_old_quick_columns(pf::HWND dialog, bool wide);
void add_old_latest_columns(pf::HWND dialog, bool wide);
pf::LRESULT old_save_list_proc(pf::HWND list, pf::UINT message, pf::WPARAM wParam, pf::LPARAM lParam);
pf::LRESULT old_quick_list_proc(pf::HWND list, pf::UINT message, pf::WPARAM wParam, pf::LPARAM lParam);
pf::LRESULT old_latest_list_proc(pf::HWND list, pf::UINT message, pf::WPARAM wParam, pf::LPARAM lParam);
