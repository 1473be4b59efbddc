#include "core/ui_loop.h"

#include <chrono>
#include <cstdio>

#include "core/game_threads.h"
#include "core/subsystems.h"
#include "core/trace.h"
#include "platform/os/clock.h"

std::atomic<u32> g_ui_request_type{0};
std::atomic<u8> g_ui_request_pending{0};
std::atomic<u8> g_script_enabled{1};
std::atomic<u8> g_quit_request{0};
u32 g_last_frame_time = 0;
cWakeSignal g_script_wake;

namespace {

// show_fps's state (UI thread only).
u32 g_fps_last_time = 0;
u32 g_fps_count = 0;
float g_fps_rate = 0.0f;

// The tick counter that every multimedia-flag timer shares.
std::atomic<pf::LONG> g_multi_timer_ticks{0};

constexpr int MESSAGES_PER_PASS = 100;

}  // namespace

bool frame_due(u32 rate) {
    if (rate == 0) return true;
    const u32 now = pf::timeGetTime();
    // The gap is 100 / rate ms (1 ms at 60), compared as a difference so that the clock may wrap.
    const u32 gap = static_cast<u32>(100.0 / rate);
    if (now - g_last_frame_time < gap) return false;
    g_last_frame_time = now;
    return true;
}

// A pause ends at the render thread's next pass: wake it, in case it rests.
void set_script_enabled(u8 on) {
    g_script_enabled.store(on, std::memory_order_relaxed);
    if (on == 0) render_wake();
}

void post_ui_request(u32 type) {
    g_ui_request_type.store(type, std::memory_order_relaxed);
    g_ui_request_pending.store(1, std::memory_order_release);
}

bool is_ui_request_free() { return g_ui_request_pending.load(std::memory_order_acquire) == 0; }

void run_ui_request() {
    if (is_ui_request_free()) return;
    cSubsystems& s = subsystems();
    set_script_enabled(0);
    switch (g_ui_request_type.load(std::memory_order_relaxed)) {
    case UI_REQUEST_SAVE:
        s.OpenSaveLoadDialog(true, true);
        break;
    case UI_REQUEST_LOAD:
        s.OpenSaveLoadDialog(false, true);
        break;
    case UI_REQUEST_MAIN_CONFIG:
        s.OpenMainConfigDialog(false);
        break;
    case UI_REQUEST_CONFIG_SHEET:
        s.ApplySkipSetting();
        s.OpenConfigSheet();
        s.CopySettingsToVariables();
        break;
    case UI_REQUEST_LOAD_FIXED_PAGE:
        s.OpenSaveLoadDialog(false, false);
        break;
    default:
        break;
    }
    set_script_enabled(1);
    g_ui_request_pending.store(0, std::memory_order_release);
}

void ui_frame_update() {
    cSubsystems& s = subsystems();
    s.UpdateMovie();
    if (s.D3DNeedsReset() && !is_mode_switch_pending()) {
        s.D3DReset();
        render_changed();
        s.SetForegroundMainWindow();
    }
    run_ui_request();
    s.UpdateBgmFade(0);
    if (g_quit_request.load(std::memory_order_relaxed)) {
        if (s.HasSaveData()) s.SaveFlagData();
        g_quit_request.store(0, std::memory_order_relaxed);
        s.PostQuitMessage(0);
    }
}

namespace {

// How long the loop rests when no message waits: one display refresh, by which the frame work
// runs again; with the game pad on, the pad moves the cursor every millisecond as it always has.
u32 rest_ms(cSubsystems& s) {
    if (s.JoyOn()) return 1;
    static const u32 refresh_ms = (refresh_period_us() + 999) / 1000;
    return refresh_ms;
}

}  // namespace

int run_message_loop() {
    cSubsystems& s = subsystems();
    // The record keeps its content when no message was taken; the loop tests the record.
    u32 message = 0;
    pf::WPARAM wparam = 0;
    bool running = true;
    while (running) {
        bool took_any = false;
        for (int count = 0; count < MESSAGES_PER_PASS;) {
            const bool taken = s.IsWindowActive() ? s.PeekMessage(&message, &wparam) : s.GetMessage(&message, &wparam);
            if (message == LOOP_WM_QUIT) {
                running = false;
                break;
            }
            if (taken) {
                s.DispatchMessage();
                took_any = true;
                pf::Sleep(1);
            } else {
                // Nothing waits: sleep until a message is posted or the next frame is due.
                s.WaitForMessage(rest_ms(s));
            }
            ++count;
            if (!taken) break;
        }
        // Input arrives only with messages: a script polling for it may find something new.
        if (took_any) g_script_wake.Notify();
        if (frame_due(60)) {
            if (s.JoyOn()) s.MoveCursorByPad();
            ui_frame_update();
        }
    }
    return static_cast<int>(wparam);
}

void show_fps(const char* text) {
    ++g_fps_count;
    const u32 now = pf::timeGetTime();
    const u32 elapsed = now - g_fps_last_time;
    if (elapsed <= 1000) return;
    g_fps_rate = static_cast<float>(g_fps_count / (elapsed * 0.001));
    g_fps_last_time = now;
    g_fps_count = 0;
    char title[256];
    std::snprintf(title, sizeof title, "%s  FPS %f", text, g_fps_rate);
    subsystems().SetMainWindowTitle(title);
}

cMultiTimer::~cMultiTimer() { stop_timer(); }

void cMultiTimer::stop_timer() {
    if (!m_timer.joinable()) return;
    m_timer_stop.store(true);
    m_timer.join();
}

void cMultiTimer::Start(i32 interval) {
    stop_timer();
    m_interval = interval;
    if (!m_use_mm_timer) {
        m_start = pf::timeGetTime();
        return;
    }
    g_multi_timer_ticks.store(0);
    m_timer_stop.store(false);
    // A periodic timer of `interval` ms that stops itself once the shared count reaches `interval`.
    m_timer = std::thread([this, interval] {
        const auto period = std::chrono::milliseconds(interval > 0 ? interval : 1);
        auto next = std::chrono::steady_clock::now() + period;
        while (!m_timer_stop.load()) {
            std::this_thread::sleep_until(next);
            next += period;
            const pf::LONG before = g_multi_timer_ticks.fetch_add(1);
            if (before == 0) {
                trace("cMultiTimer : Add time_count error");
            } else if (before + 1 >= interval) {
                return;
            }
        }
    });
}

bool cMultiTimer::IsDone() const {
    if (!m_use_mm_timer) return static_cast<i32>(pf::timeGetTime() - m_start) >= m_interval;
    return g_multi_timer_ticks.load() >= m_interval;
}

void reset_ui_loop_state() {
    g_ui_request_type.store(0);
    g_ui_request_pending.store(0);
    g_script_enabled.store(1);
    g_quit_request.store(0);
    g_last_frame_time = 0;
}
