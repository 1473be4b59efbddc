#include "scene/graphics_setup.h"

#include <gtest/gtest.h>

#include <atomic>

#include "core/game_threads.h"
#include "core/thread_table.h"
#include "core/ui_loop.h"
#include "platform/gfx/adapter.h"
#include "graphics/texture.h"
#include "platform/os/clock.h"
#include "scene/text_sprites.h"
#include "scene_fixture.h"
#include "tests/core/recording_subsystems.h"

namespace {

// Texel (x, y) of a slot's picture, read through the tile that holds it.
u32 texel(i32 slot, u32 x, u32 y) {
    cVisual* v = g_visual_bank->GetVisual(slot);
    if (v == nullptr) return 0;
    cTexture* tile = v->GetTile(i32((y / 256) * u32(v->TilesX()) + x / 256));
    pf::gfx::D3DLOCKED_RECT r{};
    if (tile->GetTexture()->LockRect(0, &r, nullptr, 0) != pf::gfx::D3D_OK) return 0;
    const u32 value = static_cast<u32*>(r.pBits)[(y % 256) * u32(r.Pitch) / 4 + x % 256];
    tile->GetTexture()->UnlockRect(0);
    return value;
}

class PictureLoad : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        g_quit_request.store(0);
        reset_game_thread_state();
        write_picture(1, 300, 20, [](u32 x, u32 y) { return 0xFF000000u | x << 8 | y; });
        write_picture(2, 16, 16, [](u32, u32) { return 0x80FF0000u; });
        write_file(3, "this is not a picture");
        write_picture(4, 40, 30, [](u32, u32) { return 0xFF00FF00u; });
    }
    void TearDown() override {
        g_quit_request.store(0);
        reset_game_thread_state();
        SceneTest::TearDown();
    }
};

TEST_F(PictureLoad, FailuresLeaveTheSlotAndAskToQuit) {
    ASSERT_TRUE(load_vis_to_slot(5, 4));
    struct Case {
        i32 slot, picture;
        bool no_memory;  // the load buffer cannot be had
        const char* box;
    };
    const Case cases[] = {
        {0, 1, false, "文字バンクに画像は読めません。"},
        {-2, 1, false, "文字バンクに画像は読めません。"},
        {25, 1, false, "画像ファイルの読み込みに失敗しました。"},
        {5, 3, false, "画像ファイルの読み込みに失敗しました。"},   // does not decode
        {5, 99, false, "画像ファイルの読み込みに失敗しました。"},  // no such file
        {5, 1, true, "画像ファイルを読み込むためのメモリが不足しています。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.slot) + " " + std::to_string(c.picture));
        boxes.clear();
        g_quit_request.store(0);
        if (c.no_memory) set_vis_buffer_alloc([](u32) -> u8* { return nullptr; });
        load_vis(c.slot, c.picture);
        set_vis_buffer_alloc(nullptr);
        EXPECT_EQ(g_quit_request.load(), 1);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], c.box);
        // Slot 5 still holds picture 4.
        EXPECT_EQ(g_vis_slot_table[5].picture, 4);
        EXPECT_EQ(texel(5, 0, 0), 0xFF00FF00u);
    }
    EXPECT_EQ(g_vis_slot_table[0].loaded, 0);
}

// The back buffer into a slot's picture, with drawing paused; nothing in the game calls it.
TEST_F(PictureLoad, BackSurfaceCopiesIntoASlot) {
    create_slot(6, 640, 480);
    ASSERT_NE(g_visual_bank->GetVisual(6), nullptr);
    set_sprite(0, 0, 0, 640, 480, -1, 0, 0);
    for (i32 k = 0; k < 4; ++k) set_sprite_corner_colour(0, k, 128, 0, 128, 0);
    ASSERT_TRUE(g_d3d_manager->BeginFrame());
    set_frame_render_states();
    snap = std::make_unique<cSpriteSnapshot>();
    snapshot_sprites(snap.get());
    draw_front_sprites(*snap);
    struct Case { i32 slot; bool copied; };
    const Case cases[] = {{6, true}, {7, false}, {25, false}, {-1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        EXPECT_EQ(copy_back_surface_to_slot(c.slot), c.copied);
    }
    g_d3d_manager->EndFrame();
    EXPECT_EQ(texel(6, 10, 10), 0xFF00FF00u);
    EXPECT_EQ(texel(6, 639, 479), 0xFF00FF00u);
}

TEST_F(PictureLoad, ReloadReplacesAndCopyCarriesThePictureNumber) {
    load_vis(1, 1);
    load_vis(1, 2);
    EXPECT_EQ(g_quit_request.load(), 0);
    EXPECT_EQ(g_vis_slot_table[1].picture, 2);
    EXPECT_EQ(g_visual_bank->GetVisual(1)->Width(), 16u);

    // Without a script thread the bank operations report false (drawing stays off), so only their
    // effects are checked here.
    load_vis(2, 1);
    copy_slot(3, 2);
    EXPECT_EQ(g_vis_slot_table[3].loaded, 1);
    EXPECT_EQ(g_vis_slot_table[3].picture, 1);
    EXPECT_EQ(texel(3, 299, 19), texel(2, 299, 19));

    // Onto itself or onto the glyph bank: refused, nothing changes.
    const u32 glyph = texel(0, 0, 0);
    EXPECT_FALSE(copy_slot(2, 2));
    EXPECT_FALSE(copy_slot(0, 2));
    EXPECT_FALSE(copy_slot(25, 2));
    EXPECT_NE(g_visual_bank->GetVisual(2), nullptr);
    EXPECT_EQ(texel(0, 0, 0), glyph);

    // A half-transparent picture composited onto itself stays as it was.
    load_vis(4, 2);
    const u32 half = texel(4, 1, 1);
    EXPECT_FALSE(composite_slot(4, 0, 0, 16, 16, 4, 0, 0));
    EXPECT_EQ(texel(4, 1, 1), half);
    composite_slot(5, 0, 0, 16, 16, 4, 0, 0);  // onto an empty slot: the bank refuses, no crash

    release_slot(0);
    EXPECT_NE(g_visual_bank->GetVisual(0), nullptr);
    release_slot(3);
    EXPECT_EQ(g_visual_bank->GetVisual(3), nullptr);
    EXPECT_EQ(g_vis_slot_table[3].loaded, 0);
}

TEST_F(PictureLoad, ModeSwitchKeepsEditedPicturesAndGlyphs) {
    load_vis(1, 4);
    negate_slot(1);
    const u32 negated = texel(1, 3, 3);
    EXPECT_EQ(negated, 0xFFFF00FFu);
    cTexture* glyphs = glyph_texture(0);
    ASSERT_NE(glyphs, nullptr);
    pf::gfx::D3DLOCKED_RECT r{};
    ASSERT_EQ(glyphs->GetTexture()->LockRect(0, &r, nullptr, 0), pf::gfx::D3D_OK);
    static_cast<u32*>(r.pBits)[5] = 0xFFABCDEFu;
    glyphs->GetTexture()->UnlockRect(0);

    keep_char_bank();
    restore_visual_bank();
    EXPECT_EQ(texel(1, 3, 3), negated);
    EXPECT_EQ(texel(0, 5, 0), 0xFFABCDEFu);
    EXPECT_EQ(g_vis_slot_table[1].picture, 4);
}

// The render thread draws slot 1 frame after frame while the script side reloads it: each load
// waits until the render thread is between frames and holds it off until done.
class ThreadPictureLoad : public PictureLoad {};

class FrameSubsystems : public trk_test::RecordingSubsystems {
public:
    bool BeginFrame() override { return frame_begin(); }
    void DrawBackPass() override {
        frame_back_pass();
        frames.fetch_add(1);
    }
    void DrawTextPass() override { frame_text_pass(); }
    void DrawFrontPass() override { frame_front_pass(); }
    void EndFrame() override { frame_end(); }
    std::atomic<int> frames{0};
};

std::atomic<bool> g_script_stop{false};

pf::DWORD idle_script_thread(void*) {
    while (!g_script_stop.load()) pf::Sleep(1);
    return 0;
}

TEST_F(ThreadPictureLoad, LoadsPauseTheRenderThread) {
    FrameSubsystems subsystems;
    load_vis(1, 1);
    set_sprite(layer_record(0), 0, 0, 300, 20, 1, 0, 0);
    commit_sprites();

    g_script_stop.store(false);
    cHThread* threads = new cHThread;
    ASSERT_TRUE(threads->Init(2));
    g_game_threads.store(threads);
    ASSERT_TRUE(threads->Create(0, idle_script_thread));
    ASSERT_TRUE(threads->Create(1, render_thread_proc));
    threads->SetSleep(1, 1);
    threads->Resume(-1);

    for (int i = 1; i <= 20; ++i) {
        load_vis(1, i % 2 ? 1 : 4);
        while (subsystems.frames.load() < i) pf::Sleep(1);
    }
    EXPECT_EQ(g_quit_request.load(), 0);

    g_script_stop.store(true);
    threads->End(0);
    threads->End(1);
    g_game_threads.store(nullptr);
    delete threads;
    EXPECT_GE(subsystems.frames.load(), 20);
}

}  // namespace

namespace {

class GraphicsStart : public SceneTest {};

TEST_F(GraphicsStart, FailedStepsNameThemselves) {
    release_graphics();
    struct Case {
        pf::gfx::Call call;
        const char* box;
    };
    const Case cases[] = {
        {pf::gfx::Call::CreateVertexBuffer, "ビジュアル描画の初期化に失敗しました。"},
        {pf::gfx::Call::CreateTexture, "文字バンクの作成に失敗しました。メモリが不足しています。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        boxes.clear();
        pf::gfx::inject_failure(c.call, 1, pf::gfx::D3DERR_OUTOFVIDEOMEMORY);
        EXPECT_FALSE(init_graphics());
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], c.box);
        release_graphics();
        EXPECT_EQ(g_sprite_renderer, nullptr);
        EXPECT_EQ(g_visual_bank, nullptr);
    }
    pf::gfx::reset_test_hooks();
    EXPECT_TRUE(init_graphics());
    EXPECT_EQ(g_sprite_records[100].owner, 0xFF);
    EXPECT_EQ(g_sprite_records[441].scale_x, 100);
    // The glyph bank: 768 x 512 in 4 x 3 tiles.
    cVisual* bank = g_visual_bank->GetVisual(0);
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(bank->Width(), 768u);
    EXPECT_EQ(bank->Height(), 512u);
    EXPECT_EQ(bank->TilesX(), 4);
    EXPECT_EQ(bank->TilesY(), 3);
}

// Font sources that fail the font steps: no face at all, or a listed face that cannot be made.
class NoFonts : public pf::font::GlyphSource {
public:
    explicit NoFonts(bool listed) : m_listed(listed) {}
    std::vector<pf::font::FamilyInfo> ListFamilies() override {
        if (!m_listed) return {};
        return {{"Song", 134, 4}};
    }
    std::unique_ptr<pf::font::Face> CreateFace(const std::string&, int, int) override { return nullptr; }

private:
    bool m_listed;
};

// No face listed stops the start with its message; a listed face that cannot be made does not:
// the game starts without text rather than not at all.
TEST_F(GraphicsStart, FontStepsFailWithTheirOwnMessage) {
    release_graphics();
    for (bool listed : {false, true}) {
        SCOPED_TRACE(listed);
        NoFonts fonts(listed);
        pf::font::set_glyph_source(&fonts);
        boxes.clear();
        EXPECT_EQ(init_graphics(), listed);
        pf::font::set_glyph_source(nullptr);
        if (listed) {
            EXPECT_TRUE(boxes.empty());
            EXPECT_NE(g_visual_bank, nullptr);
        } else {
            ASSERT_FALSE(boxes.empty());
            EXPECT_EQ(boxes.back(), "フォントの初期化に失敗しました。");
            EXPECT_EQ(g_visual_bank, nullptr);  // later steps did not run
        }
        release_graphics();
    }
    EXPECT_TRUE(init_graphics());
}

}  // namespace
