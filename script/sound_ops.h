#pragma once
// The plain sound calls beneath the sound commands: the sound-effect, voice and music managers
// and the movie player install their entries here; a null entry does nothing (voice_done then
// reads as true). The commands keep their system variables in step around these calls; the load
// code and the screen restore stop the sound through them without touching the variables.
#include "core/types.h"

struct cSoundOps {
    void (*play_se)(u16 n, bool loop) = nullptr;  // volume from the settings
    void (*stop_se)() = nullptr;
    void (*fade_in_se)(u16 n, u16 ms) = nullptr;
    void (*fade_out_se)(u16 ms) = nullptr;
    void (*play_voice)(u16 n) = nullptr;
    void (*stop_voice)() = nullptr;
    void (*apply_voice_volume_slot)(u16 slot) = nullptr;
    void (*play_bgm)(u16 n, bool loop) = nullptr;
    void (*stop_bgm)() = nullptr;
    void (*set_bgm_volume)(i32 volume) = nullptr;
    void (*play_bgm_fade_in)(u16 n, u16 ms) = nullptr;
    void (*fade_out_bgm)(u16 ms) = nullptr;
    void (*request_movie)(u16 n) = nullptr;
};
extern cSoundOps g_sound_ops;

// The plain calls, each a no-op while its entry is missing.
void sound_stop_se();
void sound_stop_voice();
void sound_stop_bgm();
