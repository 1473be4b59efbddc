/*
 * Finds the button under the pointer from the hit map's colour, dresses it with sprites and runs
 * its action. A pass has two steps: button_bar_update turns the colour into a button number by way
 * of BUTTONS, and button_bar_click hands that number to button_bar_action on a new confirm. The
 * two hidden-window atomics link both halves: hiding the window sets them, and the update reports
 * 0 until message_window_toggle clears them again. An action that opens a screen runs it to its
 * end inside the call, which is why the values for redrawing a choice list travel through both
 * click functions.
 */
#include "scene/button_bar.h"

#include "core/env_config.h"
#include "core/main_window.h"
#include "core/ui_loop.h"
#include "input/hit_map.h"
#include "input/input_bind.h"
#include "input/input_if.h"
#include "platform/os/clock.h"
#include "save/quick_save.h"
#include "scene/backlog_screen.h"
#include "scene/calendar_screen.h"
#include "scene/choice_list.h"
#include "scene/message_window.h"
#include "scene/sprite_records.h"
#include "scene/system_screen.h"
#include "script/game_services.h"
#include "script/script_memory.h"
#include "script/sound_ops.h"
#include "script/sys_vars.h"
#include "sound/media.h"

std::atomic<u8> g_window_hidden{0};
std::atomic<u8> g_window_hidden_toggle{0};
cButtonBarHover g_button_bar_hover;
// Takes only the addresses of functions, so it does not depend on the order in which other files
// initialise their globals.
cButtonBarHooks g_button_bar_hooks = button_bar_default_hooks();

namespace {

constexpr i32 BAR_Y = 323;
constexpr i32 BAR_CELL = 30;
constexpr i32 HOVER_SOURCE_Y = 280;
constexpr i32 TOOLTIP_RIGHT = 630;
constexpr i32 TOOLTIP_Y = 447;
constexpr i32 TOOLTIP_H = 30;
constexpr u16 TOOLTIP_COUNT = 11;
constexpr u16 TOOLTIP_MODE_ON = 11;

// The hover picture goes to hover_x and is cut at source_x, except for the hide box, whose place
// show_hover spells out. The tooltip has a numbering of its own: auto is button 4 with tooltip 8,
// skip is button 5 with tooltip 4.
struct cBarButton {
    u16 colour;  // RGB565 of the hit map
    u8 button;
    i16 hover_x;
    i16 source_x;
    u8 tooltip;
    bool lockable;
};

// Colours must stay distinct, because the first match wins, and none may be 0, the value
// button_bar_update starts from.
constexpr cBarButton BUTTONS[] = {
    {0x0800, BAR_CALENDAR, 379, 0, 1, true},     {0x1000, BAR_QUICK_LOAD, 410, 31, 2, true},
    {0x1800, BAR_QUICK_SAVE, 441, 62, 3, true},  {0x2800, BAR_AUTO, 472, 93, 8, false},
    {0x3000, BAR_SKIP, 503, 124, 4, false},      {0x3800, BAR_BACKLOG, 534, 155, 5, true},
    {0x4000, BAR_SAVE, 565, 186, 6, true},       {0x5000, BAR_LOAD, 596, 217, 7, true},
    {0x5800, BAR_HIDE_WINDOW, 624, 640, 10, false},
};

// Where a strip lies in the parts picture. Row n - 1 belongs to tooltip n, so the order of the
// rows matters.
struct cTooltip {
    i16 x, y, width;
};
constexpr cTooltip TOOLTIPS[TOOLTIP_COUNT] = {
    {250, 280, 237}, {250, 308, 250}, {250, 339, 253}, {505, 280, 238}, {505, 309, 225}, {505, 339, 261},
    {505, 370, 258}, {250, 399, 281}, {530, 400, 173}, {251, 431, 170}, {574, 476, 150},
};

const cBarButton* button_of(u16 colour) {
    for (const cBarButton& b : BUTTONS)
        if (b.colour == colour) return &b;
    return nullptr;
}

u8 auto_byte() { return g_env_config.GetAutoMode(); }

void advance_hover_frame() {
    const u32 now = pf::timeGetTime();
    // Unsigned subtraction keeps the interval right when the millisecond clock wraps. One call
    // moves one frame however long the gap: after 250 ms frame 5 goes to 0, not further.
    if (now - g_button_bar_hover.last <= BAR_HOVER_FRAME_MS) return;
    g_button_bar_hover.frame = static_cast<u8>((g_button_bar_hover.frame + 1) % 6);
    g_button_bar_hover.last = now;
}

void show_hover(const cBarButton& b) {
    if (b.button == BAR_HIDE_WINDOW) {
        set_sprite(SPRITE_BAR_HOVER, 624, 344, 15, 15, WINDOW_PARTS_SLOT, 640, 152);
        return;
    }
    // The six frames lie below one another, 30 apart: frame 4 is cut at 280 + 30 x 4 = 400.
    set_sprite(SPRITE_BAR_HOVER, b.hover_x, BAR_Y, BAR_CELL, BAR_CELL, WINDOW_PARTS_SLOT, b.source_x,
               HOVER_SOURCE_Y + BAR_CELL * g_button_bar_hover.frame);
}

void show_pressed(i32 x) { set_sprite(SPRITE_BAR_PRESSED, x, BAR_Y, BAR_CELL, BAR_CELL, WINDOW_PARTS_SLOT, 640, 122); }

void clear_click() {
    g_mouse_button = 0;
    g_input_pressed = 0;
}

void click_sound() {
    if (g_sound_ops.play_se) g_sound_ops.play_se(BAR_CLICK_SOUND, false);
}

// The calendar and the backlog take the whole screen; an open choice list is put back after.
void run_screen(void (*screen)(), u8 in_choice, u16 a, u16 b, u16 c, u16 count) {
    if (in_choice) script_reset_display();
    if (screen) screen();
    // Without this the press that closed the screen could still be pending and be taken as a
    // choice by the caller.
    clear_click();
    if (in_choice) choice_list_redraw(a, b, c, count);
}

void mode_icons_from_byte() { mode_icons_update(auto_byte()); }

}  // namespace

u8 button_bar_update() {
    if (g_window_hidden_toggle.load()) return 0;
    // Dropped on each visible pass and set again below only over the auto or skip button while its
    // mode is on, so the pressed picture goes when the pointer leaves.
    reset_sprite(SPRITE_BAR_PRESSED);
    advance_hover_frame();
    u16 colour = 0;
    hit_code_at_cursor(&colour);
    const cBarButton* b = button_of(colour);
    u8 result = BAR_NONE;
    if (b && b->lockable && is_button_bar_locked()) {
        // 0 rather than BAR_NONE: button_bar_click stops at 0 before it reaches the action.
        result = 0;
    } else if (b) {
        result = b->button;
        button_tooltip_show(b->tooltip);
        show_hover(*b);
        if (b->button == BAR_AUTO) {
            if (auto_byte()) show_pressed(b->hover_x);
            mode_icons_from_byte();
        } else if (b->button == BAR_SKIP && is_skip_active()) {
            show_pressed(b->hover_x);
        }
    } else {
        button_tooltip_show(0);
        reset_sprite(SPRITE_BAR_HOVER);
    }
    if (script_var_shared(SV_SKIP_SHOWN) == 0) reset_sprite(SPRITE_SKIP_ICON);
    mode_icons_from_byte();
    commit_sprites();
    return result;
}

void button_tooltip_show(u16 n) {
    if (n == 8 && auto_byte()) n = TOOLTIP_MODE_ON;
    if (n == 4 && is_skip_active()) n = TOOLTIP_MODE_ON;
    if (n == 0 || n > TOOLTIP_COUNT) {
        reset_sprite(SPRITE_BAR_TOOLTIP);
        return;
    }
    const cTooltip& t = TOOLTIPS[n - 1];
    // The right edge stays at 630 whatever the width: tooltip 1 is 237 wide and starts at 393.
    set_sprite(SPRITE_BAR_TOOLTIP, TOOLTIP_RIGHT - t.width, TOOLTIP_Y, t.width, TOOLTIP_H, WINDOW_PARTS_SLOT, t.x, t.y);
}

u16 button_bar_click(u8 button, u8 in_choice, u16 a, u16 b, u16 c, u16 count) {
    const bool confirm = (g_input_pressed.load() & BUTTON_CONFIRM) != 0;
    // A confirm from the keyboard alone presses nothing here, even with the pointer resting on a
    // button.
    const bool pointer = (g_input_devices.load() & (INPUT_DEVICE_MOUSE | INPUT_DEVICE_PAD)) != 0;
    if (confirm && button != 0 && pointer) button_bar_action(button, in_choice, a, b, c, count);
    return count;
}

void button_bar_action(u8 button, u8 in_choice, u16 a, u16 b, u16 c, u16 count) {
    // Comes before the switch, so it also runs for a number that matches no case.
    set_se_loop(0);
    switch (button) {
    case BAR_CALENDAR:
        click_sound();
        set_auto_mode(0);
        sound_stop_voice();
        script_set_var(SV_VOICE_MUTED, 0);
        run_screen(g_button_bar_hooks.calendar, in_choice, a, b, c, count);
        break;
    case BAR_QUICK_LOAD:
        click_sound();
        request_quick_load(g_main_hwnd, g_quick_save_last, 1, 0);
        break;
    case BAR_QUICK_SAVE:
        click_sound();
        quick_save();
        break;
    case BAR_AUTO: {
        click_sound();
        const u8 value = auto_byte() == 0 ? 1 : 0;
        // The new value has to reach the configuration, which auto_byte reads back on the next
        // pass, as well as the running mode and the icons.
        g_env_config.SetAutoMode(value);
        set_auto_mode(value);
        mode_icons_update(value);
        commit_sprites();
        clear_click();
        break;
    }
    case BAR_SKIP:
        click_sound();
        g_skip_toggle = g_skip_toggle.load() == 0 ? 1 : 0;
        set_skip_mode(is_skip_active() ? 0 : 1);
        mode_icons_from_byte();
        break;
    case BAR_BACKLOG:
        click_sound();
        set_skip_mode(0);
        set_auto_mode(0);
        sound_stop_voice();
        script_set_var(SV_VOICE_MUTED, 0);
        run_screen(g_button_bar_hooks.backlog, in_choice, a, b, c, count);
        break;
    case BAR_SAVE:
    case BAR_LOAD:
        click_sound();
        post_ui_request(button == BAR_SAVE ? UI_REQUEST_SAVE : UI_REQUEST_LOAD);
        clear_click();
        break;
    case BAR_HIDE_WINDOW:
        click_sound();
        message_window_toggle();
        break;
    // Has no action, but unlike the default it goes on to clear the input.
    case 11:
        break;
    default:
        // Button 9 and "no button" run nothing, and leave the input to the caller.
        return;
    }
    clear_input_words();
}

// g_window_hidden_toggle picks the direction. Hiding blanks the button picture with 0 and leaves
// SV_BUTTON_PICTURE alone, so showing can bring the same picture back from that variable.
void message_window_toggle() {
    set_auto_mode(0);
    set_skip_mode(0);
    if (g_window_hidden_toggle.load()) {
        g_window_hidden = 0;
        message_window_show();
        wait_cursor_show();
        button_picture_show(script_var(SV_BUTTON_PICTURE));
        commit_sprites();
        toggle_window_hidden();
        // The press that brought the window back must not count as a click on its text too.
        clear_click();
        return;
    }
    button_picture_show(0);
    wait_cursor_hide();
    message_window_hide();
    g_window_hidden = 1;
    toggle_window_hidden();
}

// A load followed by a store, not one atomic step, so flips have to come from one thread at a
// time.
void toggle_window_hidden() { g_window_hidden_toggle = g_window_hidden_toggle.load() ? 0 : 1; }

bool always_false() { return false; }

cButtonBarHooks button_bar_default_hooks() { return {calendar_screen_run, backlog_screen_run}; }

void button_bar_install() {
    g_system_screen_hooks.window_hidden = [] { return g_window_hidden.load() != 0; };
    g_system_screen_hooks.window_toggle = message_window_toggle;
}

// Resets the variables alone and draws nothing: a message window that is hidden at this moment is
// not shown by it.
void button_bar_reset() {
    g_button_bar_hover = cButtonBarHover{};
    g_window_hidden = 0;
    g_window_hidden_toggle = 0;
}
