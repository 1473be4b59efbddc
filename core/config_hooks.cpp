#include "core/config_hooks.h"

#include <atomic>

namespace {
// Installed by the UI thread at start-up, called from the UI thread; atomic so that a late
// installation is seen whole.
std::atomic<OpenMainConfigDialogFn> g_open_dialog{nullptr};
std::atomic<VolumeFn> g_bgm_volume{nullptr};
std::atomic<VolumeFn> g_se_volume{nullptr};
std::atomic<SetGlyphFontFn> g_set_font{nullptr};
}  // namespace

void install_open_main_config_dialog(OpenMainConfigDialogFn fn) { g_open_dialog.store(fn); }
void install_script_bgm_volume(VolumeFn fn) { g_bgm_volume.store(fn); }
void install_set_se_volume(VolumeFn fn) { g_se_volume.store(fn); }
void install_set_glyph_font(SetGlyphFontFn fn) { g_set_font.store(fn); }

void call_open_main_config_dialog(u8 immediate) {
    if (auto fn = g_open_dialog.load()) fn(immediate);
}

void call_script_bgm_volume(i32 volume) {
    if (auto fn = g_bgm_volume.load()) fn(volume);
}

void call_set_se_volume(i32 volume) {
    if (auto fn = g_se_volume.load()) fn(volume);
}

bool call_set_glyph_font(u32 face, i32 height, i32 weight) {
    auto fn = g_set_font.load();
    return fn ? fn(face, height, weight) : false;
}
