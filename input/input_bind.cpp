/*
 * Translates keyboard, mouse and pad state into BUTTON_ masks, with one binding class per device.
 * Press queries test what is held now, while trigger queries go through IsTrigger and its latches
 * to report a new press once. Both return the first match in a fixed order. Trigger queries need
 * calling regularly, since a latch is rearmed when a later query sees the key up.
 */
#include "input/input_bind.h"

#include "core/main_window.h"
#include "input/dinput_manager.h"
#include "platform/input/key_codes.h"

namespace {

// Each row has its own latch, so one key can serve two rows. Holding Right triggers BUTTON_RIGHT
// through latch 3 on the first poll, BUTTON_RIGHT_AGAIN through latch 21 on the second and nothing
// on the third.
struct cKeyRow {
    u8 latch;
    u8 key;
    u32 mask;
};

// Walked top to bottom; the first row that matches decides. Alt (row 0) blocks everything.
constexpr cKeyRow kKeyRows[] = {
    {1, pf::DIK_UP, BUTTON_UP},
    {2, pf::DIK_DOWN, BUTTON_DOWN},
    {3, pf::DIK_RIGHT, BUTTON_RIGHT},
    {4, pf::DIK_LEFT, BUTTON_LEFT},
    {5, pf::DIK_RETURN, BUTTON_CONFIRM},
    {6, pf::DIK_SPACE, BUTTON_CONFIRM},
    {7, pf::DIK_NUMPADENTER, BUTTON_CONFIRM},
    {8, pf::DIK_RCONTROL, BUTTON_SKIP},
    {9, pf::DIK_LCONTROL, BUTTON_SKIP},
    {10, pf::DIK_RSHIFT, BUTTON_SKIP},
    {11, pf::DIK_LSHIFT, BUTTON_SKIP},
    {12, pf::DIK_ESCAPE, BUTTON_CANCEL},
    {14, pf::DIK_F2, BUTTON_F2},
    {15, pf::DIK_F3, BUTTON_F3},
    {16, pf::DIK_F4, BUTTON_F4},
    {17, pf::DIK_F6, BUTTON_F6},
    {18, pf::DIK_F7, BUTTON_F7},
    {19, pf::DIK_F8, BUTTON_F8},
    {20, pf::DIK_APPS, BUTTON_MENU_KEY},
    {21, pf::DIK_RIGHT, BUTTON_RIGHT_AGAIN},
    {22, pf::DIK_LEFT, BUTTON_LEFT_AGAIN},
    {23, pf::DIK_PRIOR, BUTTON_PAGE_UP},
    {24, pf::DIK_NEXT, BUTTON_PAGE_DOWN},
};

// Mouse button codes of the window procedure.
constexpr i32 MOUSE_LEFT = 1;
constexpr i32 MOUSE_MIDDLE = 2;
constexpr i32 MOUSE_RIGHT = 3;

// The wheel word holds the whole wParam; the signed delta is its high word.
i32 wheel_delta(i32 word) { return static_cast<i16>(static_cast<u32>(word) >> 16); }

// A word of 0x00780000 has the delta 120 and gives BUTTON_UP; 0xFF880000 has -120 and gives
// BUTTON_DOWN.
u32 wheel_mask(i32 word) {
    const i32 delta = wheel_delta(word);
    if (delta > 0) return BUTTON_UP;
    if (delta < 0) return BUTTON_DOWN;
    return 0;
}

}  // namespace

bool cInputBind::IsTrigger(i32 index, i32 code) {
    if (index < 0 || index >= BIND_LATCH_COUNT) return false;
    const bool active = IsActive(code);
    if (!m_latch[index]) {
        if (!active) return false;
        m_latch[index] = 1;
        return true;
    }
    if (!active) m_latch[index] = 0;
    return false;
}

bool cInputBind::IsPress(i32 index, i32 code) { return IsActive(code); }

// Does not clear the latch, so it keeps answering true while the code stays inactive, until
// IsTrigger or SetMask clears it.
bool cInputBind::IsRelease(i32 index, i32 code) {
    if (index < 0 || index >= BIND_LATCH_COUNT) return false;
    return m_latch[index] && !IsActive(code);
}

void cInputBind::SetMask(i32 code, u32 mask) {
    if (code < 0 || code >= BIND_MASK_COUNT) return;
    m_mask[code] = mask;
    m_latch[code] = 0;
}

bool cInputBindKeyboard::IsActive(i32 code) {
    if (!m_device || code < 0 || code > 255) return false;
    return m_device->GetKeyState()[code] >= 0x80;
}

u32 cInputBindKeyboard::GetPressMask() {
    if (IsPress(0, pf::DIK_LMENU) || IsPress(0, pf::DIK_RMENU)) return 0;
    for (const cKeyRow& row : kKeyRows)
        if (IsPress(row.latch, row.key)) return row.mask;
    return 0;
}

u32 cInputBindKeyboard::GetTriggerMask() {
    // Returning here leaves the latches alone: a key pressed during Alt and still held triggers
    // once Alt is up.
    if (IsPress(0, pf::DIK_LMENU) || IsPress(0, pf::DIK_RMENU)) return 0;
    for (const cKeyRow& row : kKeyRows)
        if (IsTrigger(row.latch, row.key)) return row.mask;
    return 0;
}

cInputBindMouse::cInputBindMouse() {
    m_mask[MOUSE_LEFT] = BUTTON_CONFIRM;
    m_mask[MOUSE_MIDDLE] = BUTTON_SKIP;
    m_mask[MOUSE_RIGHT] = BUTTON_CANCEL;
}

// One shared word holds the button code, so at most one button is active at a time.
bool cInputBindMouse::IsActive(i32 code) { return g_mouse_button.load(std::memory_order_relaxed) == code; }

u32 cInputBindMouse::GetPressMask() {
    if (IsPress(0, MOUSE_LEFT)) return m_mask[MOUSE_LEFT];
    if (IsPress(1, MOUSE_MIDDLE)) return m_mask[MOUSE_MIDDLE];
    if (IsPress(2, MOUSE_RIGHT)) return m_mask[MOUSE_RIGHT];
    // Only peeks at the wheel; the notch stays for GetTriggerMask to take.
    return wheel_mask(g_mouse_wheel.load(std::memory_order_relaxed));
}

u32 cInputBindMouse::GetTriggerMask() {
    // A button trigger returns before the wheel word is taken, so a notch waits for a later call.
    if (IsTrigger(0, MOUSE_LEFT)) return m_mask[MOUSE_LEFT];
    if (IsTrigger(1, MOUSE_MIDDLE)) return m_mask[MOUSE_MIDDLE];
    if (IsTrigger(2, MOUSE_RIGHT)) return m_mask[MOUSE_RIGHT];
    // A notch is reported once: taking the word and clearing it is one step, so none is lost.
    return wheel_mask(g_mouse_wheel.exchange(0, std::memory_order_relaxed));
}

bool cInputBindPad::IsActive(i32 code) {
    if (!m_device || code < 0 || code >= 128) return false;
    pf::DIJOYSTATE2 state;
    if (!m_device->GetPadState(&state)) return false;
    return state.rgbButtons[code] >= 0x80;
}

u32 cInputBindPad::GetPressMask() {
    if (IsPress(0, 0)) return BUTTON_CONFIRM;
    if (IsPress(1, 1)) return BUTTON_CANCEL;
    return 0;
}

u32 cInputBindPad::GetTriggerMask() {
    // When both buttons go down together, confirm is reported first and cancel on the next call if
    // still held.
    if (IsTrigger(0, 0)) return BUTTON_CONFIRM;
    if (IsTrigger(1, 1)) return BUTTON_CANCEL;
    return 0;
}
