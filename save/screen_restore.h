#pragma once
// Two routines that rebuild the screen and the sound of a loaded game straight from the system
// variables the scene commands keep, then resume the script at the saved message: the plain
// restore_screen_state and resume_after_load with its fades. This game's own script rebuilds its
// screen instead, so no command reaches them. Beside them, the one-shot wait signal.
#include "core/types.h"

// What the fading restore asks of the window, the message window and the scene; a null entry is
// left out.
struct cScreenRestoreHooks {
    // Full screen: the menu bar comes off while the screen is rebuilt.
    void (*detach_menu_bar)() = nullptr;
    // The shortcut menu, the game's menu items and the right-click menu, refused or allowed.
    void (*enable_menus)(bool on) = nullptr;
    // Hides the button picture, the click-wait cursor and the message window.
    void (*hide_message_parts)() = nullptr;
    // Shows the message window again when the player had hidden it.
    void (*show_hidden_message_window)() = nullptr;
    void (*change_background)(u16 picture) = nullptr;
    void (*show_face_plate)(u16 a, u16 b, u16 c, u16 d) = nullptr;
    void (*show_character)(u16 slot, u16 picture, u16 position) = nullptr;
    // Screen effect 50..53 with its parameter.
    void (*open_screen_effect)(u16 effect, u16 param) = nullptr;
    // Any other saved effect on the background record.
    void (*background_effect)(u16 effect, u16 a, u16 b, u16 c) = nullptr;
};
extern cScreenRestoreHooks g_screen_restore_hooks;

void restore_screen_state();
void resume_after_load();
void restore_face_plate();
void restore_screen_overlay();

// The one-shot signal. Note the sense of the answer: take answers false when the signal was
// pending (and clears it), true when there was none.
void wait_signal_set(u8 value);
bool wait_signal_take();
