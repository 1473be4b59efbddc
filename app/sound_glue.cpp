#include "app/sound_glue.h"

#include "core/config_hooks.h"
#include "core/env_config.h"
#include "input/input_glue.h"
#include "input/input_if.h"
#include "script/game_services.h"
#include "script/script_memory.h"
#include "script/script_sound.h"
#include "script/sound_ops.h"
#include "sound/media.h"
#include "sound/music.h"

namespace {

constexpr u32 kSkipButtonMask = 0x80;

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
    // VOICEVOL: a slot past the seven of the settings comes from the script and changes nothing;
    // with per-character volumes off every voice takes the common slot.
    g_sound_ops.apply_voice_volume_slot = [](u16 slot) {
        if (slot >= u16(VOICE_SLOT_COUNT)) return;
        set_voice_volume(get_voice_slot_volume(g_env_config.GetVoicePerCharacter() ? i32(slot) : VOICE_SLOT_COUNT - 1));
    };
    // The SE and VOICE commands skip while the skip button is held or Control/Shift is down.
    g_script_sound_hooks.poll_skip_button = [] {
        poll_input();
        return (g_input_held.load() & kSkipButtonMask) != 0;
    };
    g_script_sound_hooks.key_code = [] {
        u16 code = 0;
        poll_input_keys(&code);
        return code;
    };
    // The text engine's waits end with the voice.
    g_game_service_hooks.voice_done = [] { return is_voice_done(); };
    // Resetting the settings sets the SE volume through the configuration's hook.
    install_set_se_volume([](i32 volume) { set_se_volume(volume); });
    g_sound_ops.play_bgm = [](u16 n, bool loop) { play_bgm(n, loop ? 1 : 0); };
    g_sound_ops.stop_bgm = [] { stop_bgm(); };
    g_sound_ops.set_bgm_volume = [](i32 volume) { set_bgm_volume(volume); };
    g_sound_ops.play_bgm_fade_in = [](u16 n, u16 ms) { play_bgm_fade_in(n, ms); };
    g_sound_ops.fade_out_bgm = [](u16 ms) { fade_out_bgm(ms); };
    script_sound_install();
}

void remove_sound_glue() {
    install_set_se_volume(nullptr);
    g_game_service_hooks.voice_done = nullptr;
    g_script_sound_hooks = cScriptSoundHooks{};
    g_sound_ops = cSoundOps{};
    g_media_hooks = cMediaHooks{};
}
