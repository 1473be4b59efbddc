// The screen-restore routines with a manual clock and recording scene, and the wait signal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/game_threads.h"
#include "core/ui_loop.h"
#include "platform/os/clock.h"
#include "save/screen_restore.h"
#include "script/script_memory.h"
#include "script/services.h"
#include "script/sys_vars.h"
#include "script/vm.h"

namespace {

// Serves script file 5 alone, as 64 bytes; another number or a smaller buffer returns 0.
u32 read_file(u16 n, u8* dest, u32 capacity) {
    if (n != 5 || capacity < 64) return 0;
    std::memset(dest, 0, 64);
    dest[0] = 4;
    return 64;
}

// One object stands in for four script services, so calls to scene and sound land in a single list
// in the order they happen. Fills of layer 48 are kept apart as bare alpha values, which lets the
// fade tests read the curve directly.
class Recorder : public cScriptScene, public cScriptText, public cScriptSound, public cScriptInput {
public:
    std::vector<std::string> calls;
    std::vector<u16> alphas;
    pf::clock::ManualClock* clock = nullptr;
    int title_return_at_frame = -1;
    int frames = 0;

    void VbLoad(u16 slot, u16 pic) override { calls.push_back("VbLoad " + std::to_string(slot) + " " + std::to_string(pic)); }
    void Layer(u16 l, u16 x, u16 y, u16 w, u16 h, u16 slot, u16, u16) override {
        calls.push_back("Layer " + std::to_string(l));
    }
    void LayerFill(u16 l, u16, u16, u16, u16, u16, u16, u16, u16 a) override {
        if (l == 48) alphas.push_back(a);
    }
    void Frame() override {
        ++frames;
        // The flag is raised during the frame, after that frame's fill has been recorded, so the
        // routine can first notice it afterwards.
        if (frames == title_return_at_frame) g_title_return.store(1);
        // Time moves by 16 ms per frame and nowhere else in these tests, so a fade that waits on
        // the clock advances only by drawing.
        if (clock) clock->Advance(16);
    }
    void Bgm(u16 n) override { calls.push_back("Bgm " + std::to_string(n)); }
    void SeLoop(u16 n) override { calls.push_back("SeLoop " + std::to_string(n)); }
};

class ScreenRestore : public ::testing::Test {
protected:
    void SetUp() override {
        // Script memory has to exist before the variable at the end of SetUp can be stored.
        ASSERT_TRUE(script_alloc());
        script_set_file_reader(read_file);
        g_script_scene = &rec;
        g_script_text = &rec;
        g_script_sound = &rec;
        g_script_input = &rec;
        rec.clock = &clock;
        g_title_return.store(0);
        reset_ui_loop_state();
        script_set_var(SV_SE_LOOP_NUMBER, 0xFFFF);
    }
    void TearDown() override {
        g_title_return.store(0);
        // The services point at rec, a member of this fixture, and must be detached before it is
        // destroyed.
        script_reset_services();
        script_set_file_reader(nullptr);
        script_free();
        reset_ui_loop_state();
    }
    pf::clock::ManualClock clock{1000};
    Recorder rec;
};

TEST(WaitSignal, AnswersFalseOnceAfterASet) {
    // With nothing set the answer is true. A set signal is used up by the first take, so the
    // second take is true again.
    EXPECT_TRUE(wait_signal_take());
    wait_signal_set(1);
    EXPECT_FALSE(wait_signal_take());
    EXPECT_TRUE(wait_signal_take());
}

TEST_F(ScreenRestore, PlainRestoreWithNoPicturesResumesAtTheSavePoint) {
    script_set_var(SV_SAVE_FILE, 5);
    script_set_var(SV_SAVE_PC, 40);
    script_set_var(SV_MESSAGE, 9);
    // Marks message 9, the current one, as read, which is what makes SV_READ_BEFORE come out as 1
    // below.
    script_set_read_bit(9);
    restore_screen_state();
    for (const auto& c : rec.calls) EXPECT_EQ(c.find("Layer "), std::string::npos) << c;
    EXPECT_EQ(script_var(SV_CURRENT_FILE), 5);
    EXPECT_EQ(g_script_pc, 40);
    EXPECT_EQ(script_var(SV_READ_BEFORE), 1);
    EXPECT_EQ(g_script_enabled.load(), 1);

    // Drops the calls of the first restore, so the comparison sees the second one alone.
    rec.calls.clear();
    script_set_var(303, 77);
    script_set_var(301, 78);
    script_set_var_shared(SV_BGM_PLAYING, 1);
    script_set_var(SV_BGM_NUMBER, 4);
    restore_screen_state();
    const std::vector<std::string> expected = {"VbLoad 7 78", "Layer 16", "VbLoad 16 77", "Layer 6", "Bgm 4"};
    std::vector<std::string> got;
    for (const auto& c : rec.calls) got.push_back(c);
    // Both lists are sorted, so the order of the calls is not checked, but a missing, extra or
    // repeated call still fails.
    std::sort(got.begin(), got.end());
    std::vector<std::string> want = expected;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
}

TEST_F(ScreenRestore, FadesTakeAboutEightHundredMilliseconds) {
    script_set_var(SV_SAVE_FILE, 5);
    const u32 start = pf::timeGetTime();
    resume_after_load();
    ASSERT_FALSE(rec.alphas.empty());
    // To black: rising to 128 at 0.15 per ms, so the last step lands past 853 ms.
    auto peak = std::find(rec.alphas.begin(), rec.alphas.end(), 128);
    ASSERT_NE(peak, rec.alphas.end());
    // The index of the first 128 counts the frames before it. 128 / 0.15 is about 853.3 ms; 53
    // frames give 848 ms, too few, and 54 give 864 ms, so the two bounds admit just 54.
    const long steps_up = peak - rec.alphas.begin();
    EXPECT_GE(steps_up * 16, 853);
    EXPECT_LE(steps_up * 16, 853 + 16);
    EXPECT_EQ(rec.alphas.back(), 0);
    // Two fades of at least 853 ms each come to more than 1700 ms.
    EXPECT_GT(pf::timeGetTime() - start, 1700u);
    EXPECT_EQ(g_script_enabled.load(), 1);
}

TEST_F(ScreenRestore, TitleReturnEndsTheFadeAtOnce) {
    rec.title_return_at_frame = 10;
    resume_after_load();
    // Ten fills for ten frames: the loop stops without drawing another step. The last alpha lies
    // strictly between 0 and 128, so the fade was left midway, neither completed nor reset.
    ASSERT_EQ(rec.alphas.size(), 10u);
    EXPECT_LT(rec.alphas.back(), 128);
    EXPECT_GT(rec.alphas.back(), 0);
}

}  // namespace
