// Restarting the render thread: a new one after its slot was ended, never a second one.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "core/game_threads.h"
#include "core/main_window.h"
#include "core/thread_table.h"
#include "scene/face_plate.h"
#include "tests/core/recording_subsystems.h"

namespace {

// Polls about once a millisecond and gives up after 20 s. The condition is tested before the
// clock, so one that already holds returns at once.
bool eventually(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(ThreadRenderRestart, StartsANewRenderThreadOnlyWhenItsSlotIsEmpty) {
    trk_test::RecordingSubsystems fake;
    reset_game_thread_state();
    set_render_period_us(1);
    cHThread table;
    ASSERT_TRUE(table.Init(2));
    g_game_threads.store(&table);
    // Cleared first, so that the 1 expected below can only come from the restart.
    g_window_active = 0;

    render_thread_restart();
    EXPECT_EQ(table.IsRunning(RENDER_THREAD_SLOT), 1);
    EXPECT_EQ(table.CreatedCount(), 1);
    EXPECT_EQ(g_window_active.load(), 1);
    EXPECT_TRUE(eventually([&] { return fake.frames.load() > 0; }));

    // While it runs, a restart makes no second thread.
    render_thread_restart();
    EXPECT_EQ(table.CreatedCount(), 1);

    EXPECT_TRUE(table.End(RENDER_THREAD_SLOT));
    // Read after the slot was ended, as the baseline the new thread's frames must exceed; the
    // total alone would already be above 0 from the first thread.
    const int frames = fake.frames.load();
    render_thread_restart();
    EXPECT_EQ(table.IsRunning(RENDER_THREAD_SLOT), 1);
    EXPECT_TRUE(eventually([&] { return fake.frames.load() > frames; }));

    // The thread is ended before the global pointer is cleared and before the table and the frame
    // recorder, both locals, go out of scope.
    table.End(RENDER_THREAD_SLOT);
    g_game_threads.store(nullptr);
    set_render_period_us(0);
    reset_game_thread_state();
}

}  // namespace
