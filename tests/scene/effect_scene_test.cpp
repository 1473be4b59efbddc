// Every registered effect driven by an assembled script on the real sprite records and drawn by
// the frame passes for 600 frames: no error, phases wrapped, animation reported to the frame loop.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "graphics/effects/effect_table.h"
#include "graphics/effects/rain.h"
#include "graphics/effects/warps.h"
#include "scene/script_scene.h"
#include "scene_fixture.h"
#include "script/vm.h"
#include "tools/lib/asm.h"

namespace {

// Runs a table of effects from a script and draws 600 frames, then checks the phases of three
// effects and the rain's count. The script is assembled into g_script, which read_script hands to
// the loader as file 1, and is then executed command by command. Two smaller tests set effects
// straight on one layer and check when the renderer reports animation and when the frame loop may
// rest.
std::vector<u8> g_script;

// Returns the number of bytes copied, or 0 for any file but 1 and for a script larger than the
// buffer.
u32 read_script(u16 n, u8* dest, u32 capacity) {
    if (n != 1 || g_script.size() > capacity) return 0;
    std::copy(g_script.begin(), g_script.end(), dest);
    return static_cast<u32>(g_script.size());
}

struct Use {
    i32 number, p0, p1, p2;
};
// The registry's count sets the size: too many rows won't compile, while a missing one is filled
// with zeros and runs effect 0 again.
const Use kUses[REGISTERED_EFFECT_COUNT] = {
    {0, 0, 0, 0},      {1, 0, 0, 0},     {2, 16, 0, 0},   {7, 1200, 900, 0}, {22, 8, 30, 0},   {24, 8, 30, 0},
    {23, 6, 0, 0},     {25, 3, 8, 0},    {12, 50, 20, 0}, {15, 50, 20, 1},   {16, 50, 20, 2},  {3, 3, 0, 0},
    {9, 0, 50, 50},    {5, 3, 5, 0},     {26, 3, 0, 0},   {6, 1, 0, 0},      {27, 4, 3, 0},    {4, 4, 3, 0},
    {8, 2, 0, 0},      {11, 90, 0, 0},   {21, 0, 0, 0},   {28, 50, 16, 0},   {29, 50, 16, 0},  {17, 320, 240, 4},
    {30, 4, 30, 3},    {52, 400, 0, 0},
};

using EffectScene = SceneTest;

TEST_F(EffectScene, EveryEffectRunsSixHundredFramesFromAScript) {
    // The left 8 columns are half transparent, and the colour changes with x and y, so shifted
    // pixels show.
    write_picture(2, 80, 100, [](u32 x, u32 y) { return (x < 8 ? 0x80000000u : 0xFF000000u) | x << 17 | y << 8; });
    std::string source = ".label 0 start\nstart: VBLOAD #2, #2\n";
    // Counts what the loop below must execute: one load, two commands per effect, then the
    // parameter and frame commands. 26 effects make 1 + 52 + 2 = 55; the closing jump is left out.
    int commands = 1;
    for (int k = 0; k < REGISTERED_EFFECT_COUNT; ++k) {
        const Use& u = kUses[k];
        char line[160];
        // Seven layers to a row, 90 apart across and 115 down: k = 8 becomes layer 9 at 95, 120.
        std::snprintf(line, sizeof line, "LAYER #%d, #%d, #%d, #80, #100, #2, #0, #0\nLAYEREFFECT #%d, #%d, #%d, #%d, #%d\n",
                      k + 1, (k % 7) * 90 + 5, (k / 7) * 115 + 5, k + 1, u.number, u.p0, u.p1, u.p2);
        source += line;
        commands += 2;
    }
    source += "EFFECTPARAM #23, #1, #2, #3, #4, #5\nFRAME\nidle: JUMP idle\n";
    commands += 2;
    trk_tools::ScriptError error;
    ASSERT_TRUE(trk_tools::assemble_script(source, g_script, error)) << trk_tools::format_script_error(error);

    script_scene_install();
    script_set_file_reader(read_script);
    ASSERT_TRUE(script_load_file(1));
    ASSERT_TRUE(script_goto_label(0));
    for (int k = 0; k < commands; ++k) ASSERT_TRUE(script_execute_command()) << k;

    const std::vector<u32> first = draw();
    ASSERT_TRUE(g_sprite_renderer->TakeAnimated());
    // The draws before and after count too: 1 + 598 + 1 = 600 frames.
    for (int f = 1; f < 599; ++f) {
        // The frame as the render thread draws it, without reading it back.
        ASSERT_TRUE(g_d3d_manager->BeginFrame());
        snapshot_sprites(snap.get());
        draw_frame(*snap, true);
        g_d3d_manager->EndFrame();
        ASSERT_TRUE(g_sprite_renderer->TakeAnimated()) << f;
    }
    const std::vector<u32> last = draw();
    EXPECT_TRUE(boxes.empty());
    EXPECT_NE(first, last);

    auto* wave = dynamic_cast<cEffectWave*>(g_sprite_renderer->GetEffect(23));
    auto* ripple = dynamic_cast<cEffectRipple*>(g_sprite_renderer->GetEffect(25));
    auto* swirl = dynamic_cast<cEffectSwirl*>(g_sprite_renderer->GetEffect(17));
    auto* rain = dynamic_cast<cEffectRain*>(g_sprite_renderer->GetEffect(52));
    // A missing effect or one of another type gives null, so this must hold before the pointers
    // are used.
    ASSERT_TRUE(wave && ripple && swirl && rain);
    EXPECT_EQ(wave->Phase(), 240.0f);                // 600 steps of 1, wrapped at 360
    // 0.2 has no exact binary form, so its sum drifts a little; steps of 1 and 0.25 add up
    // exactly.
    EXPECT_NEAR(ripple->Phase(), 120.0f, 0.05f);     // 600 steps of 0.2
    EXPECT_EQ(swirl->Phase(), 150.0f);               // 600 steps of 0.25
    EXPECT_GT(rain->ActiveCount(), 100);

    script_set_file_reader(nullptr);
    script_reset_services();
}

TEST_F(EffectScene, StillEffectsLetTheFrameLoopRest) {
    write_picture(2, 80, 100, [](u32, u32) { return 0xFFFFFFFFu; });
    load_vis(2, 2);
    // The same layer is reused, so each number replaces the effect before it.
    for (i32 number : {0, 2, 3, 9, 12, 28}) {
        set_sprite(layer_record(1), 10, 10, 80, 100, 2, 0, 0);
        set_sprite_effect(layer_record(1), number, 50, 16, 50);
        commit_sprites();
        draw();
        EXPECT_FALSE(g_sprite_renderer->TakeAnimated()) << number;
    }
}

TEST_F(EffectScene, TheRestingFrameLoopKeepsDrawingWhileAnEffectAnimates) {
    write_picture(2, 80, 100, [](u32, u32) { return 0xFFFFFFFFu; });
    load_vis(2, 2);
    struct Case {
        i32 number, p0;
        bool animates;
    };
    // Effect 23 appears twice: with a first parameter of 6 it animates, with 0 it stands still, so
    // the number alone doesn't decide.
    const Case cases[] = {{23, 6, true}, {52, 400, true}, {23, 0, false}, {2, 16, false}, {0, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        set_sprite(layer_record(1), 10, 10, 80, 100, 2, 0, 0);
        set_sprite_effect(layer_record(1), c.number, c.p0, 0, 0);
        commit_sprites();
        int drawn = 0;
        for (int pass = 0; pass < 5; ++pass) {
            // A false return means there is nothing new to draw, and the pass and end calls are
            // skipped with it.
            if (!frame_begin_if_changed()) continue;
            ++drawn;
            frame_back_pass();
            frame_front_pass();
            frame_end();
        }
        // One commit is worth one frame. A still effect is drawn once and the other four passes
        // rest; a moving one is drawn in all five.
        EXPECT_EQ(drawn, c.animates ? 5 : 1);
    }
}

}  // namespace
