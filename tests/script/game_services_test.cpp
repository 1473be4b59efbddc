// Skip and auto modes, the settings copy, the auto-advance timer and the wait-state bits.
#include "script/game_services.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "core/config_hooks.h"
#include "core/env_config.h"
#include "core/main_window.h"
#include "platform/os/clock.h"
#include "platform/os/rand.h"
#include "platform/os/system.h"
#include "platform/window/message_box.h"
#include "script/script_memory.h"
#include "script/services.h"
#include "script/sys_vars.h"
#include "script/vm.h"

namespace {

// Answers that the queue_drained and voice_done hooks hand back. They are globals so that the hook
// lambdas can read them without a capture, and a test flips them to play a message finishing.
bool g_drained = true;
bool g_voice = true;
// Each entry packs a colour entry number and its red value as entry * 100 + red.
std::vector<int> g_colour_entries;
i32 g_se_volume = 1, g_bgm_volume = 1;

// Gives each test newly allocated script memory, hooks emptied except for the two answers above,
// and known skip, wait and auto settings. g_env_config outlives a test, so TearDown puts four of
// its settings back.
class GameServices : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(script_alloc());
        game_services_reset();
        g_game_service_hooks = {};
        g_game_service_hooks.queue_drained = [] { return g_drained; };
        g_game_service_hooks.voice_done = [] { return g_voice; };
        g_drained = g_voice = true;
        // Must be read before the setters below, or TearDown would restore the test's own values.
        m_saved = {g_env_config.GetSkipMode(), g_env_config.GetMesWait(), g_env_config.GetAutoMode(),
                   g_env_config.GetSkipAllowed()};
        g_env_config.SetSkipMode(0);
        // The timing tests count on this wait: 1500 ms is not enough, 1501 ms is.
        g_env_config.SetMesWait(1500);
        g_env_config.SetAutoMode(0);
        game_services_install();
    }
    void TearDown() override {
        script_reset_services();
        g_game_service_hooks = {};
        game_services_reset();
        g_env_config.SetSkipMode(m_saved.skip);
        g_env_config.SetMesWait(m_saved.wait);
        g_env_config.SetAutoMode(m_saved.autom);
        g_env_config.SetSkipAllowed(m_saved.allowed);
        script_free();
    }

    struct Saved {
        i32 skip, wait;
        u8 autom, allowed;
    } m_saved{};
    // Built before SetUp runs and starts at 1000 ms. Time moves only when a test advances or sets
    // it.
    pf::clock::ManualClock clock{1000};
};

// Turning skip on needs either a message read before or skip stage 1. With neither, the request is
// dropped and both variables stay 0.
TEST_F(GameServices, SkipWaitsAtUnreadTextUnlessUnreadTextIsSkipped) {
    struct Case {
        u16 read_before;
        i32 skip_stage;
        u16 skip_on_after;
        bool active;
    };
    const Case cases[] = {{0, 0, 0, false}, {1, 0, 1, true}, {0, 1, 1, true}, {1, 1, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.read_before << " " << c.skip_stage);
        script_set_var(SV_READ_BEFORE, c.read_before);
        g_env_config.SetSkipMode(c.skip_stage);
        set_skip_mode(1);
        EXPECT_EQ(script_var(SV_SKIP_ON), c.skip_on_after);
        EXPECT_EQ(script_var(SV_SKIP_SHOWN), c.skip_on_after);
        EXPECT_EQ(is_skip_active(), c.active);
        set_skip_mode(0);
        EXPECT_EQ(script_var(SV_SKIP_ON), 0);
        EXPECT_FALSE(is_skip_active());
    }
    // Skip set at a read message pauses at the next unread one while variable 46 stays set.
    g_env_config.SetSkipMode(0);
    script_set_var(SV_READ_BEFORE, 1);
    set_skip_mode(1);
    // No second set_skip_mode call is needed for the pause: is_skip_active looks at SV_READ_BEFORE
    // whenever it is asked.
    script_set_var(SV_READ_BEFORE, 0);
    EXPECT_FALSE(is_skip_active());
    EXPECT_EQ(script_var(SV_SKIP_ON), 1);
}

// Unlike the pause above, refresh_skip_mode clears SV_SKIP_ON itself. g_skip_toggle keeps the
// player's wish, which is how the next read message can turn skip on again.
TEST_F(GameServices, RefreshTurnsSkipOffAtUnreadTextAndBackOnWithTheToggle) {
    g_skip_toggle = 1;
    script_set_var(SV_READ_BEFORE, 1);
    set_skip_mode(1);
    script_set_var(SV_READ_BEFORE, 0);
    refresh_skip_mode();
    EXPECT_EQ(script_var(SV_SKIP_ON), 0);
    script_set_var(SV_READ_BEFORE, 1);
    refresh_skip_mode();
    EXPECT_EQ(script_var(SV_SKIP_ON), 1);
    // The toggle has to go down as well: the message still counts as read, so a refresh with the
    // toggle at 1 would bring skip back.
    g_skip_toggle = 0;
    set_skip_mode(0);
    refresh_skip_mode();
    EXPECT_EQ(script_var(SV_SKIP_ON), 0);
}

TEST_F(GameServices, AutoModeAndTheMenuBytes) {
    // One call has to reach the script variable, the settings and the mode byte alike.
    set_auto_mode(1);
    EXPECT_EQ(script_var(SV_AUTO_MODE), 1);
    EXPECT_EQ(g_env_config.GetAutoMode(), 1);
    EXPECT_EQ(get_auto_mode_byte(), 1);

    // A menu remembers both bytes and its commands put them back.
    g_skip_toggle = 0;
    save_mode_bytes();
    // Both bytes are moved away from their saved values, auto from 1 to 0 and the toggle from 0 to
    // 1, so the restore has to change each of them.
    set_auto_mode(0);
    g_skip_toggle = 1;
    restore_mode_bytes_saved();
    EXPECT_EQ(get_auto_mode_byte(), 1);
    EXPECT_EQ(g_skip_toggle.load(), 0);

    // Set to 1 first so that the clearing shows: skip_auto_off also makes the current message
    // count as unread.
    script_set_var(SV_READ_BEFORE, 1);
    skip_auto_off();
    EXPECT_EQ(script_var(SV_READ_BEFORE), 0);
    EXPECT_EQ(get_auto_mode_byte(), 0);
    EXPECT_EQ(script_var(SV_AUTO_MODE), 0);

    // The remembered byte starts at 1 and flips on every use.
    g_env_config.SetSkipMode(1);
    toggle_saved_skip();
    EXPECT_EQ(get_auto_mode_byte(), 1);
    EXPECT_EQ(script_var(SV_SKIP_ON), 1);
    toggle_saved_skip();
    EXPECT_EQ(get_auto_mode_byte(), 0);
    EXPECT_EQ(g_skip_toggle.load(), 0);
}

TEST_F(GameServices, SettingsCopyIntoTheSystemVariables) {
    g_env_config.SetAutoMode(1);
    g_env_config.SetEffectOn(1);
    g_env_config.SetTooltipsOn(0);
    // Not copied one to one: 201 in the settings arrives as 100 in the variable.
    g_env_config.SetWindowAlpha(201);
    g_env_config.SetWindowColor(10, 20, 30);
    g_env_config.SetSkipMode(1);
    g_env_config.SetKeepChoiceColor(1);
    g_env_config.SetSeVolume(-700);
    g_env_config.SetBgmVolume(-900);
    // Red is set to the index k, so the recorded entries show which colour went where.
    for (int k = 0; k < CHAR_TEXT_COLOR_COUNT; ++k) g_env_config.SetCharTextColor(k, u8(k), 2, 3);
    // This value and g_menu_active start non-zero because the copy must bring both to 0.
    script_set_var(SV_VOICE_OFF, 5);
    g_menu_active = 1;
    g_colour_entries.clear();
    g_game_service_hooks.set_char_colour = [](i32 entry, u8 r, u8, u8) {
        g_colour_entries.push_back(entry * 100 + r);
    };
    install_set_se_volume([](i32 v) { g_se_volume = v; });
    install_script_bgm_volume([](i32 v) { g_bgm_volume = v; });

    g_script_services->CopySettingsToVariables();
    install_set_se_volume(nullptr);
    install_script_bgm_volume(nullptr);

    EXPECT_EQ(script_var(SV_AUTO_MODE), 1);
    EXPECT_EQ(g_saved_auto_mode.load(), 1);
    EXPECT_EQ(script_var(SV_EFFECTS), 1);
    EXPECT_EQ(script_var(SV_BALLOON), 0);
    EXPECT_EQ(script_var(SV_WINDOW_ALPHA), 100);
    EXPECT_EQ(script_var(SV_WINDOW_RED), 10);
    EXPECT_EQ(script_var(SV_WINDOW_GREEN), 20);
    EXPECT_EQ(script_var(SV_WINDOW_BLUE), 30);
    EXPECT_EQ(script_var(SV_SKIP_STAGE), 1);
    EXPECT_EQ(script_var(SV_VOICE_OFF), 0);
    EXPECT_EQ(script_var(SV_KEEP_CHOICE_COLOUR), 1);
    // Colour k goes to entry 16 + k: for k = 3, entry 19 with red 3 is recorded as 1903.
    EXPECT_EQ(g_colour_entries, (std::vector<int>{1600, 1701, 1802, 1903, 2004, 2105, 2206}));
    EXPECT_EQ(g_se_volume, -700);
    EXPECT_EQ(g_bgm_volume, -900);
    EXPECT_EQ(g_menu_active.load(), 0);

    // The variable numbers the stages differently from the setting: mode 1 is stage 1, but mode 0
    // is stage 2.
    g_env_config.SetSkipMode(0);
    copy_settings_to_variables();
    EXPECT_EQ(script_var(SV_SKIP_STAGE), 2);
}

TEST_F(GameServices, SkipStageGoesBackIntoTheSettings) {
    struct Case {
        u16 stage;
        i32 skip_mode;
        u8 allowed;
    };
    // Mode 7 marks a setting that was not written. Stage 0 only withdraws the permission, stages 1
    // and 2 reverse the copy above, and stage 3 changes nothing.
    const Case cases[] = {{0, 7, 0}, {1, 1, 1}, {2, 0, 1}, {3, 7, 1}};
    for (const Case& c : cases) {
        g_env_config.SetSkipMode(7);
        g_env_config.SetSkipAllowed(1);
        script_set_var(SV_SKIP_STAGE, c.stage);
        apply_skip_setting();
        EXPECT_EQ(g_env_config.GetSkipMode(), c.skip_mode) << c.stage;
        EXPECT_EQ(g_env_config.GetSkipAllowed(), c.allowed) << c.stage;
    }
}

TEST_F(GameServices, AutoWaitMeasuresFromTheFirstCallAfterTheLastTrue) {
    EXPECT_FALSE(auto_wait_elapsed());  // starts the wait at 1000
    clock.Advance(1500);
    EXPECT_FALSE(auto_wait_elapsed());  // strictly more than the wait
    clock.Advance(1);
    EXPECT_TRUE(auto_wait_elapsed());
    // The long gap does not count, because a true answer ends the wait. The next call starts a new
    // one at 7501.
    clock.Advance(5000);
    EXPECT_FALSE(auto_wait_elapsed());  // a new wait starts now
    clock.Advance(1501);
    EXPECT_TRUE(auto_wait_elapsed());

    u32 stamp = 0;
    stamp_time(&stamp);
    EXPECT_EQ(stamp, clock.Now());
}

// The argument is the script variable's current value and the result its new one. Bit 0 is the
// drained queue, bit 1 the finished voice, bit 2 the elapsed auto wait.
TEST_F(GameServices, WaitStateReportsEachBitOnceUntilCleared) {
    g_drained = false;
    g_voice = false;
    EXPECT_EQ(g_script_services->WaitState(0), 0);
    g_drained = true;
    EXPECT_EQ(g_script_services->WaitState(0), 1);
    EXPECT_EQ(g_script_services->WaitState(1), 1);
    g_voice = true;
    EXPECT_EQ(g_script_services->WaitState(1), 3);  // both done: the auto wait starts here
    // The wait began at 1000, so 2500 is exactly 1500 ms and still too early; 2501 adds bit 2.
    clock.Advance(1500);
    EXPECT_EQ(g_script_services->WaitState(3), 3);
    clock.Advance(1);
    EXPECT_EQ(g_script_services->WaitState(3), 7);

    // Bits already reported are not added to a value the script changed...
    EXPECT_EQ(g_script_services->WaitState(0x10), 0x10);
    // ...until the script clears its variable.
    EXPECT_EQ(g_script_services->WaitState(0), 3);
    clock.Advance(1501);
    EXPECT_EQ(g_script_services->WaitState(3), 7);
}

TEST_F(GameServices, ButtonBarLockAndFullWidthDigits) {
    EXPECT_FALSE(is_button_bar_locked());
    script_set_flag_a(59, true);
    EXPECT_TRUE(is_button_bar_locked());

    char s[8] = "x";
    // Appends two bytes per digit, 0xA3 and then 0xB0 plus the digit, so 4 becomes A3 B4.
    format_two_digits_fullwidth(s, sizeof s, 47);
    EXPECT_STREQ(s, "x\xA3\xB4\xA3\xB7");
    // The text already takes 5 of the 8 bytes; four more and the terminator would need 10.
    format_two_digits_fullwidth(s, sizeof s, 12);  // no room: left as it is
    EXPECT_STREQ(s, "x\xA3\xB4\xA3\xB7");
}

// RAMP and RAMPGET: from the start value toward the end value over the time, truncated, then the
// end value; a ramp of no time is at its end at once.
TEST_F(GameServices, RampRunsLinearlyAndEndsOnItsValue) {
    struct Case { u16 from, to, ms; u32 after; u16 value; };
    // Truncation applies to the change, not to the result: from 10 to 0 at 55 of 100 ms the change
    // is -5.5, cut to -5, which gives 5.
    const Case cases[] = {
        {100, 200, 1000, 0, 100},   {100, 200, 1000, 500, 150}, {100, 200, 1000, 999, 199},
        {100, 200, 1000, 1000, 200}, {100, 200, 1000, 60000, 200}, {200, 100, 400, 100, 175},
        {10, 0, 100, 55, 5},         {0, 65535, 2, 1, 32767},     {7, 9, 0, 0, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + "->" + std::to_string(c.to) + " at " + std::to_string(c.after));
        clock.Set(5000);
        value_ramp_start(c.from, c.to, c.ms);
        clock.Advance(c.after);
        EXPECT_EQ(value_ramp_get(), c.value);
    }
}

// READRATE: the read bits of messages 0..18798 as a percentage, 100 from 18788 on.
TEST_F(GameServices, ReadRateCountsTheReadMessages) {
    struct Case { u32 first, count; u16 rate; };
    // There are 18799 messages, so 188 read ones just reach 1 percent. Nine read ones at the very
    // end still give 0.
    const Case cases[] = {
        {0, 0, 0}, {0, 188, 1}, {0, 9400, 50}, {5, 18787, 99}, {0, 18788, 100}, {0, 18799, 100},
        {18799, 2000, 0},  // bits past the last message do not count
        {18790, 9, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + "+" + std::to_string(c.count));
        // Read bits would add up from case to case, so each one starts on new script memory.
        script_free();
        ASSERT_TRUE(script_alloc());
        for (u32 n = c.first; n < c.first + c.count; ++n) script_set_read_bit(n);
        EXPECT_EQ(script_read_rate(), c.rate);
    }
}

// DATE: the fields of the local time in their order, 0 past the last.
TEST_F(GameServices, DateGivesTheLocalTimeFieldsInOrder) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        pf::SYSTEMTIME before{}, after{};
        pf::GetLocalTime(&before);
        u16 got[9];
        for (u16 k = 0; k < 9; ++k) got[k] = get_local_time_field(k);
        pf::GetLocalTime(&after);
        // The fields are read one by one, so a sample counts only if the second is the same on
        // both sides.
        if (before.wSecond != after.wSecond) continue;  // the second turned over in between
        // The day of the week comes before the day of the month. Fields 7 and 8 lie past the last
        // one.
        const u16 want[9] = {before.wYear, before.wMonth, before.wDayOfWeek, before.wDay, before.wHour,
                             before.wMinute, before.wSecond, 0, 0};
        for (u16 k = 0; k < 9; ++k) EXPECT_EQ(got[k], want[k]) << "field " << k;
        EXPECT_EQ(get_local_time_field(0xFFFF), 0);
        return;
    }
    FAIL() << "the clock never held still for a second";
}

// The generator seeded from the time, then rand() mod n; a range of 0 gives 0.
TEST_F(GameServices, RandomBelowSeedsFromTheTime) {
    for (u16 n : {1, 7, 100, 65535, 0}) {
        SCOPED_TRACE(n);
        for (int attempt = 0; attempt < 5; ++attempt) {
            const std::time_t t = std::time(nullptr);
            const u16 got = random_below(n);
            // The seed is the time in whole seconds, so the expected number can be repeated only
            // within the same second.
            if (std::time(nullptr) != t) continue;
            pf::srand(static_cast<unsigned int>(t));
            const int first = pf::rand();
            EXPECT_EQ(got, n == 0 ? 0 : first % n);
            break;
        }
    }
}

std::vector<std::string> g_reset_steps;

// The reset request: history, message windows, layers, a frame, the reset file's label 0, then
// every sprite record inactive.
TEST_F(GameServices, ResetSceneRunsItsStepsInOrder) {
    g_reset_steps.clear();
    g_game_service_hooks.history_clear = [] { g_reset_steps.push_back("history"); };
    g_game_service_hooks.msgwin_reset = [] { g_reset_steps.push_back("windows"); };
    g_game_service_hooks.reset_layers = [] { g_reset_steps.push_back("layers"); };
    g_game_service_hooks.frame = [] { g_reset_steps.push_back("frame"); };
    g_game_service_hooks.clear_sprite_records = [] { g_reset_steps.push_back("records"); };
    // Records which file was asked for and delivers no bytes. The records step must still follow.
    script_set_file_reader([](u16 n, u8*, u32) -> u32 {
        g_reset_steps.push_back("file " + std::to_string(n));
        return 0;
    });
    // Answers a message box about the empty file, so the test does not wait for a click.
    pf::set_message_box_hook([](const pf::MessageBoxCall&) { return pf::IDOK; });
    g_script_vars[SV_RESET_FILE] = 12;
    reset_scene();
    // TearDown does not clear this hook or the file reader, so both are removed here.
    pf::set_message_box_hook(nullptr);
    script_set_file_reader(nullptr);
    EXPECT_EQ(g_reset_steps,
              (std::vector<std::string>{"history", "windows", "layers", "frame", "file 12", "records"}));
}

}  // namespace
