// Clicks, key codes, the edge commands with their latches, the wheel, the hit map and the pad's
// pointer moves.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/color_map.h"
#include "input/hit_map.h"
#include "platform/input/input_state.h"
#include "tests/support/fake_backend.h"
#include "platform/window/messages.h"
#include "platform/window/window.h"
#include "tests/core/input_fixture.h"
#include "tools/lib/tim2_writer.h"

using namespace trk_test;
using namespace pf;

namespace {

using InputCommands = InputFixture;

TEST_F(InputCommands, TakeClickReportsEachPressOnceAndSwallowsTheMenuClick) {
    g_menu_active = 1;
    g_mouse_button = 3;
    // The first call after a menu only clears the menu flag and does not use up the press, which
    // is why the next call still reports 3.
    EXPECT_EQ(take_click(), 0);
    EXPECT_EQ(g_menu_active.load(), 0);
    EXPECT_EQ(take_click(), 3);  // the button is still down: now it counts
    EXPECT_EQ(take_click(), 0);
    g_mouse_button = 0;
    // A call with the button up arms the next press; without it the 1 below would count as the old
    // press still held.
    EXPECT_EQ(take_click(), 0);
    g_mouse_button = 1;
    EXPECT_EQ(take_click(), 1);
}

TEST_F(InputCommands, ClickCommandsMapTheButtons) {
    struct Case {
        i32 button;
        u16 click, click4, state;
    };
    // Buttons 2 and 3 trade places in the script's codes: 2 gives 3 and 3 gives 2. Button 4 is
    // seen by Click4 alone.
    const Case cases[] = {{0, 0, 0, 0}, {1, 1, 0, 1}, {2, 3, 0, 3}, {3, 2, 0, 2}, {4, 0, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        g_mouse_button = c.button;
        // Read before Click on purpose: the state does not consume the press, or Click would find
        // nothing left.
        EXPECT_EQ(g_script_input->ClickState(), c.state);
        EXPECT_EQ(g_script_input->Click(), c.click);
        g_mouse_button = 0;
        // Called for its side effect, so that Click4 meets a fresh press of the same button.
        g_script_input->Click();
        g_mouse_button = c.button;
        EXPECT_EQ(g_script_input->Click4(), c.click4);
        g_mouse_button = 0;
        g_script_input->Click4();
    }
    g_mouse_button = 1;
    // The button stays down, so the 0 comes from the inactive window alone.
    g_window_active = 0;
    EXPECT_EQ(g_script_input->ClickState(), 0);
}

TEST_F(InputCommands, KeyCodeOfTheWords) {
    struct Case {
        u32 mask;
        u16 code;
    };
    // The whole word has to match one row: 0x1 gives 1 and 0x8000 gives 5, but both together,
    // 0x8001, give 0.
    const Case cases[] = {{0x1, 1},    {0x2, 2},     {0x4, 3},      {0x8, 4},     {0x8000, 5}, {0x2000, 6},
                          {0x80, 7},   {0x100, 0},   {0x40, 0},     {0x400, 0},   {0x8001, 0}, {0x2000000, 0}};
    for (const Case& c : cases) EXPECT_EQ(key_code_of_mask(c.mask), c.code) << std::hex << c.mask;

    // KEYWAIT: mode 1 reads the pressed word; Up's row comes before Return's.
    key(DIK_UP, true);
    key(DIK_RETURN, true);
    EXPECT_EQ(g_script_input->KeyWait(1), KEY_UP);
    // Each call takes the key it reported out of the pressed word, so two keys need two calls and
    // the third finds nothing.
    EXPECT_EQ(g_script_input->KeyWait(1), KEY_CONFIRM);
    EXPECT_EQ(g_script_input->KeyWait(1), KEY_NONE);
    // Mode 0 still sees Up after the pressed word has been emptied, since the key is still held.
    EXPECT_EQ(g_script_input->KeyWait(0), KEY_UP);
    // A larger argument is looked up as a mask itself: 0x2000 gives code 6 from the table above,
    // although Escape was not pressed.
    EXPECT_EQ(g_script_input->KeyWait(0x2000), KEY_CANCEL);
}

TEST_F(InputCommands, MouseDownAndUpReportEdgesAcrossExecutions) {
    // MOUSEDOWN: the variable is kept while nothing is held.
    EXPECT_EQ(g_script_input->MouseDownFrom(9), 9);
    g_mouse_button = 3;
    EXPECT_EQ(g_script_input->MouseDownFrom(9), 2);
    // The press was already reported, so a button still held gives 0 and not the variable's value.
    EXPECT_EQ(g_script_input->MouseDownFrom(2), 0);
    g_mouse_button = 0;
    // This call with the button up ends the press, so the next one counts as new.
    EXPECT_EQ(g_script_input->MouseDownFrom(0), 0);
    g_mouse_button = 1;
    EXPECT_EQ(g_script_input->MouseDownFrom(0), 1);
    g_mouse_button = 0;
    g_script_input->MouseDownFrom(0);

    // MOUSEUP once during a left press and once after it: 0, then 1.
    g_mouse_button = 1;
    // The first call during a press remembers it and returns 0 whatever was passed in; while the
    // button stays down, later calls hand the argument back.
    EXPECT_EQ(g_script_input->MouseUpFrom(77), 0);
    EXPECT_EQ(g_script_input->MouseUpFrom(5), 5);
    g_mouse_button = 0;
    // The release is reported once, after which the remembered press is gone.
    EXPECT_EQ(g_script_input->MouseUpFrom(5), 1);
    EXPECT_EQ(g_script_input->MouseUpFrom(5), 0);
}

TEST_F(InputCommands, KeyCommandsReadTheKeyboardDirectly) {
    struct Case {
        const char* what;
        u8 dik;
        u16 code;
    };
    const Case cases[] = {{"up", DIK_UP, 1},          {"right", DIK_RIGHT, 4},   {"return", DIK_RETURN, 5},
                          {"pad enter", DIK_NUMPADENTER, 5}, {"space", DIK_SPACE, 5}, {"escape", DIK_ESCAPE, 6},
                          {"control", DIK_RCONTROL, 7}, {"shift", DIK_LSHIFT, 7}, {"letter", DIK_A, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        key(c.dik, true);
        EXPECT_EQ(g_script_input->Key(), c.code);
        key(c.dik, false);
        // Run once with the key up, so nothing of this key is carried into the next case.
        g_script_input->Key();
    }
    key(DIK_RETURN, true);
    key(DIK_RMENU, true);
    // Right Alt suppresses the result although Return is down as well.
    EXPECT_EQ(g_script_input->Key(), 0);
    key(DIK_RMENU, false);
    // Return is still held here, so the 0 is due to the inactive window.
    g_window_active = 0;
    EXPECT_EQ(g_script_input->Key(), 0);
    g_window_active = 1;
    key(DIK_RETURN, false);
    g_script_input->Key();

    const int pad = attach_pad("Pad");
    pf::input::test::set_pad_button(pad, 1, true);
    EXPECT_EQ(g_script_input->Key(), KEY_CANCEL);
    pf::input::test::set_pad_button(pad, 1, false);
    EXPECT_EQ(g_script_input->Key(), KEY_NONE);
}

TEST_F(InputCommands, KeyDownAndUpReportEdgesAcrossExecutions) {
    EXPECT_EQ(g_script_input->KeyDown(), 0);
    key(DIK_ESCAPE, true);
    EXPECT_EQ(g_script_input->KeyDown(), KEY_CANCEL);
    // Only the change from up to down counts; Escape must be seen released before it is reported
    // again.
    EXPECT_EQ(g_script_input->KeyDown(), 0);
    key(DIK_ESCAPE, false);
    EXPECT_EQ(g_script_input->KeyDown(), 0);
    key(DIK_ESCAPE, true);
    EXPECT_EQ(g_script_input->KeyDown(), KEY_CANCEL);
    key(DIK_ESCAPE, false);
    g_script_input->KeyDown();

    EXPECT_EQ(g_script_input->KeyUpFrom(3), 0);
    key(DIK_DOWN, true);
    EXPECT_EQ(g_script_input->KeyUpFrom(3), 0);
    EXPECT_EQ(g_script_input->KeyUpFrom(3), 3);
    key(DIK_DOWN, false);
    // No key is down any more at this point, so the code has to come from the key remembered by
    // the earlier calls.
    EXPECT_EQ(g_script_input->KeyUpFrom(3), KEY_DOWN);
    EXPECT_EQ(g_script_input->KeyUpFrom(3), 0);
}

TEST_F(InputCommands, WheelIsTakenOnce) {
    // Only the direction counts: 240 is two notches of 120 and still gives 1, while a turn the
    // other way gives 2.
    g_mouse_wheel = wheel_word(240);
    EXPECT_EQ(g_script_input->Wheel(), 1);
    EXPECT_EQ(g_script_input->Wheel(), 0);
    g_mouse_wheel = wheel_word(-120);
    EXPECT_EQ(g_script_input->Wheel(), 2);
    EXPECT_EQ(g_mouse_wheel.load(), 0);
}

TEST_F(InputCommands, HitCodeUnderThePointerWithinTheMap) {
    // 641 x 481: the whole inclusive screen; index 1 (pure red) in a band at x 600..640.
    const u16 w = 641, h = 481;
    std::vector<u8> image(u32(w) * h, 0);
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 600; x < w; ++x) image[y * w + x] = 1;
    std::vector<u8> palette(256 * 4, 0);
    // Entries are four bytes long, so index 1 covers bytes 4 to 7: red at 4 and alpha at 7. Full
    // red in 5-6-5 form is 31 << 11, or 0xF800, the code expected below.
    palette[4] = 255;
    palette[7] = 255;
    const std::vector<u8> file = trk_tools::tim2_write(trk_tools::kTim2Type8, w, h, image, palette);
    ASSERT_TRUE(tim2_load_color_map_data(file.data(), u32(file.size())));
    struct Case {
        i32 x, y;
        u16 code;
    };
    // The last column and row, 640 and 480, still count, while 641 and 481 are outside. The -1
    // case shows that x needs its own check: 10 * 641 - 1 is the last pixel of row 9, which lies
    // in the red band.
    const Case cases[] = {{10, 10, 0}, {620, 5, 0xF800}, {640, 480, 0xF800}, {641, 10, 0}, {620, 481, 0},
                          {-1, 10, 0}, {620, -5, 0},     {100000, 3, 0}};
    for (const Case& c : cases) {
        g_mouse_x = c.x;
        g_mouse_y = c.y;
        EXPECT_EQ(g_script_input->HitCode(), c.code) << c.x << "," << c.y;
    }
    g_script_input->HitMapFree();
    // This point lay in the red band, so a 0 shows that the map is really gone.
    g_mouse_x = 620;
    g_mouse_y = 6;
    EXPECT_EQ(g_script_input->HitCode(), 0);
    // A picture that is not in the archive leaves no map.
    EXPECT_FALSE(hit_map_load(12345));
    EXPECT_EQ(g_color_map, nullptr);
}

TEST(InputPadCursor, StepIsHalfTheStickAtMostTheSpeed) {
    struct Case {
        pf::LONG x, y;
        i32 speed, dx, dy;
    };
    // 32 halves to 16 and is cut to the speed, 5; 6 gives 3. Halving rounds toward zero, so -7
    // gives -3 and a deflection of 1 gives no movement. Each axis is limited by itself.
    const Case cases[] = {{32, 0, 5, 5, 0},  {6, 0, 5, 3, 0},   {-7, 0, 5, -3, 0},
                          {-32, 32, 5, -5, 5}, {1, -1, 5, 0, 0}, {20, 20, 1, 1, 1}};
    for (const Case& c : cases) {
        i32 dx = 0, dy = 0;
        pad_cursor_step(c.x, c.y, c.speed, &dx, &dy);
        EXPECT_EQ(dx, c.dx) << c.x;
        EXPECT_EQ(dy, c.dy) << c.y;
    }
}

// Kept outside the test so that the hook needs no capture.
std::vector<POINT> g_moves;

TEST_F(InputCommands, PadMovesThePointer) {
    pf::window::use_fake_backend();
    pf::set_cursor_pos_hook([](int x, int y) { g_moves.push_back({x, y}); });
    g_moves.clear();
    const int pad = attach_pad("Pad");
    // The reading of 32 halves to 16 and is cut to the speed of 5 set next, hence the start.x + 5
    // below.
    pf::input::test::set_pad_axis(pad, 0, 32767);  // full right: 32
    g_dinput->SetCursorSpeed(5);
    POINT start{};
    GetCursorPos(&start);
    EXPECT_TRUE(g_dinput->MoveCursorByPad());
    // A chosen pad that does not exist does not move the pointer.
    g_dinput->SetSelectedPad(3);
    EXPECT_FALSE(g_dinput->MoveCursorByPad());
    // Removed before the first ASSERT, which could otherwise leave the test with the hook still
    // installed.
    pf::set_cursor_pos_hook(nullptr);
    // One entry for two calls: the refused one must not have moved the pointer.
    ASSERT_EQ(g_moves.size(), 1u);
    EXPECT_EQ(g_moves[0].x, start.x + 5);
    EXPECT_EQ(g_moves[0].y, start.y);
}

TEST_F(InputCommands, NoPadIsFoundAndTheKeyboardComesBack) {
    EXPECT_FALSE(g_dinput->CreateJoysticks(2));
    EXPECT_EQ(g_dinput->GetErrorCode(), 8);
    EXPECT_STREQ(g_dinput->GetErrorText(), "ジョイスティックが発見されませんでした。");
    EXPECT_TRUE(g_dinput->CreateKeyboard());
    // A successful call wipes the error left by the failed search for pads.
    EXPECT_EQ(g_dinput->GetErrorCode(), 0);
    // Pads are counted up to the maximum, with their names.
    pf::input::test::add_pad("One");
    pf::input::test::add_pad("Two");
    pf::input::test::add_pad("Three");
    EXPECT_TRUE(g_dinput->CreateJoysticks(2));
    // Three pads are attached but the limit is 2. Names count from 0, so index 1 is the second pad
    // and index 2 is already past the end.
    EXPECT_EQ(g_dinput->GetPadCount(), 2);
    EXPECT_STREQ(g_dinput->GetPadName(1), "Two");
    EXPECT_STREQ(g_dinput->GetPadName(2), "");
}

}  // namespace
