#pragma once
// The system screens on the real records, text engine and visual bank, with a manual clock and a
// scripted input: each poll takes the next frame of the script (input words, mouse button and
// pointer); when the script runs out the thread is taken as asked to end.
#include <cstring>
#include <deque>
#include <functional>
#include <memory>

#include "core/env_config.h"
#include "core/main_window.h"
#include "input/input_bind.h"
#include "input/input_if.h"
#include "input/menu_state.h"
#include "platform/os/clock.h"
#include "scene/system_screen.h"
#include "scene/text_sprites.h"
#include "scene_fixture.h"
#include "tests/core/recording_subsystems.h"
#include "script/text_engine.h"

// The displayed layers at one commit, with the manual clock's time.
struct CommitStep {
    u32 ms;
    cSpriteRecord rec[SPRITE_LAYER_COUNT];
    const cSpriteRecord& layer(i32 l) const { return rec[SPRITE_LAYER_COUNT - 1 - l]; }
};

struct ScriptedInput {
    u32 pressed = 0;
    u32 held = 0;
    u32 devices = 0;
    i32 mouse_button = 0;
    i32 x = -1, y = -1;  // -1: the pointer stays where it is
};

class ScreenTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        m_subsystems = std::make_unique<trk_test::RecordingSubsystems>();
        text_engine_reset();
        text_sprites_install();
        g_env_config.SetMesSpeed(0);
        s_self = this;
        g_text_hooks.thread_alive = [] { return s_self->alive; };
        g_system_screen_hooks.poll = [] { s_self->poll(); };
        g_system_screen_hooks.cursor = [](i32* x, i32* y) { return s_self->cursor(x, y); };
        g_system_screen_hooks.window_hidden = [] { return s_self->window_hidden; };
        g_system_screen_hooks.window_toggle = [] {
            s_self->window_hidden = !s_self->window_hidden;
            ++s_self->toggles;
        };
        m_clock = std::make_unique<pf::clock::ManualClock>(1000);
        script_popup_enable(1);
        script_menu_enable(1);
    }
    void TearDown() override {
        m_clock.reset();
        g_system_screen_hooks = {};
        g_text_hooks = {};
        g_input_pressed = g_input_held = g_input_devices = 0;
        g_mouse_button = 0;
        s_self = nullptr;
        set_commit_observer(nullptr);
        m_subsystems.reset();
        SceneTest::TearDown();
    }

    void poll() {
        ++polls;
        if (input.empty()) {
            alive = false;
            g_input_pressed = g_input_held = g_input_devices = 0;
            return;
        }
        const ScriptedInput in = input.front();
        input.pop_front();
        g_input_pressed = in.pressed;
        g_input_held = in.held;
        g_input_devices = in.devices;
        g_mouse_button = in.mouse_button;
        if (in.x >= 0) {
            moved = in.x != m_x || in.y != m_y;
            m_x = in.x;
            m_y = in.y;
        }
        menus_off_seen = menus_off_seen || (g_popup_menu_enabled.load() == 0);
        if (on_poll) on_poll();
    }
    bool cursor(i32* x, i32* y) {
        *x = m_x;
        *y = m_y;
        const bool m = moved;
        moved = false;
        return m;
    }

    // Frames of input, one per poll.
    void keys(u32 pressed) { input.push_back({pressed, 0, INPUT_DEVICE_KEYBOARD}); }
    void pad(u32 pressed) { input.push_back({pressed, 0, INPUT_DEVICE_PAD}); }
    void point(i32 x, i32 y) { input.push_back({0, 0, 0, 0, x, y}); }
    void click(i32 x, i32 y) { input.push_back({BUTTON_CONFIRM, BUTTON_CONFIRM, INPUT_DEVICE_MOUSE, 1, x, y}); }
    void idle(int n = 1) {
        for (int i = 0; i < n; ++i) input.push_back({});
    }

    // The displayed copy of script layer l, as the last commit left it.
    static const cSpriteRecord& shown(i32 layer) { return g_sprite_records[SPRITE_SHOWN_LAST - layer]; }
    static bool shown_active(i32 layer) { return shown(layer).active != 0; }
    static i32 shown_alpha(i32 layer) { return shown(layer).corner[0].a; }
    static u16 shown_picture(i32 layer) { return g_vis_slot_table[shown(layer).slot].picture; }
    // Glyphs of message window w on screen.
    static int glyphs_of(u8 w) {
        int n = 0;
        for (i32 r = SPRITE_TEXT_FIRST; r <= SPRITE_TEXT_LAST; ++r)
            n += g_sprite_records[r].owner == w && g_sprite_records[r].active != 0;
        return n;
    }

    // Every commit from now on goes into `steps`.
    void record_commits() {
        set_commit_observer([] {
            CommitStep st;
            st.ms = pf::timeGetTime();
            std::memcpy(st.rec, &g_sprite_records[SPRITE_SHOWN_FIRST], sizeof st.rec);
            s_self->steps.push_back(st);
        });
    }

    static inline ScreenTest* s_self = nullptr;
    std::vector<CommitStep> steps;
    std::function<void()> on_poll;
    std::deque<ScriptedInput> input;
    std::unique_ptr<pf::clock::ManualClock> m_clock;
    std::unique_ptr<trk_test::RecordingSubsystems> m_subsystems;
    bool alive = true;
    bool window_hidden = false;
    bool moved = false;
    bool menus_off_seen = false;
    int toggles = 0;
    int polls = 0;

private:
    i32 m_x = 0, m_y = 0;
};
