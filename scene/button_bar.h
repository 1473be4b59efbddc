#pragma once
// The message window's button bar: calendar, quick load, quick save, auto mode, skip, backlog,
// save, load, and the small box that hides the window. The engine's click wait asks it every pass
// which button lies under the pointer (through the hit map's colour), animates the hover frame,
// shows the button's tooltip strip and runs the button's action on a confirm from the mouse or the
// pad. Everything runs on the script thread; the hidden-window bytes are read by the UI thread's
// menu too.
#include <atomic>

#include "core/types.h"

inline constexpr i32 SPRITE_BAR_PRESSED = 361;  // script layer 16
inline constexpr i32 SPRITE_BAR_TOOLTIP = 362;  // script layer 15
inline constexpr i32 SPRITE_BAR_HOVER = 367;    // script layer 10

// Buttons as the update reports them.
inline constexpr u8 BAR_CALENDAR = 1;
inline constexpr u8 BAR_QUICK_LOAD = 2;
inline constexpr u8 BAR_QUICK_SAVE = 3;
inline constexpr u8 BAR_AUTO = 4;
inline constexpr u8 BAR_SKIP = 5;
inline constexpr u8 BAR_BACKLOG = 6;
inline constexpr u8 BAR_SAVE = 7;
inline constexpr u8 BAR_LOAD = 8;
inline constexpr u8 BAR_HIDE_WINDOW = 10;
inline constexpr u8 BAR_NONE = 255;
inline constexpr u16 BAR_CLICK_SOUND = 411;
inline constexpr u32 BAR_HOVER_FRAME_MS = 100;

// The player hid the message window. Written by the script thread, read by the UI thread's menu.
extern std::atomic<u8> g_window_hidden;
// Flipped with every hide and show; the bar does nothing while it is set.
extern std::atomic<u8> g_window_hidden_toggle;

// The hover animation: frame 0..5 and the time of its last advance.
struct cButtonBarHover {
    u8 frame = 0;
    u32 last = 0;
};
extern cButtonBarHover g_button_bar_hover;

// The system screens the bar opens: the calendar and the backlog (tests install spies; a null
// entry opens nothing).
struct cButtonBarHooks {
    void (*calendar)();
    void (*backlog)();
};
extern cButtonBarHooks g_button_bar_hooks;
// The screens as the bar opens them.
cButtonBarHooks button_bar_default_hooks();

// The button under the pointer: 1..8, 10, 255 for none; 0 while the window is hidden by the
// player or when a button locked by flag 58 or 59 is under the pointer.
u8 button_bar_update();
// Tooltip 1..11 (8 and 4 become 11 while auto mode or skipping is on); 0 takes the strip away.
void button_tooltip_show(u16 n);
// Runs the button's action when confirm is newly pressed by the mouse or the pad and the button is
// not 0; returns `count`.
u16 button_bar_click(u8 button, u8 in_choice, u16 a, u16 b, u16 c, u16 count);
void button_bar_action(u8 button, u8 in_choice, u16 a, u16 b, u16 c, u16 count);
// Hides the message window for the player, or shows it again; auto and skip mode go off.
void message_window_toggle();
void toggle_window_hidden();
bool always_false();

// Hover frame and hidden-window bytes back to their start (a new game thread, tests).
void button_bar_reset();
// Gives the system screens the player's hidden window and the toggle that hides and shows it.
void button_bar_install();
