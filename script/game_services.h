#pragma once
// The small services of the command table that live on script state alone: the value ramp, the
// read rate, random numbers, the local-time fields and the save point with its resume; the skip and
// auto modes, the settings copy, the auto-advance timer and the wait-state bits.
#include <atomic>

#include "core/types.h"

// RAMP: a linear run from `from` to `to` over `ms` milliseconds of the multimedia clock.
void value_ramp_start(u16 from, u16 to, u16 ms);
u16 value_ramp_get();
// READRATE: the percentage of messages read.
u16 script_read_rate();
// RANDOM: 0..n-1 from the C runtime's generator; n = 0 is reported and yields 0.
bool script_random(u16 n, u16& out);
// Seeds the C runtime's generator from the time and returns 0..n-1 (0 when n is 0). No command
// reaches it.
u16 random_below(u16 n);
// DATE: local-time field k, 0 for any k above 6.
u16 get_local_time_field(u16 k);
// MSGID: the save point of message n.
void script_save_point(u16 n);
// RESUME: continue a loaded game at its last save point.
void script_resume();

// Skip and auto modes. The bytes are shared with the window procedure's menu commands (UI thread).
// The player's skip request (button or menu).
extern std::atomic<u8> g_skip_toggle;
// The skip toggle and the auto-mode byte remembered when a menu opens.
extern std::atomic<u8> g_saved_skip_toggle;
extern std::atomic<u8> g_saved_auto_mode;

// Skip is on (variable 46) and the message was read before, or the setting skips unread text too.
bool is_skip_active();
// On has no effect at unread text unless the setting skips unread text.
void set_skip_mode(u8 on);
// Before a click-wait: off at unread text (unless unread text is skipped), on again at read text
// while the player's toggle is set.
void refresh_skip_mode();
void set_auto_mode(u8 on);
u8 get_auto_mode_byte();
// WM_INITMENU's copy of the two bytes, and its restore when a menu command finishes.
void save_mode_bytes();
void restore_mode_bytes_saved();
// Variable 58, the toggle, skip and auto off.
void skip_auto_off();
// Sets auto and skip mode to a remembered byte (initially 1), which then flips.
void toggle_saved_skip();

// AUTOSKIP: with TRK_MES_ASKIP on, re-enter the mode of TRK_MES_ASKIP_STG: 0 skip, 1 auto, 2 both.
void apply_auto_skip_setting();

// The settings record into the system variables (start-up, the settings dialogs, RESUME).
void copy_settings_to_variables();
// The skip stage of variable 1 back into the settings (UI thread, after the settings sheet).
void apply_skip_setting();

// The message speed and the auto-advance wait of the settings.
i32 get_message_speed();
i32 get_message_wait();
u8 get_effect_setting();

// True once the auto-advance wait (TRK_MES_WAIT) has passed since the first call after the last
// true.
bool auto_wait_elapsed();
void stamp_time(u32* out);

// WAITSTATE: bit 0 text shown, bit 1 voice done, bit 2 both and the auto wait passed; each bit
// is reported once until the variable is cleared.
u16 wait_state_bits(u16 value);

// Flag 58 or 59 of the per-game flags locks the message-window button bar.
bool is_button_bar_locked();
// Appends n / 10 and n mod 10 as full-width digits (two GBK bytes each); `size` bounds `s`.
void format_two_digits_fullwidth(char* s, u32 size, u32 n);

// The reset request: history, message windows, layers, a frame, then the reset file's label 0 and
// every sprite record inactive.
void reset_scene();

// What the services ask of the text engine, the scene and the sound. Each is installed by its
// subsystem; a null entry falls back to the VM's interfaces where one exists (queue_drained and
// voice_done then read as true).
struct cGameServiceHooks {
    bool (*queue_drained)() = nullptr;
    bool (*voice_done)() = nullptr;
    // Text palette entry (16 + k) from character colour k (0..6) of the settings.
    void (*set_char_colour)(i32 entry, u8 r, u8 g, u8 b) = nullptr;
    void (*history_clear)() = nullptr;
    void (*msgwin_reset)() = nullptr;
    void (*reset_layers)() = nullptr;
    void (*frame)() = nullptr;
    void (*clear_sprite_records)() = nullptr;
};
extern cGameServiceHooks g_game_service_hooks;

// The auto-mode byte, the latches, the wait-state memory and the mode bytes back to their start.
void game_services_reset();

// Installs the services above as the VM's service interface (WAITSTATE, RESUME's settings copy).
void game_services_install();
