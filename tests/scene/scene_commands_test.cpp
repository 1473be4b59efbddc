// The scene commands and their transitions on the real records and visual bank, with a manual
// clock: each committed step is recorded with its time, and frames are drawn at pinned times.
#include "scene/scene_commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "core/env_config.h"
#include "input/input_if.h"
#include "platform/os/clock.h"
#include "scene/face_plate.h"
#include "scene/transitions.h"
#include "golden.h"
#include "scene_fixture.h"
#include "script/sys_vars.h"
#include "script/text_engine.h"

namespace {

struct Step {
    u32 ms;
    cSpriteRecord rec[SPRITE_LAYER_COUNT];  // the committed records 314..377
    const cSpriteRecord& at(i32 r) const { return rec[r - SPRITE_WORK_FIRST]; }
};

std::vector<Step>* g_steps = nullptr;
u32 g_clock_start = 0;
std::function<void(u32)> g_on_commit;

void record_commit() {
    if (g_steps == nullptr) return;
    Step s;
    s.ms = pf::timeGetTime() - g_clock_start;
    std::memcpy(s.rec, &g_sprite_records[SPRITE_SHOWN_FIRST], sizeof s.rec);
    g_steps->push_back(s);
    if (g_on_commit) g_on_commit(s.ms);
}

constexpr u32 RED = 0xFFFF0000u, BLUE = 0xFF0000FFu, GREEN = 0xFF00FF00u;

class SceneCommands : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        write_picture(10, 640, 480, [](u32, u32) { return RED; });
        write_picture(11, 640, 480, [](u32, u32) { return BLUE; });
        write_picture(20, 512, 480, [](u32, u32) { return GREEN; });
        write_picture(22500, 512, 480, [](u32, u32) { return GREEN; });
        g_env_config.SetEffectOn(1);
        g_input_held = 0;
        face_plate_reset();
        m_clock = std::make_unique<pf::clock::ManualClock>(5000);
        g_clock_start = 5000;
        g_steps = &steps;
        set_commit_observer(record_commit);
    }
    void TearDown() override {
        set_commit_observer(nullptr);
        g_steps = nullptr;
        g_on_commit = nullptr;
        m_clock.reset();
        SceneTest::TearDown();
    }
    // The first committed step at or after `ms` (a timed loop commits once per millisecond).
    const Step& step_at(u32 ms) const {
        for (const Step& s : steps)
            if (s.ms >= ms) return s;
        return steps.back();
    }
    static bool loaded(i32 slot) { return g_vis_slot_table[slot].loaded != 0; }

    std::vector<Step> steps;
    std::unique_ptr<pf::clock::ManualClock> m_clock;
};

TEST_F(SceneCommands, EffectRule) {
    struct Case {
        u8 effect_on;
        u32 held;
        u16 skip_on;
        u16 out;
    } cases[] = {
        {1, 0, 0, 7}, {0, 0, 0, 0}, {1, 0x80, 0, 0}, {1, 0x2000, 0, 0}, {1, 0x1, 0, 7}, {1, 0, 1, 0},
    };
    for (const Case& c : cases) {
        g_env_config.SetEffectOn(c.effect_on);
        g_input_held = c.held;
        script_set_var(SV_SKIP_ON, c.skip_on);
        script_set_var(SV_READ_BEFORE, c.skip_on);
        EXPECT_EQ(scene_effect_rule(7), c.out) << int(c.effect_on) << " " << c.held << " " << c.skip_on;
    }
    script_set_var(SV_SKIP_ON, 0);
}

TEST_F(SceneCommands, CharacterPositions) {
    EXPECT_EQ(character_x(0, 100), 64);
    EXPECT_EQ(character_x(1, 100), -96);
    EXPECT_EQ(character_x(2, 100), 224);
    EXPECT_EQ(character_x(300, 100), 300);
    EXPECT_EQ(character_x(1, 22500), -160);
    EXPECT_EQ(character_x(0, 22999), 0);
    EXPECT_EQ(character_x(0, 23000), 64);
}

TEST_F(SceneCommands, BackgroundCrossfadeFollowsTheClock) {
    scene_change_background(10, 0);
    EXPECT_EQ(draw()[240 * 640 + 320], RED);
    ASSERT_TRUE(loaded(4));
    steps.clear();
    std::vector<u32> mid;
    g_on_commit = [&](u32 ms) {
        if (ms == 400 && mid.empty()) mid = draw();
    };
    scene_change_background(11, 2);
    // t = ms x 0.16: at 400 ms both pictures are at half.
    const Step& half = step_at(400);
    EXPECT_EQ(half.at(SPRITE_TRANSITION).corner[0].a, 64);
    EXPECT_EQ(half.at(SPRITE_BACKGROUND).corner[0].a, 64);
    EXPECT_EQ(half.at(SPRITE_TRANSITION).slot, BACKGROUND_STAGING_SLOT);
    ASSERT_FALSE(mid.empty());
    const u32 m = mid[240 * 640 + 320];
    EXPECT_GT(m & 0xFF, 0x30u);
    EXPECT_GT(m >> 16 & 0xFF, 0x30u);
    EXPECT_EQ(step_at(800).at(SPRITE_TRANSITION).corner[0].a, 128);
    // The end: the new picture in the background slot, the staging slot free.
    const cSpriteRecord& bg = g_sprite_records[SPRITE_BACKGROUND];
    EXPECT_EQ(bg.slot, BACKGROUND_SLOT);
    EXPECT_EQ(bg.corner[0].a, 128);
    EXPECT_EQ(g_sprite_records[SPRITE_TRANSITION].active, 0);
    EXPECT_FALSE(loaded(BACKGROUND_STAGING_SLOT));
    EXPECT_EQ(g_vis_slot_table[BACKGROUND_SLOT].picture, 11);
    EXPECT_EQ(script_var(SV_BACKGROUND), 11);
    EXPECT_EQ(draw()[240 * 640 + 320], BLUE);
}

// Background effects at pinned times: (effect, ms) -> record 371's alpha, effect and parameters.
TEST_F(SceneCommands, BackgroundEffectsAtPinnedTimes) {
    struct Case {
        u16 effect;
        u32 ms;
        i16 alpha;
        i16 fx;
        u16 p0, p1, p2;
        i16 x;
    } cases[] = {
        {3, 400, 60, 2, 60, 0, 0, 0},   {4, 400, 128, 6, 0, 0, 0, -320}, {6, 400, 64, 25, 32, 16, 32, 0},
        {7, 500, 128, 28, 50, 16, 0, 0}, {7, 1000, 128, 28, 100, 16, 1, 0}, {8, 400, 128, 29, 50, 16, 0, 0},
        {9, 200, 128, 12, 55, 50, 1, 0}, {10, 200, 128, 15, 55, 50, 0, 0}, {11, 200, 128, 16, 55, 50, 2, 0},
        {14, 50, 128, 0, 0, 0, 0, 320}, {20, 500, 64, 11, 64, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.effect);
        scene_change_background(10, 0);
        steps.clear();
        g_clock_start = pf::timeGetTime();
        scene_change_background(11, c.effect);
        const cSpriteRecord& r = step_at(c.ms).at(SPRITE_TRANSITION);
        EXPECT_EQ(r.corner[0].a, c.alpha);
        EXPECT_EQ(r.effect, c.fx);
        EXPECT_EQ(r.params[0], c.p0);
        EXPECT_EQ(r.params[1], c.p1);
        EXPECT_EQ(r.params[2], c.p2);
        EXPECT_EQ(r.x, c.x);
        EXPECT_EQ(g_vis_slot_table[BACKGROUND_SLOT].picture, 11);
        EXPECT_FALSE(loaded(BACKGROUND_STAGING_SLOT));
    }
}

// Effects whose routine does nothing, effect 16 and effects outside the table all end with the
// new picture shown from the background slot.
TEST_F(SceneCommands, EveryBackgroundEffectEndsOnTheNewPicture) {
    for (u16 e : {0, 1, 5, 12, 16, 17, 21, 500}) {
        SCOPED_TRACE(e);
        scene_change_background(10, 0);
        scene_change_background(11, e);
        EXPECT_EQ(g_sprite_records[SPRITE_BACKGROUND].slot, BACKGROUND_SLOT);
        EXPECT_EQ(g_vis_slot_table[BACKGROUND_SLOT].picture, 11);
        EXPECT_FALSE(loaded(BACKGROUND_STAGING_SLOT));
        EXPECT_EQ(draw()[100 * 640 + 100], BLUE);
    }
}

TEST_F(SceneCommands, ShowCharacterCrossfadeHoldsTheOldPicture) {
    scene_change_background(10, 0);
    scene_show_character(20, 0, 0, 0);
    steps.clear();
    g_clock_start = pf::timeGetTime();
    scene_show_character(22500, 0, 1, 2);
    // t = ms x 0.28: the old character stays at 128 while t < 97.
    EXPECT_EQ(step_at(300).at(SPRITE_CHARACTER_1).corner[0].a, 128);
    EXPECT_EQ(step_at(300).at(SPRITE_CHARACTER_1_PARTNER).corner[0].a, 84);
    EXPECT_EQ(step_at(600).at(SPRITE_CHARACTER_1).corner[0].a, 224 - 168);
    EXPECT_EQ(step_at(600).at(SPRITE_CHARACTER_1_PARTNER).corner[0].a, 128);
    const cSpriteRecord& r = g_sprite_records[SPRITE_CHARACTER_1];
    EXPECT_EQ(r.x, -160);
    EXPECT_EQ(r.slot, 1);
    EXPECT_EQ(g_sprite_records[SPRITE_CHARACTER_1_PARTNER].active, 0);
    EXPECT_EQ(g_vis_slot_table[1].picture, 22500);
    EXPECT_FALSE(loaded(CHARACTER_STAGING_SLOT));
    EXPECT_EQ(script_var(SV_CHAR0_PICTURE), 22500);
    EXPECT_EQ(script_var(SV_CHAR0_POSITION), 1);
}

TEST_F(SceneCommands, EveryShowEffectLeavesThePictureInTheCharacterSlot) {
    scene_change_background(10, 0);
    for (u16 e = 0; e <= 7; ++e) {
        SCOPED_TRACE(e);
        scene_show_character(20, 1, 2, e);
        const cSpriteRecord& r = g_sprite_records[SPRITE_CHARACTER_2];
        EXPECT_EQ(r.slot, 2);
        EXPECT_EQ(r.x, 224);
        EXPECT_EQ(r.corner[0].a, 128);
        EXPECT_EQ(g_vis_slot_table[2].picture, 20);
        EXPECT_FALSE(loaded(CHARACTER_STAGING_SLOT));
        EXPECT_EQ(draw()[240 * 640 + 300], GREEN);
    }
}

TEST_F(SceneCommands, HideAndClose) {
    scene_change_background(10, 0);
    scene_show_character(20, 0, 0, 0);
    // Effect 0 still runs entry 49: with no plate shown the plate's alpha goes to 0.
    set_sprite_colour(SPRITE_FACE_PLATE, 77, 128, 128, 128);
    scene_hide_character(0, 0);
    EXPECT_EQ(g_sprite_records[SPRITE_FACE_PLATE].corner[0].a, 0);
    EXPECT_EQ(g_sprite_records[SPRITE_CHARACTER_1].active, 0);
    EXPECT_FALSE(loaded(1));
    EXPECT_EQ(script_var(SV_CHAR0_PICTURE), 0);

    scene_show_character(20, 1, 0, 0);
    steps.clear();
    g_clock_start = pf::timeGetTime();
    scene_hide_character(1, 4);
    EXPECT_EQ(step_at(400).at(SPRITE_CHARACTER_2).y, 256);
    EXPECT_EQ(step_at(400).at(SPRITE_CHARACTER_2).corner[0].a, 64);

    scene_show_character(20, 0, 0, 0);
    overlay_mode50_open();
    scene_close(1);
    EXPECT_EQ(script_var(SV_CHAR0_PICTURE), 0);
    EXPECT_EQ(script_var(SV_CHAR1_PICTURE), 0);
    EXPECT_EQ(script_var(SV_SAVED_EFFECT), 0);
    EXPECT_FALSE(loaded(BACKGROUND_SLOT));
    EXPECT_FALSE(loaded(BACKGROUND_STAGING_SLOT));
    for (i32 r : {371, 372, 373, 374, 375, 377}) EXPECT_EQ(g_sprite_records[r].active, 0) << r;
}

// A clock that jumps past the end finishes at the end state.
TEST_F(SceneCommands, AClockJumpEndsAtTheEndState) {
    scene_change_background(10, 0);
    steps.clear();
    g_on_commit = [&](u32) { m_clock->Advance(100000); };
    scene_change_background(11, 4);
    EXPECT_LE(steps.size(), 6u);
    bool saw_end = false;
    for (const Step& s : steps) saw_end |= s.at(SPRITE_TRANSITION).x == 0 && s.at(SPRITE_TRANSITION).active;
    EXPECT_TRUE(saw_end);
    EXPECT_EQ(g_vis_slot_table[BACKGROUND_SLOT].picture, 11);
}

// The script thread asked to end in the middle of a transition: the loop stops and the command
// leaves the same records as an immediate change, so the next frame holds nothing stale.
TEST_F(SceneCommands, AnInterruptedTransitionLeavesNoStaleRecords) {
    scene_change_background(10, 0);
    scene_change_background(11, 0);
    const std::vector<u32> plain = draw();
    scene_change_background(10, 0);
    g_clock_start = pf::timeGetTime();
    static int commits_left = 0;
    commits_left = 20;
    g_text_hooks.thread_alive = [] { return --commits_left > 0; };
    scene_change_background(11, 6);
    g_text_hooks.thread_alive = nullptr;
    EXPECT_LT(pf::timeGetTime() - g_clock_start, 800u);
    EXPECT_EQ(g_sprite_records[SPRITE_TRANSITION].active, 0);
    EXPECT_EQ(g_sprite_records[SPRITE_BACKGROUND].effect, 0);
    EXPECT_FALSE(loaded(BACKGROUND_STAGING_SLOT));
    EXPECT_EQ(draw(), plain);
}

// Each transition family at its start, middle and end, drawn into one contact sheet: a row per
// family (background mosaic, close mosaic, show mosaic, hide mosaic), a quarter-size frame per
// time.
TEST_F(SceneCommands, TransitionFamiliesContactSheet) {
    write_picture(12, 640, 480, [](u32 x, u32 y) { return 0xFF000000u | (x * 255 / 640) << 16 | (y * 255 / 480) << 8; });
    write_picture(21, 512, 480, [](u32 x, u32 y) {
        return ((x / 32 + y / 32) % 2 ? 0xFFFFFF00u : 0xFF00FFFFu) & (x < 64 || x > 448 ? 0x00FFFFFFu : ~0u);
    });
    std::vector<u32> sheet(640 * 480, 0);
    int row = 0, column = 0;
    const u32 times[4][3] = {{0, 400, 800}, {0, 50, 100}, {0, 400, 800}, {0, 400, 800}};
    auto thumb = [&] {
        const std::vector<u32> f = draw();
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 160; ++x) sheet[(row * 120 + y) * 640 + column * 160 + x] = f[(y * 4) * 640 + x * 4];
        ++column;
    };
    auto run = [&](const std::function<void()>& command) {
        column = 0;
        g_clock_start = pf::timeGetTime();
        g_on_commit = [&](u32 ms) {
            if (column < 3 && ms >= times[row][column]) thumb();
        };
        command();
        g_on_commit = nullptr;
        ++row;
    };
    scene_change_background(10, 0);
    scene_show_character(21, 0, 0, 0);
    run([] { scene_change_background(12, 3); });
    scene_show_character(21, 0, 0, 0);
    run([] { scene_close(2); });
    scene_change_background(10, 0);
    scene_show_character(20, 1, 2, 0);
    run([] { scene_show_character(21, 1, 2, 3); });
    run([] { scene_hide_character(1, 2); });
    ASSERT_EQ(row, 4);
    expect_golden(sheet, "scene_transitions.png", 200);
}

// Every entry of the transition table drawn at a pinned time in its middle, through the command
// that calls it, as a quarter-size frame: rows of seven, background entries 0..20 (rows 0..2),
// close entries 21..41 (rows 3..5), show entries 42..48 (row 6), hide entries 49..53 (row 7).
// Entries that do nothing show the command's end state.
TEST_F(SceneCommands, EveryTransitionEntryAtItsMiddle) {
    write_picture(12, 640, 480, [](u32 x, u32 y) { return 0xFF000000u | (x * 255 / 640) << 16 | (y * 255 / 480) << 8; });
    // Squares of 12 pixels, so that mosaic blocks (8 pixels and more) change them.
    write_picture(23, 512, 480, [](u32 x, u32 y) {
        return ((x / 12 + y / 12) % 2 ? 0xFFFFFF00u : 0xFF00FFFFu) & (x < 64 || x > 448 ? 0x00FFFFFFu : ~0u);
    });
    constexpr u32 kColumns = 7, kRows = 8, kW = 160, kH = 120;
    constexpr i32 END = -1;  // drawn after the command
    // The millisecond whose first commit is drawn; background entry 1 has no clock and is drawn at
    // its 48th commit (the new picture at a quarter) instead.
    const i32 mid[TRANSITION_COUNT] = {
        END, 0,   400, 400, 400, END, 400, 500, 400, 200, 200, 200, END, END, 50,  50,  50,  END, END, END, 500,
        END, 50,  50,  END, END, END, END, END, END, END, END, END, END, END, END, END, END, END, END, END, END,
        END, 150, 400, 400, 400, 400, 200,
        END, 400, 400, 400, 400,
    };
    constexpr i32 COMMIT_ENTRY = 1, COMMIT_AT = 48;
    std::vector<u32> sheet(kColumns * kW * kRows * kH, 0);
    i32 entry = 0, commits = 0;
    bool drawn = false;
    auto thumb = [&] {
        const std::vector<u32> f = draw();
        const u32 cx = u32(entry % 21 % 7) * kW, cy = (u32(entry / 21) * 3 + u32(entry % 21 / 7)) * kH;
        for (u32 y = 0; y < kH; ++y)
            for (u32 x = 0; x < kW; ++x) sheet[(cy + y) * kColumns * kW + cx + x] = f[(y * 4) * 640 + x * 4];
        drawn = true;
    };
    auto run = [&](const std::function<void()>& setup, const std::function<void(u16)>& command, i32 base) {
        setup();
        drawn = false;
        commits = 0;
        g_clock_start = pf::timeGetTime();
        g_on_commit = [&](u32 ms) {
            ++commits;
            if (drawn || mid[entry] == END) return;
            if (entry == COMMIT_ENTRY ? commits == COMMIT_AT : ms >= u32(mid[entry])) thumb();
        };
        command(u16(entry - base));
        g_on_commit = nullptr;
        EXPECT_TRUE(drawn || mid[entry] == END) << entry;
        if (!drawn) thumb();
    };
    const auto scene = [] {
        scene_change_background(10, 0);
        scene_show_character(23, 0, 0, 0);
    };
    const auto two_characters = [] {
        scene_change_background(10, 0);
        scene_show_character(20, 1, 2, 0);
    };
    for (; entry < TRANSITION_CLOSE; ++entry) run(scene, [](u16 e) { scene_change_background(12, e); }, 0);
    for (; entry < TRANSITION_SHOW; ++entry) run(scene, [](u16 e) { scene_close(e); }, TRANSITION_CLOSE);
    for (; entry < TRANSITION_HIDE; ++entry)
        run(two_characters, [](u16 e) { scene_show_character(23, 1, 2, e); }, TRANSITION_SHOW);
    const auto shown = [] {
        scene_change_background(10, 0);
        scene_show_character(23, 1, 2, 0);
    };
    for (; entry < TRANSITION_COUNT; ++entry) run(shown, [](u16 e) { scene_hide_character(1, e); }, TRANSITION_HIDE);
    expect_golden_picture(sheet, kColumns * kW, kRows * kH, "scene_transition_table.png", 400);
}

}  // namespace
