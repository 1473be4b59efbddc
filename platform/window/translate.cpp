/*
 * Turns SDL input events into Win32 window messages. Pointer events go through the letterbox
 * rectangle to canvas and then client coordinates, while key events go from scancode to virtual
 * key and then to a plain or system key message. An empty result means the event has no message
 * for the window. The only state kept between events is the caller's KeyTracker, so key events
 * must come in the order they happened and with the same tracker.
 */
#include "platform/window/translate.h"

#include <algorithm>

namespace pf::window {

// Finds the largest centred rectangle with the canvas's shape. A 640x480 canvas in 1920x1080 is
// limited by height: the width is 640 * 1080 / 480 = 1440, placed at x 240, y 0. Any size of zero
// or less gives an empty rectangle, which callers must check before dividing by it.
IntRect letterbox(int canvas_w, int canvas_h, int drawable_w, int drawable_h) {
    if (canvas_w <= 0 || canvas_h <= 0 || drawable_w <= 0 || drawable_h <= 0) return {};
    IntRect r;
    // Compare aspect ratios in integers so the same sizes always give the same rectangle.
    if (std::int64_t(drawable_w) * canvas_h <= std::int64_t(drawable_h) * canvas_w) {
        // The width is the limit here: 640x480 in 800x1000 becomes 800x600 with y 200. The
        // products are 64-bit so that large sizes do not overflow.
        r.w = drawable_w;
        r.h = int(std::int64_t(canvas_h) * drawable_w / canvas_w);
    } else {
        r.h = drawable_h;
        r.w = int(std::int64_t(canvas_w) * drawable_h / canvas_h);
    }
    r.x = (drawable_w - r.w) / 2;
    r.y = (drawable_h - r.h) / 2;
    return r;
}

// The window point must be in the same units as the layout's drawable size. Without a visible
// picture the default PointerPos comes back.
PointerPos map_pointer(const Layout& layout, int window_x, int window_y) {
    PointerPos p;
    const IntRect box = letterbox(layout.canvas_w, layout.canvas_h, layout.drawable_w, layout.drawable_h);
    if (box.w <= 0 || box.h <= 0) return p;
    // Floor division keeps positions left of or above the picture negative.
    auto scale = [](int v, int offset, int canvas, int shown) {
        const std::int64_t n = std::int64_t(v - offset) * canvas;
        // With the 640 canvas shown 1440 wide at x 240, window x 960 gives 320 and x 239 gives -1.
        // Plain division would round the latter to 0 and count a point on the black border as
        // inside.
        return int(n >= 0 ? n / shown : -((-n + shown - 1) / shown));
    };
    p.canvas_x = scale(window_x, box.x, layout.canvas_w, box.w);
    p.canvas_y = scale(window_y, box.y, layout.canvas_h, box.h);
    // Client positions are clamped even for points outside, so a button release there still has a
    // usable position. The inner max keeps the upper bound from falling below 0 for an empty
    // client area, which std::clamp does not allow.
    p.client_x = std::clamp(p.canvas_x, 0, std::max(0, layout.client_w - 1));
    p.client_y = std::clamp(p.canvas_y - layout.client_top, 0, std::max(0, layout.client_h - 1));
    const bool inside = p.canvas_x >= 0 && p.canvas_x < layout.canvas_w && p.canvas_y >= 0 &&
                        p.canvas_y < layout.canvas_h;
    // The area is judged by the unclamped canvas position. A canvas point below the client area
    // matches no branch and keeps the default area.
    if (!inside)
        p.area = PointerArea::Outside;
    else if (p.canvas_y < layout.bar_h)
        p.area = PointerArea::Bar;
    else if (p.canvas_y - layout.client_top < layout.client_h)
        p.area = PointerArea::Client;
    return p;
}

// Maps by key position, not by the character the user's layout puts there. Left and right
// modifiers share one code, and 0 means the key has none. The test driver searches this table
// backwards.
int vk_from_scancode(SDL_Scancode sc) {
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return 'A' + (sc - SDL_SCANCODE_A);
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return '1' + (sc - SDL_SCANCODE_1);
    // SDL numbers the digit keys 1 to 9 and then 0, so 0 cannot be part of the range above; the
    // keypad 0 is apart for the same reason.
    if (sc == SDL_SCANCODE_0) return '0';
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return VK_F1 + (sc - SDL_SCANCODE_F1);
    if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) return VK_NUMPAD0 + 1 + (sc - SDL_SCANCODE_KP_1);
    switch (sc) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return VK_RETURN;
    case SDL_SCANCODE_ESCAPE: return VK_ESCAPE;
    case SDL_SCANCODE_BACKSPACE: return VK_BACK;
    case SDL_SCANCODE_TAB: return VK_TAB;
    case SDL_SCANCODE_SPACE: return VK_SPACE;
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT: return VK_SHIFT;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL: return VK_CONTROL;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT: return VK_MENU;
    case SDL_SCANCODE_PAUSE: return VK_PAUSE;
    case SDL_SCANCODE_CAPSLOCK: return VK_CAPITAL;
    case SDL_SCANCODE_PAGEUP: return VK_PRIOR;
    case SDL_SCANCODE_PAGEDOWN: return VK_NEXT;
    case SDL_SCANCODE_END: return VK_END;
    case SDL_SCANCODE_HOME: return VK_HOME;
    case SDL_SCANCODE_LEFT: return VK_LEFT;
    case SDL_SCANCODE_UP: return VK_UP;
    case SDL_SCANCODE_RIGHT: return VK_RIGHT;
    case SDL_SCANCODE_DOWN: return VK_DOWN;
    case SDL_SCANCODE_PRINTSCREEN: return VK_SNAPSHOT;
    case SDL_SCANCODE_INSERT: return VK_INSERT;
    case SDL_SCANCODE_DELETE: return VK_DELETE;
    case SDL_SCANCODE_KP_0: return VK_NUMPAD0;
    case SDL_SCANCODE_KP_MULTIPLY: return VK_MULTIPLY;
    case SDL_SCANCODE_KP_PLUS: return VK_ADD;
    case SDL_SCANCODE_KP_MINUS: return VK_SUBTRACT;
    case SDL_SCANCODE_KP_PERIOD: return VK_DECIMAL;
    case SDL_SCANCODE_KP_DIVIDE: return VK_DIVIDE;
    case SDL_SCANCODE_NUMLOCKCLEAR: return VK_NUMLOCK;
    case SDL_SCANCODE_SCROLLLOCK: return VK_SCROLL;
    // The OEM codes follow the US keyboard: the key right of L gives VK_OEM_1 whatever is printed
    // on it.
    case SDL_SCANCODE_SEMICOLON: return VK_OEM_1;
    case SDL_SCANCODE_EQUALS: return VK_OEM_PLUS;
    case SDL_SCANCODE_COMMA: return VK_OEM_COMMA;
    case SDL_SCANCODE_MINUS: return VK_OEM_MINUS;
    case SDL_SCANCODE_PERIOD: return VK_OEM_PERIOD;
    case SDL_SCANCODE_SLASH: return VK_OEM_2;
    case SDL_SCANCODE_GRAVE: return VK_OEM_3;
    case SDL_SCANCODE_LEFTBRACKET: return VK_OEM_4;
    case SDL_SCANCODE_BACKSLASH: return VK_OEM_5;
    case SDL_SCANCODE_RIGHTBRACKET: return VK_OEM_6;
    case SDL_SCANCODE_APOSTROPHE: return VK_OEM_7;
    default: return 0;
    }
}

namespace {

MSG make(HWND target, UINT message, WPARAM wp, LPARAM lp, DWORD time) {
    MSG m{};
    m.hwnd = target;
    m.message = message;
    m.wParam = wp;
    m.lParam = lp;
    m.time = time;
    return m;
}

LPARAM client_lparam(const PointerPos& p) {
    return MAKELPARAM(WORD(SHORT(p.client_x)), WORD(SHORT(p.client_y)));
}

// Gives one message, or none for a key without a virtual-key code. Alt down, F down, F up, Alt up
// become WM_SYSKEYDOWN, WM_SYSKEYDOWN, WM_SYSKEYUP and WM_KEYUP; Alt alone ends with WM_SYSKEYUP
// instead.
std::vector<MSG> translate_key(const SDL_KeyboardEvent& key, const TranslateInput& in, KeyTracker& keys) {
    const int vk = vk_from_scancode(key.keysym.scancode);
    if (vk == 0) return {};
    const bool down = key.type == SDL_KEYDOWN;
    const bool is_alt = vk == VK_MENU;
    // Alt is held when SDL says so, or when we saw it go down (the modifier state of an Alt
    // release no longer has the bit).
    const bool alt_held = (key.keysym.mod & KMOD_ALT) != 0 || keys.alt_down;
    // The low word is a repeat count of 1 and bits 16 to 23 hold SDL's scancode, so A, scancode 4,
    // starts as 0x00040001.
    LPARAM lp = 1 | (LPARAM(key.keysym.scancode & 0xFF) << 16);
    if (key.repeat) lp |= KF_REPEAT_BIT;
    UINT message = 0;
    if (is_alt) {
        if (down) {
            // Only a fresh press clears the mark. Auto-repeat of a held Alt must not, or its
            // release would look like a lone tap.
            if (!keys.alt_down) keys.alt_combined = false;
            keys.alt_down = true;
            message = WM_SYSKEYDOWN;
            lp |= KF_ALTDOWN_BIT;
        } else {
            // Alt released after a combination is a plain key release, as on Windows: only a lone
            // Alt tap is a system key.
            message = keys.alt_combined ? WM_KEYUP : WM_SYSKEYUP;
            lp |= KF_UP_BIT | KF_REPEAT_BIT;
            keys.alt_down = false;
            keys.alt_combined = false;
        }
    } else if (alt_held) {
        // Only a press makes a combination; letting go of a key that was already down before Alt
        // leaves it a lone tap.
        if (down) keys.alt_combined = true;
        message = down ? WM_SYSKEYDOWN : WM_SYSKEYUP;
        lp |= KF_ALTDOWN_BIT;
        if (!down) lp |= KF_UP_BIT | KF_REPEAT_BIT;
    } else if (vk == VK_F10) {
        message = down ? WM_SYSKEYDOWN : WM_SYSKEYUP;
        if (!down) lp |= KF_UP_BIT | KF_REPEAT_BIT;
    } else {
        message = down ? WM_KEYDOWN : WM_KEYUP;
        if (!down) lp |= KF_UP_BIT | KF_REPEAT_BIT;
    }
    return {make(in.target, message, WPARAM(vk), lp, key.timestamp)};
}

// Returns 0 for other buttons, which translate_input then drops. A double click replaces the
// second press message instead of following it.
UINT button_message(Uint8 button, bool down, bool dbl) {
    switch (button) {
    case SDL_BUTTON_LEFT: return down ? (dbl ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN) : WM_LBUTTONUP;
    case SDL_BUTTON_RIGHT: return down ? (dbl ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN) : WM_RBUTTONUP;
    case SDL_BUTTON_MIDDLE: return down ? (dbl ? WM_MBUTTONDBLCLK : WM_MBUTTONDOWN) : WM_MBUTTONUP;
    default: return 0;
    }
}

WORD button_bit(Uint8 button) {
    switch (button) {
    case SDL_BUTTON_LEFT: return MK_LBUTTON;
    case SDL_BUTTON_RIGHT: return MK_RBUTTON;
    case SDL_BUTTON_MIDDLE: return MK_MBUTTON;
    default: return 0;
    }
}

}  // namespace

std::vector<MSG> translate_input(const SDL_Event& e, const TranslateInput& in, KeyTracker& keys) {
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: return translate_key(e.key, in, keys);
    case SDL_MOUSEMOTION: {
        const PointerPos p = map_pointer(in.layout, e.motion.x, e.motion.y);
        // Movement over the bar or the border gives the window no message.
        if (p.area != PointerArea::Client) return {};
        return {make(in.target, WM_MOUSEMOVE, in.mouse_keys, client_lparam(p), e.motion.timestamp)};
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const bool down = e.type == SDL_MOUSEBUTTONDOWN;
        const PointerPos p = map_pointer(in.layout, e.button.x, e.button.y);
        // Only presses are dropped outside the client area. Releases always pass, so a drag that
        // ends outside does not leave the window believing the button is still held.
        if (down && p.area != PointerArea::Client) return {};
        // SDL keeps counting rapid clicks, so even counts are the double ones: four fast presses
        // give down, double, down, double.
        const bool dbl = down && in.double_clicks && e.button.clicks >= 2 && e.button.clicks % 2 == 0;
        const UINT message = button_message(e.button.button, down, dbl);
        if (message == 0) return {};
        const WORD bit = button_bit(e.button.button);
        // The state describes the buttons after the event, so it includes the one just pressed and
        // excludes the one just released, whether or not mouse_keys has been updated already.
        const WORD state = down ? WORD(in.mouse_keys | bit) : WORD(in.mouse_keys & ~bit);
        return {make(in.target, message, state, client_lparam(p), e.button.timestamp)};
    }
    case SDL_MOUSEWHEEL: {
        int y = e.wheel.y;
        // SDL marks a reversed scroll direction this way; the sign is turned back so that positive
        // is always away from the user.
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
        if (y == 0) return {};
        // One notch is WHEEL_DELTA, 120, so y 2 gives 240. The clamp keeps an extreme count such
        // as 300, or 36000, from changing sign in the 16-bit field.
        const int delta = std::clamp(y * WHEEL_DELTA, -32768, 32767);
        return {make(in.target, WM_MOUSEWHEEL, MAKEWPARAM(in.mouse_keys, WORD(SHORT(delta))), 0, e.wheel.timestamp)};
    }
    default: return {};
    }
}

}  // namespace pf::window
