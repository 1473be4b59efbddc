#include "app/sound_glue.h"

#include "script/game_services.h"
#include "script/script_memory.h"
#include "script/script_sound.h"
#include "script/sound_ops.h"
#include "sound/media.h"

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
    // The text engine's waits end with the voice.
    g_game_service_hooks.voice_done = [] { return is_voice_done(); };
    script_sound_install();
}
