// The render thread at rest: a still picture is drawn once, and a change from the script side
// wakes the resting thread for the next frame.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/game_threads.h"
#include "core/thread_table.h"
#include "scene/frame.h"
#include "scene/sprite_records.h"
#include "tests/core/recording_subsystems.h"
#include "tests/scene/scene_fixture.h"

namespace {

using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;

// The engine's frame path, counting the frames it draws.
class DrawnFrames : public trk_test::RecordingSubsystems {
public:
    bool BeginFrame() override { return frame_begin_if_changed(); }
    void DrawBackPass() override {
        frame_back_pass();
        frames.fetch_add(1);
    }
    void DrawTextPass() override { frame_text_pass(); }
    void DrawFrontPass() override { frame_front_pass(); }
    void EndFrame() override { frame_end(); }
    std::atomic<int> frames{0};
};

std::atomic<bool> g_stop{false};

pf::DWORD idle_script(void*) {
    while (!g_stop.load()) std::this_thread::sleep_for(1ms);
    return 0;
}

// Waits until `frames` exceeds `count`; false after 10 s.
bool frame_after(const std::atomic<int>& frames, int count) {
    const steady::time_point limit = steady::now() + 10s;
    while (frames.load() <= count)
        if (steady::now() > limit) return false;
        else std::this_thread::sleep_for(1ms);
    return true;
}

class ThreadRenderRest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        // The bound alone would never bring a frame within the test: only a wake-up does.
        set_render_rest_ms(60000);
    }
    void TearDown() override {
        g_stop.store(true);
        if (m_threads) {
            m_threads->End(0);
            m_threads->End(1);
            g_game_threads.store(nullptr);
        }
        set_render_rest_ms(0);
        SceneTest::TearDown();
    }
    void start() {
        g_stop.store(false);
        m_threads = std::make_unique<cHThread>();
        ASSERT_TRUE(m_threads->Init(2));
        g_game_threads.store(m_threads.get());
        ASSERT_TRUE(m_threads->Create(0, idle_script));
        ASSERT_TRUE(m_threads->Create(1, render_thread_proc));
        m_threads->SetSleep(1, 0);
        m_threads->Resume(-1);
    }
    // Outlives the threads, which TearDown ends.
    DrawnFrames drawn;
    std::unique_ptr<cHThread> m_threads;
};

TEST_F(ThreadRenderRest, StillPictureIsDrawnOnceAndAChangeWakesTheThread) {
    set_sprite_colour_rect(layer_record(0), 0, 0, 64, 32, 128, 0, 0, 128);
    commit_sprites();
    start();
    ASSERT_TRUE(frame_after(drawn.frames, 0));

    // Nothing changes: after the first frame (and perhaps one more for a change still under way)
    // the thread draws nothing, though it would have drawn some 20 frames by now.
    std::this_thread::sleep_for(100ms);
    const int still = drawn.frames.load();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(drawn.frames.load(), still);

    // Changing a working layer alone shows nothing new; committing the same records again neither.
    set_sprite_colour_rect(layer_record(5), 0, 0, 8, 8, 0, 128, 0, 128);
    set_sprite_colour_rect(layer_record(5), 0, 0, 0, 0, 0, 0, 0, 0);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(drawn.frames.load(), still);

    // A committed change is drawn by the resting thread, woken for it.
    const steady::time_point changed = steady::now();
    set_sprite_colour_rect(layer_record(0), 16, 0, 64, 32, 128, 0, 0, 128);
    commit_sprites();
    ASSERT_TRUE(frame_after(drawn.frames, still));
    EXPECT_LT(steady::now() - changed, 1s);
}

}  // namespace
