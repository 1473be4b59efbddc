#pragma once
// The UI thread's message loop with its frame gate, the per-frame UI work, and the one-entry
// request slot through which the script thread asks the UI thread to open a dialog.
#include <atomic>
#include <thread>

#include "core/types.h"
#include "core/wake_signal.h"
#include "platform/types.h"

// The request slot: written by the script thread (type first, then pending with release), served
// and cleared by the UI thread.
extern std::atomic<u32> g_ui_request_type;
extern std::atomic<u8> g_ui_request_pending;
// The script thread runs commands only while set; last writer wins.
extern std::atomic<u8> g_script_enabled;
// Set from any thread by request_quit, served by the UI thread.
extern std::atomic<u8> g_quit_request;
// Notified whenever something a polling script reads may have changed: the UI loop after each
// batch of messages (input arrives only with messages). Other threads whose state scripts poll
// notify it too.
extern cWakeSignal g_script_wake;
// The clock value at which the frame gate last opened (UI thread only).
extern u32 g_last_frame_time;

// UI request types.
inline constexpr u32 UI_REQUEST_SAVE = 0;
inline constexpr u32 UI_REQUEST_LOAD = 1;
inline constexpr u32 UI_REQUEST_MAIN_CONFIG = 2;
inline constexpr u32 UI_REQUEST_CONFIG_SHEET = 3;
inline constexpr u32 UI_REQUEST_LOAD_FIXED_PAGE = 4;

bool frame_due(u32 rate);
void ui_frame_update();
void set_script_enabled(u8 on);
void post_ui_request(u32 type);
bool is_ui_request_free();
void run_ui_request();
void show_fps(const char* text);
// Runs until WM_QUIT and returns its wParam.
int run_message_loop();

// A one-shot interval timer. With the multimedia flag set it counts ticks of a periodic timer
// thread instead of reading the clock.
class cMultiTimer {
public:
    cMultiTimer() = default;
    ~cMultiTimer();
    cMultiTimer(const cMultiTimer&) = delete;
    cMultiTimer& operator=(const cMultiTimer&) = delete;

    void Start(i32 interval);
    bool IsDone() const;
    void SetUseMultimediaTimer(u8 on) { m_use_mm_timer = on; }

private:
    void stop_timer();

    u32 m_start = 0;
    i32 m_interval = 0;
    u8 m_use_mm_timer = 0;
    std::thread m_timer;
    std::atomic<bool> m_timer_stop{false};
};

// Puts the request slot, the script flag, the quit flag and the frame gate back to their
// initial values (tests).
void reset_ui_loop_state();
