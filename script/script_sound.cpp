/*
 * Carries out the script's sound commands. Those for music, voices and plain or looped effects
 * note their state in the system variables and call through g_sound_ops, while effect fades, voice
 * volume and movies are passed straight on. Se and Voice poll the skip button and leave the answer
 * in g_skip_held_last, which SeLoop reads later, so the order of commands matters. The free
 * functions at the end make the call alone and leave the variables as they are.
 */
#include "script/script_sound.h"

#include "core/env_config.h"
#include "script/game_services.h"
#include "script/script_memory.h"
#include "script/services.h"
#include "script/sound_ops.h"
#include "script/sys_vars.h"

cScriptSoundHooks g_script_sound_hooks;
cSoundOps g_sound_ops;

namespace {

constexpr u16 NONE = 0xFFFF;
constexpr u16 BGM_STOP_A = 0xFFFF;
constexpr u16 BGM_STOP_B = 0xFFFE;
constexpr u16 KEY_CODE_SKIP = 7;

bool skip_button_held() { return g_script_sound_hooks.poll_skip_button && g_script_sound_hooks.poll_skip_button(); }

// The answer of the last poll, for SELOOP (which does not poll again).
bool g_skip_held_last = false;

void set_bgm_state(u16 playing, u16 number) {
    script_set_var_shared(SV_BGM_PLAYING, playing);
    script_set_var(SV_BGM_NUMBER, number);
}

class cSoundCommands final : public cScriptSound {
public:
    void VoiceVol(u16 slot) override {
        if (g_sound_ops.apply_voice_volume_slot) g_sound_ops.apply_voice_volume_slot(slot);
    }
    void Se(u16 n) override {
        // The answer is stored before the gate so that a following SeLoop sees it even when this
        // effect is skipped. A skipped effect leaves SV_SE_NUMBER unchanged.
        g_skip_held_last = skip_button_held();
        if (g_skip_held_last || is_skip_active()) return;
        script_set_var(SV_SE_NUMBER, n);
        script_se_play(n);
    }
    void SeStop() override {
        script_set_var(SV_SE_NUMBER, NONE);
        sound_stop_se();
    }
    void SeLoop(u16 n) override {
        // This stands before the skip gate: a skipped loop still ends the previous one and leaves
        // SV_SE_LOOP_NUMBER at 0xFFFF.
        Se2Stop();
        if (g_skip_held_last || is_skip_active()) return;
        script_set_var(SV_SE_LOOP_NUMBER, n);
        if (g_sound_ops.play_se) g_sound_ops.play_se(n, true);
    }
    void Se2Stop() override {
        script_set_var(SV_SE_LOOP_NUMBER, NONE);
        sound_stop_se();
    }
    void Bgm(u16 n) override {
        if (n == BGM_STOP_A || n == BGM_STOP_B) {
            script_set_var_shared(SV_BGM_PLAYING, 0);
            sound_stop_bgm();
        } else {
            if (script_var_shared(SV_BGM_PLAYING)) BgmStop(1);
            set_bgm_state(1, n);
            if (g_sound_ops.play_bgm) g_sound_ops.play_bgm(n, script_var(SV_BGM_LOOP) != 0);
            script_bgm_volume(g_env_config.GetBgmVolume());
        }
        // The loop flag serves one command. A script that sets it to 0 gets the next music played
        // once, after which music loops again; a stop number restores the flag too.
        script_set_var(SV_BGM_LOOP, 1);
    }
    void BgmStop(u16 m) override {
        // Other values of m reset the variables without a stop call.
        if (m == 0 || m == 1) sound_stop_bgm();
        set_bgm_state(0, NONE);
    }
    void BgmFadeIn(u16 n, u16 ms) override {
        // Music n already playing is left alone (variable 55 starts at 0, so BGMFADEIN 0 before any
        // music counts as playing).
        if (script_var(SV_BGM_NUMBER) == n) return;
        set_bgm_state(1, n);
        if (g_sound_ops.play_bgm_fade_in) g_sound_ops.play_bgm_fade_in(n, ms);
    }
    void BgmFadeOut(u16 ms) override {
        // The variables report no music at once, although the fade has yet to run.
        set_bgm_state(0, NONE);
        if (g_sound_ops.fade_out_bgm) g_sound_ops.fade_out_bgm(ms);
    }
    void Voice(u16 n) override {
        if (g_script_sound_hooks.history_voice_mark) g_script_sound_hooks.history_voice_mark(n);
        // Noted before the gates below, so a voice that is skipped or switched off still counts as
        // the current one until VoiceStop.
        script_set_var(SV_VOICE_PLAYING, n);
        script_set_var(SV_VOICE_54, 0);
        g_skip_held_last = skip_button_held();
        if (g_skip_held_last) return;
        const u16 key = g_script_sound_hooks.key_code ? g_script_sound_hooks.key_code() : 0;
        if (key == KEY_CODE_SKIP || script_var(SV_VOICE_OFF) != 0) return;
        script_voice_play(n);
    }
    void VoiceStop() override {
        script_set_var(SV_VOICE_PLAYING, NONE);
        script_set_var(SV_VOICE_MUTED, 0);
        sound_stop_voice();
    }
    void SeFadeIn(u16 n, u16 ms) override {
        if (g_sound_ops.fade_in_se) g_sound_ops.fade_in_se(n, ms);
    }
    void SeFadeOut(u16 ms) override {
        if (g_sound_ops.fade_out_se) g_sound_ops.fade_out_se(ms);
    }
    void Movie(u16 n) override {
        if (g_sound_ops.request_movie) g_sound_ops.request_movie(n);
    }
};

cSoundCommands g_sound_commands;

}  // namespace

void sound_stop_se() {
    if (g_sound_ops.stop_se) g_sound_ops.stop_se();
}

void sound_stop_voice() {
    if (g_sound_ops.stop_voice) g_sound_ops.stop_voice();
}

void sound_stop_bgm() {
    if (g_sound_ops.stop_bgm) g_sound_ops.stop_bgm();
}

void script_se_play(u16 n) {
    if (g_sound_ops.play_se) g_sound_ops.play_se(n, false);
}

void script_bgm_volume(i32 volume) {
    if (g_sound_ops.set_bgm_volume) g_sound_ops.set_bgm_volume(volume);
}

void script_voice_play(u16 n) {
    if (g_sound_ops.play_voice) g_sound_ops.play_voice(n);
}

void script_sound_install() { g_script_sound = &g_sound_commands; }
