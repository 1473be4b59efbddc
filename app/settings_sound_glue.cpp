/*
 * Implements the settings pages' sound interface by passing each call straight on to the sound and
 * script functions. The one object keeps no state of its own; installing registers its address,
 * and removing registers null in its place.
 */
#include "app/settings_sound_glue.h"

#include "core/settings_sound.h"
#include "script/script_sound.h"
#include "sound/media.h"
#include "sound/music.h"

namespace {

class cEngineSettingsSound final : public cSettingsSound {
public:
    void BgmVolume(i32 volume) override { script_bgm_volume(volume); }
    void SeVolume(i32 volume) override { set_se_volume(volume); }
    void SetVoiceVolume(i32 volume) override { set_voice_volume(volume); }
    void PlayVoice(u16 voice) override { script_voice_play(voice); }
    bool IsBgmPlaying() override { return is_bgm_playing() != 0; }
    void ReplayBgm() override { replay_bgm(); }
    void StopBgmKeepFade() override { stop_bgm_keep_fade(); }
};

// Static storage keeps the registered pointer valid until the program ends.
cEngineSettingsSound g_engine_settings_sound;

}  // namespace

void install_settings_sound_glue() { set_settings_sound(&g_engine_settings_sound); }
void remove_settings_sound_glue() { set_settings_sound(nullptr); }
