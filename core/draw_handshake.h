#pragma once
// The handshake by which the threads that change picture data (the script thread, the UI thread's
// display-change handler, the movie state machine, the display-mode switch) keep the render
// thread out of it while they change it. Both the render thread and those threads use this.
#include <atomic>

#include "core/thread_table.h"
#include "core/types.h"
#include "core/wake_signal.h"

inline constexpr u32 SCRIPT_THREAD_SLOT = 0;
inline constexpr u32 RENDER_THREAD_SLOT = 1;

// The game's thread table. Created and deleted by the UI thread; read by every thread.
extern std::atomic<cHThread*> g_game_threads;
// The script thread is running.
bool is_game_thread_alive();
// The render thread is running; the handshake waits only while it is.
bool is_render_thread_alive();

// Owners that can switch drawing off. The render thread draws only while none holds it, and each
// owner switches only its own bit back on.
inline constexpr u8 DRAW_OFF_SCRIPT = 1;   // begin_draw_update / end_draw_update
inline constexpr u8 DRAW_OFF_DISPLAY = 2;  // the display-change handler
inline constexpr u8 DRAW_OFF_MOVIE = 4;    // the movie state machine
inline constexpr u8 DRAW_OFF_SWITCH = 8;   // the display-mode switch reloading pictures
extern std::atomic<u8> g_draw_off;
void draw_off(u8 owner);
void draw_on(u8 owner);
bool is_draw_enabled();

// The handshake bytes. Sequentially consistent: each side stores its own flag and then reads the
// other's, so acquire/release alone would let both pass.
extern std::atomic<u8> g_text_pass_enabled;  // written by the script side, read by the render thread
extern std::atomic<u8> g_render_idle;        // written by the render thread
extern std::atomic<u8> g_text_pass_done;     // written by the render thread

// Set while a display-mode switch runs, on either thread. With the draw-off bits it forms the same
// two-sided test as the idle flag: the switch sets it and then looks for a draw update, an update
// sets its bit and then waits for it to clear.
extern std::atomic<u8> g_mode_switch_running;

// The render thread marks itself so that the handshake calls it makes inside its own pass (the
// display-mode switch reloads pictures) neither wait for itself nor release another owner's hold.
void mark_render_thread();
bool on_render_thread();
// The thread carrying out a display-mode switch brackets its own picture reloads with an owner bit
// of its own, so that it never releases a hold of the script side.
void set_in_mode_switch(bool on);

void wait_render_idle();
void begin_draw_update();
bool end_draw_update();
void begin_text_update();
void end_text_update();

// The render thread rests while nothing it draws has changed. Every source of change wakes it:
// writes to the sprite records, the text colours, picture and glyph edits (through the handshake
// above), a device reset, a thumbnail request, a pending display-mode switch. A new source calls
// render_wake (only the records or colours changed: the frame compares them) or render_changed
// (something the frame cannot compare changed, such as a texture: the next frame is drawn).
extern cWakeSignal g_render_wake;
void render_wake();
void render_changed();
// Like render_changed, without waking the render thread (the render thread itself, when it skips a
// frame it would have drawn).
void mark_frame_stale();
// Counts render_changed and mark_frame_stale calls; the frame is redrawn when it moved.
u32 render_change_count();

// Puts the handshake bytes back to their initial values (tests).
void reset_draw_handshake();
