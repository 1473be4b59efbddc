#pragma once
// The message box as the user sees it: an ImGui modal over the main window's picture, or a small
// window of its own when there is no main window to show it on. UI thread; returns the answer.
#include "platform/window/message_box.h"

namespace pf::window {

int run_message_box(const MessageBoxCall& call);

}  // namespace pf::window
