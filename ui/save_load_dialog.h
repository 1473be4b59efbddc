#pragma once
// The save/load dialog "IDD_TRKSL_NEW_DLG" with its owner-painted slot list (the 200 save slots or
// the 30 quick-save records, rows 100 pixels apart, drawn into a back buffer and scrolled by
// pixels), and the comment dialog "IDD_COMMENT_DLG" the save manager asks for a save's comment.
// UI thread; the script thread reaches the open dialog only through WM_CLOSE.
#include <array>

#include "core/types.h"
#include "platform/font/gdi.h"
#include "platform/ui/dialog.h"
#include "save/save_format.h"

inline constexpr int IDC_SAVE_LIST_NORMAL = 1128;
inline constexpr int IDC_SAVE_LIST_QUICK = 1134;
inline constexpr int IDC_SAVE_PAGE_SWITCH = 1192;
inline constexpr int IDC_COMMENT_EDIT = 1022;
inline constexpr int IDC_SAVE_LIST_VIEW = 5000;

inline constexpr i32 SAVE_LIST_ROW_STEP = 100;
inline constexpr i32 SAVE_LIST_ROW_HEIGHT = 90;
inline constexpr i32 SAVE_LIST_NORMAL_ROWS = 200;
inline constexpr i32 SAVE_LIST_QUICK_ROWS = 30;

// The texts of one row (GBK), built when it is drawn.
struct SaveListRow {
    std::array<u8, SLOT_THUMB_BYTES> thumbnail{};
    char line[256] = {};
    char date[256] = {};
    char title[256] = {};
    char comment[256] = {};
    u32 used = 0;
};

void build_normal_save_row(i32 slot, SaveListRow& out);
void build_quick_save_row(i32 record, SaveListRow& out);
void build_save_row(i32 kind, i32 n, SaveListRow& out);

class cTRKSaveListView {
public:
    cTRKSaveListView();
    ~cTRKSaveListView() { Release(); }
    cTRKSaveListView(const cTRKSaveListView&) = delete;
    cTRKSaveListView& operator=(const cTRKSaveListView&) = delete;

    void Release();
    void CreateBackBuffer(pf::HWND window, i32 kind);
    void SetListKind(pf::HWND window, i32 kind);
    void DrawRows(i32 kind, i32 count);
    void Redraw(i32 kind);
    void Paint(pf::HWND window);
    void SetScroll(i32 x, i32 y) {
        m_scroll_x = x;
        m_scroll_y = y;
    }
    void ScrollTo(pf::HWND window, i32 y);
    void ApplyScrollRange(pf::HWND window, i32 kind);
    void SetScrollMax(i32 kind, i32 maximum);
    void OnWheel(pf::HWND window, pf::WPARAM wParam);
    void OnVScroll(pf::HWND window, pf::WPARAM wParam);
    // Moves the scroll position by `delta` pixels within the current kind's range.
    void ScrollBy(pf::HWND window, i32 delta);
    void SetSelection(i32 row) { m_selected = row; }
    i32 GetSelection() const { return m_selected; }
    i32 GetListKind() const { return m_kind; }
    void HitTest(i32 x, i32 y);
    void SetMode(i32 mode) { m_mode = mode; }
    i32 GetMode() const { return m_mode; }
    void SetSize(i32 width, i32 height) {
        m_width = width;
        m_height = height;
    }
    i32 ScrollY() const { return m_scroll_y; }
    i32 ScrollMax(i32 kind) const { return kind == 1 ? m_max_quick : m_max_normal; }
    // The back buffer's pixels (B, G, R, X rows top-down), for tests; null before CreateBackBuffer.
    const u8* Bits() const { return m_bits; }
    i32 Width() const { return m_width; }
    i32 Height() const { return m_height; }

private:
    void fill(i32 x0, i32 y0, i32 x1, i32 y1, pf::HBRUSH brush);
    void draw_thumbnail(const u8* bgrx, i32 x, i32 y);
    void text(i32 x, i32 y, const char* gbk);

    pf::HBRUSH m_normal = nullptr;
    pf::HBRUSH m_saved_last = nullptr;
    pf::HBRUSH m_selected_brush = nullptr;
    pf::HBRUSH m_background = nullptr;
    pf::HDC m_dc = nullptr;
    pf::HBITMAP m_bitmap = nullptr;
    pf::HFONT m_font = nullptr;
    u8* m_bits = nullptr;
    i32 m_scroll_x = 0, m_scroll_y = 0;
    i32 m_width = 500, m_height = 100;
    i32 m_selected = -1;
    i32 m_kind = 0;
    i32 m_max_normal = 0, m_max_quick = 0;
    i32 m_mode = 0;
};

extern u8 g_save_load_mode;
extern u8 g_page_switch_allowed;
extern pf::HWND g_save_load_dialog;
extern cTRKSaveListView* g_save_list_view;
extern pf::HWND g_save_list_window;
extern char g_save_comment[256];
extern char g_default_comment[256];
extern pf::HWND g_comment_dialog_shown;

void open_save_load_dialog(u8 save_mode, u8 page_switch_allowed);
pf::INT_PTR save_load_dialog_proc(pf::HWND dialog, pf::UINT message, pf::WPARAM wParam, pf::LPARAM lParam);
void set_save_load_page(pf::HWND dialog, const char* title);
void check_normal_list_radio(pf::HWND dialog);
bool create_save_list_view(pf::HWND dialog, i32 mode);
pf::LRESULT save_list_view_proc(pf::HWND window, pf::UINT message, pf::WPARAM wParam, pf::LPARAM lParam);
i32 get_last_saved_row(i32 mode);

// Runs the comment dialog owned by `owner`; true when it ran (the comment, possibly empty, is in
// g_save_comment).
bool open_comment_dialog(pf::HWND owner);
pf::INT_PTR comment_dialog_proc(pf::HWND dialog, pf::UINT message, pf::WPARAM wParam, pf::LPARAM lParam);
const char* get_default_comment(i32 index);
// The save manager's comment hook: -1 when the dialog could not open, else 1 with the comment.
int save_comment_hook(pf::HWND owner, char* out, u32 size);
