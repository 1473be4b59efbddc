// The message window's button bar over a hit map written by the TIM2 writer: which button the
// pointer names, the hover, pressed and tooltip records, each button's action on a scripted click,
// and a drawn frame of the bar in a golden.
#include "scene/button_bar.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <string>
#include <vector>

#include "core/env_config.h"
#include "core/main_window.h"
#include "core/ui_loop.h"
#include "graphics/color_map.h"
#include "input/input_bind.h"
#include "input/input_if.h"
#include "platform/os/clock.h"
#include "platform/window/message_box.h"
#include "save/quick_save.h"
#include "scene/message_window.h"
#include "scene/script_scene.h"
#include "scene/system_screen.h"
#include "script/text_engine.h"
#include "tests/core/recording_subsystems.h"
#include "golden.h"
#include "hit_map_fixture.h"
#include "scene_fixture.h"
#include "script/game_services.h"
#include "script/script_memory.h"
#include "script/sound_ops.h"
#include "script/sys_vars.h"
#include "script/variables.h"

namespace {

// Drives the bar with a set pointer, a set press and a manual clock, then checks the sprite
// records and global state it leaves behind. The fixture loads a painted parts picture and a hit
// map. A test points at a box and calls button_bar_update, which returns the button under the
// pointer and refreshes the records; where a click matters, that result goes on to
// button_bar_click. Input, hooks, sounds and modes are globals, so reset_state runs around each
// test and again in each pass of the loops that click.
constexpr u16 PARTS_PICTURE = 900;

// A stand-in for the window-parts picture: the window base, the hover frames (a colour a row, a
// shade a button, framed), the tooltip strips, the pressed overlay, the hide-box hover and the
// click-wait cursor each in a colour of their own.
u32 parts_colour(u32 x, u32 y) {
    // The low byte climbs by 8 every 40 pixels, from 80 to 200, so a base drawn from the wrong
    // column changes the golden.
    if (x < 640 && y >= 119 && y < 280) return 0xFF203050u + (x / 40) * 8;
    if (x < 250 && y >= 280) {
        // The picture is 512 rows high, so y = 495 would give row 7, where 200 - 30 * row drops
        // below zero; the wrap makes it row 1.
        const u32 row = (y - 280) / 30 % 6;
        // Two white pixels on the left and top edge of each 31 by 30 cell show a hover cut out at
        // a wrong offset.
        if (x % 31 < 2 || (y - 280) % 30 < 2) return 0xFFFFFFFFu;
        return 0xFF000000u | (60 * row) << 16 | (200 - 30 * row) << 8 | (40 + x / 31 * 25);
    }
    // This test comes before the x >= 640 ones, so below row 280 the strips win and the last
    // colour there only fills rows 183 to 279.
    if (x >= 250 && y >= 280) return (x / 6) % 2 && y % 10 < 4 ? 0xFF403010u : 0xFFE0D070u;
    if (x >= 640 && y >= 122 && y < 152) return 0xFFC02020u;
    if (x >= 640 && y >= 152 && y < 183) return 0xFFC020C0u;
    if (x >= 640 && y >= 183) return 0xFF20C0C0u;
    return 0xFF101010u;
}

// The hooks that fill these capture nothing, so what they record has to live at file scope;
// reset_state empties all three.
std::vector<u16> g_sounds;
int g_calendar_runs = 0;
int g_backlog_runs = 0;

class ButtonBar : public SceneTest {
protected:
    // The picture must be written before vbank_load can read it into the parts slot. The calendar
    // and backlog hooks only count their calls here, so a click opens no screen.
    void SetUp() override {
        SceneTest::SetUp();
        write_picture(PARTS_PICTURE, 800, 512, parts_colour);
        vbank_load(WINDOW_PARTS_SLOT, PARTS_PICTURE);
        const std::vector<u8> map = hit_map_file();
        ASSERT_TRUE(tim2_load_color_map_data(map.data(), u32(map.size())));
        // Time moves only when a test calls Advance, so two updates in a row see the same moment.
        m_clock = std::make_unique<pf::clock::ManualClock>(1000);
        reset_state();
        g_sound_ops.play_se = [](u16 n, bool) { g_sounds.push_back(n); };
        g_button_bar_hooks.calendar = [] { ++g_calendar_runs; };
        g_button_bar_hooks.backlog = [] { ++g_backlog_runs; };
        g_main_hwnd = nullptr;
    }
    // The hooks, colour map and quick-save ring outlive the test object, so whatever stayed set
    // here would reach the next test.
    void TearDown() override {
        pf::set_message_box_hook(nullptr);
        g_sound_ops = cSoundOps{};
        g_button_bar_hooks = button_bar_default_hooks();
        tim2_free_color_map();
        reset_state();
        quick_save_ring_clear();
        m_clock.reset();
        SceneTest::TearDown();
    }
    // Auto mode is held both in the config and in the script's mode byte, so both are cleared. The
    // quick-save ring is left to TearDown, because the click test saves a record before its loop
    // and calls this in each pass.
    void reset_state() {
        button_bar_reset();
        reset_ui_loop_state();
        g_env_config.SetAutoMode(0);
        set_auto_mode(0);
        set_skip_mode(0);
        g_skip_toggle = 0;
        op_fclr(58);
        op_fclr(59);
        g_sounds.clear();
        g_calendar_runs = g_backlog_runs = 0;
        g_input_pressed = 0;
        g_input_devices = 0;
        g_mouse_button = 0;
    }
    static void point(i32 x, i32 y) {
        g_mouse_x = x;
        g_mouse_y = y;
    }
    // Aims at the middle of a box. Buttons counted from 1 sit at index button - 1, while the hide
    // box has index 8 whatever its number. BAR_NONE must not be passed, as it has no box.
    static void point_at(u8 button) {
        const HitBox& b = HIT_BOXES[button == BAR_HIDE_WINDOW ? 8 : button - 1];
        point(b.x + b.w / 2, b.y + b.h / 2);
    }
    // Confirm is set for every device, but the mouse button only if the mouse is among them, so a
    // pad press arrives as confirm alone.
    static void press(u32 devices) {
        g_input_pressed = BUTTON_CONFIRM;
        g_input_devices = devices;
        g_mouse_button = devices & INPUT_DEVICE_MOUSE ? 1 : 0;
    }
    // Gives the live record, not a copy: a reference kept across an update shows the new values,
    // so a value to compare later must be copied out first.
    static const cSpriteRecord& rec(i32 r) { return g_sprite_records[r]; }

    std::unique_ptr<pf::clock::ManualClock> m_clock;
};

TEST_F(ButtonBar, HitCodesNameButtonsWithTheirHoverAndTooltip) {
    struct Case {
        u8 button;
        i16 hover_x, source_x;
        i16 tooltip_x, tooltip_src_x, tooltip_src_y;
    };
    // Tooltips end at x = 630 and the number subtracted is the strip's width: the calendar's
    // starts at 630 - 237 = 393. Hovers step by 31 on screen and in the picture alike, so save,
    // six after calendar, is at 379 + 186 = 565 with source 186.
    const Case cases[] = {
        {BAR_CALENDAR, 379, 0, 630 - 237, 250, 280},    {BAR_QUICK_LOAD, 410, 31, 630 - 250, 250, 308},
        {BAR_QUICK_SAVE, 441, 62, 630 - 253, 250, 339}, {BAR_AUTO, 472, 93, 630 - 281, 250, 399},
        {BAR_SKIP, 503, 124, 630 - 238, 505, 280},      {BAR_BACKLOG, 534, 155, 630 - 225, 505, 309},
        {BAR_SAVE, 565, 186, 630 - 261, 505, 339},      {BAR_LOAD, 596, 217, 630 - 258, 505, 370},
        {BAR_HIDE_WINDOW, 624, 640, 630 - 170, 251, 431},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.button));
        point_at(c.button);
        EXPECT_EQ(button_bar_update(), c.button);
        const cSpriteRecord& hover = rec(SPRITE_BAR_HOVER);
        EXPECT_EQ(hover.active, 1);
        EXPECT_EQ(hover.x, c.hover_x);
        EXPECT_EQ(hover.src_x, c.source_x);
        EXPECT_EQ(hover.y, c.button == BAR_HIDE_WINDOW ? 344 : 323);
        EXPECT_EQ(hover.width, c.button == BAR_HIDE_WINDOW ? 15 : 30);
        // The row comes from the bar's own frame counter, since this test doesn't fix where the
        // animation stands; frame 2 would mean 280 + 60 = 340. The hide box has a single picture
        // and no rows.
        EXPECT_EQ(hover.src_y, c.button == BAR_HIDE_WINDOW ? 152 : 280 + 30 * g_button_bar_hover.frame);
        const cSpriteRecord& tip = rec(SPRITE_BAR_TOOLTIP);
        EXPECT_EQ(tip.active, 1);
        EXPECT_EQ(tip.x, c.tooltip_x);
        EXPECT_EQ(tip.y, 447);
        EXPECT_EQ(tip.width, 630 - c.tooltip_x);
        EXPECT_EQ(tip.src_x, c.tooltip_src_x);
        EXPECT_EQ(tip.src_y, c.tooltip_src_y);
        EXPECT_EQ(rec(SPRITE_BAR_PRESSED).active, 0);
    }
    // Off the buttons, and below the map (which is shorter than the screen): no button.
    for (auto [x, y] : {std::pair{100, 100}, std::pair{500, 420}, std::pair{700, 330}}) {
        // The hide box was hovered last, so the first of these points also shows that an update
        // switches the old hover and tooltip off.
        point(x, y);
        EXPECT_EQ(button_bar_update(), BAR_NONE);
        EXPECT_EQ(rec(SPRITE_BAR_HOVER).active, 0);
        EXPECT_EQ(rec(SPRITE_BAR_TOOLTIP).active, 0);
    }
}

TEST_F(ButtonBar, HoverFrameAdvancesEveryHundredMilliseconds) {
    point_at(BAR_SAVE);
    button_bar_update();
    const i16 first = rec(SPRITE_BAR_HOVER).src_y;
    // Exactly 100 ms is not enough to change the row; it takes more than that.
    m_clock->Advance(100);
    button_bar_update();
    EXPECT_EQ(rec(SPRITE_BAR_HOVER).src_y, first);
    std::vector<i16> rows;
    for (int k = 0; k < 7; ++k) {
        // The first pass comes 201 ms after the first update yet is expected to move one row, not
        // two: an update steps at most once, however late it is.
        m_clock->Advance(101);
        button_bar_update();
        rows.push_back(rec(SPRITE_BAR_HOVER).src_y);
    }
    const i16 base = 280;
    std::vector<i16> expected;
    // Six rows of 30 wrap at 180. From 280 the rows run 310, 340, 370, 400, 430, 280, 310, so
    // seven steps pass the wrap from any starting row.
    for (int k = 0; k < 7; ++k) expected.push_back(i16(base + 30 * ((first - base) / 30 + 1 + k) % 180));
    EXPECT_EQ(rows, expected);
}

TEST_F(ButtonBar, EachButtonDoesItsActionOnAClick) {
    std::string question;
    // Answering cancel records the question without agreeing to the load. The hook refers to a
    // local string, and TearDown removes it before doing anything else.
    pf::set_message_box_hook([&](const pf::MessageBoxCall& c) {
        question = c.text;
        return pf::IDCANCEL;
    });
    quick_save();  // the quick-load button asks about the newest record
    const i32 saved = g_quick_save_last;
    struct Case {
        u8 button;
        // A plain function pointer, which lambdas without captures convert to; the question and
        // the earlier record number are therefore handed in as arguments.
        bool (*done)(const std::string& question, i32 saved);
    };
    const Case cases[] = {
        {BAR_CALENDAR, [](const std::string&, i32) { return g_calendar_runs == 1; }},
        {BAR_QUICK_LOAD, [](const std::string& q, i32) { return q == "确定要读取最新的快速存档的数据吗？"; }},
        {BAR_QUICK_SAVE, [](const std::string&, i32 s) { return g_quick_save_last == (s + 1) % QUICK_SAVE_RECORDS; }},
        {BAR_AUTO, [](const std::string&, i32) { return g_env_config.GetAutoMode() == 1 && get_auto_mode_byte() == 1; }},
        {BAR_SKIP, [](const std::string&, i32) { return g_skip_toggle.load() == 1; }},
        {BAR_BACKLOG, [](const std::string&, i32) { return g_backlog_runs == 1; }},
        {BAR_SAVE, [](const std::string&, i32) {
             return g_ui_request_pending.load() == 1 && g_ui_request_type.load() == UI_REQUEST_SAVE;
         }},
        {BAR_LOAD, [](const std::string&, i32) {
             return g_ui_request_pending.load() == 1 && g_ui_request_type.load() == UI_REQUEST_LOAD;
         }},
        {BAR_HIDE_WINDOW, [](const std::string&, i32) { return g_window_hidden.load() == 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.button));
        // Save and load raise the same pending flag, and other actions change modes, so each
        // button has to start from a cleared state.
        reset_state();
        question.clear();
        point_at(c.button);
        press(INPUT_DEVICE_MOUSE);
        // The update has to come first, because the click acts on the button number it returns.
        const u8 hit = button_bar_update();
        // The last argument is expected back unchanged, whichever button ran.
        EXPECT_EQ(button_bar_click(hit, 0, 0, 0, 0, 7), 7);
        EXPECT_TRUE(c.done(question, saved));
        EXPECT_EQ(g_sounds, std::vector<u16>{BAR_CLICK_SOUND});
        // A handled click uses up the press, so the same confirm can't also end the click wait.
        EXPECT_EQ(g_input_pressed.load(), 0u);
    }
}

TEST_F(ButtonBar, OnlyTheMouseAndThePadRunAnAction) {
    for (u32 devices : {INPUT_DEVICE_KEYBOARD, INPUT_DEVICE_MOUSE, INPUT_DEVICE_PAD}) {
        SCOPED_TRACE(devices);
        reset_state();
        point_at(BAR_AUTO);
        press(devices);
        button_bar_click(button_bar_update(), 0, 0, 0, 0, 0);
        // The keyboard's confirm does nothing here even though the pointer rests on the auto
        // button.
        EXPECT_EQ(g_env_config.GetAutoMode(), devices == INPUT_DEVICE_KEYBOARD ? 0 : 1);
    }
    // A click off the bar is left for the click wait.
    reset_state();
    point(100, 100);
    press(INPUT_DEVICE_MOUSE);
    button_bar_click(button_bar_update(), 0, 0, 0, 0, 0);
    EXPECT_TRUE(g_sounds.empty());
    EXPECT_EQ(g_input_pressed.load(), BUTTON_CONFIRM);
    // Button 9 has no action and no sound.
    button_bar_action(9, 0, 0, 0, 0, 0);
    EXPECT_TRUE(g_sounds.empty());
    // The press from the click above is still pending, so this also shows that button 9 doesn't
    // use it up.
    EXPECT_EQ(g_input_pressed.load(), BUTTON_CONFIRM);
}

TEST_F(ButtonBar, LockedButtonsAnswerZeroWhileAutoAndSkipStillWork) {
    // Flag 58 makes the save button answer 0 and show no hover or tooltip, though the pointer is
    // on its box.
    op_fset(58);
    point_at(BAR_SAVE);
    press(INPUT_DEVICE_MOUSE);
    EXPECT_EQ(button_bar_update(), 0);
    EXPECT_EQ(rec(SPRITE_BAR_HOVER).active, 0);
    EXPECT_EQ(rec(SPRITE_BAR_TOOLTIP).active, 0);
    button_bar_click(0, 0, 0, 0, 0, 0);
    EXPECT_EQ(g_ui_request_pending.load(), 0);
    op_fclr(58);
    // Flag 59 is the narrower lock: auto, skip and the hide box still answer, the calendar does
    // not.
    op_fset(59);
    for (u8 b : {BAR_AUTO, BAR_SKIP, BAR_HIDE_WINDOW}) {
        point_at(b);
        EXPECT_EQ(button_bar_update(), b);
    }
    point_at(BAR_CALENDAR);
    EXPECT_EQ(button_bar_update(), 0);
}

TEST_F(ButtonBar, AutoModeShowsTheModeTooltipAndThePressedButton) {
    // Both copies of the mode are set, just as a click on the button leaves them.
    g_env_config.SetAutoMode(1);
    set_auto_mode(1);
    point_at(BAR_AUTO);
    EXPECT_EQ(button_bar_update(), BAR_AUTO);
    const cSpriteRecord& tip = rec(SPRITE_BAR_TOOLTIP);
    EXPECT_EQ(tip.src_x, 574);
    EXPECT_EQ(tip.src_y, 476);
    // The mode strip is 150 wide and still ends at 630, so it starts at 480; with auto mode off
    // the button's strip is 281 wide and starts at 349.
    EXPECT_EQ(tip.x, 630 - 150);
    const cSpriteRecord& pressed = rec(SPRITE_BAR_PRESSED);
    EXPECT_EQ(pressed.active, 1);
    // The overlay lies exactly where the auto button's hover goes, at 472, 323.
    EXPECT_EQ(pressed.x, 472);
    EXPECT_EQ(pressed.y, 323);
    EXPECT_EQ(pressed.src_x, 640);
    EXPECT_EQ(pressed.src_y, 122);
    EXPECT_EQ(rec(SPRITE_AUTO_ICON).active, 1);
    // Away from the button the overlay goes.
    point_at(BAR_SAVE);
    // Auto mode is still on, so the overlay depends on the pointer as well as on the mode.
    button_bar_update();
    EXPECT_EQ(rec(SPRITE_BAR_PRESSED).active, 0);
}

TEST_F(ButtonBar, HidingAndShowingTheWindowRestoresTheButtonPicture) {
    script_set_var(SV_BUTTON_PICTURE, 5);
    message_window_show();
    button_picture_show(5);
    g_env_config.SetAutoMode(1);
    set_auto_mode(1);
    message_window_toggle();
    EXPECT_EQ(g_window_hidden.load(), 1);
    EXPECT_EQ(g_window_hidden_toggle.load(), 1);
    EXPECT_EQ(rec(SPRITE_BUTTON_PICTURE).active, 0);
    EXPECT_EQ(rec(SPRITE_WINDOW_BASE).active, 0);
    // Hiding the window also ends auto mode.
    EXPECT_EQ(get_auto_mode_byte(), 0);
    point_at(BAR_SAVE);
    // No lock flag is set; the hidden window alone makes the bar answer 0.
    EXPECT_EQ(button_bar_update(), 0);
    message_window_toggle();
    EXPECT_EQ(g_window_hidden.load(), 0);
    EXPECT_EQ(g_window_hidden_toggle.load(), 0);
    const cSpriteRecord& picture = rec(SPRITE_BUTTON_PICTURE);
    EXPECT_EQ(picture.active, 1);
    EXPECT_EQ(picture.src_x, 0);
    EXPECT_EQ(picture.src_y, 39);
    EXPECT_EQ(rec(SPRITE_WINDOW_BASE).active, 1);
    EXPECT_EQ(rec(SPRITE_WAIT_CURSOR).active, 1);
}

// The real backlog from its button: the screen takes the window away while it is open and gives it
// back when it ends, here because the script thread is asked to end.
TEST_F(ButtonBar, TheBacklogButtonHidesTheWindowWhileTheScreenIsOpen) {
    write_picture(42500, 622, 434, [](u32, u32) { return 0xFF404040u; });
    trk_test::RecordingSubsystems subsystems;  // the menus the screen takes away
    // Puts the real hooks back in place of the counting ones from SetUp, so the click runs the
    // backlog itself.
    g_button_bar_hooks = button_bar_default_hooks();
    button_bar_install();
    message_window_show();
    static bool hidden_seen = false;
    // The observer captures nothing, so the flag is static; its initialiser runs only once, and
    // this line clears it when the test is repeated.
    hidden_seen = false;
    // The window is back before the click returns, so the hidden state can only be caught at a
    // commit along the way.
    set_commit_observer([] { hidden_seen = hidden_seen || g_window_hidden.load() == 1; });
    g_text_hooks.thread_alive = [] { return false; };
    point_at(BAR_BACKLOG);
    press(INPUT_DEVICE_MOUSE);
    button_bar_click(button_bar_update(), 0, 0, 0, 0, 0);
    // The fixture's own TearDown doesn't touch these three hooks, so the test clears them itself.
    g_text_hooks.thread_alive = nullptr;
    set_commit_observer(nullptr);
    g_system_screen_hooks = cSystemScreenHooks{};
    EXPECT_TRUE(hidden_seen);
    EXPECT_EQ(g_window_hidden.load(), 0);
    EXPECT_EQ(rec(SPRITE_WINDOW_BASE).active, 1);
    EXPECT_EQ(g_sounds, std::vector<u16>{BAR_CLICK_SOUND});
}

// Three states of the bar drawn, the bottom 160 rows of each frame stacked: the hover on the save
// button, the hover on the auto button with auto mode on (pressed overlay, mode icon, tooltip 11)
// a frame later, and the hide box. Regenerate with
//   TRK_UPDATE_GOLDEN=1 build/default/tests/test_scene --gtest_filter='ButtonBar.Golden*'
TEST_F(ButtonBar, GoldenHoverAndPressed) {
    message_window_base_show();
    std::vector<u32> sheet(640 * 480, 0);
    auto take = [&](int band) {
        const std::vector<u32> frame = draw();
        // Copies rows 320 to 479 of a 640 by 480 frame. Band 2 starts at row 320 of the sheet and
        // fills it exactly; a fourth band would run past its end.
        std::copy(frame.begin() + 320 * 640, frame.end(), sheet.begin() + band * 160 * 640);
    };
    point_at(BAR_SAVE);
    button_bar_update();
    take(0);
    g_env_config.SetAutoMode(1);
    set_auto_mode(1);
    // 101 ms is just over the hover's step, so the second band shows the next row.
    m_clock->Advance(101);
    point_at(BAR_AUTO);
    button_bar_update();
    take(1);
    m_clock->Advance(101);
    point_at(BAR_HIDE_WINDOW);
    button_bar_update();
    take(2);
    expect_golden(sheet, "button_bar.png", 0);
}

}  // namespace
