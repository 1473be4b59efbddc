/*
 * Runs the calendar as a loop that holds the caller until the player closes it or the system
 * screen is no longer alive. Opening fills the table, finds the page of the current day and shows
 * it; each pass then polls input, lets either the pointer or the keys move the highlight, and
 * handles confirm and cancel. All steps share g_state: a page turn writes selected_page, and
 * calendar_show_month fades to it before making it current_page, which the highlight, the hit
 * tests and the day panel go by. Closing takes down the sprites before it releases their picture
 * slots.
 */
#include "scene/calendar_screen.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "core/main_window.h"
#include "input/input_bind.h"
#include "input/input_if.h"
#include "platform/os/clock.h"
#include "scene/graphics_setup.h"
#include "scene/script_scene.h"
#include "scene/sprite_records.h"
#include "scene/system_screen.h"
#include "script/script_memory.h"
#include "script/sys_vars.h"
#include "script/text_engine.h"

cCalendarTable g_calendar_table;

namespace {

// Script layers of the screen.
constexpr i32 L_MONTH = 20;
constexpr i32 L_INCOMING = 21;
constexpr i32 L_SELECTION = 22;
constexpr i32 L_SPARE = 23;
constexpr i32 L_HOVER = 24;
constexpr i32 L_MARKS = 25;
constexpr i32 L_PANEL = 57;
// Day marks take layers 25 .. 56: the days past that would reach the panel's layer go unmarked.
constexpr i32 MARK_LIMIT = L_PANEL - L_MARKS;

constexpr i32 CELL_W = 80, CELL_H = 50;
constexpr i32 GRID_LEFT = 31, GRID_TOP = 95, GRID_RIGHT = 609, GRID_BOTTOM = 406;
constexpr i32 COLUMN_PITCH = 83, ROW_PITCH = 52;
constexpr u32 MOUSE_DEVICE = INPUT_DEVICE_MOUSE, PAD_DEVICE = INPUT_DEVICE_PAD;

constexpr cScreenBox PREVIOUS_ARROW{32, 32, 175, 62};
constexpr cScreenBox NEXT_ARROW{468, 32, 611, 62};
constexpr cScreenBox CLOSE_BOX{243, 418, 417, 447};

// selected_page is the page asked for and current_page the one on screen; they differ only while a
// page turn is under way.
struct cCalendarState {
    i32 current_page = 0;
    i32 selected_page = 0;
    i32 selected_cell = 0;
    // Set when the highlight has been taken away. While it is 1, the next direction press only
    // brings the highlight back without moving it, and a confirm takes the cell at the pointer's
    // coordinates.
    u8 keyboard_mode = 0;
    // The slot of the month on display, 3 or 5; the next month is loaded into the other one.
    u16 alternate_slot = 3;
    u16 window_before = 0;  // the message window selected when the screen opened
};
cCalendarState g_state;

CalendarFill g_fill = calendar_fill_default;

i32 rec(i32 layer) { return layer_record(layer); }

// Cells count row by row, seven to a row: cell 9 is column 2, row 1, at x = 2 x 83 + 31 = 197 and
// y = 52 + 95 = 147.
i32 cell_x(i32 cell) { return (cell % 7) * COLUMN_PITCH + GRID_LEFT; }
i32 cell_y(i32 cell) { return (cell / 7) * ROW_PITCH + GRID_TOP; }

const cCalendarPage& page_of(i32 page) { return g_calendar_table.pages[std::clamp(page, 0, CALENDAR_PAGE_COUNT - 1)]; }

bool is_day(i32 page, i32 cell) {
    const i32 first = calendar_first_cell(page);
    return cell >= first && cell < first + calendar_day_count(page);
}

// An empty month gives its first cell, which keeps the upper bound of the clamp in move_selection
// from falling below the lower one.
i32 last_cell(i32 page) { return calendar_first_cell(page) + std::max(calendar_day_count(page) - 1, 0); }

i32 previous_page(i32 page) { return page == 0 ? CALENDAR_PAGE_COUNT - 1 : page - 1; }
i32 next_page(i32 page) { return page == CALENDAR_PAGE_COUNT - 1 ? 0 : page + 1; }

bool in_grid(i32 x, i32 y) { return x > GRID_LEFT && x < GRID_RIGHT && y > GRID_TOP && y < GRID_BOTTOM; }
// Divides by the pitch, not the cell size, so the narrow gap after a cell still counts as that
// cell. Points inside in_grid give 0 to 41: (200, 150) is row 1, column 2, cell 9. Points outside
// must be ruled out by the caller.
i32 cell_at(i32 x, i32 y) { return ((y - GRID_TOP) / ROW_PITCH) * 7 + (x - GRID_LEFT) / COLUMN_PITCH; }

bool newly(u32 bits) { return (g_input_pressed.load() & bits) != 0; }

// Uses the same count as mark_reached_days and so reaches each layer that may hold a mark. Call it
// while the page's own table entry is still the one the marks came from.
void clear_marks(i32 page) {
    const i32 count = std::min(calendar_day_count(page), MARK_LIMIT);
    for (i32 i = 0; i < count; ++i) reset_sprite(rec(L_MARKS + i));
}

void show_full_screen(i32 layer, u16 slot) { set_sprite(rec(layer), 0, 0, 640, 480, slot, 0, 0); }

// Takes 400 ms. The new month's alpha t rises by 32 per 100 ms, while the old one stays at 128 up
// to t = 32 and then follows 160 - t: after 200 ms t is 64 and the old alpha 96. At t = 128 the
// old alpha is set straight to 0, which ends the loop.
void crossfade() {
    const u32 start = pf::timeGetTime();
    for (;;) {
        // Widened before multiplying, so a long stall cannot overflow, and capped at 128 before it
        // is narrowed.
        const u64 t64 = u64(pf::timeGetTime() - start) * 32 / 100;
        const i32 t = t64 >= 128 ? 128 : static_cast<i32>(t64);
        const i32 old_alpha = t >= 128 ? 0 : t < 33 ? 128 : std::max(160 - t, 0);
        set_sprite_colour(rec(L_INCOMING), t, 128, 128, 128);
        set_sprite_colour(rec(L_MONTH), old_alpha, 128, 128, 128);
        script_frame();
        if (old_alpha == 0 || !system_screen_alive()) return;
        pf::Sleep(1);
    }
}

void mark_reached_days(i32 page) {
    const cCalendarPage& p = page_of(page);
    const i32 first = calendar_first_cell(page);
    const i32 count = std::min(calendar_day_count(page), MARK_LIMIT);
    const u16 today = script_var(SV_CALENDAR);
    for (i32 i = 0; i < count; ++i) {
        const i32 cell = first + i;
        const u16 flag = p.cells[cell].day_flag;
        // A day counts as reached only when its own script flag is set; this holds for the current
        // day too.
        if (flag == 0 || !script_flag_a(flag)) continue;
        const i32 r = rec(L_MARKS + i);
        if (flag == today) {
            set_sprite_colour_rect(r, cell_x(cell), cell_y(cell), CELL_W, CELL_H, 0, 0, 128, 64);
        } else {
            set_sprite(r, cell_x(cell), cell_y(cell), CELL_W, CELL_H, CALENDAR_PARTS_SLOT, 0, 296);
            set_sprite_colour(r, 128, 128, 128, 128);
        }
        // One frame per mark, so the marks appear one after another; days without a mark cost no
        // frame.
        script_frame();
    }
}

void select_page(i32 page) {
    g_state.selected_page = page;
    calendar_show_month();
}

void clear_selection() {
    g_state.keyboard_mode = 1;
    g_state.selected_cell = calendar_first_cell(g_state.current_page);
    reset_sprite(rec(L_SELECTION));
}

void follow_mouse(i32 x, i32 y) {
    if (in_grid(x, y) && is_day(g_state.current_page, cell_at(x, y))) {
        g_state.selected_cell = cell_at(x, y);
        calendar_highlight_day();
    } else {
        clear_selection();
    }
    calendar_hover(x, y);
}

void move_selection(u32 pressed) {
    const i32 page = g_state.current_page;
    const i32 first = calendar_first_cell(page), last = last_cell(page);
    i32& cell = g_state.selected_cell;
    if (g_state.keyboard_mode) {
        if (pressed & (BUTTON_UP | BUTTON_DOWN | BUTTON_LEFT | BUTTON_RIGHT)) {
            g_state.keyboard_mode = 0;
            calendar_highlight_day();
        }
    } else {
        // Directions pressed together add up, each clamped in turn. The clamp may change the
        // column: in the default July, cells 15 to 32, down from 28 aims at 35 and lands on 32.
        const struct {
            u32 bit;
            i32 step;
        } moves[] = {{BUTTON_UP, -7}, {BUTTON_DOWN, 7}, {BUTTON_LEFT, -1}, {BUTTON_RIGHT, 1}};
        for (const auto& m : moves) {
            if (!(pressed & m.bit)) continue;
            cell = std::clamp(cell + m.step, first, last);
            calendar_highlight_day();
        }
    }
    // Page down turns back a month and page up forward.
    if (pressed & BUTTON_PAGE_DOWN) select_page(previous_page(page));
    // Reads current_page afresh, because page down may have just turned the page in this same
    // pass.
    if (pressed & BUTTON_PAGE_UP) select_page(next_page(g_state.current_page));
}

// False when the screen is to close.
bool confirm(i32 x, i32 y) {
    const u32 devices = g_input_devices.load();
    const bool from_mouse = (devices & MOUSE_DEVICE) != 0;
    // A mouse confirm, or one made with no highlight up, goes by the coordinates; otherwise the
    // highlighted day is taken.
    const i32 cell = from_mouse || g_state.keyboard_mode ? cell_at(x, y) : g_state.selected_cell;
    if ((!from_mouse || in_grid(x, y)) && is_day(g_state.current_page, cell)) {
        g_state.selected_cell = cell;
        calendar_day_detail();
    }
    // The arrows and the close box need a pointer, so a confirm from the keyboard alone ends here.
    if (!(devices & (MOUSE_DEVICE | PAD_DEVICE))) return true;
    if (PREVIOUS_ARROW.contains(x, y)) select_page(previous_page(g_state.current_page));
    else if (NEXT_ARROW.contains(x, y)) select_page(next_page(g_state.current_page));
    else if (CLOSE_BOX.contains(x, y)) return false;
    return true;
}

}  // namespace

// Takes effect the next time the screen opens, since only calendar_screen_open calls the fill.
// Null brings back the default.
void set_calendar_fill(CalendarFill fill) { g_fill = fill ? fill : calendar_fill_default; }

i32 calendar_first_cell(i32 page) { return std::min<i32>(page_of(page).first_cell, CALENDAR_CELL_COUNT); }

// Cut so that first cell plus count never passes CALENDAR_CELL_COUNT; loops over a page's days
// rely on this to stay inside cells, whatever the fill wrote.
i32 calendar_day_count(i32 page) {
    const i32 count = std::max<i32>(page_of(page).day_count, 0);
    return std::min(count, CALENDAR_CELL_COUNT - calendar_first_cell(page));
}

// Returns the index of the page that holds the day flag, not a count: with the default table 230
// is in August and gives 1. An unknown flag gives page 0.
i32 calendar_count_events(u16 day_flag) {
    for (i32 page = 0; page < CALENDAR_PAGE_COUNT; ++page) {
        const i32 first = calendar_first_cell(page);
        for (i32 i = 0; i < calendar_day_count(page); ++i)
            if (g_calendar_table.pages[page].cells[first + i].day_flag == day_flag) return page;
    }
    return 0;
}

void calendar_screen_open() {
    std::memset(&g_calendar_table, 0, sizeof g_calendar_table);
    g_fill(g_calendar_table);
    g_state = {};
    g_state.window_before = g_current_window;
    g_state.alternate_slot = 3;
    // Both pages are set alike before the first show, so calendar_show_month does not release slot
    // 3, which holds no month yet.
    g_state.current_page = g_state.selected_page = calendar_count_events(script_var(SV_CALENDAR));
    // Loaded before the month is shown, because the marks of reached days are cut from this slot.
    vbank_load(CALENDAR_PARTS_SLOT, CALENDAR_PARTS_PICTURE);
    calendar_show_month();
    g_state.keyboard_mode = 0;
    g_mouse_button = 0;
}

// Loads the new month into the slot that is not on display, so the old picture stays intact during
// the fade. The old marks go first, while current_page still names their page.
void calendar_show_month() {
    const u16 old_slot = g_state.alternate_slot;
    g_state.alternate_slot = old_slot == 3 ? 5 : 3;
    const u16 slot = g_state.alternate_slot;
    reset_sprite(rec(L_SELECTION));
    clear_marks(g_state.current_page);
    script_frame();

    const i32 page = g_state.selected_page;
    g_state.selected_cell = calendar_first_cell(page);
    vbank_load(slot, static_cast<u16>(CALENDAR_MONTH_PICTURE + 100 * page));
    show_full_screen(L_INCOMING, slot);
    crossfade();
    // Gets the page as an argument, as current_page is still the old one here.
    mark_reached_days(page);

    // The month layer takes over the new picture before the next script_frame, so no frame is
    // drawn without a month.
    reset_sprite(rec(L_INCOMING));
    show_full_screen(L_MONTH, slot);
    set_sprite_colour(rec(L_MONTH), 128, 128, 128, 128);
    const i32 previous = g_state.current_page;
    // Must come before the highlight, which checks the selected cell against current_page.
    g_state.current_page = page;
    calendar_highlight_day();
    script_frame();
    // Released only after the last frame that could have drawn from it. At opening the two pages
    // are equal and there is nothing to release.
    if (page != previous) release_slot(old_slot);
}

void calendar_highlight_day() {
    const i32 cell = g_state.selected_cell;
    if (!is_day(g_state.current_page, cell)) return;
    set_sprite_colour_rect(rec(L_SELECTION), cell_x(cell), cell_y(cell), CELL_W, CELL_H, 128, 64, 64, 64);
}

void calendar_hover(i32 x, i32 y) {
    const i32 r = rec(L_HOVER);
    if (PREVIOUS_ARROW.contains(x, y))
        set_sprite(r, 31, 31, 145, 32, CALENDAR_PARTS_SLOT, 2, 259);
    else if (NEXT_ARROW.contains(x, y))
        set_sprite(r, 467, 31, 145, 32, CALENDAR_PARTS_SLOT, 155, 259);
    else if (CLOSE_BOX.contains(x, y))
        set_sprite(r, 242, 417, 180, 40, CALENDAR_PARTS_SLOT, 302, 261);
    else {
        reset_sprite(r);
        return;
    }
    set_sprite_colour(r, 128, 128, 128, 128);
}

void calendar_day_detail() {
    const i32 cell = g_state.selected_cell;
    if (!is_day(g_state.current_page, cell)) return;
    const cCalendarDay& day = page_of(g_state.current_page).cells[cell];
    const char* summary = nullptr;
    // Searches from the last event down, so the latest one whose flag is set supplies the text. A
    // day with none opens no panel.
    for (i32 k = CALENDAR_EVENT_COUNT - 1; k >= 0 && summary == nullptr; --k)
        if (day.summary[k] != nullptr && script_flag_a(day.event_flags[k])) summary = day.summary[k];
    if (summary == nullptr) return;

    const i32 r = rec(L_PANEL);
    set_sprite(r, 64, 123, 512, 256, CALENDAR_PARTS_SLOT, 0, 0);
    set_sprite_colour(r, 100, 128, 128, 128);
    const u32 start = pf::timeGetTime();
    for (;;) {
        // Grows by one percent per millisecond: 40 ms in, the panel is at 40, and it stops at 100.
        const i32 scale = static_cast<i32>(std::min<u32>(pf::timeGetTime() - start, 100));
        set_sprite_centre_scale(r, 64, 123, scale, scale);
        script_frame();
        if (scale >= 100 || !system_screen_alive()) break;
        pf::Sleep(1);
    }

    msgwin_select(2);
    msgwin_define(2, 80, 166, 473, 140);
    const u8* text = reinterpret_cast<const u8*>(summary);
    text_put(text, text + std::strlen(summary));
    script_frame();
    text_flush();

    while (system_screen_alive()) {
        // Polled before the test, since g_input_pressed may still hold the confirm that opened the
        // panel.
        system_screen_poll();
        if (g_input_pressed.load() != 0) break;
        pf::Sleep(15);
    }
    msgwin_new_page();
    reset_sprite(r);
    script_frame();
}

void calendar_screen_close() {
    clear_marks(g_state.current_page);
    for (i32 layer : {L_MONTH, L_INCOMING, L_SELECTION, L_SPARE, L_HOVER, L_PANEL}) reset_sprite(rec(layer));
    if (system_screen_alive()) script_frame();
    release_slot(g_state.alternate_slot);
    release_slot(CALENDAR_PARTS_SLOT);
    // The day panel selects window 2 and leaves it selected, so the caller's window is put back
    // here.
    if (g_state.window_before != g_current_window) msgwin_select(g_state.window_before);
}

void calendar_screen_run() {
    cSystemScreenScope scope;
    calendar_screen_open();
    i32 x = 0, y = 0;
    while (system_screen_alive()) {
        system_screen_poll();
        if (system_screen_cursor(&x, &y))
            follow_mouse(x, y);
        else
            move_selection(g_input_pressed.load());
        // A confirm may close the screen through the close box; any break still passes through
        // calendar_screen_close below.
        if (newly(BUTTON_CONFIRM) && !confirm(x, y)) break;
        if (newly(BUTTON_CANCEL) || g_mouse_button.load() == 3) break;
        pf::Sleep(10);
        script_frame();
    }
    calendar_screen_close();
}
