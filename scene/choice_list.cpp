/*
 * Collects the choices of a script menu and draws them as centred rows. choice_register copies
 * each text into a fixed table and adds it to the history line, so the rows can be drawn again
 * later without the script buffer. choice_list_redraw walks that table, moving message window 1 to
 * each row before it types the text. Registering must come before drawing, since the drawn rows
 * are clipped to the registered count.
 */
#include "scene/choice_list.h"

#include <algorithm>
#include <cstring>

#include "scene/history_ring.h"
#include "scene/message_window.h"
#include "scene/script_scene.h"
#include "scene/sprite_records.h"
#include "script/script_memory.h"
#include "script/sys_vars.h"
#include "script/text_engine.h"

cChoiceItem g_choice_items[CHOICE_CAPACITY];
u16 g_choice_count = 0;
u8 g_choice_longest = 0;
cChoiceMark g_choice_marks[CHOICE_CAPACITY];
u16 g_choice_mark_count = 0;

namespace {

constexpr i32 ROW_PITCH = 39;
constexpr i32 LIST_CENTRE_X = 327;
constexpr i32 LIST_TEXT_Y = 111;
constexpr u16 LIST_WIDTH = 468;
constexpr i32 RESET_ROWS = 3;

// Window 1 is current: its cursor and origin go to (x, y) with the list's box and no pitches.
void place_window1(i32 x, i32 y, u16 count) {
    // The script variables and the window record hold the same values, so both must change
    // together.
    const u16 ux = static_cast<u16>(x), uy = static_cast<u16>(y);
    const u16 height = static_cast<u16>(count * GLYPH_CELL);
    script_set_var(SV_CURSOR_X, ux);
    script_set_var(SV_CURSOR_Y, uy);
    script_set_var(SV_ORIGIN_X, ux);
    script_set_var(SV_ORIGIN_Y, uy);
    script_set_var(SV_WINDOW_WIDTH, LIST_WIDTH);
    script_set_var(SV_WINDOW_HEIGHT, height);
    script_set_var(SV_CHAR_PITCH, 0);
    script_set_var(SV_LINE_PITCH, 0);
    cScriptWindow& w = g_message_windows[1];
    w.cursor_x = w.origin_x = ux;
    w.cursor_y = w.origin_y = uy;
    w.width = LIST_WIDTH;
    w.height = height;
    w.char_pitch = 0;
    w.line_pitch = 0;
}

}  // namespace

bool choice_register(u16 file, u16 text_start, const u8* start, const u8* end, u16 value, u16 target) {
    if (g_choice_count >= CHOICE_CAPACITY) {
        script_report_once("選択肢が多すぎます");
        return false;
    }
    if (g_choice_count == 0) history_line_clear();
    // A null or reversed range gives an empty item, and a longer text is cut to 255 bytes;
    // text_end is moved to match the cut.
    const u16 length = start && end > start ? static_cast<u16>(std::min<std::ptrdiff_t>(end - start, CHOICE_TEXT_BYTES)) : 0;
    cChoiceItem& item = g_choice_items[g_choice_count];
    item.file = file;
    item.text_start = text_start;
    item.text_end = static_cast<u16>(text_start + length);
    item.target = target;
    item.value = value;
    item.length = length;
    if (length) std::memcpy(item.text, start, length);
    g_choice_longest = static_cast<u8>(std::max<u16>(g_choice_longest, std::min<u16>(length, 255)));
    // The history gets the stored copy, so it holds the same cut text as the row.
    g_history_line_pos = text_line_append(g_history_line_pos, item.text, item.text + length);
    g_choice_count += 1;
    return true;
}

bool choice_mark_register(u16 text_start, u16 text_end, u16 value) {
    if (g_choice_mark_count >= CHOICE_CAPACITY) {
        script_report_once("選択肢が多すぎます");
        return false;
    }
    g_choice_marks[g_choice_mark_count++] = {text_start, text_end, value};
    return true;
}

i32 choice_text_width(const u8* text, u16 length) {
    // A colour code is counted by its # alone, so 11 bytes with one # make 8 bytes, 4 cells and
    // 104 pixels. Halving comes first and drops an odd byte; stray # signs cannot push the width
    // below 0.
    i32 bytes = length;
    for (u16 k = 0; k < length; ++k)
        if (text[k] == '#') bytes -= 3;
    return std::max(bytes, 0) / 2 * GLYPH_CELL;
}

void choice_list_redraw(u16 a, u16 b, u16 c, u16 count) {
    (void)a;
    (void)b;
    (void)c;
    text_flush();
    msgwin_select(1);
    text_show_window(1, true);
    script_set_var(SV_DEFINED_WINDOWS, static_cast<u16>(script_var(SV_DEFINED_WINDOWS) | 2));
    const u16 rows = std::min<u16>(count, g_choice_count);
    for (u16 i = 0; i < rows; ++i) {
        const cChoiceItem& item = g_choice_items[i];
        const i32 width = choice_text_width(item.text, item.length);
        // A 104-pixel text starts at x 275, and the third row at y 189.
        place_window1(LIST_CENTRE_X - width / 2, LIST_TEXT_Y + ROW_PITCH * i, rows);
        text_put(item.text, item.text + item.length);
        // Typed out before the next pass moves the window's cursor.
        text_flush();
        set_sprite(i, 45, 106 + ROW_PITCH * i, 574, 38, WINDOW_PARTS_SLOT, 151, 81);
    }
    commit_sprites();
    choice_rows_show(rows);
}

void script_reset_display() {
    msgwin_select(1);
    msgwin_new_page();
    for (i32 i = 0; i < RESET_ROWS; ++i) {
        reset_sprite(layer_record(24 + i));
        reset_sprite(i);
    }
    script_frame();
    // The marks keep their count here; choice_list_reset clears them too.
    g_choice_count = 0;
    g_choice_longest = 0;
}

void choice_list_reset() {
    g_choice_count = 0;
    g_choice_longest = 0;
    g_choice_mark_count = 0;
}
