/*
 * Rebuilds picture and sound from the script variables, then points the script at its saved
 * position and enables it last, once a rebuilt frame has been shown. restore_screen_state does
 * this at once from four saved pictures; resume_after_load hides the change behind a black layer
 * and leaves background, characters and effects to the hooks. Both end in resume_script_and_sound.
 * The wait signal is a separate atomic flag.
 */
#include "save/screen_restore.h"

#include <algorithm>
#include <atomic>

#include "core/game_threads.h"
#include "core/ui_loop.h"
#include "platform/os/clock.h"
#include "script/game_services.h"
#include "script/script_memory.h"
#include "script/services.h"
#include "script/sound_ops.h"
#include "script/sys_vars.h"
#include "script/text_engine.h"
#include "script/vm.h"

cScreenRestoreHooks g_screen_restore_hooks;

namespace {

std::atomic<u8> g_wait_signal{0};

constexpr u16 NONE = 0xFFFF;
constexpr u16 SCRIPT_LAYERS = 64;
constexpr u16 FADE_LAYER = 48;
constexpr u16 FADE_ALPHA = 128;
constexpr double FADE_PER_MS = 0.15;
constexpr u16 HIT_MAP_PICTURE = 65100;
constexpr u16 PLATE_PICTURE = 65000;
constexpr u16 PLATE_SLOT = 9;

u16 var(u32 n) { return script_var(n); }

void frame_step() {
    g_script_text->Step();
    g_script_scene->Frame();
}

void black_layer(u16 alpha) { g_script_scene->LayerFill(FADE_LAYER, 0, 0, 640, 480, 1, 1, 1, alpha); }

bool title_return_asked() { return g_title_return.load() != 0; }

// Raises (or lowers) the black layer over the elapsed time; false when a return to the title
// cut it short.
bool fade(bool to_black) {
    const u32 start = pf::timeGetTime();
    for (;;) {
        if (title_return_asked()) return false;
        // Unsigned subtraction keeps the elapsed time right when the millisecond clock wraps. At
        // 400 ms the rise is 60, so alpha is 60 towards black and 68 away from it. The cap at 128
        // makes the end test below come true, after about 853 ms towards black.
        const double rise = std::min((pf::timeGetTime() - start) * FADE_PER_MS, static_cast<double>(FADE_ALPHA));
        const u16 alpha = static_cast<u16>(to_black ? rise : FADE_ALPHA - rise);
        black_layer(alpha);
        frame_step();
        if (alpha == (to_black ? FADE_ALPHA : 0)) return true;
    }
}

// A saved picture into its bank slot, placed on its layer.
struct cPicturePlace {
    u32 variable;
    u16 slot, layer;
    i16 x;
    u16 w;
};
constexpr cPicturePlace PLACES[4] = {
    {303, 16, 6, 0, 640}, {300, 5, 12, 290, 512}, {301, 7, 16, -30, 512}, {302, 9, 20, 120, 512}};

void stop_sounds() {
    sound_stop_bgm();
    sound_stop_voice();
    sound_stop_se();
}

// Steps 4 and 5 of the plain restore: the resume point, then the music and the looping effect.
void resume_script_and_sound() {
    // The saved position belongs to the saved file, so it is set only once that file has loaded
    // and the call depth is back at 0; the save point follows only if the position was accepted.
    if (script_load_file(var(SV_SAVE_FILE))) {
        g_script_call_depth = 0;
        if (script_set_pc(var(SV_SAVE_PC))) script_save_point(var(SV_MESSAGE));
    }
    if (script_var_shared(SV_BGM_PLAYING)) {
        script_set_var(SV_BGM_LOOP, 1);
        g_script_sound->Bgm(var(SV_BGM_NUMBER));
    }
    if (var(SV_SE_LOOP_NUMBER) != NONE) g_script_sound->SeLoop(var(SV_SE_LOOP_NUMBER));
}

void new_pages() {
    for (u16 w = 0; w < MESSAGE_WINDOW_COUNT; ++w) {
        msgwin_select(w);
        msgwin_new_page();
    }
}

}  // namespace

void restore_screen_state() {
    new_pages();
    g_script_scene->LayerClrAll();
    frame_step();
    stop_sounds();
    for (const cPicturePlace& p : PLACES) {
        const u16 picture = var(p.variable);
        // 0 means no picture for this place, and its layer stays cleared.
        if (picture == 0) continue;
        g_script_scene->VbLoad(p.slot, picture);
        // x may be negative: -30 is passed as 65506 in 16 bits.
        g_script_scene->Layer(p.layer, static_cast<u16>(p.x), 0, p.w, 480, p.slot, 0, 0);
    }
    resume_script_and_sound();
    frame_step();
    set_script_enabled(1);
}

void restore_face_plate() {
    if (var(62) != 0 && g_screen_restore_hooks.show_face_plate) {
        g_screen_restore_hooks.show_face_plate(var(64), var(65), var(66), var(67));
    }
}

void restore_screen_overlay() {
    const u16 effect = var(68);
    auto open = [](u16 e, u16 p) {
        if (g_screen_restore_hooks.open_screen_effect) g_screen_restore_hooks.open_screen_effect(e, p);
    };
    // Effects 50 and 51 get parameter 0, 52 gets variable 70 and 53 variable 69; any other
    // non-zero number goes to the background hook with all three variables.
    switch (effect) {
    case 0: return;
    case 50:
    case 51: open(effect, 0); return;
    case 52: open(effect, var(70)); return;
    case 53: open(effect, var(69)); return;
    default:
        if (g_screen_restore_hooks.background_effect) {
            g_screen_restore_hooks.background_effect(effect, var(69), var(70), var(71));
        }
        return;
    }
}

void resume_after_load() {
    const cScreenRestoreHooks& h = g_screen_restore_hooks;
    if (!get_display_mode() && h.detach_menu_bar) h.detach_menu_bar();
    if (h.enable_menus) h.enable_menus(false);
    g_script_text->LogClear();
    if (h.hide_message_parts) h.hide_message_parts();
    new_pages();
    // A return to the title ends the restore here, before the layers and the sound are touched.
    if (!fade(true)) return;
    if (h.show_hidden_message_window) h.show_hidden_message_window();
    sound_stop_se();
    sound_stop_bgm();
    sound_stop_voice();
    for (u16 l = 0; l < SCRIPT_LAYERS; ++l) {
        g_script_scene->LayerEffect(l, 0, 0, 0, 0);
        g_script_scene->LayerClr(l);
    }
    // The loop cleared layer 48 with the others, so the black goes back before the next frame is
    // shown.
    black_layer(FADE_ALPHA);
    frame_step();

    // Changing the background resets the face plate and the saved effect, so they are kept aside.
    u16 kept[9];
    const u32 kept_vars[9] = {62, 64, 65, 66, 67, 68, 69, 70, 71};
    for (int i = 0; i < 9; ++i) kept[i] = var(kept_vars[i]);
    g_script_input->HitMapFree();
    g_script_input->HitMap(HIT_MAP_PICTURE);
    g_script_scene->VbLoad(PLATE_SLOT, PLATE_PICTURE);
    if (h.change_background) h.change_background(var(72));
    // The first five go back now because restore_face_plate reads them; the four effect variables
    // follow just before restore_screen_overlay needs them.
    for (int i = 0; i < 5; ++i) script_set_var(kept_vars[i], kept[i]);
    restore_face_plate();
    if (h.show_character) {
        if (var(73)) h.show_character(0, var(73), var(75) & 0xFF);
        if (var(74)) h.show_character(1, var(74), var(76) & 0xFF);
    }
    for (int i = 5; i < 9; ++i) script_set_var(kept_vars[i], kept[i]);
    restore_screen_overlay();
    if (!fade(false)) return;
    g_script_scene->LayerClr(FADE_LAYER);
    frame_step();
    resume_script_and_sound();
    frame_step();
    set_script_enabled(1);
    if (h.enable_menus) h.enable_menus(true);
}

void wait_signal_set(u8 value) { g_wait_signal.store(value); }

// The exchange reads and clears in one step, so a signal set meanwhile is either taken now or left
// for the next call.
bool wait_signal_take() { return g_wait_signal.exchange(0) == 0; }
