// The face plate, the screen overlays and the screen movements on the real records.
#include "scene/face_plate.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/env_config.h"
#include "input/input_if.h"
#include "platform/os/clock.h"
#include "platform/os/rand.h"
#include "scene_fixture.h"
#include "script/sys_vars.h"

namespace {

// Calls the face plate, overlay and screen movement functions directly and judges them by the
// frames they commit. record_commit runs at every commit and copies one record into the fixture's
// list, so a fade or shake becomes a series of snapshots whose count, alpha and position can be
// checked. watch picks the record and empties the list, and must be called right before the action
// under test. Face animation is stepped by advancing a manual clock.
std::vector<cSpriteRecord>* g_commits = nullptr;
i32 g_watch = 0;
// g_watch is an index among the working records; the shift reads the same record in the shown
// range, so a snapshot holds what was committed and not later edits. Without a list, commits are
// ignored.
void record_commit() {
    if (g_commits) g_commits->push_back(g_sprite_records[SPRITE_SHOWN_FIRST + g_watch - SPRITE_WORK_FIRST]);
}

class FacePlate : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        // 480 rows in bands of 80 give six animation frames, each with its own blue level: 0, 40
        // and so on up to 200.
        write_picture(30, 512, 480, [](u32, u32 y) { return 0xFF000000u | (y / 80) * 40; });
        write_picture(10, 640, 480, [](u32, u32) { return 0xFFFF0000u; });
        g_env_config.SetEffectOn(1);
        g_input_held = 0;
        face_plate_reset();
        g_commits = &commits;
        set_commit_observer(record_commit);
    }
    void TearDown() override {
        // The observer goes first, so that no commit during the rest of the teardown reaches the
        // list of a finished test.
        set_commit_observer(nullptr);
        g_commits = nullptr;
        SceneTest::TearDown();
    }
    void watch(i32 record) {
        g_watch = record;
        commits.clear();
    }
    std::vector<cSpriteRecord> commits;
    pf::clock::ManualClock clock{1000};
};

TEST_F(FacePlate, FadesAndTheGoneFlag) {
    face_plate_show(30, 0, 360, 1);
    face_plate_follow_character();
    watch(SPRITE_FACE_PLATE);
    face_plate_fade_in();
    // Eight steps of 16, from 0 to 112, and a last commit at the full 128.
    ASSERT_EQ(commits.size(), 9u);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(commits[k].corner[0].a, 16 * k);
    EXPECT_EQ(commits[8].corner[0].a, 128);
    EXPECT_EQ(commits[8].height, 80);
    EXPECT_EQ(commits[8].y, 360);
    // Shown: a fade-out does nothing.
    watch(SPRITE_FACE_PLATE);
    face_plate_fade_out();
    EXPECT_TRUE(commits.empty());
    // The fade-out runs only once the plate has been marked hidden; while it counts as shown the
    // call above was refused.
    face_plate_hide();
    face_plate_fade_out();
    // The way back starts at 128 and falls by 16 to reach 16 at index 7; the ninth commit switches
    // the record off instead of showing alpha 0.
    ASSERT_EQ(commits.size(), 9u);
    EXPECT_EQ(commits[0].corner[0].a, 128);
    EXPECT_EQ(commits[7].corner[0].a, 16);
    EXPECT_EQ(commits[8].active, 0);
    EXPECT_EQ(g_face_plate.gone, 1);
    // Twice in a row: nothing.
    watch(SPRITE_FACE_PLATE);
    face_plate_fade_out();
    EXPECT_TRUE(commits.empty());
}

TEST_F(FacePlate, SkipMakesFadesImmediate) {
    face_plate_show(30, 0, 360, 1);
    face_plate_follow_character();
    // With this input bit held a fade shrinks from nine commits to two, and the first already
    // carries the final alpha.
    g_input_held = 0x80;
    watch(SPRITE_FACE_PLATE);
    face_plate_fade_in();
    ASSERT_EQ(commits.size(), 2u);
    EXPECT_EQ(commits[0].corner[0].a, 128);
    face_plate_hide();
    watch(SPRITE_FACE_PLATE);
    face_plate_fade_out();
    ASSERT_EQ(commits.size(), 2u);
    EXPECT_EQ(commits[0].corner[0].a, 0);
    g_input_held = 0;
}

TEST_F(FacePlate, FollowsTheCharacter) {
    // Character 1 keeps its values one variable after those of character 0.
    script_set_var(SV_CHAR0_POSITION + 1, 2);
    script_set_var(SV_CHAR0_PICTURE + 1, 22100);
    face_plate_show(30, 1, 300, 1);
    face_plate_follow_character();
    // Position 2 gives 224, and a picture in the 22000 range sits 64 further left: 160.
    EXPECT_EQ(g_sprite_records[SPRITE_FACE_PLATE].x, 160);
    EXPECT_EQ(g_sprite_records[SPRITE_FACE_PLATE].slot, FACE_PLATE_SLOT);
}

// Rows shown by each mode, one step per 150 ms.
TEST_F(FacePlate, AnimationModes) {
    // Starts the plate in the given mode and returns the band shown after each of n steps. The row
    // is read before the clock moves on, so the first entry is the state at time 0.
    auto rows = [&](u8 mode, int n, i32 alpha) {
        face_plate_show(30, 0, 360, mode);
        face_plate_follow_character();
        set_sprite_colour(SPRITE_FACE_PLATE, alpha, 128, 128, 128);
        std::vector<i32> out;
        for (int k = 0; k < n; ++k) {
            face_plate_animate();
            out.push_back(g_sprite_records[SPRITE_FACE_PLATE].src_y / 80);
            clock.Advance(FACE_PLATE_FRAME_MS);
        }
        return out;
    };
    // Mode 1 climbs to band 5 and comes back down one band at a time; mode 2 stays on band 5 for
    // six steps and then drops straight to 0.
    EXPECT_EQ(rows(1, 12, 128), (std::vector<i32>{0, 0, 1, 2, 3, 4, 5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(rows(2, 13, 128), (std::vector<i32>{0, 0, 1, 2, 3, 4, 5, 5, 5, 5, 5, 5, 0}));
    // Mode 0 waits at frame 0 until the alpha reaches 100, then plays once and ends.
    EXPECT_EQ(rows(0, 4, 99), (std::vector<i32>{0, 0, 0, 0}));
    g_face_plate.frame = 0;
    set_sprite_colour(SPRITE_FACE_PLATE, 100, 128, 128, 128);
    // Seven steps are enough to pass through all six frames and reach the end, where the mode
    // clears its variable and marks the plate as gone.
    for (int k = 0; k < 7; ++k) {
        face_plate_animate();
        clock.Advance(FACE_PLATE_FRAME_MS);
    }
    EXPECT_EQ(g_face_plate.frame, 5);
    EXPECT_EQ(script_var(SV_FACE_PLATE), 0);
    EXPECT_EQ(g_face_plate.gone, 1);
}

TEST_F(FacePlate, SuspendAndResume) {
    write_picture(40, 640, 480, [](u32, u32) { return 0xFF00FF00u; });
    face_plate_show(30, 0, 360, 1);
    face_plate_follow_character();
    overlay_mode53_open(40);
    scene_overlays_suspend();
    // This variable marks a plate that was suspended while shown; resuming clears it again.
    EXPECT_EQ(script_var(SV_FACE_PLATE + 1), 1);
    EXPECT_EQ(g_sprite_records[SPRITE_FACE_PLATE].active, 0);
    EXPECT_EQ(g_sprite_records[SPRITE_OVERLAY].effect, 0);
    // Wiped so that the 53 checked below must come from the resume and cannot be left over from
    // the opening.
    script_set_var(SV_SAVED_EFFECT, 0);
    scene_overlays_resume();
    EXPECT_EQ(script_var(SV_SAVED_EFFECT), 53);
    EXPECT_EQ(script_var(SV_SAVED_EFFECT + 1), 40);
    EXPECT_EQ(g_sprite_records[SPRITE_OVERLAY].effect, 53);
    EXPECT_EQ(g_sprite_records[SPRITE_OVERLAY].params[0], 40);
    EXPECT_EQ(script_var(SV_FACE_PLATE + 1), 0);
    EXPECT_EQ(g_sprite_records[SPRITE_FACE_PLATE].active, 1);
}

TEST_F(FacePlate, Overlays) {
    load_vis(4, 10);
    set_sprite(SPRITE_BACKGROUND, 0, 0, 640, 480, 4, 0, 0);
    write_picture(OVERLAY51_PICTURE, 64, 64, [](u32, u32) { return 0xFFFFFFFFu; });
    write_picture(41, 640, 480, [](u32, u32) { return 0xFF0000FFu; });
    // Plain function pointers; the modes that take an argument are wrapped in lambdas without
    // captures, which convert to them.
    struct Case {
        void (*open)();
        void (*close)();
        u16 mode;
        i32 record;
        i16 effect;
    } cases[] = {
        {overlay_mode50_open, overlay_mode50_close, 50, SPRITE_BACKGROUND, 50},
        {overlay_mode51_open, overlay_mode51_close, 51, SPRITE_BACKGROUND, 51},
        {[] { overlay_mode52_open(7); }, overlay_mode52_close, 52, SPRITE_FACE_PLATE, 52},
        {[] { overlay_mode53_open(41); }, overlay_mode53_close, 53, SPRITE_OVERLAY, 53},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        c.open();
        EXPECT_EQ(script_var(SV_SAVED_EFFECT), c.mode);
        EXPECT_EQ(g_sprite_records[c.record].effect, c.effect);
        // Drawing uses the committed records, so the new effect has to be committed before the
        // pixel is read.
        commit_sprites();
        // Effects 50, 51, 53 and 54 draw plainly: the background still shows.
        if (c.mode != 52) {
            EXPECT_EQ(draw()[10 * 640 + 600], 0xFFFF0000u);
        }
        c.close();
        EXPECT_EQ(script_var(SV_SAVED_EFFECT), 0);
        EXPECT_EQ(g_sprite_records[c.record].effect, 0);
    }
    overlay_mode52_open(9);
    // Mode 52 keeps its argument in the second variable after the mode, where mode 53 uses the
    // first for its picture.
    EXPECT_EQ(script_var(SV_SAVED_EFFECT + 1), 200);
    EXPECT_EQ(script_var(SV_SAVED_EFFECT + 2), 9);
    EXPECT_EQ(g_sprite_records[SPRITE_FACE_PLATE].params[1], 9);
    EXPECT_EQ(g_sprite_records[SPRITE_FACE_PLATE].active, 1);
    overlay_mode52_close();
    // A second open with picture 0 closes.
    overlay_mode53_open(41);
    overlay_mode53_open(0);
    EXPECT_EQ(script_var(SV_SAVED_EFFECT), 0);
    EXPECT_EQ(g_sprite_records[SPRITE_OVERLAY].effect, 0);
}

TEST_F(FacePlate, ShakeFollowsTheSeededRand) {
    load_vis(4, 10);
    // The test draws the same numbers in advance, dx before dy, each from -32 to 31, and seeds
    // again so that the shake starts from the same point. One extra draw on either side would
    // shift every later value.
    pf::srand(77);
    std::vector<std::pair<i32, i32>> expect;
    for (int i = 0; i < 10; ++i) {
        const i32 dx = pf::rand() % 64 - 32;
        const i32 dy = pf::rand() % 64 - 32;
        expect.insert(expect.end(), {{dx, dy}, {0, 0}, {-dx, -dy}, {0, 0}});
    }
    pf::srand(77);
    watch(SPRITE_TRANSITION);
    screen_shake();
    // Ten rounds of four positions (offset, rest, opposite, rest) make 40, plus one commit to set
    // up the record and one to switch it off. The positions therefore start at index 1.
    ASSERT_EQ(commits.size(), 42u);
    EXPECT_EQ(commits[0].slot, 4);
    for (size_t k = 0; k < expect.size(); ++k) {
        EXPECT_EQ(commits[k + 1].x, expect[k].first) << k;
        EXPECT_EQ(commits[k + 1].y, expect[k].second) << k;
    }
    EXPECT_EQ(commits.back().active, 0);
}

TEST_F(FacePlate, QuakeMovesTheFourRecords) {
    load_vis(4, 10);
    for (i32 r : {376, 377, 375, 373}) set_sprite(r, 10, 20, 640, 480, 4, 0, 0);
    pf::srand(5);
    // Offsets from -16 to 15, added to the starting point 10, 20 rather than replacing it.
    const i32 dx = pf::rand() % 32 - 16, dy = pf::rand() % 32 - 16;
    pf::srand(5);
    watch(SPRITE_CHARACTER_2);
    screen_quake(0);
    ASSERT_FALSE(commits.empty());
    EXPECT_EQ(commits[0].x, 10 + dx);
    EXPECT_EQ(commits[0].y, 20 + dy);
    for (i32 r : {376, 377, 375, 373}) EXPECT_EQ(g_sprite_records[r].x, 10) << r;

    // Type 1: the rotation's peak in cycle 3 is 16 div 3 or 12 div 3 plus the last step below it.
    watch(SPRITE_BACKGROUND);
    screen_quake(1);
    i32 peak = 0;
    // Angles of 180 and above are left out, so the peak covers the turn in one direction only.
    for (const cSpriteRecord& c : commits)
        if (c.rot_z < 180) peak = std::max<i32>(peak, c.rot_z);
    EXPECT_GE(peak, 8);
    EXPECT_EQ(g_sprite_records[SPRITE_BACKGROUND].rot_z, 0);

    watch(SPRITE_BACKGROUND);
    screen_quake(2);
    // Type 2 works on the scale, which has to be back at 100 percent afterwards.
    EXPECT_EQ(g_sprite_records[SPRITE_BACKGROUND].scale_x, 100);
}

TEST_F(FacePlate, EffectsOffLeaveTheScreenStill) {
    g_env_config.SetEffectOn(0);
    load_vis(4, 10);
    set_sprite(SPRITE_BACKGROUND, 0, 0, 640, 480, 4, 0, 0);
    watch(SPRITE_BACKGROUND);
    screen_shake();
    screen_quake(0);
    screen_quake(2);
    // With effects off not even a restoring commit is made.
    EXPECT_TRUE(commits.empty());
    g_env_config.SetEffectOn(1);
}

TEST_F(FacePlate, WhiteFlash) {
    watch(SPRITE_FLASH);
    screen_white_flash();
    ASSERT_EQ(commits.size(), 6u);
    EXPECT_EQ(commits[0].width, 640);
    EXPECT_EQ(commits[0].active, 1);
    // The first commit only brings up the record at full width; the alpha then falls from 128 at
    // index 1 to 32 at index 4, which is 96 over three commits.
    EXPECT_EQ(commits[1].corner[0].a, 128);
    EXPECT_EQ(commits[4].corner[0].a, 32);
    EXPECT_EQ(commits[5].active, 0);
}

}  // namespace
