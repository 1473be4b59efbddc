#pragma once
// The fixed sprites of the message window, drawn from the picture in visual-bank slot 9: its base,
// the auto and skip icons, the button picture, the click-wait cursor and the choice rows.
#include "core/types.h"

// Records of the window parts (working layers).
inline constexpr i32 SPRITE_WINDOW_BASE = 368;
inline constexpr i32 SPRITE_WAIT_CURSOR = 366;
inline constexpr i32 SPRITE_BUTTON_PICTURE = 365;
inline constexpr i32 SPRITE_AUTO_ICON = 364;
inline constexpr i32 SPRITE_SKIP_ICON = 363;
inline constexpr i32 WINDOW_PARTS_SLOT = 9;

// What the window parts read of the game services and the window procedure; each is installed
// by its owner, and a null entry reads 0 / does nothing.
struct cWindowPartHooks {
    u8 (*skip_toggle)() = nullptr;          // g_skip_toggle
    void (*restore_mode_bytes)() = nullptr;  // skip toggle, skip and auto mode from the saved bytes
    bool (*window_hidden)() = nullptr;       // the player hid the message window
};
extern cWindowPartHooks g_window_part_hooks;

void message_window_base_show();
void message_window_show();
void message_window_hide();
void message_window_parts_hide();
void message_window_show_commit();
void message_window_hide_commit();
void button_picture_show(u16 n);
void mode_icons_update(u8 auto_mode);
void restore_mode_bytes();
void wait_cursor_show();
void wait_cursor_hide();
void wait_cursor_animate();
void choice_rows_show(u16 count);
void choice_row_place(i32 record);
void message_window1_text_hide();
