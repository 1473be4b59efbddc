#pragma once
// The message box as the user sees it: an ImGui window over the main window's picture, or a small
// window of its own when there is no main window to show it on. UI thread.
#include "platform/window/message_box.h"

namespace pf::window {

// Shows the box and runs its modal loop; returns the answer.
int run_message_box(const MessageBoxCall& call);

// For the UI layer's frames.
bool box_on_canvas(HWND canvas);
bool any_box_open();
void note_box_texts(HWND canvas);
void draw_boxes(HWND canvas, int width, int height);
// The close button of a box's own window; true when a box answered it.
bool box_close_request(HWND canvas);

}  // namespace pf::window
