/*
 * Fills the hook tables through which the save and sound code reach pictures, the menu, windows
 * and input. connect_save_hooks stores the functions first and then runs the two script
 * installers. Nothing is polled or drawn at that point; the work happens when a hook is called.
 */
#include "app/save_wiring.h"

#include <cstring>

#include "core/main_window.h"
#include "input/input_glue.h"
#include "input/input_if.h"
#include "platform/window/menu.h"
#include "platform/window/messages.h"
#include "platform/window/window.h"
#include "save/load_check.h"
#include "save/quick_save.h"
#include "save/save_data.h"
#include "save/script_save.h"
#include "scene/thumbnail.h"
#include "script/script_sound.h"
#include "script/services.h"
#include "ui/save_load_dialog.h"

namespace {

constexpr u32 SKIP_BUTTON_MASK = 0x80;

// `out` needs four bytes per thumbnail pixel. It is filled even when the request fails, so the
// caller must go by the result.
bool thumbnail_bytes(u8* out) {
    cThumbnail picture;
    const bool made = request_thumbnail(picture);
    // Pixels are 0xAARRGGBB words; stored little-endian they are the file's blue, green, red, x.
    for (u32 i = 0; i < THUMBNAIL_WIDTH * THUMBNAIL_HEIGHT; ++i) {
        // For example, 0xFF204060 is written as 60 40 20 FF.
        const u32 p = picture.pixels[i];
        out[4 * i] = static_cast<u8>(p);
        out[4 * i + 1] = static_cast<u8>(p >> 8);
        out[4 * i + 2] = static_cast<u8>(p >> 16);
        out[4 * i + 3] = static_cast<u8>(p >> 24);
    }
    return made;
}

void menu_set_text(u32 id, const char* title) {
    pf::HMENU menu = g_main_hwnd ? pf::GetMenu(g_main_hwnd) : nullptr;
    if (!menu) return;
    char text[256] = {};
    // Copies at most 255 bytes; the zeroed array supplies the terminator for a longer title.
    std::strncpy(text, title, sizeof text - 1);
    pf::MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = pf::MIIM_TYPE;
    info.fType = pf::MFT_STRING;
    info.dwTypeData = text;
    info.cch = static_cast<pf::UINT>(std::strlen(text));
    // The 0 makes `id` a command identifier, not a position.
    pf::SetMenuItemInfoA(menu, id, 0, &info);
}

void close_window(pf::HWND owner) {
    // Sent, so the call returns only after the window's procedure has handled the close.
    if (owner && pf::IsWindow(owner)) pf::SendMessageA(owner, pf::WM_CLOSE, 0, 0);
}

}  // namespace

void connect_save_hooks() {
    g_save_hooks.state_acceptable = loaded_state_acceptable;
    g_save_hooks.comment_dialog = save_comment_hook;
    g_quick_save_hooks.thumbnail = thumbnail_bytes;
    // g_script_text is read when the hook runs, so it must be set by then, not at connection.
    g_quick_save_hooks.history_clear = [] { g_script_text->LogClear(); };
    g_quick_save_hooks.menu_set_text = menu_set_text;
    g_quick_save_hooks.close_window = close_window;
    g_script_sound_hooks.poll_skip_button = [] {
        // Polls first, so the mask is tested against current input.
        poll_input();
        return (g_input_held.load() & SKIP_BUTTON_MASK) != 0;
    };
    g_script_sound_hooks.key_code = [] {
        // Stays 0 if the poll stores no key.
        u16 code = 0;
        poll_input_keys(&code);
        return code;
    };
    script_save_install();
    script_sound_install();
}
