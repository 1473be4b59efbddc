#pragma once
// The sound and movie commands: each keeps its system variables in step (so that a loaded game can
// rebuild its sound), honours the skip gates, and passes on to the plain sound calls
// (script/sound_ops.h).
#include "core/types.h"

// What the commands ask of the input and the history; a null entry reads as "not held", key code
// 0 and no mark.
struct cScriptSoundHooks {
    // Polls the input and answers whether the skip button (mask 0x80) is held.
    bool (*poll_skip_button)() = nullptr;
    // The key code read directly from the keyboard (7: Control or Shift).
    u16 (*key_code)() = nullptr;
    void (*history_voice_mark)(u16 n) = nullptr;
};
extern cScriptSoundHooks g_script_sound_hooks;

// Sound effect n once, volume from the settings (the transitions call it too).
void script_se_play(u16 n);
// Music volume from the settings (the settings copy and the sound page call it too).
void script_bgm_volume(i32 volume);
// Voice n (the backlog and the voice page's test call it too).
void script_voice_play(u16 n);

// Installs the commands as the VM's sound interface (g_script_sound).
void script_sound_install();
