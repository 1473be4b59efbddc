#pragma once
// Drawing dialogs with Dear ImGui over a canvas, and the user's actions on them. UI thread.
#include "platform/ui/dialog.h"

namespace pf::ui {

// Draws `dialog` and its controls as one ImGui window at its rectangle on the canvas whose
// top-left is at `origin_x`, `origin_y` in desktop coordinates. Actions are recorded, not run.
void draw_dialog(HWND dialog, int origin_x, int origin_y, bool own_window);
// Before the frame that draws `dialog`: asks it for the colours of its statics and makes their
// font samples (the dialog procedure must not run inside a frame).
void prepare_dialog(HWND dialog);
// Runs the actions recorded while drawing (clicks, closes).
void run_dialog_actions();
// Shows a change of the dialog at once, even while no loop runs (the start-up progress dialog).
void redraw_dialog_now(HWND dialog);

}  // namespace pf::ui
