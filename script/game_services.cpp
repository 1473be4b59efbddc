/*
 * Implements services behind the script commands: a timed value ramp, the read percentage, save
 * points and resume, and the skip, auto and wait logic. Installing puts one object in front of the
 * service interface already in place, which still supplies clock, random numbers and local time.
 * Skip and auto state is spread over script variables shared with the UI thread, atomics and the
 * settings, so changes should go through the setters. A save point writes its variables before it
 * copies the variables and flags, and resume starts again from those values.
 */
#include "script/game_services.h"

#include <bit>
#include <cstring>
#include <ctime>

#include "core/config_hooks.h"
#include "core/env_config.h"
#include "core/main_window.h"

#include "platform/os/rand.h"
#include "script/script_memory.h"
#include "script/services.h"
#include "script/sys_vars.h"
#include "script/vm.h"

namespace {

struct cValueRamp {
    u16 from = 0;
    u16 to = 0;
    u16 ms = 0;
    float rate = 0;
    u32 start = 0;
};

cValueRamp g_value_ramp;

// Read bits up to message 18798 count; 18788 of them make 100 percent.
constexpr u32 READ_RATE_MESSAGES = 18799;
constexpr u32 READ_RATE_FULL = 18788;
// The factor is about 100 / 18798, so 18787 read bits give 99.94, cut to 99. At 18788 the product
// would still be cut to 99, which is why the full count is tested separately.
constexpr float READ_RATE_SCALE = 0.005319715f;

}  // namespace

void value_ramp_start(u16 from, u16 to, u16 ms) {
    g_value_ramp.from = from;
    g_value_ramp.to = to;
    g_value_ramp.ms = ms;
    // From 100 to 0 in 200 gives -0.5 per clock unit, so 50 units later the value is 75. A length
    // of 0 skips the division, and value_ramp_get then returns the end value at once.
    g_value_ramp.rate = ms ? float(i32(to) - i32(from)) / float(ms) : 0.0f;
    g_value_ramp.start = g_script_services->Clock();
}

u16 value_ramp_get() {
    // Unsigned subtraction gives the right distance across a clock wrap: start 0xFFFFFFF0 and now
    // 0x10 give 32.
    u32 elapsed = g_script_services->Clock() - g_value_ramp.start;
    if (elapsed >= g_value_ramp.ms) return g_value_ramp.to;
    return static_cast<u16>(g_value_ramp.from + i32(float(elapsed) * g_value_ramp.rate));
}

u16 script_read_rate() {
    if (!g_script_read_bits) return 0;
    u32 count = 0;
    // The 2349 whole bytes cover messages 0 to 18791. The last 7 are counted bit by bit, so the
    // top bit of the final byte never adds to the rate.
    for (u32 byte = 0; byte < READ_RATE_MESSAGES / 8; ++byte) count += std::popcount(g_script_read_bits[byte]);
    for (u32 n = READ_RATE_MESSAGES / 8 * 8; n < READ_RATE_MESSAGES; ++n) count += (g_script_read_bits[n >> 3] >> (n & 7)) & 1;
    if (count >= READ_RATE_FULL) return 100;
    return static_cast<u16>(float(count) * READ_RATE_SCALE);
}

bool script_random(u16 n, u16& out) {
    out = 0;
    if (n == 0) {
        script_report_once("RANDOMの範囲が0です");
        return false;
    }
    out = static_cast<u16>(i16(g_script_services->Rand()) % i32(n));
    return true;
}

u16 random_below(u16 n) {
    pf::srand(static_cast<unsigned int>(std::time(nullptr)));
    // A range of 0 would divide by zero.
    if (n == 0) return 0;
    return static_cast<u16>(pf::rand() % n);
}

u16 get_local_time_field(u16 k) { return k <= 6 ? g_script_services->LocalTimeField(k) : 0; }

void script_save_point(u16 n) {
    // The old read state has to be fetched before the bit is set below; otherwise a first visit
    // would look already read.
    bool seen = script_read_bit(n);
    script_set_var(SV_SAVE_FILE, script_var(SV_CURRENT_FILE));
    script_set_var(SV_SAVE_PC, g_script_pc);
    script_set_var(SV_SAVE_DEPTH, static_cast<u16>(g_script_call_depth));
    script_set_var(SV_MESSAGE, n);
    if (seen) {
        script_set_var(SV_READ_BEFORE, 1);
    } else {
        script_set_var(SV_READ_BEFORE, 0);
        script_set_read_bit(n);
    }
    g_script_text->HistoryLineClear();
    // The copies come after the variable writes, so the snapshot holds the new save position. The
    // lock spans both copies, so a reader holding the same mutex cannot see half of them.
    std::lock_guard<std::mutex> lock(script_snapshot_mutex());
    if (g_script_vars && g_script_vars_snapshot) {
        std::memcpy(g_script_vars_snapshot, g_script_vars, SCRIPT_VAR_COUNT * sizeof(u16));
    }
    if (g_script_flags_a && g_script_flags_a_snapshot) {
        std::memcpy(g_script_flags_a_snapshot, g_script_flags_a, SCRIPT_FLAG_BYTES);
    }
}

void script_resume() {
    g_script_services->CopySettingsToVariables();
    if (!script_load_file(script_var(SV_SAVE_FILE))) return;
    // Execution resumes with an empty call stack; the depth kept in SV_SAVE_DEPTH is not used
    // here.
    g_script_call_depth = 0;
    if (!script_set_pc(script_var(SV_SAVE_PC))) return;
    script_save_point(script_var(SV_MESSAGE));
}

// Holds the wish to skip, apart from SV_SKIP_ON, which says whether skipping is on now. Unread
// text clears the variable but not this byte, so refresh_skip_mode can turn skipping on again.
std::atomic<u8> g_skip_toggle{0};
std::atomic<u8> g_saved_skip_toggle{0};
std::atomic<u8> g_saved_auto_mode{0};
cGameServiceHooks g_game_service_hooks;

namespace {

// Written by set_auto_mode on either thread, read by both.
std::atomic<u8> g_auto_mode{0};
// The byte toggle_saved_skip applies next.
u8 g_toggle_byte = 1;
// auto_wait_elapsed: the wait starts at the first call after the last true.
u8 g_auto_wait_latch = 1;
u32 g_auto_wait_start = 0;
// The bits WAITSTATE reported last.
u16 g_wait_state = 0;

// The skip and auto variables are written by the menu on the UI thread too.
u16 shared_var(u32 n) { return script_var_shared(n); }
void set_shared_var(u32 n, u16 v) { script_set_var_shared(n, v); }

bool unread_text_pauses_skip() { return shared_var(SV_READ_BEFORE) == 0 && g_env_config.GetSkipMode() == 0; }

u32 now() { return g_script_services->Clock(); }

constexpr u16 CHAR_COLOURS_COPIED = 7;
constexpr i32 CHAR_PALETTE_FIRST = 16;
constexpr u32 BUTTON_BAR_LOCK_FLAG_1 = 58;
constexpr u32 BUTTON_BAR_LOCK_FLAG_2 = 59;

// The VM's service interface: the clock, the generator and the local time of the services in
// place before, with WAITSTATE and the settings copy added.
class cGameServices final : public cScriptServices {
public:
    // Refuses itself as base, since forwarding Clock to itself would recurse without end.
    // Installing twice in a row therefore keeps the first base.
    void Chain(cScriptServices* base) { m_base = base != this ? base : m_base; }
    void AutoSkip() override { apply_auto_skip_setting(); }
    u16 WaitState(u16 value) override { return wait_state_bits(value); }
    u16 Rand() override { return m_base->Rand(); }
    u16 LocalTimeField(u16 k) override { return m_base->LocalTimeField(k); }
    u32 Clock() override { return m_base->Clock(); }
    void CopySettingsToVariables() override { copy_settings_to_variables(); }

private:
    cScriptServices* m_base = nullptr;
};

cGameServices g_game_services;

}  // namespace

void apply_auto_skip_setting() {
    if (!g_env_config.GetAutoSkip()) return;
    // Mode 1 asks for auto, mode 0 for skip and mode 2 for both. The toggle is stored even when
    // set_skip_mode refuses because of unread text, so refresh_skip_mode can apply it later.
    const i32 mode = g_env_config.GetAutoSkipMode();
    if (mode == 1 || mode == 2) set_auto_mode(1);
    if (mode == 0 || mode == 2) {
        g_skip_toggle.store(1);
        set_skip_mode(1);
    }
}

bool is_skip_active() {
    return shared_var(SV_SKIP_ON) != 0 && (shared_var(SV_READ_BEFORE) != 0 || g_env_config.GetSkipMode() == 1);
}

void set_skip_mode(u8 on) {
    if (on) {
        // A refused request leaves both variables as they were instead of clearing them.
        if (unread_text_pauses_skip()) return;
        set_shared_var(SV_SKIP_SHOWN, 1);
        set_shared_var(SV_SKIP_ON, 1);
    } else {
        set_shared_var(SV_SKIP_SHOWN, 0);
        set_shared_var(SV_SKIP_ON, 0);
    }
}

void refresh_skip_mode() {
    if (unread_text_pauses_skip()) {
        set_skip_mode(0);
        return;
    }
    if (g_skip_toggle.load() == 1) set_skip_mode(1);
}

void set_auto_mode(u8 on) {
    set_shared_var(SV_AUTO_MODE, on ? 1 : 0);
    g_env_config.SetAutoMode(on);
    g_auto_mode = on;
}

u8 get_auto_mode_byte() { return g_auto_mode.load(); }

void save_mode_bytes() {
    g_saved_skip_toggle = g_skip_toggle.load();
    g_saved_auto_mode = get_auto_mode_byte();
}

void restore_mode_bytes_saved() {
    const u8 skip = g_saved_skip_toggle.load();
    g_skip_toggle = skip;
    set_skip_mode(skip);
    set_auto_mode(g_saved_auto_mode.load());
}

void skip_auto_off() {
    set_shared_var(SV_READ_BEFORE, 0);
    g_skip_toggle = 0;
    set_skip_mode(0);
    set_auto_mode(0);
}

void toggle_saved_skip() {
    // Follows its own byte, not the current modes: the first call after a reset asks for both on,
    // the next for both off.
    const u8 b = g_toggle_byte;
    set_auto_mode(b);
    set_skip_mode(b);
    g_skip_toggle = b;
    g_toggle_byte = b == 1 ? 0 : 1;
}

void copy_settings_to_variables() {
    const u8 a = g_env_config.GetAutoMode();
    set_auto_mode(a);
    if (a != 0) g_saved_auto_mode = a;

    set_shared_var(SV_EFFECTS, g_env_config.GetEffectOn());
    set_shared_var(SV_BALLOON, g_env_config.GetTooltipsOn());
    set_shared_var(SV_WINDOW_ALPHA, static_cast<u16>(g_env_config.GetWindowAlpha() / 2));
    const cEnvColor window = g_env_config.GetWindowColor();
    set_shared_var(SV_WINDOW_RED, window.red);
    set_shared_var(SV_WINDOW_GREEN, window.green);
    set_shared_var(SV_WINDOW_BLUE, window.blue);

    set_shared_var(SV_SKIP_STAGE, g_env_config.GetSkipMode() == 1 ? 1 : 2);
    set_shared_var(SV_VOICE_OFF, 0);
    set_shared_var(SV_KEEP_CHOICE_COLOUR, g_env_config.GetKeepChoiceColor());

    for (u16 k = 0; k < CHAR_COLOURS_COPIED; ++k) {
        const cEnvColor c = g_env_config.GetCharTextColor(k);
        if (g_game_service_hooks.set_char_colour)
            g_game_service_hooks.set_char_colour(CHAR_PALETTE_FIRST + k, c.red, c.green, c.blue);
        g_env_config.SetCharTextColor(k, c.red, c.green, c.blue);
    }

    call_set_se_volume(g_env_config.GetSeVolume());
    call_script_bgm_volume(g_env_config.GetBgmVolume());
    g_menu_active = 0;
}

void apply_skip_setting() {
    switch (shared_var(SV_SKIP_STAGE)) {
    case 0: g_env_config.SetSkipAllowed(0); break;
    case 1: g_env_config.SetSkipMode(1); break;
    case 2: g_env_config.SetSkipMode(0); break;
    default: break;
    }
}

i32 get_message_speed() { return g_env_config.GetMesSpeed(); }
i32 get_message_wait() { return g_env_config.GetMesWait(); }
u8 get_effect_setting() { return g_env_config.GetEffectOn(); }

bool auto_wait_elapsed() {
    const u32 t = now();
    if (g_auto_wait_latch) {
        g_auto_wait_start = t;
        g_auto_wait_latch = 0;
    }
    // A negative wait from the registry counts as no wait at all.
    const i32 wait = get_message_wait();
    // The test is strict: with a wait of 500 begun at 1000, 1500 gives false and 1501 true. Even a
    // wait of 0 gives false on the call that starts it.
    if (t - g_auto_wait_start > u32(wait < 0 ? 0 : wait)) {
        g_auto_wait_latch = 1;
        return true;
    }
    return false;
}

void stamp_time(u32* out) { *out = now(); }

// Bits 1 and 2 mark text and voice done, bit 4 the pause after both. Starting from 0 with the text
// done first, calls return 1, then 3 when the voice ends, then 7 after the pause, provided the
// caller hands each result back. Passing 0 again starts a new wait.
u16 wait_state_bits(u16 value) {
    if (value == 0 && g_wait_state != 0) g_wait_state = 0;
    const cGameServiceHooks& h = g_game_service_hooks;
    const bool text_done = h.queue_drained ? h.queue_drained() : true;
    if (text_done && !(g_wait_state & 1)) {
        value |= 1;
        g_wait_state = value;
    }
    const bool voice_done = h.voice_done ? h.voice_done() : true;
    if (voice_done && !(g_wait_state & 2)) {
        value |= 2;
        g_wait_state = value;
    }
    // auto_wait_elapsed comes last because calling it starts the timer; short-circuiting keeps the
    // pause from beginning before text and voice are done.
    if (text_done && voice_done && !(g_wait_state & 4) && auto_wait_elapsed()) {
        value |= 4;
        g_wait_state = value;
    }
    return value;
}

bool is_button_bar_locked() {
    return script_flag_a(BUTTON_BAR_LOCK_FLAG_1) || script_flag_a(BUTTON_BAR_LOCK_FLAG_2);
}

void format_two_digits_fullwidth(char* s, u32 size, u32 n) {
    if (!s || size == 0) return;
    const u32 len = static_cast<u32>(strnlen(s, size));
    // Four bytes and the terminator must fit: with size 10, a length of 5 is extended and a length
    // of 6 is left unchanged. Text without a terminator measures as the full size and is left
    // alone too.
    if (len + 4 >= size) return;
    const u32 digits[2] = {(n / 10) % 10, n % 10};
    char* p = s + len;
    for (u32 d : digits) {
        *p++ = static_cast<char>(0xA3);
        *p++ = static_cast<char>(0xB0 + d);
    }
    *p = '\0';
}

void reset_scene() {
    const cGameServiceHooks& h = g_game_service_hooks;
    if (h.history_clear) h.history_clear();
    else g_script_text->LogClear();
    if (h.msgwin_reset) h.msgwin_reset();
    if (h.reset_layers) h.reset_layers();
    else g_script_scene->LayerClrAll();
    // The frame comes after the clearing, so it runs on the emptied text and layers. As with the
    // other steps that have a fallback, a hook replaces the plain interface calls.
    if (h.frame) {
        h.frame();
    } else {
        g_script_text->Step();
        g_script_scene->Frame();
    }
    script_jump_far(script_var(SV_RESET_FILE), 0);
    if (h.clear_sprite_records) h.clear_sprite_records();
}

void game_services_reset() {
    g_auto_mode = 0;
    g_skip_toggle = 0;
    g_saved_skip_toggle = 0;
    g_saved_auto_mode = 0;
    g_toggle_byte = 1;
    g_auto_wait_latch = 1;
    g_auto_wait_start = 0;
    g_wait_state = 0;
}

void game_services_install() {
    // The old interface has to be captured before the pointer is replaced, and it must exist,
    // since Clock, Rand and LocalTimeField call through it.
    g_game_services.Chain(g_script_services);
    g_script_services = &g_game_services;
}
