// The benchmark overlay on an injected clock: its rows, its ranks, its place in the frame (a golden
// picture), and nothing of it while TRK_FRON is 0. To regenerate the picture on purpose:
//   TRK_UPDATE_GOLDEN=1 build/default/tests/test_scene --gtest_filter='BenchOverlay*'
#include <memory>
#include <string>

#include "core/config_table.h"
#include "graphics/bench.h"
#include "graphics/glyph_font.h"
#include "platform/os/clock.h"
#include "scene_fixture.h"
#include "golden.h"

namespace {

class BenchOverlay : public SceneTest {
protected:
    void SetUp() override {
        g_config_table[cfg::TRK_FRON].value.store(1);
        SceneTest::SetUp();
    }
    void TearDown() override {
        SceneTest::TearDown();
        g_config_table[cfg::TRK_FRON].value.store(0);
    }
    pf::clock::ManualClock clock{7000};
};

u32 rgb(u32 p) { return p & 0xFFFFFFu; }

}  // namespace

TEST_F(BenchOverlay, RowsFollowTheClock) {
    ASSERT_NE(g_bench, nullptr);
    g_bench->Update();
    // The second timer starts at 0: one frame over the 7 s the clock has run.
    EXPECT_STREQ(g_bench->GetFpsText(), "FPS 0.142857");
    EXPECT_STREQ(g_bench->GetWindowText(), "0000[0000]:(00/60s)");
    for (int i = 1; i <= 63; ++i) {
        clock.Set(7000 + i * 16);
        g_bench->Update();
        if (i == 62) {
            EXPECT_STREQ(g_bench->GetFpsText(), "FPS 0.142857");  // 992 ms: not yet a second
        }
    }
    EXPECT_STREQ(g_bench->GetFpsText(), "FPS 62.500000");  // 63 frames over 1008 ms
    clock.Set(14000);
    g_bench->Update();
    EXPECT_STREQ(g_bench->GetWindowText(), "0064[0000]:(07/60s)");
    EXPECT_STREQ(g_bench->GetRankText(), "");  // no window has ended
}

TEST_F(BenchOverlay, RankOfAFinishedWindowWithInclusiveBounds) {
    struct Case {
        u32 frames;
        const char* rank;
    };
    const Case cases[] = {{3600, "Rank A"}, {3500, "Rank A"}, {2500, "Rank B"}, {2499, "Rank C"},
                          {1500, "Rank C"}, {1499, "Rank X"}};
    u32 start = 7000;
    clock.Set(start);
    g_bench->Update();  // opens the first window with one frame
    u32 frames = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        for (; frames < c.frames; ++frames) {
            clock.Set(start + frames * 59999 / c.frames);
            g_bench->Update();
        }
        clock.Set(start + 60000);
        g_bench->Update();  // ends the window and opens the next
        EXPECT_STREQ(g_bench->GetRankText(), c.rank);
        start += 60000;
        frames = 0;
    }
}

TEST_F(BenchOverlay, DrawnOnTopOfTheFrameAtItsPlace) {
    const std::vector<u32> frame = draw();
    // The bar over black: 64, 64, 255 at alpha 200.
    EXPECT_EQ(rgb(frame[44 * 640 + 600]), 0x3232C8u);
    EXPECT_EQ(rgb(frame[2 * 640 + 2]), 0x3232C8u);
    EXPECT_EQ(rgb(frame[45 * 640 + 637]), 0x3232C8u);
    for (auto [x, y] : {std::pair{1, 1}, {638, 10}, {10, 46}, {320, 47}}) EXPECT_EQ(rgb(frame[y * 640 + x]), 0u);
    expect_golden(frame, "bench_overlay.png", 0);
}

TEST_F(BenchOverlay, NotDrawnWhileTheSettingIsOff) {
    EXPECT_TRUE(frame_overlay_animates());  // it keeps frames coming while it is on
    g_config_table[cfg::TRK_FRON].value.store(0);
    EXPECT_FALSE(frame_overlay_animates());
    const std::vector<u32> frame = draw();
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 640; x += 7) ASSERT_EQ(rgb(frame[y * 640 + x]), 0u) << x << ", " << y;
    // Off at start-up: no overlay is made at all.
    release_graphics();
    ASSERT_TRUE(init_graphics());
    EXPECT_EQ(g_bench, nullptr);
}

TEST_F(BenchOverlay, KeepsFramesComingOnAStillScreenWhileOn) {
    // Nothing changes between the passes; the overlay's counters do, so every pass draws.
    for (int pass = 0; pass < 3; ++pass) {
        ASSERT_TRUE(frame_begin_if_changed()) << pass;
        frame_front_pass();
        frame_end();
    }
    g_config_table[cfg::TRK_FRON].value.store(0);
    ASSERT_TRUE(frame_begin_if_changed());  // the setting itself is part of the frame
    frame_end();
    EXPECT_FALSE(frame_begin_if_changed());  // then the still screen rests
}
