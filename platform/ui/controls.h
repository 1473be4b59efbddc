#pragma once
// The state of dialog controls and the messages that read and change it. Setters never notify the
// dialog; user actions go through pf::ui::user_click and friends. UI thread (other threads reach
// controls through SendMessageA, which is served there).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/commctrl.h"
#include "platform/ui/list_view.h"
#include "platform/window/resources.h"

namespace pf::ui {

struct ProgressState {
    int low = 0;
    int high = 100;
    int pos = 0;
    int step = 10;
    COLORREF bar = CLR_DEFAULT;
    COLORREF background = CLR_DEFAULT;
};

struct TrackState {
    int min = 0;
    int max = 100;
    int pos = 0;
    int freq = 1;
    int line = 1;
    int page = 20;
    std::vector<int> tics;  // set one by one (TBM_SETTIC)
};

// What the dialog answered to WM_CTLCOLORSTATIC for a static, asked before each frame.
struct StaticLook {
    bool custom = false;
    COLORREF text = 0;
    bool transparent = false;
    COLORREF background = 0;
    bool has_brush = false;
    COLORREF brush = 0;
};

struct Control {
    HWND hwnd = nullptr;
    HWND dialog = nullptr;
    int id = 0;
    ControlKind kind = ControlKind::Static;
    DWORD style = 0;
    HBITMAP image = nullptr;  // not owned
    HICON icon = nullptr;     // STM_SETICON; not owned
    ProgressState progress;
    int check = 0;
    std::vector<std::string> items;  // combo and list boxes, as given (the dialog's bytes)
    int selection = -1;
    TrackState track;
    int scroll_pos = 0;
    UINT text_limit = 0;  // edits: the most bytes of text, 0 for no limit
    HFONT font = nullptr;  // statics drawn in a font of their own (WM_SETFONT); not owned
    StaticLook look;
    Image sample;  // the text drawn in `font`, made before the frame
    ListViewState list_view;
};

// Creates a control window of the dialog from its template; null on failure.
HWND create_control(HWND dialog, const ControlTemplate& t);
// A copy of a control's state; empty for handles that are not controls.
std::optional<Control> control_state(HWND control);
// A control's kind and style without copying its state (a long list's entries); false for
// handles that are not controls.
bool control_kind(HWND control, ControlKind* kind, DWORD* style = nullptr);
void forget_control(HWND control);

// The procedure of every control window.
LRESULT control_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// A position moved into the bar's range.
int clamp_progress(const ProgressState& p, int pos);
int clamp_track(const TrackState& t, int pos);

// Changes a control's state as the user does, without notifying: the notifying forms are in
// dialog.h (user_select and friends).
void set_selection(HWND control, int index);
void set_track_pos(HWND control, int pos);
// Scrolls a list view to show `top` as its first row and its columns `scroll_x` pixels to the left
// (kept inside what it can show); it repaints when that moved.
void set_list_view_scroll(HWND list, int top, int scroll_x);
// The edit's text, cut to its limit at a character boundary of the dialog's code page.
void set_edit_text(HWND control, const std::string& text);

// Before a frame: asks the dialog of every static for its colours and makes font samples.
void prepare_statics(HWND dialog);

// Whether a control takes part in Tab and arrow navigation.
bool is_tab_stop(ControlKind kind);

}  // namespace pf::ui
