/*
 * Answers the script's input queries through cScriptInput, once input_commands_install has made
 * the object current. Many calls go straight on to the window, menu and input code. The down and
 * up queries instead keep state between calls and find a press or release by comparing successive
 * polls, so a script has to call them repeatedly.
 */
#include "input/input_commands.h"

#include "core/main_window.h"
#include "core/ui_loop.h"
#include "input/hit_map.h"
#include "input/input_glue.h"
#include "input/menu_state.h"
#include "script/services.h"

namespace {

class cInputCommands final : public cScriptInput {
public:
    void MousePos(u16& x, u16& y) override {
        i32 cx = 0, cy = 0;
        get_cursor_client_pos(&cx, &cy);
        x = static_cast<u16>(cx);
        y = static_cast<u16>(cy);
    }
    u16 HitCode() override {
        u16 code = 0;
        hit_code_at_cursor(&code);
        return code;
    }
    u16 Click() override { return map_mouse_button(take_click()); }
    u16 Click4() override { return take_click() == 4 ? 1 : 0; }
    void Popup(u16 on) override { script_popup_enable(on); }
    void HitMap(u16 n) override { hit_map_load(n); }
    void HitMapFree() override { hit_map_free(); }
    u16 KeyWait(u16 mode) override {
        u16 code = 0;
        get_input_key_code(&code, mode);
        return code;
    }
    void MenuTitle(u16 which, u16 on) override { enable_menu_command(which, on != 0); }
    void Quit() override { close_main_window(); }
    void MenuGame(u16 on) override { script_menu_enable(on); }
    void UiRequest(u16 type) override { post_ui_request(type); }
    u16 ClickState() override { return map_mouse_button(get_active_click()); }

    u16 MouseDown() override { return MouseDownFrom(0); }
    // Reports a press once. With value 9, successive polls of 0, 1, 1, 0, 0 return 9, 1, 0, 0, 9:
    // value stands for idle, and the poll that sees the release gives 0.
    u16 MouseDownFrom(u16 value) override {
        const u16 held = map_mouse_button(get_active_click());
        if (!m_mouse_down) {
            if (held == 0) return value;
            m_mouse_down = 1;
            return held;
        }
        if (held == 0) m_mouse_down = 0;
        return 0;
    }
    u16 MouseUp() override { return MouseUpFrom(0); }
    // Reports a release with the code first seen held. With value 9, polls of 0, 1, 1, 0 return 0,
    // 0, 9, 1, so value here means still held.
    u16 MouseUpFrom(u16 value) override {
        const u16 held = map_mouse_button(get_active_click());
        if (m_mouse_up == 0) {
            m_mouse_up = held;
            return 0;
        }
        if (held != 0) return value;
        const u16 released = static_cast<u16>(m_mouse_up);
        m_mouse_up = 0;
        return released;
    }

    u16 Key() override {
        u16 code = 0;
        poll_input_keys(&code);
        return code;
    }
    // A change from one key to another without a 0 between them is not a new press and returns 0.
    u16 KeyDown() override {
        const u16 code = Key();
        if (!m_key_down) {
            if (code != 0) m_key_down = 1;
            return code;
        }
        if (code == 0) m_key_down = 0;
        return 0;
    }
    u16 KeyUp() override { return KeyUpFrom(0); }
    u16 KeyUpFrom(u16 value) override {
        const u16 code = Key();
        if (m_key_up == 0) {
            m_key_up = code;
            return 0;
        }
        if (code != 0) return value;
        const u16 released = m_key_up;
        m_key_up = 0;
        return released;
    }
    u16 Wheel() override {
        // The signed delta is the high word of the wheel word.
        const i16 delta = static_cast<i16>(static_cast<u32>(g_mouse_wheel.exchange(0)) >> 16);
        // Taking the word also removes the notch for cInputBindMouse::GetTriggerMask, which
        // empties the same word.
        return delta > 0 ? 1 : delta < 0 ? 2 : 0;
    }

    void Reset() {
        m_mouse_down = 0;
        m_mouse_up = 0;
        m_key_down = 0;
        m_key_up = 0;
    }

private:
    u8 m_mouse_down = 0;
    u32 m_mouse_up = 0;
    u8 m_key_down = 0;
    u16 m_key_up = 0;
};

cInputCommands g_input_commands;

}  // namespace

// Swaps two codes for scripts: window code 3, the right button, becomes 2, and 2, the middle one,
// becomes 3. Code 4 maps to 0, so Click4 tests the raw code.
u16 map_mouse_button(i32 code) {
    switch (code) {
    case 1: return 1;
    case 3: return 2;
    case 2: return 3;
    default: return 0;
    }
}

void input_commands_install() {
    g_input_commands.Reset();
    input_glue_reset();
    g_script_input = &g_input_commands;
}
