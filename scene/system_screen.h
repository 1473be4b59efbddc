#pragma once
// What the engine's system screens (the calendar and the backlog) share: their input source, the
// message window they hide while open, and the menu state they take away. Both run as loops on the
// script thread.
#include "core/types.h"

// The screens' view of the world; a null entry takes the default: `poll_input`,
// `get_cursor_client_pos`, the window never hidden by the player, no toggle. The button bar installs
// the window entries; tests install a scripted input.
struct cSystemScreenHooks {
    void (*poll)() = nullptr;
    // The pointer in logical 640 x 480 coordinates; true when it moved since the previous call.
    bool (*cursor)(i32* x, i32* y) = nullptr;
    bool (*window_hidden)() = nullptr;  // the player hid the message window
    void (*window_toggle)() = nullptr;  // hides or shows it again (message_window_toggle)
};
extern cSystemScreenHooks g_system_screen_hooks;

// A hot area of a screen, its edges included.
struct cScreenBox {
    i32 left, top, right, bottom;
    bool contains(i32 x, i32 y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

void system_screen_poll();
bool system_screen_cursor(i32* x, i32* y);
// The script thread still runs (a return to title or quit ends it).
bool system_screen_alive();

// Opens a screen: menus and the right-click menu off, the message window hidden unless the player
// had hidden it. Whatever way the screen ends, the destructor gives both back.
class cSystemScreenScope {
public:
    cSystemScreenScope();
    ~cSystemScreenScope();
    cSystemScreenScope(const cSystemScreenScope&) = delete;
    cSystemScreenScope& operator=(const cSystemScreenScope&) = delete;

    bool window_was_hidden() const { return m_window_was_hidden; }

private:
    bool m_window_was_hidden;
};
