// A message window with two lines of Chinese text, a colour change and the shadow, drawn by the
// real font stack and the render thread's passes, compared with tests/golden/text_window.png.
// To regenerate the picture on purpose: TRK_UPDATE_GOLDEN=1 build/default/tests/test_scene
//   --gtest_filter='TextGolden*'
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/env_config.h"
#include "graphics/glyph_font.h"
#include "platform/font/glyph_source.h"
#include "platform/text/codepage.h"
#include "scene/frame.h"
#include "scene/graphics_setup.h"
#include "scene/sprite_records.h"
#include "scene/text_sprites.h"
#include "script/script_memory.h"
#include "script/text_engine.h"
#include "tests/graphics/device_fixture.h"
#include "tests/support/temp_dir.h"
#include "tools/lib/png_io.h"

using namespace pf;
using namespace pf::gfx;

namespace {

class TextGolden : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        m_fonts.write("fonts.conf",
                      "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                      "<dir>/usr/share/fonts/truetype/wqy</dir>\n<cachedir>" + m_fonts.file("cache") +
                          "</cachedir>\n</fontconfig>\n");
        m_env = std::make_unique<trk_test::ScopedEnv>("FONTCONFIG_FILE", m_fonts.file("fonts.conf").c_str());
        font::reload_font_config();
        create_ready();
        ASSERT_TRUE(script_alloc());
        g_env_config.SetFontIndex(0);
        ASSERT_TRUE(init_graphics());
        text_engine_reset();
        text_palette_reset();
        text_sprites_install();
        g_text_hooks.thread_alive = [] { return true; };
        g_env_config.SetTextAntiAlias(1);
        g_env_config.SetMesSpeed(0);
    }
    void TearDown() override {
        release_graphics();
        g_text_hooks = {};
        script_free();
        DeviceTest::TearDown();
        m_env.reset();
        font::reload_font_config();
    }

    // One frame through the render thread's passes.
    std::vector<u32> Frame(cSpriteSnapshot& snap) {
        IDirect3DDevice8* dev = g_d3d_device;
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 0, 0);
        dev->BeginScene();
        draw_frame(snap, true);
        dev->EndScene();
        return dev->read_back_buffer();
    }

    trk_test::TempDir m_fonts;
    std::unique_ptr<trk_test::ScopedEnv> m_env;
};

TEST_F(TextGolden, MessageWindowWithTwoLinesColourAndShadow) {
    g_env_config.SetTextShadowOn(1);
    msgwin_define(0, 25, 355, 572, 104);
    // Line one in white; "@" breaks the line; "#50" turns the rest yellow over the default shadow.
    std::string span = text::utf8_to_gbk("今天天气很好，我们去公园散步吧。") + "@" + "#50" +
                       text::utf8_to_gbk("第二行文字换成了黄色，带阴影。");
    text_put(reinterpret_cast<const u8*>(span.data()), reinterpret_cast<const u8*>(span.data() + span.size()));
    text_flush();

    // A background and a translucent window base stand in for the pictures (plain rectangles).
    set_sprite(layer_record(0), 0, 0, 640, 480, -1, 0, 0);
    set_sprite_colour(layer_record(0), 128, 16, 24, 32);
    set_sprite(layer_record(9), 0, 320, 640, 160, -1, 0, 0);
    set_sprite_colour(layer_record(9), 80, 0, 0, 40);
    commit_sprites();
    static cSpriteSnapshot snap;
    std::vector<u32> pixels;
    for (int frame = 0; frame < 5; ++frame) {  // the glyphs fade in: alpha 128 .. 255
        snapshot_sprites(&snap);
        pixels = Frame(snap);
    }
    EXPECT_EQ(snap.records[SPRITE_TEXT_FIRST + 1].corner[0].a, 255);

    trk_tools::RgbaImage image;
    image.width = 640;
    image.height = 480;
    image.rgba.resize(640 * 480 * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        image.rgba[i * 4 + 0] = static_cast<u8>(pixels[i] >> 16);
        image.rgba[i * 4 + 1] = static_cast<u8>(pixels[i] >> 8);
        image.rgba[i * 4 + 2] = static_cast<u8>(pixels[i]);
        image.rgba[i * 4 + 3] = 255;
    }
    std::string tests_dir = TRK_TEST_DATA;
    tests_dir.erase(tests_dir.rfind('/'));
    const std::string golden = tests_dir + "/golden/text_window.png";
    std::string error;
    if (std::getenv("TRK_UPDATE_GOLDEN")) {
        ASSERT_TRUE(trk_tools::write_png(golden, image, error)) << error;
        GTEST_SKIP() << "golden picture written";
    }
    trk_tools::RgbaImage want;
    ASSERT_TRUE(trk_tools::read_png(golden, want, error)) << error;
    ASSERT_EQ(want.width, 640u);
    ASSERT_EQ(want.height, 480u);
    // Small differences of rasterisation between font library builds are tolerated.
    int differing = 0;
    for (std::size_t i = 0; i < want.rgba.size(); ++i)
        differing += std::abs(int(want.rgba[i]) - int(image.rgba[i])) > 8;
    EXPECT_LT(differing, 200) << "rewrite with TRK_UPDATE_GOLDEN=1 after an intended change";

    // The text stands in the window: ink on line one is white, on line two yellow.
    auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y) * 640 + x]; };
    int white = 0, yellow = 0;
    for (int y = 355; y < 381; ++y)
        for (int x = 25; x < 597; ++x) white += (at(x, y) & 0xFFFFFF) == 0xFFFFFF;
    for (int y = 381; y < 407; ++y)
        for (int x = 25; x < 597; ++x) yellow += (at(x, y) & 0xFFFFFF) == 0xFFFF00;
    EXPECT_GT(white, 400);
    EXPECT_GT(yellow, 400);
    // Without the shadow the pixels beside the strokes change.
    g_env_config.SetTextShadowOn(0);
    snapshot_sprites(&snap);
    std::vector<u32> plain = Frame(snap);
    int shadow = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) shadow += plain[i] != pixels[i];
    EXPECT_GT(shadow, 400);
}

}  // namespace
