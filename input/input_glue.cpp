/*
 * Turns the window procedure's mouse and menu state, the input words and direct key queries into
 * clicks, pointer positions and key codes. `poll_input` refreshes the input words, and
 * `get_input_key_code` runs it before translating one of them; `poll_input_keys` goes round the
 * words and queries the keys itself. The click latch and the last seen mouse position survive
 * between calls, so one caller's `take_click` or `get_cursor_client_pos` uses up what the next
 * caller would have seen.
 */
#include "input/input_glue.h"

#include "core/env_config.h"
#include "core/main_window.h"
#include "input/dinput_manager.h"
#include "input/input_if.h"
#include "platform/input/input_state.h"
#include "platform/os/clock.h"
#include "platform/window/messages.h"
#include "platform/window/window.h"

u8 g_click_latch = 0;

namespace {

constexpr int VK_LMENU_ = 0xA4;
constexpr int VK_RMENU_ = 0xA5;

i32 g_seen_mouse_x = 0;
i32 g_seen_mouse_y = 0;

// 0x8000 is the down-now bit and 0x0001 the pressed-since-the-last-query bit, so a tap that ended
// between two polls still counts.
bool key_hit(int vk) { return (pf::GetAsyncKeyState(vk) & 0x8001) != 0; }

}  // namespace

void poll_input() {
    if (!g_input_if) return;
    if (g_window_active.load() && !g_menu_active.load())
        g_input_if->Poll(1);
    else
        g_input_if->Clear();
    g_input_if->SetSlotActive(2, g_env_config.GetJoyOn() != 0);
}

// Reports a press on its edge: button values 0, 1, 1, 0, 2 over five calls return 0, 1, 0, 0, 2.
// The release has to be seen by a call before the next press can count.
i32 take_click() {
    const i32 button = g_mouse_button.load();
    if (!g_click_latch) {
        if (button == 0) return 0;
        if (g_menu_active.load()) {
            // Dropping the flag also lets `poll_input` poll again instead of clearing the words.
            g_menu_active = 0;
            return 0;
        }
        g_click_latch = 1;
        return button;
    }
    if (button == 0) g_click_latch = 0;
    return 0;
}

i32 get_active_click() { return g_window_active.load() ? g_mouse_button.load() : 0; }

bool get_cursor_client_pos(i32* x, i32* y) {
    // Through the window's own mapping, so that a scaled or letterboxed picture, and a window the
    // user moved, give the same game pixel as the pointer's messages.
    pf::POINT cursor{};
    pf::GetCursorPos(&cursor);
    pf::ScreenToClient(g_main_hwnd, &cursor);
    *x = cursor.x;
    *y = cursor.y;
    const i32 mx = g_mouse_x.load(), my = g_mouse_y.load();
    const bool moved = mx != g_seen_mouse_x || my != g_seen_mouse_y;
    g_seen_mouse_x = mx;
    g_seen_mouse_y = my;
    return moved;
}

u16 key_code_of_mask(u32 mask) {
    switch (mask) {
    case 0x1: return KEY_UP;
    case 0x2: return KEY_DOWN;
    case 0x4: return KEY_LEFT;
    case 0x8: return KEY_RIGHT;
    case 0x8000: return KEY_CONFIRM;
    case 0x2000: return KEY_CANCEL;
    case 0x80: return KEY_SKIP;
    default: return KEY_NONE;
    }
}

void get_input_key_code(u16* out, u32 mode) {
    poll_input();
    // Modes 0 and 1 are selectors, so 1 means the pressed word and not the mask 0x1; 0x8000 is
    // taken as a mask and gives KEY_CONFIRM.
    const u32 value = mode == 0 ? g_input_held.load() : mode == 1 ? g_input_pressed.load() : mode;
    *out = key_code_of_mask(value);
    pf::Sleep(0);
}

void poll_input_keys(u16* out) {
    *out = KEY_NONE;
    if (!g_window_active.load() || key_hit(VK_LMENU_) || key_hit(VK_RMENU_)) return;
    bool pad0 = false, pad1 = false;
    if (g_env_config.GetJoyOn() && g_dinput) {
        g_dinput->PollJoystick();
        pf::DIJOYSTATE2 state;
        if (g_dinput->GetPadState(&state)) {
            pad0 = state.rgbButtons[0] != 0;
            pad1 = state.rgbButtons[1] != 0;
        }
    }
    // The first match wins: Up held together with Return gives KEY_UP.
    if (key_hit(pf::VK_UP)) *out = KEY_UP;
    else if (key_hit(pf::VK_DOWN)) *out = KEY_DOWN;
    else if (key_hit(pf::VK_LEFT)) *out = KEY_LEFT;
    else if (key_hit(pf::VK_RIGHT)) *out = KEY_RIGHT;
    else if (key_hit(pf::VK_RETURN)) *out = KEY_CONFIRM;
    else if (key_hit(pf::VK_SPACE) || pad0) *out = KEY_CONFIRM;
    else if (key_hit(pf::VK_ESCAPE) || pad1) *out = KEY_CANCEL;
    else if (key_hit(pf::VK_CONTROL)) *out = KEY_SKIP;
    else if (key_hit(pf::VK_SHIFT)) *out = KEY_SKIP;
}

void input_glue_reset() {
    g_click_latch = 0;
    g_seen_mouse_x = 0;
    g_seen_mouse_y = 0;
}
