/*
 * Checks the sound-effect and voice functions by listening to what they mix: the tests play, loop,
 * fade and stop sounds, then compare the peak of the rendered frames or the channel state. Media
 * packs small generated sounds into archives, starts the managers on them and records script
 * variable writes through a hook; its teardown puts the shared globals back. MediaScript runs
 * assembled script commands on the same managers, and ThreadMedia changes volumes from a second
 * thread during fades.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <cmath>
#include <thread>
#include <vector>

#include "core/config.h"
#include "core/config_table.h"
#include "core/env_config.h"
#include "core/subsystems.h"
#include "platform/os/clock.h"
#include "app/sound_glue.h"
#include "script/script_memory.h"
#include "script/services.h"
#include "script/sound_ops.h"
#include "script/sys_vars.h"
#include "script/vm.h"
#include "sound/media.h"
#include "tools/lib/asm.h"
#include "tests/sound/sound_fixture.h"
#include "tools/lib/sound_files.h"

namespace {

std::vector<u16>& var_writes() {
    static std::vector<u16> writes;  // pairs: index, value
    return writes;
}

// A sound effect of `ms` milliseconds of a constant level, at the output's rate.
std::vector<u8> level_wav(int ms, i16 level) {
    // The sample count is worked out in whole numbers, so 200 ms gives 44100 * 200 / 1000 = 8820
    // mono samples. A constant level makes the peak a plain sum of the effects sounding.
    return trk_tools::make_pcm_wav(trk_tools::pcm16_bytes(std::vector<i16>(44100 * ms / 1000, level)), 1, 44100, 16);
}

class Media : public SoundFixture {
protected:
    void SetUp() override {
        SoundFixture::SetUp();
        g_config = &m_config;
        m_config.Set(cfg_index::TRK_SNDON, 1);
        m_config.Set(cfg_index::TRK_SNDERR, 0);
        g_env_config.SetSeOn(1);
        g_env_config.SetSeVolume(0);
        g_env_config.SetVoicePerCharacter(1);
        for (i32 slot = 0; slot < 7; ++slot) g_env_config.SetVoice(slot, cEnvVoice{1, 0});
        var_writes().clear();
        g_media_hooks.set_var = [](u16 index, u16 value) { var_writes().insert(var_writes().end(), {index, value}); };

        trk_tools::PacBuilder se;
        // The levels 1000, 2000 and 4000 give a different sum for any set of different effects, so
        // one peak tells which ones sound.
        ASSERT_TRUE(se.Add("W00001.WAV", level_wav(1000, 1000)));
        ASSERT_TRUE(se.Add("W00002.WAV", level_wav(200, 2000)));
        ASSERT_TRUE(se.Add("W00003.WAV", level_wav(300, 4000)));
        OpenInto(g_pac_archives[kPacSoundEffect], "se", se);
        trk_tools::PacBuilder voice;
        // 22050 samples at 22050 Hz last 1000 ms, and the 11025 of the second voice 500 ms: the
        // lengths play_voice must return.
        ASSERT_TRUE(voice.Add("00001.OGG", trk_tools::encode_ogg_vorbis(trk_tools::test_signal(22050, 1, 22050), 1, 22050)));
        ASSERT_TRUE(voice.Add("00002.OGG", trk_tools::encode_ogg_vorbis(trk_tools::test_signal(11025, 1, 22050), 1, 22050)));
        OpenInto(g_pac_archives[kPacVoice], "voice", voice);
        ASSERT_TRUE(init_media());
        ASSERT_NE(g_se_player, nullptr);
    }
    void TearDown() override {
        release_media();
        g_media_hooks = {};
        cPacReader::FreePacInfo(&g_pac_archives[kPacSoundEffect]);
        cPacReader::FreePacInfo(&g_pac_archives[kPacVoice]);
        g_config = nullptr;
        reset_config_table();
        // These globals outlive the fixture, so a loop flag or tick count left here would change
        // what the next test sees.
        g_se_loop = 0;
        g_se_ticks_left = 0;
        g_voice_length = 0;
        SoundFixture::TearDown();
    }
    void OpenInto(cPacInfo& pac, const std::string& name, trk_tools::PacBuilder& builder) {
        const std::string prefix = dir.file(name + ".");
        // A fatal failure here leaves only this helper and not SetUp, but GoogleTest skips the
        // test body once SetUp has recorded one.
        ASSERT_TRUE(builder.Write(prefix)) << builder.error();
        ASSERT_TRUE(cPacReader::SetPacInfo(&pac, prefix.c_str()));
    }
    // The level of the left channel over the next `frames` frames (its largest magnitude).
    int Level(pf::DWORD frames) {
        // Rendering moves the mix on, so each call hears the frames after the last one's. Widening
        // to int first keeps the magnitude of -32768, which an i16 cannot hold.
        int peak = 0;
        for (i16 s : RenderLeft(frames)) peak = std::max(peak, std::abs(int(s)));
        return peak;
    }

    cTRKConfig m_config;
    pf::clock::ManualClock m_clock{1000};
};

TEST_F(Media, SoundEffectsPlayInTurnLoopStopAndCountTheirTicks) {
    EXPECT_EQ(play_se(1), 62);  // 1000 ms / 16
    EXPECT_EQ(Level(100), 1000);
    // 62 ticks pass without an end, and only the next one, the 63rd, reports it.
    for (int i = 0; i < 62; ++i) EXPECT_FALSE(tick_se_done());
    EXPECT_TRUE(tick_se_done());

    // Three in a row: the third takes channel 0 and cuts off the first.
    play_se(2);
    play_se(3);
    // Effect 1 has used just 100 of its 44100 frames; were it still sounding, the peak would be
    // 7000 and not 6000.
    EXPECT_EQ(Level(10), 2000 + 4000);
    EXPECT_EQ(g_se_player->LastChannel(), 0);
    EXPECT_TRUE(g_se_player->IsPlaying(0));
    EXPECT_TRUE(g_se_player->IsPlaying(1));
    stop_se();
    EXPECT_EQ(Level(10), 0);
    EXPECT_EQ(g_se_ticks_left.load(), 0);

    // Looped, a 200-ms effect still plays after 300 ms.
    set_se_loop(1);
    play_se(2);
    Level(44100 * 3 / 10);
    EXPECT_TRUE(g_se_player->IsPlaying(g_se_player->LastChannel()));
    set_se_loop(0);
    play_se(2);
    Level(44100 * 3 / 10);
    EXPECT_FALSE(g_se_player->IsPlaying(g_se_player->LastChannel()));
}

TEST_F(Media, VolumesAndFadesEndWhereTheyShould) {
    // A negative fade_in_ms marks a plain play without a fade. Volumes are hundredths of a
    // decibel, so the level is 4000 * 10^(volume / 2000): -1000 gives 1265 and -600 gives 2005.
    struct Case { const char* what; i32 se_volume; int fade_in_ms; int level; };
    const Case cases[] = {
        {"full", 0, -1, 4000},
        {"settings at -10000 is exact silence", -10000, -1, 0},
        {"fade in to -1000", -1000, 200, 1265},
        {"fade in of 0 ms ends at once", -600, 0, 2005},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_env_config.SetSeVolume(c.se_volume);
        if (c.fade_in_ms < 0) {
            set_se_volume(get_se_volume());
            play_se(3);
        } else {
            const pf::DWORD before = pf::timeGetTime();
            fade_in_se(3, c.fade_in_ms);
            EXPECT_GE(pf::timeGetTime() - before, pf::DWORD(c.fade_in_ms));
        }
        EXPECT_NEAR(Level(16), c.level, 1);
        stop_se();
    }

    // A fade out over 500 ms ends at -5000 and frees the channel; one of 0 ms ends at once.
    for (int ms : {500, 0}) {
        SCOPED_TRACE(ms);
        g_env_config.SetSeVolume(0);
        set_se_volume(0);
        // Looping keeps the effect from ending by itself, so the free channels checked below must
        // come from the fade.
        set_se_loop(1);
        play_se(1);
        const pf::DWORD before = pf::timeGetTime();
        fade_out_se(ms);
        EXPECT_GE(pf::timeGetTime() - before, pf::DWORD(ms));
        EXPECT_FALSE(g_se_player->IsPlaying(0));
        EXPECT_FALSE(g_se_player->IsPlaying(1));
        EXPECT_EQ(Level(100), 0);
    }
    set_se_loop(0);
}

TEST_F(Media, VoicesCutEachOtherOffAndTellWhenTheyAreDone) {
    EXPECT_EQ(play_voice(1), 1000u);
    EXPECT_EQ(play_voice(2), 500u);  // the one channel: voice 1 stops
    EXPECT_EQ(var_writes(), (std::vector<u16>{52, 1, 52, 2}));
    EXPECT_TRUE(g_voice_player->IsPlaying(0));
    EXPECT_FALSE(is_voice_done());
    m_clock.Advance(500);
    // At exactly its length the voice still counts as running; 501 ms is the first moment past the
    // 500.
    EXPECT_FALSE(is_voice_done());
    m_clock.Advance(1);
    EXPECT_TRUE(is_voice_done());

    play_voice(1);
    stop_voice();
    EXPECT_FALSE(g_voice_player->IsPlaying(0));
    EXPECT_FALSE(is_voice_done());  // the clock has not moved since the start
    m_clock.Advance(1);
    EXPECT_TRUE(is_voice_done());

    // A muted voice never sounds: its volume is set before it starts.
    set_voice_volume(-10000);
    play_voice(1);
    EXPECT_EQ(Level(2048), 0);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Media, MissingSoundsAndSoundOffPlayNothingAndTheGameGoesOn) {
    EXPECT_EQ(play_se(9), 0);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), "SE播放失败。");
    boxes.clear();
    EXPECT_EQ(play_voice(9), 0u);
    EXPECT_EQ(boxes.back(), "ボイスの再生に失敗しました。");

    boxes.clear();
    var_writes().clear();
    m_config.Set(cfg_index::TRK_SNDERR, 1);
    // Both sounds exist, so the zeros come from TRK_SNDERR. The voice still writes its number to
    // variable 52, and no message box opens.
    EXPECT_EQ(play_voice(2), 0u);
    EXPECT_EQ(play_se(1), 0);
    EXPECT_EQ(var_writes(), (std::vector<u16>{52, 2}));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(Level(100), 0);
}

TEST_F(Media, VoiceNumbersBelongToTheirCharacterSlots) {
    g_env_config.SetVoice(0, cEnvVoice{1, -700});
    g_env_config.SetVoice(3, cEnvVoice{0, -100});
    g_env_config.SetVoice(6, cEnvVoice{1, -300});
    struct Case { i32 id; i32 slot; };
    // Slot 0 takes 2583 but not 2584, which belongs to no slot, and it takes 12583 as well. -1
    // means no slot.
    const Case slots[] = {{2583, 0}, {2584, -1}, {12583, 0}, {41290, -1}, {3000, 1}, {46019, 5}, {1999, -1}};
    for (const Case& c : slots) EXPECT_EQ(voice_slot_of(c.id), c.slot) << c.id;
    EXPECT_EQ(get_voice_slot_volume(0), -700);
    // The stored -100 is ignored while the slot is switched off; slot numbers 7 and -1, out of
    // range, get the same silence.
    EXPECT_EQ(get_voice_slot_volume(3), -10000);
    EXPECT_EQ(get_voice_slot_volume(7), -10000);
    EXPECT_EQ(get_voice_slot_volume(-1), -10000);

    EXPECT_TRUE(apply_voice_volume_by_id(2583));
    EXPECT_TRUE(apply_voice_volume_by_id(41290));
    var_writes().clear();
    EXPECT_FALSE(apply_voice_volume_by_id(5000));  // slot 3 is switched off
    // A refusal writes 1 to variable 42; earlier writes were cleared so that only this one shows.
    EXPECT_EQ(var_writes(), (std::vector<u16>{42, 1}));
    g_env_config.SetVoicePerCharacter(0);
    // With the per-character setting off, slot 3 no longer holds back 5000 although it is still
    // switched off.
    for (i32 id : {2000, 5000, 46019}) EXPECT_TRUE(apply_voice_volume_by_id(id)) << id;
    g_env_config.SetVoice(6, cEnvVoice{0, 0});
    EXPECT_FALSE(apply_voice_volume_by_id(30000));
}

// The VM runs the sound commands on the real managers; the mix after each command holds the sound
// it asked for.
std::vector<u8>& script_file() {
    static std::vector<u8> bytes;
    return bytes;
}

u32 read_script(u16 n, u8* dest, u32 capacity) {
    // Only file 0 exists. A file too large for dest is reported as 0 bytes before anything is
    // copied, so dest is not overrun.
    if (n != 0 || script_file().size() > capacity) return 0;
    std::memcpy(dest, script_file().data(), script_file().size());
    return static_cast<u32>(script_file().size());
}

class MediaScript : public Media {
protected:
    void SetUp() override {
        Media::SetUp();
        ASSERT_TRUE(script_alloc());
        script_set_file_reader(read_script);
        install_sound_glue();
    }
    void TearDown() override {
        g_sound_ops = cSoundOps{};
        script_reset_services();
        script_set_file_reader(nullptr);
        script_free();
        Media::TearDown();
    }
};

TEST_F(MediaScript, SoundCommandsPlayInOrderOnTheManagers) {
    const char* source = R"(.label 0 s
s:  SE #1
    SE #3
    SESTOP
    SELOOP #2
    VOICE #2
    VOICESTOP
    SE2STOP
    VOICEVOL #0
    RET
)";
    trk_tools::ScriptError error;
    ASSERT_TRUE(trk_tools::assemble_script(source, script_file(), error)) << trk_tools::format_script_error(error);
    ASSERT_TRUE(script_load_default());
    g_env_config.SetVoice(0, cEnvVoice{0, 0});
    struct Step { const char* command; int level; };
    // Each level is the peak of the 64 frames after one command, far shorter than any effect, so
    // effects 1 and 3 still overlap at 5000. A decoded voice has no constant level, so -1 asks
    // only for more than the loop's 2000. The 2000 after VOICESTOP shows that the loop went on.
    const Step steps[] = {
        {"SE 1", 1000}, {"SE 3", 1000 + 4000}, {"SESTOP", 0}, {"SELOOP 2", 2000},
        {"VOICE 2", -1}, {"VOICESTOP", 2000}, {"SE2STOP", 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.command);
        ASSERT_TRUE(script_execute_command());
        const int level = Level(64);
        if (step.level >= 0) {
            EXPECT_EQ(level, step.level);
        } else {
            EXPECT_GT(level, 2000);  // the loop and the voice together
        }
    }
    EXPECT_EQ(script_var(SV_SE_NUMBER), 0xFFFF);
    EXPECT_EQ(script_var(SV_VOICE_PLAYING), 0xFFFF);
    ASSERT_TRUE(script_execute_command());  // VOICEVOL 0: the slot is off, voices go silent
    play_voice(1);
    EXPECT_EQ(Level(2048), 0);
    EXPECT_TRUE(boxes.empty());
}

// The UI thread changes volumes while the script thread fades and plays: the managers' lock keeps
// them apart.
class ThreadMedia : public Media {
protected:
    void SetUp() override {
        pf::audio::set_output_kind(pf::audio::OutputKind::Null);
        Media::SetUp();
    }
};

TEST_F(ThreadMedia, VolumeChangesFromAnotherThreadDuringAFade) {
    std::atomic<bool> done{false};
    // No fatal assertion may stand between here and the join: leaving the test with a joinable
    // thread would terminate the program.
    std::thread ui([&] {
        while (!done) {
            set_se_volume(-1200);
            set_voice_volume(-300);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    set_se_loop(1);
    play_se(2);
    play_voice(2);
    fade_out_se(300);
    fade_in_se(3, 200);
    stop_se();
    // Must come before the join, or the thread's loop would never end.
    done = true;
    ui.join();
    EXPECT_FALSE(g_se_player->IsPlaying(0));
}

}  // namespace
