// Button masks from the keyboard, the mouse and the pad, held and pressed words, the device bits.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/window/message_box.h"
#include "tests/core/input_fixture.h"

using namespace trk_test;
using namespace pf;

namespace {

using InputMasks = InputFixture;

// One frame of a keyboard script: keys to press and release first, then the expected words.
struct KeyStep {
    std::vector<u8> down;
    std::vector<u8> up;
    InputWords want;
};

void run_keys(const char* name, const std::vector<KeyStep>& steps) {
    SCOPED_TRACE(name);
    int n = 0;
    for (const KeyStep& s : steps) {
        for (u8 k : s.down) pf::input::test::set_key(k, true);
        for (u8 k : s.up) pf::input::test::set_key(k, false);
        poll_input();
        EXPECT_EQ((InputWords{g_input_held.load(), g_input_pressed.load(), g_input_devices.load()}), s.want)
            << "frame " << n++;
    }
    for (int k = 0; k < 256; ++k) pf::input::test::set_key(u8(k), false);
    poll_input();
    poll_input();
}

// Every key of the keyboard's table, in the table's order, with its mask and, for the arrows that
// have a second row, the mask its second latch reports on the next frame.
struct KeyRow {
    u8 key;
    u32 mask;
    u32 again;
};
constexpr KeyRow kKeyRows[] = {
    {DIK_UP, 0x1, 0},          {DIK_DOWN, 0x2, 0},         {DIK_RIGHT, 0x8, 0x100},     {DIK_LEFT, 0x4, 0x40},
    {DIK_RETURN, 0x8000, 0},   {DIK_SPACE, 0x8000, 0},     {DIK_NUMPADENTER, 0x8000, 0}, {DIK_RCONTROL, 0x80, 0},
    {DIK_LCONTROL, 0x80, 0},   {DIK_RSHIFT, 0x80, 0},      {DIK_LSHIFT, 0x80, 0},       {DIK_ESCAPE, 0x2000, 0},
    {DIK_F2, 0x400, 0},        {DIK_F3, 0x800, 0},         {DIK_F4, 0x200000, 0},       {DIK_F6, 0x80000, 0},
    {DIK_F7, 0x100000, 0},     {DIK_F8, 0x4000, 0},        {DIK_APPS, 0x800000, 0},     {DIK_PRIOR, 0x1000000, 0},
    {DIK_NEXT, 0x2000000, 0},
};

// Each key alone: held and pressed, then held only (or its second row). Then the next key of the
// table joins: the held word stays with the earlier row, the pressed word is the newcomer's, which
// shows that each row has a latch of its own and the rows are walked in order.
TEST_F(InputMasks, EveryKeyboardRowHeldPressedAndInOrder) {
    const std::size_t rows = std::size(kKeyRows);
    for (std::size_t i = 0; i < rows; ++i) {
        const KeyRow& r = kKeyRows[i];
        std::vector<KeyStep> steps = {{{r.key}, {}, {r.mask, r.mask, 1}}, {{}, {}, {r.mask, r.again, 1}}};
        if (i + 1 < rows) {
            const KeyRow& next = kKeyRows[i + 1];
            steps.push_back({{next.key}, {}, {r.mask, next.mask, 1}});
        }
        run_keys(("key row " + std::to_string(i)).c_str(), steps);
    }
}

TEST_F(InputMasks, KeyboardAltLatchesAndKeysWithoutARow) {
    run_keys("Left Alt blocks everything", {{{DIK_LMENU, DIK_RETURN}, {}, {0, 0, 0}},
                                            {{}, {DIK_LMENU}, {0x8000, 0x8000, 1}}});
    run_keys("Right Alt blocks everything", {{{DIK_RMENU, DIK_F2}, {}, {0, 0, 0}},
                                             {{}, {DIK_RMENU}, {0x400, 0x400, 1}}});
    // The second Right row has its own latch: a held Right is pressed twice, then no more.
    run_keys("Right held", {{{DIK_RIGHT}, {}, {0x8, 0x8, 1}}, {{}, {}, {0x8, 0x100, 1}}, {{}, {}, {0x8, 0, 1}}});
    run_keys("Release re-arms the latch", {{{DIK_SPACE}, {}, {0x8000, 0x8000, 1}},
                                           {{}, {DIK_SPACE}, {0, 0, 0}},
                                           {{DIK_SPACE}, {}, {0x8000, 0x8000, 1}}});
    run_keys("Keys with no row", {{{DIK_A, DIK_F1, DIK_F5}, {}, {0, 0, 0}}});
}

TEST_F(InputMasks, MouseButtonsAndWheel) {
    struct Case {
        const char* what;
        i32 button;
        i32 wheel;
        InputWords first, second;
        i32 wheel_after;
    };
    const Case cases[] = {
        {"left", 1, 0, {0x8000, 0x8000, 2}, {0x8000, 0, 2}, 0},
        {"middle", 2, 0, {0x80, 0x80, 2}, {0x80, 0, 2}, 0},
        {"right", 3, 0, {0x2000, 0x2000, 2}, {0x2000, 0, 2}, 0},
        {"double click", 4, 0, {0, 0, 0}, {0, 0, 0}, 0},
        {"wheel forward", 0, wheel_word(120), {0x1, 0x1, 2}, {0, 0, 0}, 0},
        {"wheel back", 0, wheel_word(-120), {0x2, 0x2, 2}, {0, 0, 0}, 0},
        {"wheel word without a delta", 0, 0x0008, {0, 0, 0}, {0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_mouse_button = c.button;
        g_mouse_wheel = c.wheel;
        EXPECT_EQ(frame(), c.first);
        EXPECT_EQ(frame(), c.second);
        EXPECT_EQ(g_mouse_wheel.load(), c.wheel_after);
        g_mouse_button = 0;
        g_mouse_wheel = 0;
        frame();
    }
}

TEST_F(InputMasks, FirstDeviceWithAMaskDecidesEachWord) {
    // A held key and a new click: the held word from the keyboard, the pressed word from the mouse.
    key(DIK_UP, true);
    frame();
    g_mouse_button = 1;
    EXPECT_EQ(frame(), (InputWords{0x1, 0x8000, 3}));
    g_mouse_button = 0;
    key(DIK_UP, false);
    frame();

    // A click while a key is newly pressed adds nothing; the click shows in the next frame.
    key(DIK_DOWN, true);
    g_mouse_button = 1;
    EXPECT_EQ(frame(), (InputWords{0x2, 0x2, 1}));
    EXPECT_EQ(frame(), (InputWords{0x2, 0x8000, 3}));
}

TEST_F(InputMasks, PadButtonsFollowTheSetting) {
    const int pad = attach_pad("Pad");
    frame();
    pf::input::test::set_pad_button(pad, 0, true);
    EXPECT_EQ(frame(), (InputWords{0x8000, 0x8000, 4}));
    EXPECT_EQ(frame(), (InputWords{0x8000, 0, 4}));
    pf::input::test::set_pad_button(pad, 0, false);
    pf::input::test::set_pad_button(pad, 1, true);
    EXPECT_EQ(frame(), (InputWords{0x2000, 0x2000, 4}));

    // With the pad setting off, the pad slot is inactive from the next poll on.
    g_env_config.SetJoyOn(0);
    frame();
    EXPECT_EQ(frame(), (InputWords{0, 0, 0}));
}

// A pad unplugged reads neutral while it is away, and works again once it is plugged back in.
TEST_F(InputMasks, PadUnpluggedReadsNeutralAndWorksAgainWhenBack) {
    int pad = attach_pad("Pad");
    frame();
    struct Step {
        const char* name;
        std::function<void()> act;
        u32 held;
        pf::LONG x;
    };
    const std::vector<Step> steps = {
        {"stick right, confirm held",
         [&] {
             pf::input::test::set_pad_button(pad, 0, true);
             pf::input::test::set_pad_axis(pad, 0, 32767);
         },
         0x8000, 32},
        {"unplugged", [&] { pf::input::test::remove_pad(pad); }, 0, 0},
        {"still away", [] {}, 0, 0},
        {"plugged back in, cancel held",
         [&] {
             pad = pf::input::test::add_pad("Pad");
             pf::input::test::set_pad_button(pad, 1, true);
         },
         0x2000, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        EXPECT_EQ(frame().held, s.held);
        pf::DIJOYSTATE2 state{};
        ASSERT_TRUE(g_dinput->GetPadState(&state));
        EXPECT_EQ(state.lX, s.x);
        EXPECT_EQ(state.rgdwPOV[0], 0xFFFFFFFFu);
    }
}

TEST_F(InputMasks, PadSelectionOutsideThePadsReadsNothing) {
    const int pad = attach_pad("Pad");
    pf::input::test::set_pad_button(pad, 0, true);
    frame();
    g_dinput->SetSelectedPad(5);
    EXPECT_EQ(frame(), (InputWords{0, 0, 0}));
    // A negative selection is the last pad with a device.
    g_dinput->SetSelectedPad(-1);
    EXPECT_EQ(frame().held, 0x8000u);
}

TEST_F(InputMasks, NoWordsWhileInactiveInAMenuOrWithoutDirectInput) {
    key(DIK_RETURN, true);
    g_window_active = 0;
    EXPECT_EQ(frame(), (InputWords{0, 0, 0}));
    g_window_active = 1;
    g_menu_active = 1;
    EXPECT_EQ(frame(), (InputWords{0, 0, 0}));
    g_menu_active = 0;
    EXPECT_EQ(frame(), (InputWords{0x8000, 0x8000, 1}));
    g_input_if->SetEnabled(0);
    EXPECT_EQ(frame(), (InputWords{0, 0, 0}));
    g_input_if->SetEnabled(1);
    cDInput* dinput = g_dinput;
    g_dinput = nullptr;
    EXPECT_EQ(frame(), (InputWords{0, 0, 0}));
    g_dinput = dinput;
}

TEST_F(InputMasks, LostKeyboardReadsAllKeysUpUntilReacquired) {
    key(DIK_SPACE, true);
    EXPECT_EQ(frame().held, 0x8000u);
    pf::input::test::set_foreground(false);
    EXPECT_EQ(frame().held, 0u);
    EXPECT_EQ(frame().held, 0u);
    pf::input::test::set_foreground(true);
    key(DIK_SPACE, true);
    frame();  // the read that fails acquires again
    EXPECT_EQ(frame().held, 0x8000u);
}

TEST_F(InputMasks, SetDeviceMaskChangesAMouseButton) {
    g_input_if->SetDeviceMask(1, 3, 0x80);
    g_input_if->SetDeviceMask(1, 99, 0x1);  // outside the table: ignored
    g_mouse_button = 3;
    EXPECT_EQ(frame(), (InputWords{0x80, 0x80, 2}));
}

TEST(InputInterface, AddRefusesAMissingBinding) {
    std::vector<std::string> boxes;
    pf::set_message_box_hook([&](const pf::MessageBoxCall& call) {
        boxes.push_back(call.text);
        return pf::IDOK;
    });
    cTRKInputIF input;
    EXPECT_FALSE(input.add(0, 1, nullptr));
    EXPECT_FALSE(input.IsSlotActive(0));
    EXPECT_FALSE(input.add(7, 1, new cInputBindMouse));
    EXPECT_TRUE(input.add(1, 2, new cInputBindMouse));
    EXPECT_TRUE(input.IsSlotActive(1));
    pf::set_message_box_hook(nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("cTRKInputIF::add"), std::string::npos);
}

}  // namespace
