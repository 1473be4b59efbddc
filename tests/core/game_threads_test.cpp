#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "core/game_threads.h"
#include "core/thread_table.h"
#include "core/ui_loop.h"
#include "platform/os/clock.h"
#include "tests/core/recording_subsystems.h"

namespace {

using trk_test::RecordingSubsystems;

// Polls until `done` holds; false after a generous limit (a hang fails instead of blocking).
bool eventually(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::atomic<int> g_passes{0};
std::atomic<int> g_exits{0};

// A worker that runs passes of the table's slot 0 until told to stop.
pf::DWORD counting_proc(void*) {
    cHThread* t = g_game_threads.load();
    while (t->IsRunning(0)) {
        t->Lock(0);
        ++g_passes;
        t->Unlock(0);
    }
    ++g_exits;
    return 0;
}

// Idles until its slot is told to stop.
template <u32 SLOT>
pf::DWORD idle_proc(void*) {
    cHThread* t = g_game_threads.load();
    while (t->IsRunning(SLOT)) pf::Sleep(1);
    ++g_exits;
    return 0;
}

class ThreadGame : public ::testing::Test {
protected:
    ThreadGame() {
        reset_game_thread_state();
        reset_ui_loop_state();
        g_passes = 0;
        g_exits = 0;
        g_game_threads.store(&table);
        table.Init(2);
        // The render thread's passes come as fast as the test drives them.
        set_render_period_us(1);
    }
    ~ThreadGame() override {
        table.End(0);
        table.End(1);
        g_game_threads.store(nullptr);
        set_render_period_us(0);
        reset_game_thread_state();
        reset_ui_loop_state();
    }

    RecordingSubsystems fake;
    cHThread table;
};

TEST_F(ThreadGame, TableRefusesBadSlotsAndStartsSuspended) {
    EXPECT_FALSE(table.Create(2, idle_proc<1>));
    EXPECT_FALSE(table.End(1));  // never created: nothing to wait for
    ASSERT_TRUE(table.Create(0, counting_proc));
    EXPECT_FALSE(table.Create(0, counting_proc));  // occupied
    table.SetSleep(0, 1);
    pf::Sleep(20);
    EXPECT_EQ(g_passes.load(), 0);  // created suspended
    EXPECT_TRUE(table.Resume(0));
    EXPECT_TRUE(eventually([] { return g_passes.load() > 2; }));
    ASSERT_TRUE(table.Create(1, idle_proc<1>));
    EXPECT_FALSE(table.Create(1, idle_proc<1>));  // the table is full
    EXPECT_EQ(table.CreatedCount(), 2);
    EXPECT_TRUE(table.End(0));
    EXPECT_EQ(table.IsRunning(0), 0);
    EXPECT_FALSE(table.End(0));
    EXPECT_EQ(table.CreatedCount(), 1);
}

TEST_F(ThreadGame, EndingAThreadThatNeverRanSkipsItsWork) {
    ASSERT_TRUE(table.Create(0, script_thread_entry));
    EXPECT_TRUE(table.End(0));
    EXPECT_EQ(fake.count("SendInitFinished"), 0);
    EXPECT_EQ(fake.script_commands.load(), 0);
}

TEST_F(ThreadGame, DestructorJoinsEverySlotThatHoldsAThread) {
    {
        auto* local = new cHThread;
        g_game_threads.store(local);
        ASSERT_TRUE(local->Init(2));
        ASSERT_TRUE(local->Create(0, idle_proc<0>));
        ASSERT_TRUE(local->Create(1, idle_proc<1>));
        local->Resume(-1);
        EXPECT_TRUE(local->End(0));
        EXPECT_EQ(g_exits.load(), 1);
        delete local;                  // slot 1 beyond the created count must still be joined
        g_game_threads.store(&table);
    }
    EXPECT_EQ(g_exits.load(), 2);
}

TEST_F(ThreadGame, SuspendParksBetweenPassesUntilResumed) {
    ASSERT_TRUE(table.Create(0, counting_proc));
    table.SetSleep(0, 1);
    table.Resume(-1);
    ASSERT_TRUE(eventually([] { return g_passes.load() > 2; }));
    table.Suspend(-1);
    pf::Sleep(10);
    const int parked = g_passes.load();
    pf::Sleep(30);
    EXPECT_EQ(g_passes.load(), parked);
    table.Resume(-1);
    EXPECT_TRUE(eventually([parked] { return g_passes.load() > parked + 2; }));
    // Ending a parked thread does not wait for a resume.
    table.Suspend(0);
    EXPECT_TRUE(table.End(0));
}

TEST_F(ThreadGame, ScriptLoopRunsCommandsOnlyWhenAllowedButAlwaysServesRequests) {
    fake.window_active = false;
    setup_game_threads(0);
    ASSERT_TRUE(eventually([&] { return fake.load_requests.load() > 3; }));
    EXPECT_EQ(fake.script_commands.load(), 0);
    // The reset request is served even while commands are held.
    g_title_return = 1;
    g_reset_request.store(1, std::memory_order_release);
    ASSERT_TRUE(eventually([&] { return fake.resets.load() == 1; }));
    EXPECT_EQ(g_title_return.load(), 0);
    struct Gate {
        bool active, menu, enabled, request;
        bool runs;
    };
    const Gate gates[] = {
        {true, false, true, false, true},
        {true, true, true, false, false},
        {true, false, false, false, false},
        {true, false, true, true, false},
    };
    for (const Gate& g : gates) {
        SCOPED_TRACE(std::to_string(g.menu) + std::to_string(g.enabled) + std::to_string(g.request));
        fake.window_active = g.active;
        fake.menu_active = g.menu;
        set_script_enabled(g.enabled);
        if (g.request) post_ui_request(5);
        else g_ui_request_pending = 0;
        // Wait for two passes under the new state, then see whether commands advance.
        int loads = fake.load_requests.load();
        ASSERT_TRUE(eventually([&] { return fake.load_requests.load() > loads + 1; }));
        const int before = fake.script_commands.load();
        loads = fake.load_requests.load();
        ASSERT_TRUE(eventually([&] { return fake.load_requests.load() > loads + 1; }));
        EXPECT_EQ(fake.script_commands.load() > before, g.runs);
    }
    g_ui_request_pending = 0;
}

TEST_F(ThreadGame, AMovieRequestEndsTheScriptThreadAndANewOneStarts) {
    setup_game_threads(0);
    ASSERT_TRUE(eventually([&] { return fake.script_commands.load() > 0; }));
    fake.movie_state = 1;
    std::atomic<int> after{0};
    // The thread leaves by itself; End then only collects it.
    ASSERT_TRUE(eventually([&] {
        const int a = fake.script_commands.load();
        pf::Sleep(20);
        return fake.script_commands.load() == a;
    }));
    EXPECT_TRUE(table.End(0));
    fake.movie_state = 0;
    after = fake.script_commands.load();
    setup_game_threads(0);
    EXPECT_TRUE(eventually([&] { return fake.script_commands.load() > after.load(); }));
}

TEST_F(ThreadGame, WaitsFollowTheRenderThreadAndEndLeavesDrawingOffWithoutAScript) {
    // No thread at all: nothing to wait for.
    g_text_pass_done = 0;
    begin_draw_update();
    begin_text_update();
    EXPECT_FALSE(is_draw_enabled());
    EXPECT_FALSE(end_draw_update());
    end_text_update();
    EXPECT_FALSE(is_draw_enabled());
    EXPECT_EQ(g_text_pass_enabled.load(), 0);
    reset_game_thread_state();

    // A render thread without a script thread still keeps the draw handshake (at shutdown the
    // script thread ends first).
    ASSERT_TRUE(table.Create(1, render_thread_proc));
    table.SetSleep(1, 1);
    table.Resume(1);
    ASSERT_TRUE(eventually([&] { return fake.frames.load() > 2; }));
    begin_draw_update();
    const int frames = fake.frames.load();
    pf::Sleep(30);
    EXPECT_EQ(fake.frames.load(), frames);
    EXPECT_FALSE(end_draw_update());
    pf::Sleep(30);
    EXPECT_EQ(fake.frames.load(), frames);
}

TEST_F(ThreadGame, ModeSwitchOnTheRenderThread) {
    ASSERT_TRUE(table.Create(0, idle_proc<0>));
    ASSERT_TRUE(table.Create(1, render_thread_proc));
    table.SetSleep(1, 1);
    table.Resume(-1);
    // A request for the current mode does nothing and leaves the script enabled.
    request_mode_switch(1);
    EXPECT_FALSE(is_mode_switch_pending());
    EXPECT_EQ(g_script_enabled.load(), 1);

    request_mode_switch(0);
    EXPECT_EQ(g_script_enabled.load(), 0);
    ASSERT_TRUE(eventually([] { return !is_mode_switch_pending(); }));
    EXPECT_EQ(get_display_mode(), 0);
    EXPECT_EQ(g_in_window_mode.load(), 0);
    EXPECT_EQ(g_menu_bar_shown.load(), 0);
    EXPECT_EQ(fake.GetConfig(cfg_index::TRK_DISPMODE), 0);
    EXPECT_TRUE(eventually([] { return g_script_enabled.load() == 1; }));

    // Refused while switching is not possible or not enabled.
    g_mode_switch_possible = 0;
    request_mode_switch(1);
    EXPECT_FALSE(is_mode_switch_pending());
    g_mode_switch_possible = 1;
    set_mode_switch_enabled(0);
    request_mode_switch(1);
    EXPECT_FALSE(is_mode_switch_pending());
    set_mode_switch_enabled(1);

    // While a draw update is under way the switch waits for its end.
    begin_draw_update();
    request_mode_switch(1);
    pf::Sleep(30);
    EXPECT_TRUE(is_mode_switch_pending());
    EXPECT_TRUE(end_draw_update());
    EXPECT_TRUE(eventually([] { return get_display_mode() == 1; }));

    // While a movie plays the render thread leaves the switch to the UI thread.
    fake.movie_state = 2;
    pf::Sleep(10);
    request_mode_switch(0);
    pf::Sleep(30);
    EXPECT_TRUE(is_mode_switch_pending());
    process_mode_switch();
    EXPECT_EQ(get_display_mode(), 0);
    fake.movie_state = 0;
}

// The render thread must never read what the other side is changing: the frame and the
// display-mode switch read or write plain data that the main thread writes inside the brackets.
TEST_F(ThreadGame, HandshakeStress) {
    int pictures[64] = {};
    int glyphs[64] = {};
    std::atomic<int> in_picture_change{0}, in_glyph_change{0};
    std::atomic<int> violations{0};
    long frame_sum = 0;
    fake.on_frame = [&] {
        if (in_picture_change.load()) ++violations;
        for (int v : pictures) frame_sum += v;
    };
    fake.on_text_pass = [&] {
        if (in_glyph_change.load()) ++violations;
        for (int v : glyphs) frame_sum += v;
    };
    // The switch reloads pictures the way every picture change does, inside a draw update.
    fake.on_mode_switch = [&] {
        begin_draw_update();
        for (int& v : pictures) {
            if (in_picture_change.load()) ++violations;
            ++v;
            pf::Sleep(0);
        }
        end_draw_update();
    };
    ASSERT_TRUE(table.Create(0, idle_proc<0>));
    ASSERT_TRUE(table.Create(1, render_thread_proc));
    table.SetSleep(1, 0);
    table.Resume(-1);

    std::atomic<bool> stop{false};
    // The UI thread runs the switch too (as it does while a movie plays).
    std::thread ui([&] {
        while (!stop.load()) {
            process_mode_switch();
            pf::Sleep(0);
        }
    });
    for (int i = 0; i < 600; ++i) {
        if (i % 5 == 0) request_mode_switch(static_cast<u8>(get_display_mode() ^ 1));
        begin_draw_update();
        in_picture_change = 1;
        for (int& v : pictures) {
            v += i;
            if (i % 16 == 0) pf::Sleep(0);
        }
        in_picture_change = 0;
        end_draw_update();
        begin_text_update();
        in_glyph_change = 1;
        for (int& v : glyphs) v ^= i;
        in_glyph_change = 0;
        end_text_update();
    }
    // On a loaded machine the loop can end before the render thread had its turn.
    for (int k = 0; k < 5000 && (fake.frames.load() == 0 || fake.text_passes.load() == 0); ++k) pf::Sleep(1);
    stop = true;
    ui.join();
    table.End(1);
    table.End(0);
    EXPECT_EQ(violations.load(), 0);
    EXPECT_GT(fake.frames.load(), 0);
    EXPECT_GT(fake.text_passes.load(), 0);
    EXPECT_NE(frame_sum, -1);
}

}  // namespace
