#include "core/draw_handshake.h"

#include "platform/os/clock.h"
#include "platform/window/window.h"

std::atomic<cHThread*> g_game_threads{nullptr};

std::atomic<u8> g_draw_off{0};
std::atomic<u8> g_text_pass_enabled{1};
std::atomic<u8> g_render_idle{0};
// The render thread is not inside a text pass before its first frame.
std::atomic<u8> g_text_pass_done{1};
std::atomic<u8> g_mode_switch_running{0};
cWakeSignal g_render_wake;

namespace {

std::atomic<u32> g_render_changes{0};

thread_local bool t_on_render_thread = false;
thread_local bool t_in_mode_switch = false;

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

void wait_mode_switch_done() {
    while (g_mode_switch_running.load() != 0) wait_a_moment();
}

}  // namespace

bool is_game_thread_alive() { return slot_running(SCRIPT_THREAD_SLOT); }
bool is_render_thread_alive() { return slot_running(RENDER_THREAD_SLOT); }

void draw_off(u8 owner) { g_draw_off.fetch_or(owner); }
// Whatever an owner changed while drawing was off is shown by the next frame.
void draw_on(u8 owner) {
    g_draw_off.fetch_and(static_cast<u8>(~owner));
    render_changed();
}
bool is_draw_enabled() { return g_draw_off.load() == 0; }

void mark_render_thread() { t_on_render_thread = true; }
bool on_render_thread() { return t_on_render_thread; }
void set_in_mode_switch(bool on) { t_in_mode_switch = on; }

void wait_render_idle() {
    if (t_on_render_thread) return;
    while (g_render_idle.load() == 0 && is_render_thread_alive()) wait_a_moment();
}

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
    render_changed();
}

void render_wake() { g_render_wake.Notify(); }

void render_changed() {
    mark_frame_stale();
    render_wake();
}

void mark_frame_stale() { g_render_changes.fetch_add(1, std::memory_order_acq_rel); }
u32 render_change_count() { return g_render_changes.load(std::memory_order_acquire); }

void reset_draw_handshake() {
    g_draw_off.store(0);
    g_text_pass_enabled.store(1);
    g_render_idle.store(0);
    g_text_pass_done.store(1);
    g_mode_switch_running.store(0);
}
