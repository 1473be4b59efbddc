// An effect that no number uses, installed into a free slot by the test and driven by an assembled
// script on the real sprite records: its parameters from EFFECTPARAM, the layer's draws through it.
#include <cstring>
#include <string>
#include <vector>

#include "graphics/effects/unregistered.h"
#include "graphics/sprite_renderer.h"
#include "platform/os/clock.h"
#include "scene/script_scene.h"
#include "scene_fixture.h"
#include "script/services.h"
#include "script/vm.h"
#include "tools/lib/asm.h"

namespace {

std::vector<u8> g_script_bytes;

u32 serve_script(u16 n, u8* dest, u32 capacity) {
    if (n != 0 || g_script_bytes.size() > capacity) return 0;
    std::memcpy(dest, g_script_bytes.data(), g_script_bytes.size());
    return static_cast<u32>(g_script_bytes.size());
}

class EffectScript : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        script_scene_install();
        script_set_file_reader(serve_script);
    }
    void TearDown() override {
        script_set_file_reader(nullptr);
        script_reset_services();
        SceneTest::TearDown();
    }
    void assemble(const std::string& source) {
        trk_tools::ScriptError error;
        g_script_bytes.clear();
        ASSERT_TRUE(trk_tools::assemble_script(source, g_script_bytes, error)) << trk_tools::format_script_error(error);
    }
    u32 pixel_after_frame(int x, int y) { return draw()[std::size_t(y) * 640 + x] & 0xFFFFFF; }

    pf::clock::ManualClock clock{1000};
};

}  // namespace

TEST_F(EffectScript, ScriptFadesALayerThroughAnEffectInAFreeSlot) {
    constexpr i32 kFree = 60;
    ASSERT_EQ(g_sprite_renderer->GetEffect(kFree), nullptr);  // graphics start-up leaves it empty
    g_sprite_renderer->SetEffect(kFree, new cEffectColorFade);
    write_picture(1, 256, 256, [](u32, u32) { return 0xFFFFFFFFu; });
    assemble(
        ".label 0 start\n"
        "start: VBLOAD #1, #1\n"
        "LAYER #1, #100, #100, #200, #200, #1, #0, #0\n"
        "EFFECTPARAM #60, #0, #0, #255, #1000, #0\n"  // to blue over a second
        "LAYEREFFECT #1, #60, #0, #0, #0\n"
        "FRAME\n"
        "idle: JUMP idle\n");
    ASSERT_TRUE(script_load_default());
    for (int k = 0; k < 5; ++k) ASSERT_TRUE(script_execute_command());
    // Each frame shows the colour of the step before it: white, white, half way, blue.
    const struct {
        pf::DWORD at;
        u32 colour;
    } frames[] = {{1000, 0xFFFFFF}, {1500, 0xFFFFFF}, {2000, 0x8080FF}, {2500, 0x0000FF}};
    for (const auto& f : frames) {
        SCOPED_TRACE(f.at);
        clock.Set(f.at);
        EXPECT_EQ(pixel_after_frame(150, 150), f.colour);
    }
    EXPECT_TRUE(boxes.empty());
}
