#pragma once
// What the settings pages ask of the sound and music managers: live volumes, the music's state
// and the test voice. The managers install their implementation when they start; until then the
// volumes go through the configuration's hooks and the rest does nothing.
#include "core/types.h"

class cSettingsSound {
public:
    virtual ~cSettingsSound() = default;
    // `script_bgm_volume` and `set_se_volume`, in hundredths of a decibel.
    virtual void BgmVolume(i32 volume);
    virtual void SeVolume(i32 volume);
    virtual bool IsBgmPlaying() { return false; }
    virtual void ReplayBgm() {}
    virtual void StopBgmKeepFade() {}
    virtual void SetVoiceVolume(i32 volume) { (void)volume; }
    // `script_voice_play` (voice, 0).
    virtual void PlayVoice(u16 voice) { (void)voice; }
};

// The implementation in use; the default one unless another is installed.
cSettingsSound& settings_sound();
// Installs `sound` (null restores the default). The caller keeps it alive while installed.
void set_settings_sound(cSettingsSound* sound);
