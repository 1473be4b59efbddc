#include "app/sound_glue.h"

#include "script/script_memory.h"
#include "script/script_sound.h"
#include "script/sound_ops.h"
#include "core/settings_sound.h"
#include "sound/media.h"
#include "sound/music.h"

namespace {

// The settings pages' music calls on the music glue.
class cMusicSettingsSound : public cSettingsSound {
public:
    bool IsBgmPlaying() override { return is_bgm_playing() != 0; }
    void ReplayBgm() override { replay_bgm(); }
    void StopBgmKeepFade() override { stop_bgm_keep_fade(); }
};
cMusicSettingsSound g_music_settings_sound;

}  // namespace

// The script's sound commands reach the sound-effect and voice managers through these entries.
void install_sound_glue() {
    g_media_hooks.set_var = [](u16 index, u16 value) { script_set_var(index, value); };
    g_media_hooks.get_var = [](u16 index) { return script_var(index); };
    g_sound_ops.play_se = [](u16 n, bool loop) {
        set_se_loop(loop ? 1 : 0);
        set_se_volume(get_se_volume());
        play_se(n);
    };
    g_sound_ops.stop_se = [] { stop_se(); };
    g_sound_ops.fade_in_se = [](u16 n, u16 ms) { fade_in_se(n, ms); };
    g_sound_ops.fade_out_se = [](u16 ms) { fade_out_se(ms); };
    g_sound_ops.play_voice = [](u16 n) { play_voice(n); };
    g_sound_ops.stop_voice = [] { stop_voice(); };
    g_sound_ops.apply_voice_volume_slot = [](u16 slot) { set_voice_volume(get_voice_slot_volume(slot)); };
    g_sound_ops.play_bgm = [](u16 n, bool loop) { play_bgm(n, loop ? 1 : 0); };
    g_sound_ops.stop_bgm = [] { stop_bgm(); };
    g_sound_ops.set_bgm_volume = [](i32 volume) { set_bgm_volume(volume); };
    g_sound_ops.play_bgm_fade_in = [](u16 n, u16 ms) { play_bgm_fade_in(n, ms); };
    g_sound_ops.fade_out_bgm = [](u16 ms) { fade_out_bgm(ms); };
    set_settings_sound(&g_music_settings_sound);
    script_sound_install();
}
