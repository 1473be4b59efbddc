/*
 * Feeds the system screens their input through replaceable hooks, with the game's own input
 * functions as the fallback. A scope object brackets each screen: it turns the menus off and hides
 * the message window, then gives both back and commits the sprites.
 */
#include "scene/system_screen.h"

#include "input/input_glue.h"
#include "input/menu_state.h"
#include "scene/sprite_records.h"
#include "script/text_engine.h"

cSystemScreenHooks g_system_screen_hooks;

void system_screen_poll() {
    if (g_system_screen_hooks.poll)
        g_system_screen_hooks.poll();
    else
        poll_input();
}

bool system_screen_cursor(i32* x, i32* y) {
    if (g_system_screen_hooks.cursor) return g_system_screen_hooks.cursor(x, y);
    return get_cursor_client_pos(x, y);
}

bool system_screen_alive() { return !g_text_hooks.thread_alive || g_text_hooks.thread_alive(); }

namespace {

bool window_hidden() { return g_system_screen_hooks.window_hidden && g_system_screen_hooks.window_hidden(); }

void window_toggle() {
    if (g_system_screen_hooks.window_toggle) g_system_screen_hooks.window_toggle();
}

}  // namespace

cSystemScreenScope::cSystemScreenScope() : m_window_was_hidden(window_hidden()) {
    script_menu_enable(0);
    script_popup_enable(0);
    if (!m_window_was_hidden) window_toggle();
    commit_sprites();
}

cSystemScreenScope::~cSystemScreenScope() {
    // The toggle only flips the window, so its state is read again here: a window already shown
    // while the screen was open stays shown.
    if (!m_window_was_hidden && window_hidden()) window_toggle();
    script_menu_enable(1);
    script_popup_enable(1);
    commit_sprites();
}
