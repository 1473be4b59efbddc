/*
 * Drives the DirectInput-style keyboard and pad interfaces with synthetic SDL events and simulated
 * pads, so no hardware or real window is needed. Events and pad changes go into shared input
 * state, and the tests read them back through device objects or GetAsyncKeyState. Because that
 * state is global, the fixture resets it before and after each test. A device needs its data
 * format before it can be acquired, and must be acquired before its state can be read; much of
 * what is checked here concerns those steps and the error codes given when they are missed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/input/dinput.h"
#include "platform/input/input_state.h"
#include "platform/input/key_codes.h"
#include "platform/window/messages.h"

using namespace pf;

namespace {

// Fills in only the event type, scancode and pressed state; the rest of the event is zero.
SDL_Event key_event(SDL_Scancode sc, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = sc;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    return e;
}

SDL_Event focus_event(bool gained) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    return e;
}

// A handle that is not null but belongs to no window. The foreground cooperative level refuses
// null, so the helpers need some value to pass.
HWND fake_window() { return reinterpret_cast<HWND>(std::uintptr_t(0x100)); }

class InputDevices : public ::testing::Test {
protected:
    void SetUp() override {
        input::test::reset();
        void* out = nullptr;
        ASSERT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8A, &out, nullptr), DI_OK);
        di = static_cast<IDirectInput8A*>(out);
    }
    // A test may open either device, both or neither, so each is checked. Devices are released
    // before the interface that created them.
    void TearDown() override {
        if (keyboard) keyboard->Release();
        if (pad) pad->Release();
        di->Release();
        input::test::reset();
    }

    // Stops short of Acquire, so that each test can check the unacquired state or acquire at the
    // point it needs.
    void open_keyboard() {
        ASSERT_EQ(di->CreateDevice(GUID_SysKeyboard, &keyboard, nullptr), DI_OK);
        ASSERT_EQ(keyboard->SetDataFormat(&c_dfDIKeyboard), DI_OK);
        ASSERT_EQ(keyboard->SetCooperativeLevel(fake_window(), DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DI_OK);
    }

    // The first pad that EnumDevices offers, created and set up as the engine sets it up.
    void open_pad() {
        struct Found {
            std::vector<DIDEVICEINSTANCEA> pads;
        } found;
        ASSERT_EQ(di->EnumDevices(
                      DI8DEVCLASS_GAMECTRL,
                      [](const DIDEVICEINSTANCEA* d, void* ref) {
                          // The callback is a plain function pointer, so the lambda captures
                          // nothing and reaches the list through the reference pointer. Each
                          // record is copied because the pointer is only given for the duration of
                          // the call.
                          static_cast<Found*>(ref)->pads.push_back(*d);
                          return DIENUM_CONTINUE;
                      },
                      &found, DIEDFL_ATTACHEDONLY),
                  DI_OK);
        ASSERT_FALSE(found.pads.empty());
        names.clear();
        for (const DIDEVICEINSTANCEA& d : found.pads) names.push_back(d.tszProductName);
        ASSERT_EQ(di->CreateDevice(found.pads[0].guidInstance, &pad, nullptr), DI_OK);
        ASSERT_EQ(pad->SetDataFormat(&c_dfDIJoystick2), DI_OK);
        ASSERT_EQ(pad->SetCooperativeLevel(fake_window(), DISCL_EXCLUSIVE | DISCL_FOREGROUND), DI_OK);
        ASSERT_EQ(pad->EnumObjects(
                      [](const DIDEVICEOBJECTINSTANCEA* o, void* ref) {
                          DIPROPRANGE r{};
                          // With DIPH_BYID the object field holds the axis's own type and instance
                          // number, so every enumerated axis gets its range separately. The header
                          // is the first member of the record, which is why its address is what
                          // SetProperty takes.
                          r.diph = {sizeof r, sizeof r.diph, o->dwType, DIPH_BYID};
                          r.lMin = -32;
                          r.lMax = 32;
                          auto* device = static_cast<IDirectInputDevice8A*>(ref);
                          return device->SetProperty(DIPROP_RANGE, &r.diph) == DI_OK ? DIENUM_CONTINUE : DIENUM_STOP;
                      },
                      pad, DIDFT_AXIS),
                  DI_OK);
    }

    IDirectInput8A* di = nullptr;
    IDirectInputDevice8A* keyboard = nullptr;
    IDirectInputDevice8A* pad = nullptr;
    std::vector<std::string> names;
};

// The table mixes ordinary keys with ones that are easily confused, such as Return and the
// keypad's Enter, which must arrive under different codes.
TEST_F(InputDevices, KeyEventsReachTheKeyStateByDirectInputCode) {
    struct Case {
        SDL_Scancode sc;
        BYTE dik;
    };
    const Case cases[] = {
        {SDL_SCANCODE_RETURN, DIK_RETURN},   {SDL_SCANCODE_KP_ENTER, DIK_NUMPADENTER}, {SDL_SCANCODE_SPACE, DIK_SPACE},
        {SDL_SCANCODE_ESCAPE, DIK_ESCAPE},   {SDL_SCANCODE_RCTRL, DIK_RCONTROL},       {SDL_SCANCODE_LSHIFT, DIK_LSHIFT},
        {SDL_SCANCODE_RALT, DIK_RMENU},      {SDL_SCANCODE_UP, DIK_UP},                {SDL_SCANCODE_LEFT, DIK_LEFT},
        {SDL_SCANCODE_PAGEDOWN, DIK_NEXT},   {SDL_SCANCODE_F2, DIK_F2},                {SDL_SCANCODE_F8, DIK_F8},
        {SDL_SCANCODE_APPLICATION, DIK_APPS}, {SDL_SCANCODE_A, DIK_A},                 {SDL_SCANCODE_Z, DIK_Z},
    };
    open_keyboard();
    ASSERT_EQ(keyboard->Acquire(), DI_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.dik));
        input::feed_event(key_event(c.sc, true));
        BYTE state[256];
        ASSERT_EQ(keyboard->GetDeviceState(256, state), DI_OK);
        EXPECT_EQ(state[c.dik], 0x80);
        // Exactly one entry may be set: this catches a key reported under two codes as well as an
        // earlier key that was not released.
        int down = 0;
        for (BYTE b : state) down += b != 0;
        EXPECT_EQ(down, 1);
        input::feed_event(key_event(c.sc, false));
        ASSERT_EQ(keyboard->GetDeviceState(256, state), DI_OK);
        EXPECT_EQ(state[c.dik], 0);
    }
}

TEST_F(InputDevices, KeyboardAcquireFollowsTheFocus) {
    open_keyboard();
    BYTE state[256];
    EXPECT_EQ(keyboard->GetDeviceState(256, state), DIERR_NOTACQUIRED);
    // The device is still unacquired here, yet the wrong buffer size is what gets reported, so the
    // size is checked first.
    EXPECT_EQ(keyboard->GetDeviceState(100, state), DIERR_INVALIDPARAM);
    ASSERT_EQ(keyboard->Acquire(), DI_OK);
    EXPECT_EQ(keyboard->Acquire(), DI_NOEFFECT);
    input::feed_event(key_event(SDL_SCANCODE_SPACE, true));

    // Losing the focus loses the input once and releases every key.
    input::feed_event(focus_event(false));
    // The lost input is reported once; after that the device is simply not acquired. Acquiring it
    // again is refused until the focus returns.
    EXPECT_EQ(keyboard->GetDeviceState(256, state), DIERR_INPUTLOST);
    EXPECT_EQ(keyboard->GetDeviceState(256, state), DIERR_NOTACQUIRED);
    EXPECT_EQ(keyboard->Acquire(), DIERR_OTHERAPPHASPRIO);

    input::feed_event(focus_event(true));
    ASSERT_EQ(keyboard->Acquire(), DI_OK);
    ASSERT_EQ(keyboard->GetDeviceState(256, state), DI_OK);
    // No key-up was ever fed for the space bar, so a zero here can only come from the release on
    // losing the focus.
    EXPECT_EQ(state[DIK_SPACE], 0);
}

TEST_F(InputDevices, DevicesRefuseWrongFormatsAndLevels) {
    ASSERT_EQ(di->CreateDevice(GUID_SysKeyboard, &keyboard, nullptr), DI_OK);
    EXPECT_EQ(keyboard->Acquire(), DIERR_INVALIDPARAM);  // no data format yet
    EXPECT_EQ(keyboard->SetDataFormat(&c_dfDIJoystick2), DIERR_INVALIDPARAM);
    EXPECT_EQ(keyboard->SetCooperativeLevel(fake_window(), DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE), DIERR_INVALIDPARAM);
    EXPECT_EQ(keyboard->SetCooperativeLevel(nullptr, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DIERR_INVALIDPARAM);
    // A null window is accepted for background access, where there is no foreground window to
    // follow.
    EXPECT_EQ(keyboard->SetCooperativeLevel(nullptr, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND), DI_OK);

    IDirectInputDevice8A* none = nullptr;
    GUID unknown = GUID_SysKeyboard;
    // Flipping one bit of a known device identifier gives one that matches no device.
    unknown.Data1 ^= 1;
    EXPECT_EQ(di->CreateDevice(unknown, &none, nullptr), DIERR_DEVICENOTREG);
    EXPECT_EQ(none, nullptr);
    void* out = nullptr;
    EXPECT_EQ(DirectInput8Create(nullptr, 0x0700, IID_IDirectInput8A, &out, nullptr), DIERR_OLDDIRECTINPUTVERSION);
}

TEST_F(InputDevices, PadsEnumerateAndReportScaledAxesButtonsAndHat) {
    int count = 0;
    di->EnumDevices(
        DI8DEVCLASS_GAMECTRL, [](const DIDEVICEINSTANCEA*, void* n) { return ++*static_cast<int*>(n), DIENUM_CONTINUE; },
        &count, DIEDFL_ATTACHEDONLY);
    EXPECT_EQ(count, 0);

    // The pads are added after the interface was created and after an enumeration found none, so
    // each EnumDevices call must look at the current set.
    const int id = input::test::add_pad("Pad One");
    input::test::add_pad("Pad Two");
    open_pad();
    EXPECT_EQ(names, (std::vector<std::string>{"Pad One", "Pad Two"}));

    DIJOYSTATE2 s{};
    EXPECT_EQ(pad->Poll(), DIERR_NOTACQUIRED);
    ASSERT_EQ(pad->Acquire(), DI_OK);
    // Scaled by truncation: lY gets the mirrored raw value (-raw - 1).
    struct Case {
        int raw;
        LONG scaled, mirrored;
    };
    // The position above the low end is scaled to 64 steps and truncated, then 32 is taken off.
    // Raw 16384 gives 49152 x 64 / 65535 = 48.0007, so 48 - 32 = 16. Its mirror -16385 gives
    // 15.9992, so 15 - 32 = -17. This is why raw -1 reads as -1 while raw 0 reads as 0.
    for (const Case& c : {Case{-32768, -32, 32}, Case{0, 0, -1}, Case{32767, 32, -32}, Case{16384, 16, -17},
                          Case{1023, 0, -1}}) {
        input::test::set_pad_axis(id, 0, c.raw);
        // Subtracting one keeps the mirrored value within 16 bits: -32768 becomes 32767, where
        // plain negation would give 32768.
        input::test::set_pad_axis(id, 1, -c.raw - 1);
        ASSERT_EQ(pad->GetDeviceState(sizeof s, &s), DI_OK);
        EXPECT_EQ(s.lX, c.scaled) << c.raw;
        EXPECT_EQ(s.lY, c.mirrored) << c.raw;
    }
    input::test::set_pad_button(id, 1, true);
    // Hat positions are hundredths of a degree clockwise from up, so 9000 is right. The hats the
    // pad does not have must read as centred, not as 0, which would mean up.
    input::test::set_pad_pov(id, 9000);
    ASSERT_EQ(pad->GetDeviceState(sizeof s, &s), DI_OK);
    EXPECT_EQ(s.rgbButtons[0], 0);
    EXPECT_EQ(s.rgbButtons[1], 0x80);
    EXPECT_EQ(s.rgdwPOV[0], 9000u);
    EXPECT_EQ(s.rgdwPOV[1], input::POV_CENTERED);

    // An unplugged pad loses its input; it cannot be acquired again.
    input::test::remove_pad(id);
    EXPECT_EQ(pad->GetDeviceState(sizeof s, &s), DIERR_INPUTLOST);
    EXPECT_NE(pad->Acquire(), DI_OK);
}

// Each request is wrong in a single respect, so each refusal can be put down to one check.
TEST_F(InputDevices, PadRangeRefusesBadHeaders) {
    input::test::add_pad("Pad");
    open_pad();
    DIPROPRANGE r{};
    r.diph = {sizeof r, sizeof r.diph, DIDFT_ABSAXIS | DIDFT_MAKEINSTANCE(9), DIPH_BYID};
    r.lMin = -1;
    r.lMax = 1;
    EXPECT_EQ(pad->SetProperty(DIPROP_RANGE, &r.diph), DIERR_INVALIDPARAM);  // no axis 9
    r.diph.dwObj = DIDFT_PSHBUTTON | DIDFT_MAKEINSTANCE(0);
    EXPECT_EQ(pad->SetProperty(DIPROP_RANGE, &r.diph), DIERR_INVALIDPARAM);  // not an axis
    r.diph = {sizeof r, sizeof r.diph, 0, DIPH_DEVICE};
    r.lMin = 5;
    r.lMax = 5;
    EXPECT_EQ(pad->SetProperty(DIPROP_RANGE, &r.diph), DIERR_INVALIDPARAM);  // empty range
    r.diph.dwSize = 8;
    // The bounds are now 5 and 9, a valid range, so that only the short size is left to refuse.
    r.lMax = 9;
    EXPECT_EQ(pad->SetProperty(DIPROP_RANGE, &r.diph), DIERR_INVALIDPARAM);  // short record
}

TEST_F(InputDevices, AsyncKeyStateReportsDownAndPressedSinceTheLastCall) {
    // Reads and drops any press recorded earlier, so that the counts below start clean.
    GetAsyncKeyState(VK_RETURN);
    input::test::set_key(DIK_NUMPADENTER, true);
    // The high bit means down now and the low bit means pressed since the last call; reading
    // clears the low bit. The result is a signed 16-bit value, so it is masked before comparing
    // with 0x8001. The keypad's Enter counts as VK_RETURN here although DirectInput keeps the two
    // apart.
    EXPECT_EQ(GetAsyncKeyState(VK_RETURN) & 0xFFFF, 0x8001);
    EXPECT_EQ(GetAsyncKeyState(VK_RETURN) & 0xFFFF, 0x8000);
    input::test::set_key(DIK_NUMPADENTER, false);
    EXPECT_EQ(GetAsyncKeyState(VK_RETURN), 0);

    // A tap between two calls still shows as pressed.
    input::test::set_key(DIK_RCONTROL, true);
    input::test::set_key(DIK_RCONTROL, false);
    // The key is already up, so only the low bit is set, and the next call finds it cleared. The
    // right Control key is reported under the common VK_CONTROL.
    EXPECT_EQ(GetAsyncKeyState(VK_CONTROL), 1);
    EXPECT_EQ(GetAsyncKeyState(VK_CONTROL), 0);
    EXPECT_EQ(GetAsyncKeyState(0xE9), 0);  // a key with no code
}

}  // namespace
