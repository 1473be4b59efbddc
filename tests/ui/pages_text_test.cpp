// Settings pages 1 to 3: positions shown for the stored settings, what Apply stores, the live
// volumes and the voice slots.
#include "tests/ui/ui_fixture.h"

namespace {

using namespace pf;
using trk_test::g_changed_count;

// Checks the message, sound and voice pages by storing settings, opening a page, moving its
// controls and comparing what Apply stores. The sound object of the fixture records the calls made
// to it in order, which is how the tests see live volume changes before Apply. Opening the sound
// page already makes such calls, so a test clears the record before the step it wants to check.
class TextPages : public trk_test::PageTest {};

TEST_F(TextPages, MessagePagePositionsAndApply) {
    struct Case {
        i32 wait, speed;
        int wait_pos, speed_pos;
        i32 wait_stored, speed_stored;
    };
    // The wait position is 40 - wait / 100 in whole numbers: 1550 gives 40 - 15 = 25, which is
    // stored back as 1500. A wait of 4500 gives -5, is held at 0 and comes back as 4000. The speed
    // position is 15 - speed, so 2 shows as 13 and returns unchanged.
    const std::vector<Case> cases = {
        {1550, 2, 25, 13, 1500, 2},
        {4500, 0, 0, 15, 4000, 0},  // the track bar clamps -5
        {0, 15, 40, 0, 0, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wait);
        g_env_config.SetMesWait(c.wait);
        g_env_config.SetMesSpeed(c.speed);
        // Both switches start at the opposite of what Apply must store, 1 for allowed and 0 for
        // auto skip, while the auto skip mode has to survive.
        g_env_config.SetSkipAllowed(0);
        g_env_config.SetAutoSkip(1);
        g_env_config.SetAutoSkipMode(2);
        open_page(IDD_CONFIG_MESSAGE, config_page_message_proc);
        EXPECT_EQ(track_pos(1171), c.wait_pos);
        EXPECT_EQ(track_pos(1167), c.speed_pos);
        EXPECT_FALSE(visible(1153));
        EXPECT_FALSE(visible(1150));
        apply();
        EXPECT_EQ(g_env_config.GetMesWait(), c.wait_stored);
        EXPECT_EQ(g_env_config.GetMesSpeed(), c.speed_stored);
        EXPECT_EQ(g_env_config.GetSkipAllowed(), 1);
        EXPECT_EQ(g_env_config.GetAutoSkip(), 0);
        EXPECT_EQ(g_env_config.GetAutoSkipMode(), 2);
        DestroyWindow(page);
    }
}

TEST_F(TextPages, MessagePageSkipModeAndChanges) {
    g_env_config.SetSkipMode(1);
    open_page(IDD_CONFIG_MESSAGE, config_page_message_proc);
    EXPECT_FALSE(checked(1132));
    EXPECT_TRUE(checked(1138));
    ui::user_click(item(1132));
    EXPECT_EQ(g_changed_count, 1);
    // Position 3 is speed 15 - 3 = 12, checked below.
    track(1167, 3);  // a moved track bar marks the sheet changed
    EXPECT_EQ(g_changed_count, 2);
    apply();
    EXPECT_EQ(g_env_config.GetSkipMode(), 0);
    EXPECT_EQ(g_env_config.GetMesSpeed(), 12);
}

TEST_F(TextPages, SoundPageVolumesLiveAndStored) {
    // A position is the volume / 100, and its text is 100 + 2 * position. So -2500 shows as -25
    // and "50", while -10000 would be -100, is held at -50 and shows as "0".
    g_env_config.SetBgmVolume(-10000);
    g_env_config.SetSeVolume(-2500);
    open_page(IDD_CONFIG_SOUND, config_page_sound_proc);
    EXPECT_EQ(track_pos(1201), -50);
    EXPECT_EQ(text(1188), "0");
    EXPECT_EQ(text(1190), "50");
    // Showing the page sets the live volumes from the positions.
    EXPECT_EQ(sound.calls, (std::vector<std::string>{"BgmVolume -5000", "SeVolume -2500"}));
    sound.calls.clear();
    // Moving one bar sends both volumes again, the music's unchanged.
    track(1202, -10);
    EXPECT_EQ(sound.calls, (std::vector<std::string>{"BgmVolume -5000", "SeVolume -1000"}));
    EXPECT_EQ(text(1190), "80");
    apply();
    // The value held at the end of the bar replaces the stored -10000, although nobody moved that
    // bar.
    EXPECT_EQ(g_env_config.GetBgmVolume(), -5000);
    EXPECT_EQ(g_env_config.GetSeVolume(), -1000);
}

TEST_F(TextPages, SoundPageWithoutSoundWritesNothing) {
    g_env_config.SetSoundAvailable(0);
    g_env_config.SetVoiceAvailable(0);
    // Music is stored as on, yet the page shows its box unchecked; Apply must not write that
    // display back over the setting.
    g_env_config.SetBgmOn(1);
    g_env_config.SetBgmVolume(-700);
    open_page(IDD_CONFIG_SOUND, config_page_sound_proc);
    for (int id : {1203, 1204}) {
        EXPECT_FALSE(checked(id));
        EXPECT_FALSE(enabled(id));
    }
    for (int id : {1201, 1202, 1188, 1190}) EXPECT_FALSE(enabled(id));
    apply();
    EXPECT_EQ(g_env_config.GetBgmOn(), 1);
    EXPECT_EQ(g_env_config.GetBgmVolume(), -700);
    DestroyWindow(page);
    g_env_config.SetVoice(0, cEnvVoice{1, -900});
    open_page(IDD_CONFIG_VOICE, config_page_voice_proc);
    // Position -10 would be stored as -1000; without voice, slot 6 must still read 0 after Apply.
    track(1206, -10);
    apply();
    EXPECT_EQ(g_env_config.GetVoice(6).volume, 0);
}

TEST_F(TextPages, SoundPageMusicSwitchReplaysOnlyWhenTheScriptPlaysMusic) {
    u16 vars[64] = {};
    u16* saved = g_script_vars;
    // The page reads script variables through this global, so it points to the local array for the
    // test and is put back before the array goes away.
    g_script_vars = vars;
    struct Case {
        u16 var43;
        bool playing, on_before, on_after;
        std::vector<std::string> calls;
    };
    // Switching music on replays it if variable 43 is 1 and merely stores the setting if it is 0.
    // Switching it off stops the playing music. An unchanged switch makes no call, even while
    // music plays.
    const std::vector<Case> cases = {
        {1, false, false, true, {"ReplayBgm"}},
        {0, false, false, true, {}},
        {1, true, true, false, {"StopBgmKeepFade"}},
        {1, true, true, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.var43);
        vars[43] = c.var43;
        sound.playing = c.playing;
        g_env_config.SetBgmOn(c.on_before);
        open_page(IDD_CONFIG_SOUND, config_page_sound_proc);
        if (c.on_after != c.on_before) ui::user_click(item(1203));
        EXPECT_EQ(enabled(1201), c.on_after);
        // Drops the volume calls made by opening the page, so what follows comes from Apply alone.
        sound.calls.clear();
        apply();
        EXPECT_EQ(sound.calls, c.calls);
        EXPECT_EQ(g_env_config.GetBgmOn(), c.on_after);
        DestroyWindow(page);
    }
    g_script_vars = saved;
}

TEST_F(TextPages, VoicePageSlots) {
    // Slot s gets volume -100 * s and so shows at position -s, which tells the slot on display.
    for (i32 s = 0; s < 7; ++s) g_env_config.SetVoice(s, cEnvVoice{1, -100 * s});
    g_env_config.SetVoicePerCharacter(0);
    open_page(IDD_CONFIG_VOICE, config_page_voice_proc);
    // The common setting shows slot 6 with the character list off.
    EXPECT_EQ(track_pos(1206), -6);
    EXPECT_FALSE(enabled(1205));
    track(1206, -20);
    // Per character: slot 6 keeps the edit, the list's slot (0) shows.
    ui::user_click(item(1136));
    EXPECT_TRUE(enabled(1205));
    EXPECT_EQ(track_pos(1206), 0);
    track(1206, -30);
    // The list opened first, then a choice: the edit of slot 0 is kept.
    ui::user_drop_down(item(1205));
    ui::user_select(item(1205), 2);
    EXPECT_EQ(track_pos(1206), -2);
    // The earlier choice came through an opened list; this edit has to survive a change made by
    // key, where no list opens. The key goes to the focused control, hence the focus call.
    track(1206, -40);
    // A choice with the keyboard on the closed list keeps slot 2's edit too.
    ui::set_focused_control(host_dialog, item(1205));
    ui::user_key(host_dialog, VK_DOWN);
    EXPECT_EQ(selection(1205), 3);
    EXPECT_EQ(track_pos(1206), -3);
    ui::user_click(item(1207));  // slot 3 off
    EXPECT_FALSE(enabled(1206));
    apply();
    // The edits at -20, -30 and -40 were kept per slot while others were shown, and one Apply
    // stores them as -2000, -3000 and -4000.
    EXPECT_EQ(g_env_config.GetVoice(6).volume, -2000);
    EXPECT_EQ(g_env_config.GetVoice(0).volume, -3000);
    EXPECT_EQ(g_env_config.GetVoice(2).volume, -4000);
    EXPECT_EQ(g_env_config.GetVoice(3).on, 0);
    EXPECT_EQ(g_env_config.GetVoicePerCharacter(), 1);
}

TEST_F(TextPages, TestVoicePlaysOnlyWhenOnAtTheTrackBarsVolume) {
    g_env_config.SetVoice(6, cEnvVoice{1, -1200});
    open_page(IDD_CONFIG_VOICE, config_page_voice_proc);
    ui::user_click(item(1192));
    // The volume must be set before the voice starts, or it would begin at the old level.
    EXPECT_EQ(sound.calls, (std::vector<std::string>{"SetVoiceVolume -1200", "PlayVoice 20029"}));
    EXPECT_EQ(g_changed_count, 0);
    sound.calls.clear();
    // This click turns the voice off, and the test button then makes no call at all, not even for
    // the volume.
    ui::user_click(item(1207));
    ui::user_click(item(1192));
    EXPECT_TRUE(sound.calls.empty());
}

}  // namespace
