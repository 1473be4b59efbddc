/*
 * Drives the frame gate, the message loop, the per-frame work and the dialog requests of the UI
 * loop, with a recording fake in place of the other subsystems, so that the checks compare ordered
 * lists of strings. No test hands the fake over by a call: building it is what connects it. Time
 * comes from a ManualClock that the tests set and advance by hand. The loop keeps its state in
 * globals, so the fixture resets them on both sides of a test and the request tests reset them at
 * their start.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/game_threads.h"
#include "core/ui_loop.h"
#include "platform/os/clock.h"
#include "tests/core/recording_subsystems.h"

namespace {

using trk_test::RecordingSubsystems;
using Log = std::vector<std::string>;

// 0x400 is 1024, the number that the log entries such as "Dispatch 1024" show.
constexpr u32 WM_USER_TEST = 0x400;

class UiLoop : public ::testing::Test {
protected:
    UiLoop() {
        reset_game_thread_state();
        reset_ui_loop_state();
    }
    ~UiLoop() override {
        reset_game_thread_state();
        reset_ui_loop_state();
    }
    // The log with the frame work shown as one "frame" entry.
    Log passes() const {
        Log out;
        for (const std::string& e : fake.log()) {
            // A frame logs both UpdateMovie and UpdateBgmFade, so one becomes the marker and the
            // other is dropped. Other entries pass through unchanged and in order.
            if (e == "UpdateMovie") out.push_back("frame");
            else if (e != "UpdateBgmFade") out.push_back(e);
        }
        return out;
    }

    // Members are built before the constructor body and destroyed after the destructor body, so
    // both resets run while the clock and the fake exist.
    pf::clock::ManualClock clock{5000};
    RecordingSubsystems fake;
};

TEST_F(UiLoop, FrameGateOpensAtMostOncePerMillisecondAndAcrossTheWrap) {
    // A rate of 0 sets no limit: the gate opens twice within the same millisecond.
    EXPECT_TRUE(frame_due(0));
    EXPECT_TRUE(frame_due(0));
    EXPECT_TRUE(frame_due(60));
    EXPECT_FALSE(frame_due(60));
    clock.Advance(1);
    // One millisecond is enough at the rate 60 and 100 are needed at the rate 1, which fits a gap
    // of 100 / rate in whole numbers: 100 / 60 = 1.
    EXPECT_TRUE(frame_due(60));
    EXPECT_FALSE(frame_due(60));
    // At the rate 1 the gap is 100 ms.
    clock.Advance(99);
    // The gate last opened at 5001, so 5100 is 99 ms later and still too early; 5101 completes the
    // gap.
    EXPECT_FALSE(frame_due(1));
    clock.Advance(1);
    EXPECT_TRUE(frame_due(1));
    // The clock wraps between two openings.
    clock.Set(0xFFFFFFFEu);
    EXPECT_TRUE(frame_due(60));
    clock.Set(1);
    // In unsigned arithmetic 1 - 0xFFFFFFFE is 3, so the wrap counts as 3 ms and not as a step
    // back.
    EXPECT_TRUE(frame_due(60));
    EXPECT_FALSE(frame_due(60));
}

TEST_F(UiLoop, TakesAtMostAHundredMessagesAPass) {
    for (int i = 0; i < 150; ++i) fake.queue.push_back({WM_USER_TEST + static_cast<u32>(i % 2), 0});
    fake.queue.push_back({LOOP_WM_QUIT, 3});
    EXPECT_EQ(run_message_loop(), 3);
    Log log = passes();
    // Gives the index of the next frame entry at or after from, or log.size() when there is none.
    auto frame = [&](std::size_t from) {
        return static_cast<std::size_t>(std::find(log.begin() + static_cast<std::ptrdiff_t>(from), log.end(), "frame") -
                                        log.begin());
    };
    // 100 messages (each taken and dispatched), the frame work, 50 more, the quit and a last frame.
    const std::size_t first = frame(0);
    EXPECT_EQ(first, 200u);
    // The first frame is entry 200. Entries 201 to 300 are the other 50 messages, 301 is the quit
    // and 302 the last frame, 303 entries in all.
    EXPECT_EQ(frame(first + 1), first + 1 + 100 + 1);
    EXPECT_EQ(log[first + 1 + 100], "Peek 18");
    EXPECT_EQ(fake.count("Dispatch 1024") + fake.count("Dispatch 1025"), 150);
    // The quit is taken from the queue but ends the loop without being dispatched.
    EXPECT_EQ(fake.count("Dispatch 18"), 0);
    EXPECT_EQ(log.size(), first + 1 + 100 + 2);
}

TEST_F(UiLoop, InactiveWindowWaitsForMessagesWithoutFrameWork) {
    fake.window_active = false;
    for (int i = 0; i < 5; ++i) fake.queue.push_back({WM_USER_TEST, 0});
    // No quit was queued, yet the log ends with "Get 18": the fake answers the read of an empty
    // queue with a quit, and this ends the loop.
    EXPECT_EQ(run_message_loop(), 0);
    Log expected;
    for (int i = 0; i < 5; ++i) {
        expected.push_back("Get 1024");
        expected.push_back("Dispatch 1024");
    }
    expected.push_back("Get 18");
    expected.push_back("frame");
    EXPECT_EQ(passes(), expected);
}

TEST_F(UiLoop, FrameWorkOrderAndQuitRequest) {
    struct Case {
        bool save_data, needs_reset, switch_pending;
        Log expected;
    };
    const Case cases[] = {
        {false, false, false, {"UpdateMovie", "UpdateBgmFade", "PostQuitMessage"}},
        {true, false, false, {"UpdateMovie", "UpdateBgmFade", "SaveFlagData", "PostQuitMessage"}},
        {false, true, false, {"UpdateMovie", "D3DReset", "SetForegroundMainWindow", "UpdateBgmFade", "PostQuitMessage"}},
        // A device lost by a pending display-mode switch is left to the switch.
        {false, true, true, {"UpdateMovie", "UpdateBgmFade", "PostQuitMessage"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.size());
        if (c.save_data) fake.CreateSaveData();
        fake.d3d_needs_reset = c.needs_reset;
        g_mode_switch_pending = c.switch_pending;
        // Cleared after the setup, so that the comparison covers only what ui_frame_update logs.
        fake.clear_log();
        g_quit_request = 1;
        ui_frame_update();
        EXPECT_EQ(fake.log(), c.expected);
        // The frame uses the request up; if it stayed set, the next frame would post another quit.
        EXPECT_EQ(g_quit_request.load(), 0);
        if (c.save_data) fake.DeleteSaveData();
    }
}

// Records whether the script was disabled while a dialog was open.
class DialogProbe : public RecordingSubsystems {
public:
    void OpenSaveLoadDialog(bool save, bool pages) override {
        // Read before the base call, while the dialog is just opening; after the request the flag
        // is back at 1.
        script_was_enabled = g_script_enabled.load();
        RecordingSubsystems::OpenSaveLoadDialog(save, pages);
    }
    void OpenMainConfigDialog(bool immediate) override {
        script_was_enabled = g_script_enabled.load();
        RecordingSubsystems::OpenMainConfigDialog(immediate);
    }
    void OpenConfigSheet() override {
        script_was_enabled = g_script_enabled.load();
        RecordingSubsystems::OpenConfigSheet();
    }
    // Stays -1 when no dialog opens, 0 means the script was held.
    int script_was_enabled = -1;
};

TEST(UiRequest, EachTypeRunsItsDialogWithTheScriptHeld) {
    reset_ui_loop_state();
    struct Case {
        u32 type;
        Log expected;
    };
    const Case cases[] = {
        {0, {"OpenSaveLoadDialog save pages"}},
        {1, {"OpenSaveLoadDialog load pages"}},
        {2, {"OpenMainConfigDialog pending"}},
        {3, {"ApplySkipSetting", "OpenConfigSheet", "CopySettingsToVariables"}},
        {4, {"OpenSaveLoadDialog load fixed"}},
        {5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        DialogProbe probe;
        post_ui_request(c.type);
        EXPECT_FALSE(is_ui_request_free());
        run_ui_request();
        EXPECT_EQ(probe.log(), c.expected);
        // Type 5 opens nothing, so the probe keeps -1, but the request must still be released.
        EXPECT_EQ(probe.script_was_enabled, c.type <= 4 ? 0 : -1);
        EXPECT_TRUE(is_ui_request_free());
        EXPECT_EQ(g_script_enabled.load(), 1);
        // Served once only.
        run_ui_request();
        EXPECT_EQ(probe.log(), c.expected);
    }
}

TEST(UiRequest, ALaterRequestReplacesAPendingOne) {
    reset_ui_loop_state();
    RecordingSubsystems fake;
    post_ui_request(0);
    post_ui_request(1);
    // There is one slot and not a queue, so the save request of type 0 is lost.
    run_ui_request();
    EXPECT_EQ(fake.log(), (Log{"OpenSaveLoadDialog load pages"}));
}

TEST(MultiTimer, ClockTimerIsDoneAfterItsInterval) {
    pf::clock::ManualClock clock(0xFFFFFFF0u);
    cMultiTimer timer;
    // 0xFFFFFFF0 plus 20 wraps to 4. At 3 the timer has run 19 ms and is not done; at 4 it has run
    // exactly 20 and is.
    timer.Start(20);
    EXPECT_FALSE(timer.IsDone());
    clock.Advance(19);
    EXPECT_FALSE(timer.IsDone());
    clock.Advance(1);
    EXPECT_TRUE(timer.IsDone());
}

TEST(ShowFps, TitleAfterMoreThanASecond) {
    pf::clock::ManualClock clock(10000);
    RecordingSubsystems fake;
    show_fps("t");
    // One frame over the 10000 ms on the clock gives 0.1, so the first measurement counts from
    // time 0.
    EXPECT_EQ(fake.count("SetMainWindowTitle t  FPS 0.100000"), 1);
    clock.Advance(1000);
    show_fps("t");
    // Exactly 1000 ms is not yet more than a second: the call is counted but sets no title.
    EXPECT_TRUE(fake.log().size() == 1);
    clock.Advance(1);
    show_fps("t");
    // Two calls in 1001 ms: 2 * 1000 / 1001 = 1.998002.
    EXPECT_EQ(fake.log().back(), "SetMainWindowTitle t  FPS 1.998002");
}

}  // namespace
