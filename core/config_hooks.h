#pragma once
// What the configuration and the settings record ask of subsystems that start later: each
// subsystem installs its function when it starts (null removes it). Until then the calls do
// nothing, so the configuration works on its own (and tests install recording fakes).
#include "core/types.h"

// The system-settings dialog (`open_main_config_dialog`); immediate 1: its changes apply at once.
using OpenMainConfigDialogFn = void (*)(u8 immediate);
// `script_bgm_volume` and `set_se_volume`: volumes in hundredths of a decibel.
using VolumeFn = void (*)(i32 volume);
// `cGlyphFont::SetFont` on the message font: face index, cell height, weight.
using SetGlyphFontFn = bool (*)(u32 face, i32 height, i32 weight);

void install_open_main_config_dialog(OpenMainConfigDialogFn fn);
void install_script_bgm_volume(VolumeFn fn);
void install_set_se_volume(VolumeFn fn);
void install_set_glyph_font(SetGlyphFontFn fn);

// The calls, as the configuration makes them.
void call_open_main_config_dialog(u8 immediate);
void call_script_bgm_volume(i32 volume);
void call_set_se_volume(i32 volume);
bool call_set_glyph_font(u32 face, i32 height, i32 weight);
