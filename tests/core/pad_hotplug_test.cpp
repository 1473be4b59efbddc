// A game pad through SDL's game-controller API, with SDL's virtual joystick as the pad: the
// button and axis mapping, unplugging it while a button is held, and plugging it back in.
#include <gtest/gtest.h>

#include <SDL.h>

#include "core/main_window.h"
#include "input/dinput_manager.h"
#include "platform/input/input_state.h"

namespace {

class PadHotplug : public ::testing::Test {
protected:
    void SetUp() override {
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        pf::input::test::reset();
        g_main_hwnd = reinterpret_cast<pf::HWND>(std::uintptr_t(0x100));
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS), 0) << SDL_GetError();
        Attach();
        ASSERT_TRUE(pf::input::test::start_sdl_pads());
        Pump();
        g_dinput = new cDInput;
        ASSERT_TRUE(g_dinput->Create());
        ASSERT_TRUE(g_dinput->CreateJoysticks(2)) << g_dinput->GetErrorCode();
        g_dinput->SetSelectedPad(0);
    }
    void TearDown() override {
        delete g_dinput;
        g_dinput = nullptr;
        if (m_stick) SDL_JoystickClose(m_stick);
        if (m_index >= 0) SDL_JoystickDetachVirtual(m_index);
        Pump();
        pf::input::test::stop_sdl_pads();
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS);
        pf::input::test::reset();
        g_main_hwnd = nullptr;
    }
    void Attach() {
        m_index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
        ASSERT_GE(m_index, 0) << SDL_GetError();
        m_stick = SDL_JoystickOpen(m_index);
        ASSERT_NE(m_stick, nullptr);
    }
    void Detach() {
        SDL_JoystickClose(m_stick);
        m_stick = nullptr;
        SDL_JoystickDetachVirtual(m_index);
        m_index = -1;
        Pump();
    }
    // SDL's events into the input state, as the window layer's pump feeds them.
    static void Pump() {
        SDL_JoystickUpdate();
        SDL_GameControllerUpdate();
        SDL_Event e;
        while (SDL_PollEvent(&e)) pf::input::feed_event(e);
    }
    pf::DIJOYSTATE2 Read() {
        Pump();
        g_dinput->PollJoystick();
        pf::DIJOYSTATE2 s{};
        EXPECT_TRUE(g_dinput->GetPadState(&s));
        return s;
    }
    SDL_Joystick* m_stick = nullptr;
    int m_index = -1;
};

TEST_F(PadHotplug, MappingAndUnplugWhileHeld) {
    ASSERT_EQ(g_dinput->GetPadCount(), 1);
    EXPECT_STREQ(g_dinput->GetPadName(0), "Virtual Controller");
    // Controller A and B are buttons 0 and 1; the left stick is lX, lY in -32..32.
    SDL_JoystickSetVirtualButton(m_stick, SDL_CONTROLLER_BUTTON_A, 1);
    EXPECT_EQ(Read().rgbButtons[0], 0x80);
    SDL_JoystickSetVirtualButton(m_stick, SDL_CONTROLLER_BUTTON_A, 0);
    SDL_JoystickSetVirtualButton(m_stick, SDL_CONTROLLER_BUTTON_B, 1);
    pf::DIJOYSTATE2 s = Read();
    EXPECT_EQ(s.rgbButtons[0], 0);
    EXPECT_EQ(s.rgbButtons[1], 0x80);
    struct Axis {
        Sint16 sdl;
        pf::LONG lx;
    };
    for (const Axis& a : std::vector<Axis>{{-32768, -32}, {-1, -1}, {0, 0}, {1023, 0}, {32767, 32}}) {
        SDL_JoystickSetVirtualAxis(m_stick, SDL_CONTROLLER_AXIS_LEFTX, a.sdl);
        SDL_JoystickSetVirtualAxis(m_stick, SDL_CONTROLLER_AXIS_LEFTY, a.sdl);
        s = Read();
        EXPECT_EQ(s.lX, a.lx) << a.sdl;
        EXPECT_EQ(s.lY, a.lx) << a.sdl;
    }
    // Unplugged while B is held and the stick is pushed: the pad reads neutral, not stuck.
    Detach();
    g_dinput->PollJoystick();
    pf::DIJOYSTATE2 gone{};
    ASSERT_TRUE(g_dinput->GetPadState(&gone));
    EXPECT_EQ(gone.rgbButtons[1], 0);
    EXPECT_EQ(gone.lX, 0);
    EXPECT_EQ(gone.lY, 0);
    // Plugged back in, it works again as the same pad.
    Attach();
    Pump();
    SDL_JoystickSetVirtualButton(m_stick, SDL_CONTROLLER_BUTTON_A, 1);
    EXPECT_EQ(Read().rgbButtons[0], 0x80);
}

// A pad that goes away without releasing anything (no last events) reads neutral too.
TEST(PadUnplugged, ReadsNeutralNotItsLastState) {
    pf::input::test::reset();
    g_main_hwnd = reinterpret_cast<pf::HWND>(std::uintptr_t(0x100));
    const int id = pf::input::test::add_pad("Pad");
    cDInput input;
    ASSERT_TRUE(input.Create());
    ASSERT_TRUE(input.CreateJoysticks(2));
    pf::input::test::set_pad_button(id, 0, true);
    pf::input::test::set_pad_axis(id, 0, 32767);
    input.PollJoystick();
    pf::DIJOYSTATE2 s{};
    ASSERT_TRUE(input.GetPadState(&s));
    EXPECT_EQ(s.rgbButtons[0], 0x80);
    EXPECT_EQ(s.lX, 32);
    pf::input::test::remove_pad(id);
    input.PollJoystick();
    ASSERT_TRUE(input.GetPadState(&s));
    EXPECT_EQ(s.rgbButtons[0], 0);
    EXPECT_EQ(s.lX, 0);
    EXPECT_EQ(s.rgdwPOV[0], 0xFFFFFFFFu);
    g_main_hwnd = nullptr;
    pf::input::test::reset();
}

}  // namespace
