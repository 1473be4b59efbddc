/*
 * Places the fixed parts of the message window in their working sprite records and switches the
 * window text along with them. Showing puts the base and icons on screen before the text, and
 * hiding takes the text away first. The button picture, mode icons, wait cursor and choice rows
 * only change working records, so they appear at the next commit_sprites.
 */
#include "scene/message_window.h"

#include "core/env_config.h"
#include "platform/os/clock.h"
#include "scene/sprite_records.h"
#include "script/script_memory.h"
#include "script/text_engine.h"

cWindowPartHooks g_window_part_hooks;

namespace {

// One frame step of the script: a text step, then the layers go to the screen.
void frame_step() {
    // The text step comes first so that sprites it changes go out in the same commit.
    text_output_step(1);
    commit_sprites();
}

u8 skip_toggle() { return g_window_part_hooks.skip_toggle ? g_window_part_hooks.skip_toggle() : 0; }

struct cWaitCursorClock {
    bool started = false;
    u32 last = 0;
    i32 frame = 0;
};
cWaitCursorClock g_wait_cursor;

}  // namespace

void message_window_base_show() {
    set_sprite(SPRITE_WINDOW_BASE, 0, 320, 640, 160, WINDOW_PARTS_SLOT, 0, 119);
    mode_icons_update(g_env_config.GetAutoMode());
    frame_step();
}

void message_window_show() {
    message_window_base_show();
    text_show_window(0, true);
}

void message_window_hide() {
    text_show_window(0, false);
    message_window_parts_hide();
}

void message_window_parts_hide() {
    for (i32 layer : {9, 10, 13, 14, 15, 16}) reset_sprite(layer_record(layer));
    frame_step();
}

void message_window_show_commit() {
    message_window_show();
    commit_sprites();
}

void message_window_hide_commit() {
    message_window_hide();
    commit_sprites();
}

void button_picture_show(u16 n) {
    if (n == 0) {
        hide_sprite(SPRITE_BUTTON_PICTURE);
        return;
    }
    set_sprite_colour(SPRITE_BUTTON_PICTURE, 128, 128, 128, 128);
    // Pictures count from 1, four to a row: n = 6 is column 1 of row 1, so its source is 150, 39.
    set_sprite(SPRITE_BUTTON_PICTURE, 6, 306, 150, 39, WINDOW_PARTS_SLOT, (n - 1) % 4 * 150, (n - 1) / 4 * 39);
}

void mode_icons_update(u8 auto_mode) {
    if (auto_mode == 1)
        set_sprite(SPRITE_AUTO_ICON, 472, 323, 30, 30, WINDOW_PARTS_SLOT, 93, 280);
    else
        reset_sprite(SPRITE_AUTO_ICON);
    u8 toggle = skip_toggle();
    // When variable 96 is not 1, a toggle other than 0 or 1 leaves the icon as it is.
    if (script_var(96) == 1 || toggle == 1)
        set_sprite(SPRITE_SKIP_ICON, 503, 323, 30, 30, WINDOW_PARTS_SLOT, 124, 280);
    else if (toggle == 0)
        reset_sprite(SPRITE_SKIP_ICON);
}

void restore_mode_bytes() {
    if (g_window_part_hooks.restore_mode_bytes) g_window_part_hooks.restore_mode_bytes();
}

void wait_cursor_show() {
    if (g_window_part_hooks.window_hidden && g_window_part_hooks.window_hidden()) return;
    set_sprite_colour(SPRITE_WAIT_CURSOR, 128, 128, 128, 128);
    set_sprite(SPRITE_WAIT_CURSOR, 596, 392, 32, 47, WINDOW_PARTS_SLOT, 640, 183);
}

void wait_cursor_hide() { hide_sprite(SPRITE_WAIT_CURSOR); }

void wait_cursor_animate() {
    u32 now = pf::timeGetTime();
    if (!g_wait_cursor.started) {
        g_wait_cursor.started = true;
        g_wait_cursor.last = now;
    }
    // The unsigned difference stays right when the millisecond clock wraps. A late call still
    // advances by one frame.
    if (now - g_wait_cursor.last < 151) return;
    g_wait_cursor.last = now;
    g_wait_cursor.frame = (g_wait_cursor.frame + 1) % 8;
    cSpriteTableLock lock;
    cSpriteRecord& r = g_sprite_records[SPRITE_WAIT_CURSOR];
    // Frames 0 to 3 lie in the upper row and 4 to 7 in the lower: frame 5 reads from 672, 232.
    // Only the source changes, so a hidden cursor stays hidden.
    r.src_x = static_cast<i16>(640 + g_wait_cursor.frame % 4 * 32);
    r.src_y = static_cast<i16>(g_wait_cursor.frame < 4 ? 183 : 232);
}

void choice_rows_show(u16 count) {
    // Rows stay on the working layers (24 .. 63).
    for (i32 i = 0; i < count && 24 + i < SPRITE_LAYER_COUNT; ++i)
        set_sprite(layer_record(24 + i), 45, 106 + 39 * i, 564, 38, WINDOW_PARTS_SLOT, 0, 476);
}

void choice_row_place(i32 record) { set_sprite(record, 45, 106 + 39 * record, 566, 38, WINDOW_PARTS_SLOT, 151, 81); }

void message_window1_text_hide() {
    text_show_window(1, false);
    hide_sprite(SPRITE_AUTO_ICON);
    commit_sprites();
}
