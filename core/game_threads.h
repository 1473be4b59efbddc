#pragma once
// The game's two worker threads (slot 0 the script thread, slot 1 the render thread) and the
// switch between window and full screen that runs between two frames. The drawing handshake the
// render thread takes part in is in core/draw_handshake.
#include <atomic>

#include "core/draw_handshake.h"
#include "core/types.h"
#include "platform/types.h"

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
void sleep_one_ms();

pf::DWORD script_thread_entry(void* parameter);
pf::DWORD script_thread_proc(void* parameter);
pf::DWORD render_thread_proc(void* parameter);
// One pass of the render thread: the frame (when drawing is on, no movie plays and the frame would
// differ from the one on screen) and a pending display-mode switch, with the idle flag cleared for
// the whole of it. Returns whether a frame was drawn.
bool render_pass();
// The render thread draws at most one frame per display refresh, and rests this long at most
// while nothing changes.
inline constexpr u32 RENDER_REST_MS = 50;
// Rests up to `ms` instead (tests that show a change wakes the thread); 0 restores the default.
void set_render_rest_ms(u32 ms);
// The display's refresh period in microseconds (60 Hz where the display does not say).
u32 refresh_period_us();
// Paces the render thread by `us` instead (tests that drive many passes); 0 restores the display's.
// Read when the render thread starts.
void set_render_period_us(u32 us);

void set_mode_switch_enabled(u8 on);
u8 get_display_mode();
bool is_mode_switch_pending();
void request_mode_switch(u8 target);
void process_mode_switch();

// Puts every handshake and display-mode byte back to its initial value (tests).
void reset_game_thread_state();
