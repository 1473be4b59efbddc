/*
 * Gives each test a fresh DirectInput object and input interface in the globals that poll_input
 * works on, and deletes them afterwards. SetUp creates the keyboard device before the interface
 * and its bindings; a test then injects key, mouse or pad state and calls frame() to run one poll
 * and get the resulting words. The pad setting stays off until attach_pad. Pad settings live in a
 * global config, so SetUp saves them and TearDown puts them back.
 */
#pragma once
// The input objects as start-up creates them (interface with its three bindings, DirectInput with
// keyboard and pads), over the platform's injectable key and pad state, with the window active.
#include <gtest/gtest.h>

#include "core/env_config.h"
#include "core/main_window.h"
#include "input/dinput_manager.h"
#include "input/input_commands.h"
#include "input/input_glue.h"
#include "input/input_if.h"
#include "platform/input/input_state.h"
#include "platform/input/key_codes.h"
#include "script/services.h"

namespace trk_test {

struct InputWords {
    u32 held, pressed, devices;
    bool operator==(const InputWords&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const InputWords& w) {
    return os << std::hex << "{held 0x" << w.held << ", pressed 0x" << w.pressed << ", devices " << w.devices << "}";
}

// Puts the delta in the high half, as the Windows wheel message does: 120 gives 0x00780000, -120
// gives 0xFF880000. Going through u16 keeps sign bits out of the shift.
inline i32 wheel_word(i16 delta) { return static_cast<i32>(static_cast<u32>(static_cast<u16>(delta)) << 16); }

class InputFixture : public ::testing::Test {
protected:
    void SetUp() override {
        pf::input::test::reset();
        reset_main_window_state();
        g_main_hwnd = reinterpret_cast<pf::HWND>(std::uintptr_t(0x100));
        g_window_active = 1;
        m_joy_on = g_env_config.GetJoyOn();
        m_joy_type = g_env_config.GetJoyType();
        g_env_config.SetJoyOn(0);
        g_env_config.SetJoyType(0);
        g_dinput = new cDInput;
        ASSERT_TRUE(g_dinput->Create());
        ASSERT_TRUE(g_dinput->CreateKeyboard());
        g_input_if = new cTRKInputIF;
        ASSERT_TRUE(g_input_if->add(0, INPUT_DEVICE_KEYBOARD, new cInputBindKeyboard));
        ASSERT_TRUE(g_input_if->add(1, INPUT_DEVICE_MOUSE, new cInputBindMouse));
        ASSERT_TRUE(g_input_if->add(2, INPUT_DEVICE_PAD, new cInputBindPad));
        input_commands_install();
    }
    void TearDown() override {
        script_reset_services();
        delete g_input_if;
        g_input_if = nullptr;
        delete g_dinput;
        g_dinput = nullptr;
        g_env_config.SetJoyOn(m_joy_on);
        g_env_config.SetJoyType(m_joy_type);
        reset_main_window_state();
        pf::input::test::reset();
    }

    // Attaches pads and lets DirectInput find them, with the pad setting on.
    int attach_pad(const char* name) {
        // The pad has to be there before CreateJoysticks looks for devices.
        const int id = pf::input::test::add_pad(name);
        g_dinput->CreateJoysticks(2);
        g_env_config.SetJoyOn(1);
        return id;
    }

    static void key(u8 dik, bool down) { pf::input::test::set_key(dik, down); }

    static InputWords frame() {
        // The three loads are separate, so the words belong together only while no other thread
        // polls or clears.
        poll_input();
        return {g_input_held.load(), g_input_pressed.load(), g_input_devices.load()};
    }

private:
    u8 m_joy_on = 0;
    i32 m_joy_type = 0;
};

}  // namespace trk_test
