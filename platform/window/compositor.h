#pragma once
// The UI thread's picture of each native window: the newest game frame, the menu bar, message
// boxes and dialogs, composed in software and presented through the backend.
#include <SDL_events.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/window/window.h"

namespace pf::window {

// The game picture: the UI thread asks for the newest frame each time it composes. The function
// copies a 640 x 480 A8R8G8B8 frame into `pixels` and returns true when it has one newer than
// the last it gave.
using FrameSource = std::function<bool(std::vector<std::uint32_t>& pixels, int& width, int& height)>;
void set_frame_source(FrameSource source);

void compositor_invalidate(HWND hwnd);
void compositor_forget(HWND hwnd);
void compositor_reset();
// Feeds an input event to the UI drawn over the window (menu bar, boxes, dialogs). True when the
// UI took it and the window must not see it.
bool compositor_route_input(HWND hwnd, const SDL_Event& event);
// The close button of a window the UI draws itself (a dialog in a window of its own). True when
// handled.
bool compositor_close_request(HWND hwnd);
// True when the UI must draw a frame before it takes further events.
bool compositor_wants_frame_now();
// Composes and presents every window whose picture is due (UI thread).
void compositor_frame();
// Composes and presents one window at once, whatever the frame timing (UI thread; elsewhere it
// only marks the window for the next frame).
void compositor_present_now(HWND hwnd);
// How long the UI thread may sleep waiting for events before the next frame is due.
int compositor_wait_ms();

// The number of canvases presented since the process started (benchmarks).
unsigned long long compositor_present_count();

// Keeps a copy of each window's canvas as it was presented, for the captures below (end-to-end
// tests): without it a capture may catch a canvas that is being composed.
void compositor_keep_presented(bool on);
// The last composed canvas of a window (A8R8G8B8), for captures.
bool compositor_capture(HWND hwnd, std::vector<std::uint32_t>* pixels, int* width, int* height);
// Writes the last composed canvas of a window as PNG.
bool compositor_capture_png(HWND hwnd, const char* path);

}  // namespace pf::window
