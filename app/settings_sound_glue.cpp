#include "app/settings_sound_glue.h"

#include "core/settings_sound.h"
#include "script/script_sound.h"
#include "sound/media.h"

namespace {

// The music's state, restart and stop belong to the music player, which is not built: those
// keep the defaults (no music playing, nothing to restart or stop).
class cEngineSettingsSound final : public cSettingsSound {
public:
    void BgmVolume(i32 volume) override { script_bgm_volume(volume); }
    void SeVolume(i32 volume) override { set_se_volume(volume); }
    void SetVoiceVolume(i32 volume) override { set_voice_volume(volume); }
    void PlayVoice(u16 voice) override { script_voice_play(voice); }
};

cEngineSettingsSound g_engine_settings_sound;

}  // namespace

void install_settings_sound_glue() { set_settings_sound(&g_engine_settings_sound); }
void remove_settings_sound_glue() { set_settings_sound(nullptr); }
