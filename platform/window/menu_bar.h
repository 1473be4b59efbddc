#pragma once
// The menu bar drawn with Dear ImGui and the notifications its use sends, in the order the window
// procedure expects: WM_INITMENU on opening, WM_MENUSELECT for each highlight, then on closing
// WM_MENUSELECT(0xFFFF0000, 0) and WM_EXITMENULOOP, and last the chosen item's WM_COMMAND (posted).
// A greyed item or a greyed top-level entry gives no command.
#include <map>

#include "platform/window/menu.h"
#include "platform/window/translate.h"

namespace pf::window {

struct MenuTrack {
    // Seen while drawing the last frame.
    bool frame_open = false;  // a pop-up of the bar was open
    int open_top = -1;        // which one
    WORD open_flags = 0;
    bool have_hilite = false;
    WPARAM hilite = 0;
    HMENU hilite_menu = nullptr;
    UINT chosen = 0;  // an item chosen this frame (0 none)
    // Across frames.
    bool loop = false;  // between WM_INITMENU and WM_EXITMENULOOP
    int last_open_top = -1;
    bool have_last = false;
    WPARAM last_hilite = 0;
    UINT pending_command = 0;
    std::map<UINT, IntRect> rects;
};

// Draws the bar inside the current ImGui frame and records what the user did.
void draw_menu_bar(HMENU bar, MenuTrack& track, int width);

// Where a tracked pop-up menu stands: the point asked for (canvas pixels) and the size it drew
// at last (0 before its first frame).
struct PopupPlace {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    bool opened = false;
};
// Draws a tracked pop-up menu inside the current ImGui frame, kept inside the canvas: it opens
// right of and below the point, or left of or above it where it would not fit. Records what the
// user did in `track`; false once the menu has closed (an item chosen, a click outside, Escape).
bool draw_tracked_popup(HMENU menu, MenuTrack& track, PopupPlace& place, int width, int height);
// Sends the notifications for what the last frame recorded (no ImGui frame open).
void menu_notify(HWND hwnd, HMENU bar, MenuTrack& track);

}  // namespace pf::window
