/*
 * Holds the script at the end of a message until something lets it go on. Each pass of click_wait
 * polls the input, takes the wait signal, advances the text, then tests the ways out in a fixed
 * order: auto mode, the leave request, and last the confirm and skip buttons. cWaitState carries
 * what one wait has seen from pass to pass. The common exit finishes the text, hides the cursor
 * and stops the voice.
 */
#include "scene/click_wait.h"

#include <algorithm>

#include "core/env_config.h"
#include "core/ui_loop.h"
#include "input/input_bind.h"
#include "input/input_glue.h"
#include "input/input_if.h"
#include "platform/os/clock.h"
#include "save/screen_restore.h"
#include "scene/button_bar.h"
#include "scene/message_window.h"
#include "scene/sprite_records.h"
#include "script/game_services.h"
#include "script/script_memory.h"
#include "script/sound_ops.h"
#include "script/sys_vars.h"
#include "script/text_engine.h"

std::atomic<u8> g_click_wait_leave{0};
cClickWaitHooks g_click_wait_hooks;

namespace {

// A pass rests at most this long: the hover animation and the auto wait are looked at again.
constexpr u32 PASS_REST_MS = 16;

bool thread_alive() { return !g_text_hooks.thread_alive || g_text_hooks.thread_alive(); }

void poll() {
    if (g_click_wait_hooks.poll)
        g_click_wait_hooks.poll();
    else
        poll_input();
}

bool popup_tracking() { return g_click_wait_hooks.popup_tracking && g_click_wait_hooks.popup_tracking(); }

// With no hook the voice counts as finished, so auto mode is not held up.
bool voice_done() { return !g_game_service_hooks.voice_done || g_game_service_hooks.voice_done(); }

void skip_and_auto_off() {
    set_skip_mode(0);
    set_auto_mode(0);
}

void mode_icons() { mode_icons_update(g_env_config.GetAutoMode()); }

struct cWaitState {
    u32 start = 0;
    u32 auto_wait = 0;
    bool cursor_shown = false;
    // Latched: once true it stays so for the rest of the wait.
    bool auto_met = false;
    bool popup_seen = false;
    u8 hit = 0;  // the button bar's last answer
};

// Step 6: the window is shown. True when the wait ends.
bool serve_confirm(cWaitState& s, bool drained) {
    // Read before clear_input_words below, as the quick-save test still needs the device.
    const u32 pressed = g_input_pressed.load();
    const u32 devices = g_input_devices.load();
    const bool wheel_back = (pressed & BUTTON_DOWN) != 0 && (devices & INPUT_DEVICE_MOUSE) != 0;
    if ((pressed & BUTTON_CONFIRM) != 0 || wheel_back) {
        clear_input_words();
        if (is_skip_active() || g_env_config.GetAutoMode()) {
            text_flush();
            skip_and_auto_off();
            s.auto_met = true;
            s.hit = 1;
            mode_icons();
        } else if (script_var_shared(SV_READ_BEFORE) != 0 && g_skip_toggle.load() == 1) {
            skip_and_auto_off();
            g_skip_toggle = 0;
            script_set_var_shared(SV_SKIP_SHOWN, 0);
            mode_icons();
        }
        // drained dates from before any flush here, so a confirm during typing only completes the
        // text and a later one ends the wait.
        if (!drained) {
            text_flush();
            return false;
        }
        // A mouse click on quick save is spent on the button and leaves the wait open.
        if (s.hit == BAR_QUICK_SAVE && (devices & INPUT_DEVICE_MOUSE) != 0) {
            skip_and_auto_off();
            return false;
        }
        return true;
    }
    if ((g_input_held.load() & BUTTON_SKIP) != 0 || is_skip_active()) {
        text_flush();
        return true;
    }
    script_set_var(SV_SKIP_STAGE, 0);
    return false;
}

// Until input arrives, the next glyph is due or a refresh has passed.
void rest(u32 seen) {
    u32 ms = PASS_REST_MS;
    const u32 glyph = text_ms_to_next_glyph(pf::timeGetTime());
    // A glyph due now still rests 1 ms, and one due in 40 ms rests 16.
    if (glyph != TEXT_NOT_DUE) ms = std::clamp<u32>(glyph, 1, PASS_REST_MS);
    g_script_wake.WaitChange(seen, ms);
}

}  // namespace

void click_wait() {
    cWaitState s;
    s.start = pf::timeGetTime();
    // Presses made before the wait must not end it.
    clear_input_words();
    refresh_skip_mode();
    script_set_var(SV_VAR_44, 0);
    s.auto_wait = g_env_config.GetAutoMode() ? static_cast<u32>(std::max(get_message_wait(), 0)) : 0;
    while (thread_alive()) {
        // Counted before the poll, so that input arriving during the pass is not slept through in
        // rest.
        const u32 seen = g_script_wake.Count();
        poll();
        if (!wait_signal_take()) {
            // Without a signal, control 0 ends the wait here and not through the common exit;
            // control 1 is lowered to 0, so the next pass without a signal ends it.
            if (script_var(SV_CLICK_WAIT_CONTROL) == 0) {
                message_window_show();
                text_flush();
                commit_sprites();
                sound_stop_voice();
                return;
            }
            if (script_var(SV_CLICK_WAIT_CONTROL) == 1) script_set_var(SV_CLICK_WAIT_CONTROL, 0);
        } else if (script_var(SV_DEFINED_WINDOWS) & 1) {
            s.hit = button_bar_update();
            button_bar_click(s.hit, 0, 0, 0, 0, 0);
        }
        if (!text_queue_empty()) text_output_step(1);
        const bool drained = text_queue_empty();
        if (drained && !s.cursor_shown) {
            wait_cursor_show();
            s.cursor_shown = true;
        }
        // The auto wait runs from the start of the wait, not from the end of the voice; the
        // unsigned difference survives a clock wrap.
        if (voice_done() && pf::timeGetTime() - s.start >= s.auto_wait) s.auto_met = true;
        if (g_env_config.GetAutoMode() && drained && s.auto_met) break;
        // The exchange consumes the request, so it ends one wait only.
        if (g_click_wait_leave.exchange(0)) break;
        if (!s.popup_seen && popup_tracking()) {
            s.popup_seen = true;
            text_flush();
        }
        if (!g_window_hidden.load()) {
            if (serve_confirm(s, drained)) break;
        } else {
            // While the window is hidden a confirm only toggles it and the wait goes on.
            if (g_input_pressed.load() & BUTTON_CONFIRM) message_window_toggle();
            script_set_var(SV_SKIP_STAGE, 0);
        }
        commit_sprites();
        rest(seen);
    }
    text_flush();
    wait_cursor_hide();
    script_set_var(SV_BUTTON_PICTURE_COPY, script_var(SV_BUTTON_PICTURE));
    button_picture_show(0);
    commit_sprites();
    sound_stop_voice();
}
