#pragma once
// cDInput: the program's DirectInput objects: the keyboard with its key state, the game pads with
// their joystick states, and a buffered mouse that the game never creates. Once per frame the input
// interface reads the keyboard and the selected pad through it; the UI thread lets the selected pad
// move the pointer. The mouse itself comes from window messages.
#include <atomic>
#include <mutex>

#include "core/types.h"
#include "platform/input/dinput.h"

class cDInput {
public:
    cDInput();
    ~cDInput();
    cDInput(const cDInput&) = delete;
    cDInput& operator=(const cDInput&) = delete;

    bool Create();
    bool CreateKeyboard();
    // Up to `max` attached pads (max is taken when 32 or less); false when none was found.
    bool CreateJoysticks(i32 max);
    bool CreateMouse();
    bool ReadMouse();

    void Poll();
    bool PollKeyboard();
    void PollJoystick();
    // UI thread: moves the pointer by the selected pad's stick; false for a pad without device.
    bool MoveCursorByPad();
    void ShowError();
    void Release();

    i32 GetErrorCode() const { return m_error; }
    const char* GetErrorText() const;
    // Set by the UI loop every frame from TRK_JOYSPEED and TRK_JOYTYPE.
    void SetCursorSpeed(i32 speed) { m_cursor_speed.store(speed, std::memory_order_relaxed); }
    void SetSelectedPad(i32 pad) { m_selected_pad.store(pad, std::memory_order_relaxed); }
    i32 GetCursorSpeed() const { return m_cursor_speed.load(std::memory_order_relaxed); }
    i32 GetPadCount() const { return m_pad_count; }
    // The product name of pad n; "" past the pads.
    const char* GetPadName(i32 n) const;

    const u8* GetKeyState() const { return m_key_state; }
    bool KeyboardRead() const { return m_keyboard_read != 0; }
    // The selected pad's last joystick state; false when there is no such pad or it has no device.
    bool GetPadState(pf::DIJOYSTATE2* out) const;

private:
    struct cPad {
        pf::IDirectInputDevice8A* device;
        pf::DIJOYSTATE2 state;
    };

    friend pf::BOOL enum_joystick_callback(const pf::DIDEVICEINSTANCEA* instance, void* manager);
    friend pf::BOOL enum_axis_callback(const pf::DIDEVICEOBJECTINSTANCEA* object, void* manager);

    bool Fail(i32 code) {
        m_error = code;
        return false;
    }
    // The pad the selection names: a negative selection is the last pad with a device; -1 when
    // the selection names no pad (outside the table or not found).
    i32 SelectedIndex() const;
    void ReleasePads();

    i32 m_error = 0;
    std::atomic<i32> m_cursor_speed{1};
    std::atomic<i32> m_selected_pad{0};
    i32 m_pad_count = 0;
    char* m_pad_names = nullptr;
    i32 m_max_pads = 0;
    pf::IDirectInput8A* m_dinput = nullptr;
    pf::IDirectInputDevice8A* m_keyboard = nullptr;
    pf::IDirectInputDevice8A* m_mouse = nullptr;
    pf::HANDLE m_mouse_event = nullptr;
    cPad* m_pads = nullptr;
    // The pad states are polled by the script thread and by the UI thread's pointer moves.
    mutable std::mutex m_pad_lock;
    i32 m_enum_pad = 0;  // the pad whose axes are being set up
    u8 m_key_state[256] = {};
    pf::DIDEVICEOBJECTDATA m_mouse_data = {};
    u8 m_keyboard_read = 0;
};

extern cDInput* g_dinput;

// The pointer step of one stick reading: half the deflection, at most `speed` each way.
void pad_cursor_step(pf::LONG x, pf::LONG y, i32 speed, i32* dx, i32* dy);
