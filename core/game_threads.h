#pragma once
// The game's two worker threads (slot 0 the script thread, slot 1 the render thread), the
// handshake by which the other threads keep the render thread out of picture data while they
// change it, and the switch between window and full screen that runs between two frames.
#include <atomic>

#include "core/thread_table.h"
#include "core/types.h"
#include "platform/types.h"

inline constexpr u32 SCRIPT_THREAD_SLOT = 0;
inline constexpr u32 RENDER_THREAD_SLOT = 1;

// Created and deleted by the UI thread; read by every thread.
extern std::atomic<cHThread*> g_game_threads;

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

// Display-mode bytes. Target is stored before pending (release), read after it (acquire).
extern std::atomic<u8> g_display_mode;          // 1 window, 0 full screen
extern std::atomic<u8> g_mode_switch_enabled;   // a switch may be requested now
extern std::atomic<u8> g_mode_switch_possible;  // full screen and window can both be offered
extern std::atomic<u8> g_mode_switch_pending;
extern std::atomic<u8> g_mode_switch_target;
extern std::atomic<u8> g_in_window_mode;
extern std::atomic<u8> g_menu_bar_shown;

// Set by the UI thread's return-to-title command (title return first, then the reset request with
// release); served and cleared by the script thread.
extern std::atomic<u8> g_title_return;
extern std::atomic<u8> g_reset_request;

// Creates and resumes the game threads: -1 both, 0 the script thread, 1 the render thread.
void setup_game_threads(i32 mode);
// The script thread is running.
bool is_game_thread_alive();
// The render thread is running; the handshake waits only while it is.
bool is_render_thread_alive();
void sleep_one_ms();

pf::DWORD script_thread_entry(void* parameter);
pf::DWORD script_thread_proc(void* parameter);
pf::DWORD render_thread_proc(void* parameter);
// One pass of the render thread: the frame (when drawing is on and no movie plays) and a pending
// display-mode switch, with the idle flag cleared for the whole of it.
void render_pass();

void wait_render_idle();
void begin_draw_update();
bool end_draw_update();
void begin_text_update();
void end_text_update();

void set_mode_switch_enabled(u8 on);
u8 get_display_mode();
bool is_mode_switch_pending();
void request_mode_switch(u8 target);
void process_mode_switch();

// Puts every handshake and display-mode byte back to its initial value (tests).
void reset_game_thread_state();
