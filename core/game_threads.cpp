#include "core/game_threads.h"

#include <mutex>

#include "core/subsystems.h"
#include "core/ui_loop.h"
#include "platform/os/clock.h"
#include "platform/window/window.h"

std::atomic<cHThread*> g_game_threads{nullptr};

std::atomic<u8> g_draw_off{0};
std::atomic<u8> g_text_pass_enabled{1};
std::atomic<u8> g_render_idle{0};
// The render thread is not inside a text pass before its first frame.
std::atomic<u8> g_text_pass_done{1};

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

// The render thread marks itself so that the handshake calls it makes inside its own pass (the
// display-mode switch reloads pictures) neither wait for itself nor release another owner's hold.
thread_local bool t_on_render_thread = false;

// The thread carrying out a display-mode switch brackets its own picture reloads with an owner bit
// of its own, so that it never releases a hold of the script side.
thread_local bool t_in_mode_switch = false;

// Set while a switch runs, on either thread. With the draw-off bits it forms the same two-sided
// test as the idle flag: the switch sets it and then looks for a draw update, an update sets its
// bit and then waits for it to clear.
std::atomic<u8> g_mode_switch_running{0};

// Serialises the display-mode switch between the render thread and the UI thread (which runs it
// while a movie plays). Neither waits for the other: the one that finds it taken skips.
std::mutex g_mode_switch_lock;

// One poll of a handshake wait. On the UI thread it also serves what other threads send to the
// window: the render thread may show an error box from inside its pass, and waits for the answer.
void wait_a_moment() {
    pf::window::serve_sent();
    pf::Sleep(1);
}

bool slot_running(u32 slot) {
    cHThread* t = g_game_threads.load(std::memory_order_acquire);
    return t != nullptr && t->IsRunning(slot) != 0;
}

}  // namespace

void draw_off(u8 owner) { g_draw_off.fetch_or(owner); }
void draw_on(u8 owner) { g_draw_off.fetch_and(static_cast<u8>(~owner)); }
bool is_draw_enabled() { return g_draw_off.load() == 0; }

bool is_game_thread_alive() { return slot_running(SCRIPT_THREAD_SLOT); }
bool is_render_thread_alive() { return slot_running(RENDER_THREAD_SLOT); }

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
        t->SetSleep(RENDER_THREAD_SLOT, 15);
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

void render_pass() {
    cSubsystems& s = subsystems();
    g_render_idle.store(0);
    if (is_draw_enabled() && s.GetMovieState() == 0 && s.BeginFrame()) {
        s.DrawBackPass();
        g_text_pass_done.store(0);
        if (g_text_pass_enabled.load()) s.DrawTextPass();
        g_text_pass_done.store(1);
        s.DrawFrontPass();
        s.EndFrame();
    }
    // The switch replaces the glyph bank and reloads every picture: it is part of the pass, so
    // the script side sees the render thread idle only once it is done.
    if (s.GetMovieState() == 0) process_mode_switch();
    g_render_idle.store(1);
}

pf::DWORD render_thread_proc(void*) {
    t_on_render_thread = true;
    cHThread* t = g_game_threads.load(std::memory_order_acquire);
    while (t != nullptr && t->IsRunning(RENDER_THREAD_SLOT)) {
        t->Lock(RENDER_THREAD_SLOT);
        render_pass();
        t->Unlock(RENDER_THREAD_SLOT);
    }
    return 0;
}

void wait_render_idle() {
    if (t_on_render_thread) return;
    while (g_render_idle.load() == 0 && is_render_thread_alive()) wait_a_moment();
}

namespace {
void wait_mode_switch_done() {
    while (g_mode_switch_running.load() != 0) wait_a_moment();
}
}  // namespace

void begin_draw_update() {
    if (t_on_render_thread) return;
    if (t_in_mode_switch) {
        draw_off(DRAW_OFF_SWITCH);
        wait_render_idle();
        return;
    }
    draw_off(DRAW_OFF_SCRIPT);
    wait_render_idle();
    wait_mode_switch_done();
}

bool end_draw_update() {
    const bool alive = is_game_thread_alive();
    if (t_on_render_thread) return alive;
    if (t_in_mode_switch) {
        draw_on(DRAW_OFF_SWITCH);
        return alive;
    }
    // When the script thread no longer runs, drawing stays off.
    if (alive) draw_on(DRAW_OFF_SCRIPT);
    return alive;
}

void begin_text_update() {
    if (t_on_render_thread || t_in_mode_switch) return;
    g_text_pass_enabled.store(0);
    while (g_text_pass_done.load() == 0 && is_render_thread_alive()) wait_a_moment();
    wait_mode_switch_done();
}

void end_text_update() {
    if (t_on_render_thread || t_in_mode_switch) return;
    if (is_game_thread_alive()) g_text_pass_enabled.store(1);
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
    t_in_mode_switch = true;
    carry_out_mode_switch();
    t_in_mode_switch = false;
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
    g_draw_off.store(0);
    g_text_pass_enabled.store(1);
    g_render_idle.store(0);
    g_text_pass_done.store(1);
    g_display_mode.store(1);
    g_mode_switch_enabled.store(1);
    g_mode_switch_possible.store(1);
    g_mode_switch_pending.store(0);
    g_mode_switch_target.store(0);
    g_in_window_mode.store(1);
    g_menu_bar_shown.store(1);
    g_title_return.store(0);
    g_reset_request.store(0);
    g_mode_switch_running.store(0);
}
