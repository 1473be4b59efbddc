/*
 * Two table lookups turn SDL scancodes and Windows virtual keys into the same DirectInput key
 * codes, so a key seen through either numbering can be compared by one byte. Both handle the runs
 * of letters, digits and function keys by offset first, share one letter table for A to Z, and
 * leave the rest to a switch. They keep no state, so any thread may call them in any order. A
 * result of 0 means no match in both, but it is a key code in the first function and a count in
 * the second.
 */
#include "platform/input/key_codes.h"

namespace pf {

namespace {

// Letters in scancode order (SDL's A..Z) as set-1 codes.
constexpr BYTE kLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                               0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// Virtual keys the window layer's header does not name.
constexpr int VK_LWIN_ = 0x5B, VK_RWIN_ = 0x5C, VK_APPS_ = 0x5D;
// These codes name one side of a modifier and give one key code each, unlike 0x10 to 0x12 below,
// which give both sides.
constexpr int VK_LSHIFT_ = 0xA0, VK_RSHIFT_ = 0xA1, VK_LCONTROL_ = 0xA2, VK_RCONTROL_ = 0xA3;
constexpr int VK_LMENU_ = 0xA4, VK_RMENU_ = 0xA5;

}  // namespace

// No DIK code is 0, so a caller can test the result for 0 before using it as a key.
BYTE dik_from_scancode(SDL_Scancode sc) {
    // Set-1 codes follow the rows of the keyboard, not the alphabet, so letters need a table: C is
    // at index 2 and gives 0x2E.
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return kLetters[sc - SDL_SCANCODE_A];
    // Both numberings put 1 to 9 in a row, so 5 gives 0x02 + 4 = 0x06. The 0 key comes after 9 in
    // both and is left to the switch.
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return static_cast<BYTE>(DIK_1 + (sc - SDL_SCANCODE_1));
    // The run ends at F10 (0x3B + 9 = 0x44). F11 and F12 sit apart at 0x57 and 0x58, so an offset
    // would give them wrong codes.
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10) return static_cast<BYTE>(DIK_F1 + (sc - SDL_SCANCODE_F1));
    switch (sc) {
    case SDL_SCANCODE_0: return DIK_0;
    case SDL_SCANCODE_RETURN: return DIK_RETURN;
    case SDL_SCANCODE_ESCAPE: return DIK_ESCAPE;
    case SDL_SCANCODE_BACKSPACE: return DIK_BACK;
    case SDL_SCANCODE_TAB: return DIK_TAB;
    case SDL_SCANCODE_SPACE: return DIK_SPACE;
    case SDL_SCANCODE_MINUS: return DIK_MINUS;
    case SDL_SCANCODE_EQUALS: return DIK_EQUALS;
    case SDL_SCANCODE_LEFTBRACKET: return DIK_LBRACKET;
    case SDL_SCANCODE_RIGHTBRACKET: return DIK_RBRACKET;
    case SDL_SCANCODE_BACKSLASH: return DIK_BACKSLASH;
    case SDL_SCANCODE_SEMICOLON: return DIK_SEMICOLON;
    case SDL_SCANCODE_APOSTROPHE: return DIK_APOSTROPHE;
    case SDL_SCANCODE_GRAVE: return DIK_GRAVE;
    case SDL_SCANCODE_COMMA: return DIK_COMMA;
    case SDL_SCANCODE_PERIOD: return DIK_PERIOD;
    case SDL_SCANCODE_SLASH: return DIK_SLASH;
    case SDL_SCANCODE_CAPSLOCK: return DIK_CAPITAL;
    case SDL_SCANCODE_F11: return DIK_F11;
    case SDL_SCANCODE_F12: return DIK_F12;
    case SDL_SCANCODE_PRINTSCREEN: return DIK_SYSRQ;
    case SDL_SCANCODE_SCROLLLOCK: return DIK_SCROLL;
    case SDL_SCANCODE_PAUSE: return DIK_PAUSE;
    case SDL_SCANCODE_INSERT: return DIK_INSERT;
    case SDL_SCANCODE_HOME: return DIK_HOME;
    case SDL_SCANCODE_PAGEUP: return DIK_PRIOR;
    case SDL_SCANCODE_DELETE: return DIK_DELETE;
    case SDL_SCANCODE_END: return DIK_END;
    case SDL_SCANCODE_PAGEDOWN: return DIK_NEXT;
    case SDL_SCANCODE_RIGHT: return DIK_RIGHT;
    case SDL_SCANCODE_LEFT: return DIK_LEFT;
    case SDL_SCANCODE_DOWN: return DIK_DOWN;
    case SDL_SCANCODE_UP: return DIK_UP;
    // Num Lock (0x45) and Pause (0xC5) differ only in bit 7, so code that masks that bit off would
    // mix them up.
    case SDL_SCANCODE_NUMLOCKCLEAR: return DIK_NUMLOCK;
    case SDL_SCANCODE_KP_DIVIDE: return DIK_DIVIDE;
    case SDL_SCANCODE_KP_MULTIPLY: return DIK_MULTIPLY;
    case SDL_SCANCODE_KP_MINUS: return DIK_SUBTRACT;
    case SDL_SCANCODE_KP_PLUS: return DIK_ADD;
    // This is the main Enter code 0x1C with bit 7 set, which keeps the two Enter keys apart.
    case SDL_SCANCODE_KP_ENTER: return DIK_NUMPADENTER;
    // Keypad codes run by rows from the 7 key at 0x47, with minus and plus in between, so the
    // digits are listed singly.
    case SDL_SCANCODE_KP_1: return DIK_NUMPAD1;
    case SDL_SCANCODE_KP_2: return DIK_NUMPAD2;
    case SDL_SCANCODE_KP_3: return DIK_NUMPAD3;
    case SDL_SCANCODE_KP_4: return DIK_NUMPAD4;
    case SDL_SCANCODE_KP_5: return DIK_NUMPAD5;
    case SDL_SCANCODE_KP_6: return DIK_NUMPAD6;
    case SDL_SCANCODE_KP_7: return DIK_NUMPAD7;
    case SDL_SCANCODE_KP_8: return DIK_NUMPAD8;
    case SDL_SCANCODE_KP_9: return DIK_NUMPAD9;
    case SDL_SCANCODE_KP_0: return DIK_NUMPAD0;
    case SDL_SCANCODE_KP_PERIOD: return DIK_DECIMAL;
    case SDL_SCANCODE_APPLICATION: return DIK_APPS;
    case SDL_SCANCODE_LCTRL: return DIK_LCONTROL;
    case SDL_SCANCODE_LSHIFT: return DIK_LSHIFT;
    case SDL_SCANCODE_LALT: return DIK_LMENU;
    case SDL_SCANCODE_LGUI: return DIK_LWIN;
    case SDL_SCANCODE_RCTRL: return DIK_RCONTROL;
    case SDL_SCANCODE_RSHIFT: return DIK_RSHIFT;
    case SDL_SCANCODE_RALT: return DIK_RMENU;
    case SDL_SCANCODE_RGUI: return DIK_RWIN;
    default: return 0;
    }
}

// Only as many entries of out as the returned count are written; the others keep what the caller
// had there.
int dik_from_virtual_key(int vk, BYTE out[2]) {
    // The two helpers store the codes and return their number, so a case can do both in one
    // return.
    auto one = [&](BYTE a) {
        out[0] = a;
        return 1;
    };
    auto two = [&](BYTE a, BYTE b) {
        out[0] = a;
        out[1] = b;
        return 2;
    };
    // Letter virtual keys equal the upper-case ASCII codes. A lower-case character must not be
    // passed: 'p' is 0x70 and would be taken for F1.
    if (vk >= 'A' && vk <= 'Z') return one(kLetters[vk - 'A']);
    if (vk >= '1' && vk <= '9') return one(static_cast<BYTE>(DIK_1 + (vk - '1')));
    if (vk >= 0x70 && vk <= 0x79) return one(static_cast<BYTE>(DIK_F1 + (vk - 0x70)));
    switch (vk) {
    case '0': return one(DIK_0);
    case 0x08: return one(DIK_BACK);
    case 0x09: return one(DIK_TAB);
    // The virtual key does not tell the main Enter from the keypad one, so the caller gets both.
    case 0x0D: return two(DIK_RETURN, DIK_NUMPADENTER);
    case 0x10: return two(DIK_LSHIFT, DIK_RSHIFT);
    case 0x11: return two(DIK_LCONTROL, DIK_RCONTROL);
    case 0x12: return two(DIK_LMENU, DIK_RMENU);
    case 0x13: return one(DIK_PAUSE);
    case 0x14: return one(DIK_CAPITAL);
    case 0x1B: return one(DIK_ESCAPE);
    case 0x20: return one(DIK_SPACE);
    // The navigation keys map to the codes with bit 7 set. Left gives 0xCB, not 0x4B, which is the
    // keypad 4.
    case 0x21: return one(DIK_PRIOR);
    case 0x22: return one(DIK_NEXT);
    case 0x23: return one(DIK_END);
    case 0x24: return one(DIK_HOME);
    case 0x25: return one(DIK_LEFT);
    case 0x26: return one(DIK_UP);
    case 0x27: return one(DIK_RIGHT);
    case 0x28: return one(DIK_DOWN);
    case 0x2D: return one(DIK_INSERT);
    case 0x2E: return one(DIK_DELETE);
    case 0x7A: return one(DIK_F11);
    case 0x7B: return one(DIK_F12);
    case VK_LWIN_: return one(DIK_LWIN);
    case VK_RWIN_: return one(DIK_RWIN);
    case VK_APPS_: return one(DIK_APPS);
    case VK_LSHIFT_: return one(DIK_LSHIFT);
    case VK_RSHIFT_: return one(DIK_RSHIFT);
    case VK_LCONTROL_: return one(DIK_LCONTROL);
    case VK_RCONTROL_: return one(DIK_RCONTROL);
    case VK_LMENU_: return one(DIK_LMENU);
    case VK_RMENU_: return one(DIK_RMENU);
    default: return 0;
    }
}

}  // namespace pf
