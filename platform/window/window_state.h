#pragma once
// Internal views of a window's geometry shared by the window, menu, compositor and dialog modules.
#include "platform/window/backend.h"
#include "platform/window/window.h"
#include "platform/window/translate.h"
#include "platform/window/window_table.h"

namespace pf::window {

// A top-level window without a caption is the full-screen pop-up.
bool is_fullscreen_style(DWORD style);
// The client rectangle's size and the canvas layout of a window record.
Layout layout_of(const WindowRecord& r);
// The backend state that shows a record.
NativeState native_state_of(const WindowRecord& r);
// Applies the record's state to its native window (UI thread).
void sync_native(HWND hwnd);
// Marks the window's canvas for recomposition and wakes the UI thread.
void invalidate_canvas(HWND hwnd);
// The MK_* state of the mouse buttons as the UI thread last saw them.
WORD mouse_key_state();
// Forgets modal depth and key tracking (reset).
void reset_modal_state();
// Makes the UI thread's waits on threads and events keep serving sent messages.
void install_wait_service();
// Takes the windowing system's waiting events and turns them into messages or UI input.
void pump_events();
// Registers a class whose windows the layer draws itself (the common controls' pop-ups): they
// get no native window. Returns 0 when the class exists already.
WORD register_layer_class(const WNDCLASSEXA* wc);
// Gives a native window the picture of an icon.
void apply_icon(std::uint32_t native, HICON icon);

}  // namespace pf::window
