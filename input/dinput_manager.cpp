/*
 * Wraps DirectInput: Create must succeed first, then the keyboard, pad and mouse set-up methods
 * open their devices for g_main_hwnd. A failing step stores a code through Fail, which
 * GetErrorText turns into a message. Polling copies keyboard and pad state into members, and
 * callers read those copies rather than the devices. The pad table is shared between threads under
 * m_pad_lock. Release gives the devices back before the DirectInput object.
 */
#include "input/dinput_manager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/main_window.h"
#include "core/trace.h"
#include "platform/os/event.h"
#include "platform/input/input_state.h"
#include "platform/window/message_box.h"
#include "platform/window/window.h"

cDInput* g_dinput = nullptr;

namespace {

constexpr i32 PAD_NAME_BYTES = 256;
constexpr i32 PAD_LIMIT = 32;
constexpr pf::LONG AXIS_RANGE = 32;
constexpr pf::DWORD MOUSE_BUFFER_RECORDS = 16;

// Indexed by the code given to Fail, so the order must match those calls: Fail(8) yields the entry
// for no joystick found.
const char* const kErrorTexts[] = {
    "",
    "DirectInputオブジェクトの作成に失敗しました。",
    "キーボードデバイスの作成に失敗しました。(キーボードが正しく接続されていることを確認してください。)",
    "キーボードデータフォーマットの取得に失敗しました。(キーボードが正しく接続されていることを確認してください。)",
    "キーボードの強調レベルの設定に失敗しました。(キーボードが正しく接続されていることを確認してください。)",
    "ジョイスティック情報を作成するためのメモリ確保に失敗。(システムメモリが不足しています。)",
    "ジョイスティックデバイスを作成するためのメモリ確保に失敗。(システムメモリが不足しています。)",
    "ジョイスティックデバイスの作詞に失敗しました。(ジョイスティックが正しく接続されていません。)",
    "ジョイスティックが発見されませんでした。",
    "ジョイスティックのデータフォーマットの設定に失敗しました。(ジョイスティックが正しく接続されていません。)",
    "ジョイスティックの強調レベルの設定に失敗しました。(ジョイスティックが正しく接続されていません。)",
    "ジョイスティック能力の取得に失敗しました。(ジョイスティックが正しく接続されていません。)",
    "ジョイスティックの動作設定に失敗しました。(ジョイスティックが正しく接続されていません。)",
    "マウスデバイスの作成に失敗しました。(マウスが正しく接続されていません。)",
    "マウスのデータフォーマットの設定に失敗しました。(マウスが正しく接続されていません。)",
    "マウスの動作設定に失敗しました。(マウスが正しく接続されていません。)",
    "マウスイベントの作成に失敗しました。(メモリが不足しています。)",
    "Notificalマウスイベントの作成に失敗しました。(メモリが不足しています。)",
    "マウスの動作設定に失敗しました。",
};
constexpr i32 ERROR_TEXT_COUNT = i32(sizeof kErrorTexts / sizeof kErrorTexts[0]);

template <class T>
void release(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

i32 clamp_step(i32 d, i32 speed) {
    if (d > speed) return speed;
    if (d < -speed) return -speed;
    return d;
}

}  // namespace

// Fills the slot at m_pad_count and raises the count only once the device exists and its name is
// stored. A device that cannot be created ends the enumeration, keeping the pads found before it.
pf::BOOL enum_joystick_callback(const pf::DIDEVICEINSTANCEA* instance, void* manager) {
    auto* m = static_cast<cDInput*>(manager);
    if (m->m_pad_count >= m->m_max_pads) return pf::DIENUM_STOP;
    cDInput::cPad& pad = m->m_pads[m->m_pad_count];
    if (pf::FAILED(m->m_dinput->CreateDevice(instance->guidInstance, &pad.device, nullptr))) return pf::DIENUM_STOP;
    // Names longer than a slot are cut at the slot's end.
    char* name = m->m_pad_names + m->m_pad_count * PAD_NAME_BYTES;
    std::strncpy(name, instance->tszProductName, PAD_NAME_BYTES - 1);
    name[PAD_NAME_BYTES - 1] = '\0';
    ++m->m_pad_count;
    return pf::DIENUM_CONTINUE;
}

// Gives one axis of pad m_enum_pad the range -32 to 32. The object's own id selects the axis, so
// each axis needs its own call.
pf::BOOL enum_axis_callback(const pf::DIDEVICEOBJECTINSTANCEA* object, void* manager) {
    auto* m = static_cast<cDInput*>(manager);
    if ((object->dwType & pf::DIDFT_AXIS) == 0) return pf::DIENUM_CONTINUE;
    pf::DIPROPRANGE range{};
    range.diph.dwSize = sizeof range;
    range.diph.dwHeaderSize = sizeof range.diph;
    range.diph.dwObj = object->dwType;
    range.diph.dwHow = pf::DIPH_BYID;
    range.lMin = -AXIS_RANGE;
    range.lMax = AXIS_RANGE;
    pf::IDirectInputDevice8A* device = m->m_pads[m->m_enum_pad].device;
    if (pf::FAILED(device->SetProperty(pf::DIPROP_RANGE, &range.diph))) return pf::DIENUM_STOP;
    return pf::DIENUM_CONTINUE;
}

// With speed 10, a deflection of 32 halves to 16 and is cut to 10, while -5 becomes -2. A
// deflection of 1 gives 0, so the pointer rests.
void pad_cursor_step(pf::LONG x, pf::LONG y, i32 speed, i32* dx, i32* dy) {
    // Halved with truncation towards zero, as C division does.
    *dx = clamp_step(x / 2, speed);
    *dy = clamp_step(y / 2, speed);
}

cDInput::cDInput() = default;

cDInput::~cDInput() { Release(); }

bool cDInput::Create() {
    void* out = nullptr;
    if (pf::FAILED(pf::DirectInput8Create(g_instance, pf::DIRECTINPUT_VERSION, pf::IID_IDirectInput8A, &out, nullptr))) {
        trace("cDInput::Create : DirectInput8Create failed");
        return Fail(1);
    }
    m_dinput = static_cast<pf::IDirectInput8A*>(out);
    return true;
}

bool cDInput::CreateKeyboard() {
    m_error = 0;
    if (!m_dinput) return Fail(2);
    if (m_keyboard) {
        m_keyboard->Unacquire();
        release(m_keyboard);
    }
    if (pf::FAILED(m_dinput->CreateDevice(pf::GUID_SysKeyboard, &m_keyboard, nullptr))) return Fail(2);
    if (pf::FAILED(m_keyboard->SetDataFormat(&pf::c_dfDIKeyboard))) return Fail(3);
    if (pf::FAILED(m_keyboard->SetCooperativeLevel(g_main_hwnd, pf::DISCL_NONEXCLUSIVE | pf::DISCL_FOREGROUND)))
        return Fail(4);
    // Fails while another program has the focus; the next read acquires again.
    m_keyboard->Acquire();
    return true;
}

bool cDInput::CreateJoysticks(i32 max) {
    m_error = 0;
    if (!m_dinput) return Fail(7);
    ReleasePads();
    // A max above 32 keeps the earlier limit, which starts at 0; a negative one becomes 0. With a
    // limit of 0 the callback takes no pad and the result is error 8.
    if (max <= PAD_LIMIT) m_max_pads = max < 0 ? 0 : max;
    const i32 slots = m_max_pads > 0 ? m_max_pads : 1;
    m_pad_names = new (std::nothrow) char[slots * PAD_NAME_BYTES]();
    if (!m_pad_names) return Fail(5);
    m_pads = new (std::nothrow) cPad[slots]();
    if (!m_pads) return Fail(6);
    if (pf::FAILED(m_dinput->EnumDevices(pf::DI8DEVCLASS_GAMECTRL, enum_joystick_callback, this,
                                         pf::DIEDFL_ATTACHEDONLY)))
        return Fail(7);
    if (m_pad_count == 0) return Fail(8);
    // The loop index is a member because enum_axis_callback receives only this object and must
    // find the pad's device.
    for (m_enum_pad = 0; m_enum_pad < m_pad_count; ++m_enum_pad) {
        pf::IDirectInputDevice8A* device = m_pads[m_enum_pad].device;
        if (pf::FAILED(device->SetDataFormat(&pf::c_dfDIJoystick2))) return Fail(9);
        if (pf::FAILED(device->SetCooperativeLevel(g_main_hwnd, pf::DISCL_EXCLUSIVE | pf::DISCL_FOREGROUND)))
            return Fail(10);
        if (pf::FAILED(device->EnumObjects(enum_axis_callback, this, pf::DIDFT_AXIS))) return Fail(12);
    }
    return true;
}

bool cDInput::CreateMouse() {
    m_error = 0;
    if (!m_dinput || pf::FAILED(m_dinput->CreateDevice(pf::GUID_SysMouse, &m_mouse, nullptr))) return Fail(13);
    if (pf::FAILED(m_mouse->SetDataFormat(&pf::c_dfDIMouse))) return Fail(14);
    if (pf::FAILED(m_mouse->SetCooperativeLevel(g_main_hwnd, pf::DISCL_EXCLUSIVE | pf::DISCL_FOREGROUND)))
        return Fail(15);
    m_mouse_event = pf::CreateEventA(nullptr, pf::FALSE, pf::FALSE, nullptr);
    if (!m_mouse_event) return Fail(16);
    if (pf::FAILED(m_mouse->SetEventNotification(m_mouse_event))) return Fail(17);
    pf::DIPROPDWORD size{};
    size.diph.dwSize = sizeof size;
    size.diph.dwHeaderSize = sizeof size.diph;
    size.diph.dwHow = pf::DIPH_DEVICE;
    size.dwData = MOUSE_BUFFER_RECORDS;
    // The buffer size has to be set before the device is acquired, which is left to ReadMouse;
    // GetDeviceData needs a buffer to return records from.
    if (pf::FAILED(m_mouse->SetProperty(pf::DIPROP_BUFFERSIZE, &size.diph))) return Fail(18);
    return true;
}

// Takes at most one buffered record per call into m_mouse_data. A failed read only tries to
// acquire the mouse, so the caller must call again; a count of 0 means the buffer was empty.
bool cDInput::ReadMouse() {
    if (!m_mouse) return false;
    pf::DWORD count = 1;
    if (pf::FAILED(m_mouse->GetDeviceData(sizeof m_mouse_data, &m_mouse_data, &count, 0))) {
        m_mouse->Acquire();
        return false;
    }
    return count != 0;
}

void cDInput::Poll() {
    PollKeyboard();
    PollJoystick();
}

// A failed read returns false and clears the keys even when Acquire then succeeds; a later poll
// picks the keys up again. Acquire is tried up to 8 times, repeating only while it answers that
// input was lost.
bool cDInput::PollKeyboard() {
    if (!m_keyboard) return false;
    if (pf::SUCCEEDED(m_keyboard->GetDeviceState(sizeof m_key_state, m_key_state))) {
        // Stays 1 after the first good read, so KeyboardRead tells whether a read has ever
        // succeeded, not whether the last one did.
        m_keyboard_read = 1;
        return true;
    }
    // A lost keyboard reads as all keys up until it is acquired again.
    for (int tries = 0; tries < 8 && m_keyboard->Acquire() == pf::DIERR_INPUTLOST; ++tries) {
    }
    std::memset(m_key_state, 0, sizeof m_key_state);
    return false;
}

// Both callers hold m_pad_lock. With three pads that have devices, a selection of -1 gives 2, and
// a selection of 3 gives -1.
i32 cDInput::SelectedIndex() const {
    const i32 selected = m_selected_pad.load(std::memory_order_relaxed);
    if (selected < 0) {
        for (i32 n = m_pad_count - 1; n >= 0; --n)
            if (m_pads[n].device) return n;
        return -1;
    }
    // The selection comes from the registry: a pad that is not there reads as no pad.
    return selected < m_pad_count ? selected : -1;
}

void cDInput::PollJoystick() {
    if (m_pad_count == 0 || !m_pads) return;
    // Held through the device calls and the state write, so GetPadState cannot copy a half-written
    // state and ReleasePads cannot free the pad meanwhile.
    std::lock_guard lock(m_pad_lock);
    const i32 n = SelectedIndex();
    if (n < 0 || !m_pads[n].device) return;
    pf::IDirectInputDevice8A* device = m_pads[n].device;
    if (pf::FAILED(device->Poll())) {
        for (int tries = 0; tries < 3; ++tries)
            if (pf::SUCCEEDED(device->Acquire())) break;
    }
    // A pad that cannot be read (unplugged) reads neutral until it is back: axes centred, no
    // button, hats released.
    pf::DIJOYSTATE2 state;
    if (pf::SUCCEEDED(device->GetDeviceState(sizeof state, &state))) {
        m_pads[n].state = state;
    } else {
        m_pads[n].state = pf::DIJOYSTATE2{};
        // A hat value of 0 means pushed up, so the zeroed state alone would report a direction.
        for (pf::DWORD& pov : m_pads[n].state.rgdwPOV) pov = 0xFFFFFFFFu;
    }
}

bool cDInput::GetPadState(pf::DIJOYSTATE2* out) const {
    if (m_pad_count == 0 || !m_pads) return false;
    std::lock_guard lock(m_pad_lock);
    const i32 n = SelectedIndex();
    if (n < 0 || !m_pads[n].device) return false;
    *out = m_pads[n].state;
    return true;
}

// PollJoystick and GetPadState each take m_pad_lock, and std::mutex is not recursive, so this
// method must not hold it. Having no pads counts as success.
bool cDInput::MoveCursorByPad() {
    if (m_pad_count == 0) return true;
    PollJoystick();
    pf::POINT p{};
    pf::GetCursorPos(&p);
    pf::DIJOYSTATE2 state{};
    if (!GetPadState(&state)) {
        // A negative selection without any device stands still; a chosen pad without one fails.
        if (m_selected_pad.load(std::memory_order_relaxed) >= 0) return false;
        state.lX = state.lY = 0;
    }
    i32 dx = 0, dy = 0;
    pad_cursor_step(state.lX, state.lY, GetCursorSpeed(), &dx, &dy);
    pf::SetCursorPos(p.x + dx, p.y + dy);
    return true;
}

const char* cDInput::GetErrorText() const {
    return m_error > 0 && m_error < ERROR_TEXT_COUNT ? kErrorTexts[m_error] : "";
}

// CreateKeyboard, CreateJoysticks and CreateMouse clear the code on entry, so an error must be
// shown before the next of them runs.
void cDInput::ShowError() {
    if (m_error == 0) return;
    pf::MessageBoxA(nullptr, GetErrorText(), "Error", pf::MB_ICONERROR);
}

const char* cDInput::GetPadName(i32 n) const {
    if (!m_pad_names || n < 0 || n >= m_pad_count) return "";
    return m_pad_names + n * PAD_NAME_BYTES;
}

void cDInput::ReleasePads() {
    std::lock_guard lock(m_pad_lock);
    for (i32 n = 0; m_pads && n < m_pad_count; ++n) {
        if (!m_pads[n].device) continue;
        m_pads[n].device->Unacquire();
        release(m_pads[n].device);
    }
    delete[] m_pads;
    m_pads = nullptr;
    delete[] m_pad_names;
    m_pad_names = nullptr;
    m_pad_count = 0;
}

// Each pointer is nulled once released, so a second call, such as the destructor's, finds nothing
// left to do. The DirectInput object goes last, after the devices made from it.
void cDInput::Release() {
    if (m_keyboard) {
        m_keyboard->Unacquire();
        release(m_keyboard);
    }
    if (m_mouse_event) {
        pf::CloseHandle(m_mouse_event);
        m_mouse_event = nullptr;
    }
    if (m_mouse) {
        m_mouse->Unacquire();
        release(m_mouse);
    }
    ReleasePads();
    release(m_dinput);
}
