#pragma once
// The Dear ImGui layer drawn over a window's canvas: the menu bar, message boxes and dialogs.
// UI thread only. Procedures are never called while an ImGui frame is open: what the user did is
// recorded while drawing and acted on after the frame.
#include <SDL_events.h>

#include <cstdint>
#include <functional>

#include "platform/window/resources.h"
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
// A texture id for a picture, valid until the end of the current frame.
void* ui_image_texture(const Image* image);
// The same for a picture the frame keeps until it ends (a copy made while drawing).
void* ui_frame_image(Image image);
// Records an action to run after the frame (UI thread, no ImGui frame open then).
void ui_defer(std::function<void()> action);
// Where the menu bar drew an item in the last frame (canvas pixels): `key` is the command id of
// an item, or 0x10000 + position for a top-level entry; the items of a tracked pop-up menu come
// first. False when it was not drawn.
bool ui_menu_item_rect(HWND hwnd, UINT key, IntRect* rect);
// Shows `menu` as a pop-up over the top-level window `owner` at canvas point (x, y) and runs its
// modal loop until it closes. Returns the chosen command (0 for none), or -1 when a tracked menu
// is open already.
int ui_track_popup(HWND owner, HMENU menu, int x, int y);
// Whether a menu of the window is open (its modal loop runs).
bool ui_menu_open(HWND hwnd);
void ui_reset();

}  // namespace pf::window
