#pragma once
// The state of dialog controls and the messages that read and change it. Setters never notify the
// dialog; user actions go through pf::ui::user_click and friends. UI thread (other threads reach
// controls through SendMessageA, which is served there).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"

namespace pf::ui {

struct ProgressState {
    int low = 0;
    int high = 100;
    int pos = 0;
    int step = 10;
    COLORREF bar = CLR_DEFAULT;
    COLORREF background = CLR_DEFAULT;
};

struct Control {
    HWND hwnd = nullptr;
    HWND dialog = nullptr;
    int id = 0;
    ControlKind kind = ControlKind::Static;
    DWORD style = 0;
    HBITMAP image = nullptr;  // not owned
    ProgressState progress;
    int check = 0;
    std::vector<std::string> items;
    int selection = -1;
};

// Creates a control window of the dialog from its template; null on failure.
HWND create_control(HWND dialog, const ControlTemplate& t);
// A copy of a control's state; empty for handles that are not controls.
std::optional<Control> control_state(HWND control);
void forget_control(HWND control);

// The procedure of every control window.
LRESULT control_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// A position moved into the bar's range.
int clamp_progress(const ProgressState& p, int pos);

}  // namespace pf::ui
