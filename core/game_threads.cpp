#include "core/game_threads.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "core/subsystems.h"
#include "core/ui_loop.h"
#include "platform/os/clock.h"
#include "platform/window/backend.h"
#include "platform/window/resources.h"

std::atomic<u8> g_display_mode{1};
std::atomic<u8> g_mode_switch_enabled{1};
std::atomic<u8> g_mode_switch_possible{1};
std::atomic<u8> g_mode_switch_pending{0};
std::atomic<u8> g_mode_switch_target{0};
std::atomic<u8> g_in_window_mode{1};
std::atomic<u8> g_menu_bar_shown{1};

std::atomic<u8> g_title_return{0};
std::atomic<u8> g_reset_request{0};

namespace {

// Serialises the display-mode switch between the render thread and the UI thread (which runs it
// while a movie plays). Neither waits for the other: the one that finds it taken skips.
std::mutex g_mode_switch_lock;

}  // namespace

void sleep_one_ms() { pf::Sleep(1); }

void setup_game_threads(i32 mode) {
    cHThread* t = g_game_threads.load(std::memory_order_acquire);
    if (t == nullptr) return;
    auto create_script = [t] {
        if (!t->Create(SCRIPT_THREAD_SLOT, script_thread_entry)) return;
        t->SetSleep(SCRIPT_THREAD_SLOT, 0);
        t->SetUseLock(SCRIPT_THREAD_SLOT, 0);
    };
    auto create_render = [t] {
        if (!t->Create(RENDER_THREAD_SLOT, render_thread_proc)) return;
        // The thread paces itself to the display's refresh instead of a fixed sleep.
        t->SetSleep(RENDER_THREAD_SLOT, 0);
        t->SetUseLock(RENDER_THREAD_SLOT, 0);
    };
    switch (mode) {
    case -1:
        create_script();
        create_render();
        t->Resume(-1);
        break;
    case 0:
        create_script();
        t->Resume(SCRIPT_THREAD_SLOT);
        break;
    case 1:
        create_render();
        t->Resume(RENDER_THREAD_SLOT);
        break;
    default:
        break;
    }
}

pf::DWORD script_thread_entry(void* parameter) { return script_thread_proc(parameter); }

pf::DWORD script_thread_proc(void*) {
    cSubsystems& s = subsystems();
    cHThread* t = g_game_threads.load(std::memory_order_acquire);
    // A thread ended before it ever ran does not announce itself.
    if (t == nullptr || !t->IsRunning(SCRIPT_THREAD_SLOT)) return 0;
    s.SendInitFinished();
    if (!t->IsRunning(SCRIPT_THREAD_SLOT)) return 0;
    for (;;) {
        // A requested movie ends this thread; the movie state machine starts a new one later.
        if (s.GetMovieState() == 1) return 0;
        t->Lock(SCRIPT_THREAD_SLOT);
        if (g_script_enabled.load(std::memory_order_relaxed) && !s.IsMenuActive() && is_ui_request_free() &&
            s.IsWindowActive()) {
            s.ExecuteScriptCommand();
        } else {
            pf::Sleep(15);
        }
        s.RunLoadRequest();
        s.RunQuickLoadRequest();
        if (g_reset_request.exchange(0, std::memory_order_acquire)) {
            g_title_return.store(0, std::memory_order_relaxed);
            s.ResetScene();
        }
        pf::Sleep(0);
        t->Unlock(SCRIPT_THREAD_SLOT);
        if (!t->IsRunning(SCRIPT_THREAD_SLOT)) return 0;
    }
}

bool render_pass() {
    cSubsystems& s = subsystems();
    g_render_idle.store(0);
    bool drawn = false;
    if (is_draw_enabled() && s.GetMovieState() == 0) {
        if (s.BeginFrame()) {
            s.DrawBackPass();
            g_text_pass_done.store(0);
            if (g_text_pass_enabled.load()) s.DrawTextPass();
            g_text_pass_done.store(1);
            s.DrawFrontPass();
            s.EndFrame();
            drawn = true;
        }
    } else {
        // The frame that could not be drawn now is drawn once it can be, changed or not.
        mark_frame_stale();
    }
    // The switch replaces the glyph bank and reloads every picture: it is part of the pass, so
    // the script side sees the render thread idle only once it is done.
    if (s.GetMovieState() == 0) process_mode_switch();
    g_render_idle.store(1);
    return drawn;
}

namespace {
std::atomic<u32> g_render_period_override{0};
std::atomic<u32> g_render_rest_override{0};
}  // namespace

void set_render_period_us(u32 us) { g_render_period_override.store(us); }
void set_render_rest_ms(u32 ms) { g_render_rest_override.store(ms); }

u32 refresh_period_us() {
    // Without a display (tests) nothing is shown: the headless rate.
    if (!pf::window::display_open()) return 1000000u / 60u;
    pf::HDC dc = pf::GetDC(nullptr);
    const int hz = pf::GetDeviceCaps(dc, pf::VREFRESH);
    pf::ReleaseDC(nullptr, dc);
    return 1000000u / static_cast<u32>(hz >= 24 && hz <= 500 ? hz : 60);
}

namespace {

using steady = std::chrono::steady_clock;

// After a drawn frame: sleeps to the next refresh tick. Under a test's manual clock the wait is a
// Sleep, so that the clock advances.
void wait_next_refresh(steady::time_point& next, u32 period_us) {
    const steady::duration period = std::chrono::microseconds(period_us);
    const steady::time_point now = steady::now();
    next += period;
    // A frame that took longer than a refresh starts the count again instead of catching up.
    if (next < now) next = now;
    if (pf::clock::is_manual()) {
        pf::Sleep(period_us / 1000);
        return;
    }
    std::this_thread::sleep_until(next);
}

}  // namespace

pf::DWORD render_thread_proc(void*) {
    mark_render_thread();
    cHThread* t = g_game_threads.load(std::memory_order_acquire);
    const u32 chosen = g_render_period_override.load();
    const u32 period_us = chosen != 0 ? chosen : refresh_period_us();
    steady::time_point next = steady::now();
    while (t != nullptr && t->IsRunning(RENDER_THREAD_SLOT)) {
        const u32 seen = g_render_wake.Count();
        if (!t->IsRunning(RENDER_THREAD_SLOT)) break;
        t->Lock(RENDER_THREAD_SLOT);
        const bool drawn = render_pass();
        t->Unlock(RENDER_THREAD_SLOT);
        if (drawn) {
            wait_next_refresh(next, period_us);
        } else {
            // Nothing to show: rest until something changes (a stop request wakes it too).
            const u32 rest = g_render_rest_override.load();
            g_render_wake.WaitChange(seen, rest != 0 ? rest : RENDER_REST_MS);
            next = steady::now();
        }
    }
    return 0;
}

namespace {
void carry_out_mode_switch();
}  // namespace

void set_mode_switch_enabled(u8 on) { g_mode_switch_enabled.store(on, std::memory_order_relaxed); }
u8 get_display_mode() { return g_display_mode.load(std::memory_order_relaxed); }
bool is_mode_switch_pending() { return g_mode_switch_pending.load(std::memory_order_acquire) != 0; }

void request_mode_switch(u8 target) {
    if (!g_mode_switch_possible.load(std::memory_order_relaxed) || !g_mode_switch_enabled.load(std::memory_order_relaxed))
        return;
    if (target == g_display_mode.load(std::memory_order_relaxed)) return;
    g_mode_switch_target.store(target, std::memory_order_relaxed);
    g_mode_switch_pending.store(1, std::memory_order_release);
    set_script_enabled(0);
}

void process_mode_switch() {
    if (!is_mode_switch_pending()) {
        set_script_enabled(1);
        return;
    }
    std::unique_lock<std::mutex> lock(g_mode_switch_lock, std::try_to_lock);
    if (!lock.owns_lock()) return;
    g_mode_switch_running.store(1);
    // A draw or text update already under way (a command that was running when the switch was
    // asked for) or a display change holds the pictures: switch on a later pass, once it is done.
    // A hold left behind by a script thread that has ended does not count.
    const u8 off = g_draw_off.load();
    const bool script_holds = is_game_thread_alive() && ((off & DRAW_OFF_SCRIPT) || g_text_pass_enabled.load() == 0);
    if (script_holds || (off & DRAW_OFF_DISPLAY) || !is_mode_switch_pending()) {
        g_mode_switch_running.store(0);
        return;
    }
    set_in_mode_switch(true);
    carry_out_mode_switch();
    set_in_mode_switch(false);
    g_mode_switch_running.store(0);
}

namespace {
void carry_out_mode_switch() {
    cSubsystems& s = subsystems();
    const u8 target = g_mode_switch_target.load(std::memory_order_relaxed);
    const bool window = target != 0;
    set_script_enabled(0);
    s.KeepCharBank();
    s.PopupSetCheck(ePopup::Shortcut, 9, window);
    s.PopupSetCheck(ePopup::Shortcut, 10, !window);
    s.D3DSetWindowed(target);
    s.D3DShowError();
    g_in_window_mode.store(target, std::memory_order_relaxed);
    g_menu_bar_shown.store(target, std::memory_order_relaxed);
    s.RestoreVisualBank();
    s.CheckMainMenuItem(1045, window);
    s.CheckMainMenuItem(1046, !window);
    s.SetConfig(cfg_index::TRK_DISPMODE, target);
    set_script_enabled(1);
    s.RestoreModeBytes();
    g_display_mode.store(target, std::memory_order_relaxed);
    g_mode_switch_pending.store(0, std::memory_order_release);
    s.SetForegroundMainWindow();
    s.ShowMainWindowNormal();
}
}  // namespace

void reset_game_thread_state() {
    reset_draw_handshake();
    g_display_mode.store(1);
    g_mode_switch_enabled.store(1);
    g_mode_switch_possible.store(1);
    g_mode_switch_pending.store(0);
    g_mode_switch_target.store(0);
    g_in_window_mode.store(1);
    g_menu_bar_shown.store(1);
    g_title_return.store(0);
    g_reset_request.store(0);
}
