#pragma once
// The Dear ImGui layer drawn over a window's canvas: the menu bar, message boxes and dialogs.
// UI thread only. Procedures are never called while an ImGui frame is open: what the user did is
// recorded while drawing and acted on after the frame.
#include <SDL_events.h>

#include <cstdint>

#include "platform/window/window_state.h"

namespace pf::window {

void ui_draw(HWND hwnd, const WindowRecord& r, const Layout& l, std::uint32_t* canvas, int width, int height);
bool ui_route_input(HWND hwnd, const WindowRecord& r, const Layout& l, const SDL_Event& event);
bool ui_close_request(HWND hwnd);
bool ui_wants_frame_now();
// The window's UI needs frames even without changes (an open menu or box).
bool ui_animating(HWND hwnd);
// Runs the actions recorded during the frame (menu notifications, commands, button presses).
void ui_after_frame();
// Something modal is open somewhere.
bool ui_active();
void ui_forget(HWND hwnd);
void ui_reset();

}  // namespace pf::window
