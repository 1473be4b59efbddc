// The sound commands on the plain sound calls: the calls made and the system variables kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/script_memory.h"
#include "script/script_sound.h"
#include "script/services.h"
#include "script/sound_ops.h"
#include "script/sys_vars.h"

namespace {

// The hooks below are lambdas without captures, so the log and the two inputs after it live
// outside the fixture.
std::vector<std::string>& calls() {
    static std::vector<std::string> c;
    return c;
}

void log_call(const std::string& s) { calls().push_back(s); }

bool g_skip_held = false;
u16 g_key = 0;

class ScriptSound : public ::testing::Test {
protected:
    void SetUp() override {
        // Memory comes first, since the variable written at the end of SetUp lives on it.
        ASSERT_TRUE(script_alloc());
        calls().clear();
        g_skip_held = false;
        g_key = 0;
        g_sound_ops = cSoundOps{};
        g_sound_ops.play_se = [](u16 n, bool loop) { log_call("play_se " + std::to_string(n) + (loop ? " loop" : "")); };
        g_sound_ops.stop_se = [] { log_call("stop_se"); };
        g_sound_ops.play_voice = [](u16 n) { log_call("play_voice " + std::to_string(n)); };
        g_sound_ops.stop_voice = [] { log_call("stop_voice"); };
        g_sound_ops.play_bgm = [](u16 n, bool loop) { log_call("play_bgm " + std::to_string(n) + (loop ? " loop" : "")); };
        g_sound_ops.stop_bgm = [] { log_call("stop_bgm"); };
        // The level is left out of the log; the tests check only when the volume is set.
        g_sound_ops.set_bgm_volume = [](i32) { log_call("bgm_volume"); };
        g_sound_ops.play_bgm_fade_in = [](u16 n, u16 ms) { log_call("fade_in_bgm " + std::to_string(n)); };
        g_sound_ops.fade_out_bgm = [](u16 ms) { log_call("fade_out_bgm"); };
        g_script_sound_hooks.poll_skip_button = [] { return g_skip_held; };
        g_script_sound_hooks.key_code = [] { return g_key; };
        g_script_sound_hooks.history_voice_mark = [](u16 n) { log_call("mark " + std::to_string(n)); };
        script_sound_install();
        // Starts at 0xFFFF so that an effect held back by the skip gate is seen to leave no number
        // behind.
        script_set_var(SV_SE_NUMBER, 0xFFFF);
    }
    void TearDown() override {
        // These globals outlive the fixture, so the logging hooks are taken out again.
        g_sound_ops = cSoundOps{};
        g_script_sound_hooks = cScriptSoundHooks{};
        script_reset_services();
        script_free();
    }
    // Joins the log into one string, so a single comparison checks the calls, their order and
    // their number; an empty log gives "".
    std::string Calls() const {
        std::string s;
        for (const auto& c : calls()) s += (s.empty() ? "" : ", ") + c;
        return s;
    }
};

TEST_F(ScriptSound, MusicCommands) {
    script_set_var(SV_BGM_LOOP, 1);
    // Puts music in play first, so the next Bgm has something to stop.
    g_script_sound->Bgm(3);
    calls().clear();
    script_set_var(SV_BGM_LOOP, 0);
    g_script_sound->Bgm(5);
    EXPECT_EQ(Calls(), "stop_bgm, play_bgm 5, bgm_volume");
    EXPECT_EQ(script_var(SV_BGM_PLAYING), 1);
    EXPECT_EQ(script_var(SV_BGM_NUMBER), 5);
    // Loop off holds for one play: track 5 started without "loop", and the variable is back at 1.
    EXPECT_EQ(script_var(SV_BGM_LOOP), 1);

    calls().clear();
    // Track 5 is already the current number, so no second start is made.
    g_script_sound->BgmFadeIn(5, 100);
    EXPECT_EQ(Calls(), "");

    // 0xFFFE stops the music but keeps 5 as the track number, unlike BgmStop below, which leaves
    // 0xFFFF.
    g_script_sound->Bgm(0xFFFE);
    EXPECT_EQ(Calls(), "stop_bgm");
    EXPECT_EQ(script_var(SV_BGM_PLAYING), 0);
    EXPECT_EQ(script_var(SV_BGM_NUMBER), 5);

    calls().clear();
    g_script_sound->BgmStop(2);
    EXPECT_EQ(Calls(), "");
    EXPECT_EQ(script_var(SV_BGM_NUMBER), 0xFFFF);
    g_script_sound->BgmFadeIn(8, 100);
    EXPECT_EQ(Calls(), "fade_in_bgm 8");
    EXPECT_EQ(script_var(SV_BGM_PLAYING), 1);
    g_script_sound->BgmFadeOut(100);
    EXPECT_EQ(script_var(SV_BGM_PLAYING), 0);
    EXPECT_EQ(script_var(SV_BGM_NUMBER), 0xFFFF);
}

TEST_F(ScriptSound, EffectsAndVoicesHonourTheSkipGates) {
    g_skip_held = true;
    g_script_sound->Se(4);
    EXPECT_EQ(Calls(), "");
    EXPECT_EQ(script_var(SV_SE_NUMBER), 0xFFFF);
    // While skip is held the running loop is still stopped; only the new one is not started.
    g_script_sound->SeLoop(6);
    EXPECT_EQ(Calls(), "stop_se");
    EXPECT_EQ(script_var(SV_SE_LOOP_NUMBER), 0xFFFF);

    g_skip_held = false;
    calls().clear();
    g_script_sound->Se(4);
    g_script_sound->SeLoop(6);
    EXPECT_EQ(Calls(), "play_se 4, stop_se, play_se 6 loop");
    EXPECT_EQ(script_var(SV_SE_NUMBER), 4);
    EXPECT_EQ(script_var(SV_SE_LOOP_NUMBER), 6);

    calls().clear();
    // A pending key silences the voice, yet the history mark and the playing number 12 are still
    // set.
    g_key = 7;
    g_script_sound->Voice(12);
    EXPECT_EQ(Calls(), "mark 12");
    EXPECT_EQ(script_var(SV_VOICE_PLAYING), 12);
    g_key = 0;
    script_set_var(SV_VOICE_OFF, 1);
    g_script_sound->Voice(13);
    // The log is not cleared between these voices, so each expected string also holds the earlier
    // marks.
    EXPECT_EQ(Calls(), "mark 12, mark 13");
    script_set_var(SV_VOICE_OFF, 0);
    g_script_sound->Voice(14);
    EXPECT_EQ(Calls(), "mark 12, mark 13, mark 14, play_voice 14");
    // Set to a value other than 0 so that the reset by VoiceStop can be seen.
    script_set_var(SV_VOICE_MUTED, 3);
    g_script_sound->VoiceStop();
    EXPECT_EQ(script_var(SV_VOICE_PLAYING), 0xFFFF);
    EXPECT_EQ(script_var(SV_VOICE_MUTED), 0);
}

}  // namespace
