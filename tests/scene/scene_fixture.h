#pragma once
// The scene as graphics start-up leaves it, on a ready device, with pictures written as loose TIM2
// files into a temporary game folder, and frames drawn the way the render thread draws them.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/pac_archive.h"
#include "graphics/sprite_renderer.h"
#include "graphics/visual_bank.h"
#include "platform/font/glyph_source.h"
#include "scene/frame.h"
#include "scene/graphics_setup.h"
#include "scene/sprite_records.h"
#include "script/script_memory.h"
#include "tests/graphics/device_fixture.h"
#include "tests/support/temp_dir.h"
#include "tools/lib/tim2_writer.h"

class SceneTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        m_fonts.write("fonts.conf",
                      "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                      "<dir>/usr/share/fonts/truetype/wqy</dir>\n<cachedir>" +
                          m_fonts.file("cache") + "</cachedir>\n</fontconfig>\n");
        m_env = std::make_unique<trk_test::ScopedEnv>("FONTCONFIG_FILE", m_fonts.file("fonts.conf").c_str());
        pf::font::reload_font_config();
        m_cwd = std::make_unique<trk_test::ScopedCwd>(m_game.path());
        create_ready();
        ASSERT_TRUE(script_alloc());
        ASSERT_EQ(g_pac_archives[kPacVisual].count, 0);
        ASSERT_TRUE(init_graphics());
    }
    void TearDown() override {
        release_graphics();
        script_free();
        DeviceTest::TearDown();
        m_cwd.reset();
        m_env.reset();
        pf::font::reload_font_config();
    }

    // Picture file number n in the game folder, from fn(x, y) -> A8R8G8B8.
    template <class Fn>
    void write_picture(int n, u32 w, u32 h, Fn fn) {
        trk_tools::RgbaImage img{w, h, {}};
        for (u32 y = 0; y < h; ++y)
            for (u32 x = 0; x < w; ++x) {
                const u32 c = fn(x, y);
                img.rgba.insert(img.rgba.end(), {u8(c >> 16), u8(c >> 8), u8(c), u8(c >> 24)});
            }
        std::vector<u8> file;
        std::string error;
        ASSERT_TRUE(trk_tools::tim2_encode(img, 32, file, error)) << error;
        write_file(n, std::string(file.begin(), file.end()));
    }
    void write_file(int n, const std::string& bytes) {
        char name[32];
        std::snprintf(name, sizeof name, "data/vis/v%05d.ext", n);
        m_game.write(name, bytes);
    }

    // One frame drawn from the records as they stand; returns the back buffer.
    std::vector<u32> draw() {
        EXPECT_TRUE(g_d3d_manager->BeginFrame());
        snap = std::make_unique<cSpriteSnapshot>();
        snapshot_sprites(snap.get());
        draw_frame(*snap, true);
        std::vector<u32> back = g_d3d_device->read_back_buffer();
        g_d3d_manager->EndFrame();
        return back;
    }

    std::unique_ptr<cSpriteSnapshot> snap;
    trk_test::TempDir m_game;

private:
    trk_test::TempDir m_fonts;
    std::unique_ptr<trk_test::ScopedEnv> m_env;
    std::unique_ptr<trk_test::ScopedCwd> m_cwd;
};
