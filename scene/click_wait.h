#pragma once
// The engine's end-of-message wait: the text finishes typing, the click-wait cursor shows, the
// button bar answers the pointer, and the wait ends on a confirm (or a wheel turned back), in auto
// mode once the voice is done and the auto wait has passed, in skip mode at once, on a request
// from the menu, or on the one-shot wait signal. Runs on the script thread; each pass rests until
// input arrives, the next glyph is due or a display refresh has passed.
#include <atomic>

#include "core/types.h"

// A request to end the wait (the menu's); taken by the wait.
extern std::atomic<u8> g_click_wait_leave;

// What the wait asks of the input and the shell; a null entry takes the default: `poll_input`,
// and a right-click menu that never tracks.
struct cClickWaitHooks {
    void (*poll)() = nullptr;
    bool (*popup_tracking)() = nullptr;
};
extern cClickWaitHooks g_click_wait_hooks;

void click_wait();
