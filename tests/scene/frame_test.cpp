#include "scene/frame.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <thread>

#include "core/config_table.h"
#include "core/env_config.h"
#include "graphics/texture.h"
#include "golden.h"
#include "scene/script_scene.h"
#include "scene/text_sprites.h"
#include "scene/thumbnail.h"
#include "scene_fixture.h"

namespace {

u32 rgb(const std::vector<u32>& back, int x, int y) { return back[y * 640 + x] & 0xFFFFFF; }

class SceneGolden : public SceneTest {};

// A background, two characters (one tinted and rotated, one scaled with a faded corner), a small
// picture on layer 63 that must not show, and a front rectangle of four corner colours, all set
// through the script's commands.
TEST_F(SceneGolden, PicturesPlacedColouredRotatedAndScaled) {
    write_picture(1, 640, 480, [](u32 x, u32 y) {
        return 0xFF000000u | (x * 255 / 639) << 16 | (y * 255 / 479) << 8 | (((x + y) & 64) ? 0x60u : 0x20u);
    });
    write_picture(2, 160, 200, [](u32 x, u32 y) {
        const int dx = int(x) - 80, dy = int(y) - 100;
        const int d = dx * dx * 100 / 64 + dy * dy * 64 / 100;  // an ellipse of 80 x 100
        const u32 a = d < 4900 ? 255u : d < 6400 ? 128u : 0u;
        return a << 24 | 0xFF0000u | (y & 0xFF) << 8 | (x & 0xFF);
    });
    write_picture(3, 64, 64, [](u32 x, u32 y) { return ((x / 8 + y / 8) & 1) ? 0xFFFFFFFFu : 0xFF000000u; });
    script_scene_install();
    cScriptScene& s = *g_script_scene;
    s.VbLoad(1, 1);
    s.VbLoad(2, 2);
    s.VbLoad(3, 3);
    s.Layer(0, 0, 0, 640, 480, 1, 0, 0);
    s.Layer(2, 60, 100, 160, 200, 2, 0, 0);
    s.LayerColor(2, 128, 128, 96, 96);
    s.LayerRot(2, 140, 200, 30);
    s.Layer(4, 380, 120, 160, 200, 2, 0, 0);
    s.LayerZoom(4, 460, 220, 150, 120);
    s.LayerCorner(4, 2, 32, 128, 128, 128);
    s.Layer(10, 288, 16, 64, 64, 3, 0, 0);
    s.Layer(63, 0, 0, 640, 480, 3, 0, 0);
    s.Frame();
    set_sprite(0, 20, 380, 600, 80, -1, 0, 0);
    set_sprite_corner_colour(0, 0, 96, 128, 0, 0);
    set_sprite_corner_colour(0, 1, 96, 0, 128, 0);
    set_sprite_corner_colour(0, 2, 96, 0, 0, 128);
    set_sprite_corner_colour(0, 3, 96, 128, 128, 128);

    const std::vector<u32> back = draw();
    expect_golden(back, "scene_frame.png", 300);
    // The background shows through where nothing covers it; the small picture at integer
    // positions maps its texels exactly.
    EXPECT_EQ(rgb(back, 0, 0), 0x000020u);
    EXPECT_EQ(rgb(back, 288, 16), 0x000000u);
    EXPECT_EQ(rgb(back, 296, 16), 0xFFFFFFu);
    script_reset_services();
}

using Frame = SceneTest;

TEST_F(Frame, BackPassNeverDrawsScriptLayer63) {
    write_picture(3, 64, 64, [](u32, u32) { return 0xFFFFFFFFu; });
    load_vis(3, 3);
    set_sprite(layer_record(63), 0, 0, 64, 64, 3, 0, 0);
    set_sprite(layer_record(62), 100, 0, 64, 64, 3, 0, 0);
    commit_sprites();
    const std::vector<u32> back = draw();
    EXPECT_EQ(rgb(back, 10, 10), 0u);
    EXPECT_EQ(rgb(back, 110, 10), 0xFFFFFFu);
}

TEST_F(Frame, NegativeSlotDrawsAPlainRectangleWithTheBottomColoursSwapped) {
    set_sprite(5, 100, 100, 64, 32, -1, 0, 0);
    set_sprite_effect(5, 2, 8, 8, 8);
    set_sprite_rotation(5, 0, 0, 0, 0, 45);
    set_sprite_centre_scale(5, 0, 0, 300, 300);
    set_sprite_corner_colour(5, 0, 128, 128, 0, 0);
    set_sprite_corner_colour(5, 1, 128, 0, 128, 0);
    set_sprite_corner_colour(5, 2, 128, 0, 0, 128);  // bottom-left in the record
    set_sprite_corner_colour(5, 3, 128, 128, 128, 128);
    const std::vector<u32> back = draw();
    EXPECT_EQ(rgb(back, 100, 100), 0xFF0000u);
    EXPECT_EQ(rgb(back, 99, 100), 0u);   // neither rotated nor scaled
    EXPECT_EQ(rgb(back, 164, 100), 0u);
    // The batch takes corner 2 as its bottom right: white lands bottom left, blue bottom right.
    EXPECT_GT(rgb(back, 100, 131) & 0xFF, 0xE0u);
    EXPECT_GT(rgb(back, 100, 131) >> 16, 0xE0u);
    EXPECT_LT(rgb(back, 163, 131) >> 16, 0x20u);
}

// Each channel of `got` within `tolerance` of `want` (0xRRGGBB).
bool near_rgb(u32 got, u32 want, int tolerance) {
    for (int shift : {0, 8, 16}) {
        const int d = int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF);
        if (d > tolerance || d < -tolerance) return false;
    }
    return true;
}

// The draw routines the frame passes do not use: each puts its picture where it says, in its
// colours, and leaves black where its turn or stretch moved it away from.
TEST_F(Frame, UnusedDrawRoutinesDrawWhatTheyAreGiven) {
    write_picture(3, 64, 64, [](u32, u32) { return 0xFFFFFFFFu; });
    load_vis(3, 3);
    auto all = [](i16 a, i16 r, i16 g, i16 b) {
        std::array<cCornerColour, 4> c;
        c.fill(cCornerColour{a, r, g, b});
        return c;
    };
    const auto green = all(128, 0, 128, 0), blue = all(128, 0, 0, 128), cyan = all(128, 0, 128, 128);
    cSpriteRecord picture{};
    picture.x = 200;
    picture.y = 200;
    picture.width = picture.height = 32;
    picture.slot = 3;
    picture.centre_x = picture.centre_y = 216;
    picture.scale_x = picture.scale_y = 100;
    cSpriteRecord plain = picture;
    plain.slot = -1;
    for (cCornerColour& c : plain.corner) c = {255, 100, 0, 0};
    struct Case {
        const char* name;
        std::function<void()> draw;
        int in_x, in_y;  // a pixel it covers, of colour `rgb`
        u32 rgb;
        int out_x, out_y;  // a pixel it leaves black
    };
    const std::vector<Case> cases = {
        {"a slot tinted and stretched to twice its width",
         [] { draw_slot_tinted(3, 10, 10, 128, 64, 0, 0, 64, 32, cCornerColour{64, 64, 32, 0}); }, 120, 40,
         0xFC7C00, 140, 40},
        {"a slot turned a quarter about its centre",
         [&] { draw_slot_ex(3, 300, 100, 64, 16, 0, 0, 332, 108, 90, 100, 100, green.data()); }, 332, 80, 0x00FF00,
         304, 108},
        {"a record's slot in given colours", [&] { draw_sprite_record(picture, blue.data()); }, 210, 210, 0x0000FF,
         240, 210},
        {"a record as a rectangle of its colours undoubled", [&] { draw_colour_record(plain); }, 210, 210, 0x640000,
         199, 210},
        {"a coloured quad turned 45 degrees about the screen centre",
         [&] { draw_colour_quad(300, 220, 40, 40, 45.0f, cyan.data()); }, 320, 240, 0x00FFFF, 302, 222},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(g_d3d_manager->BeginFrame());
        set_frame_render_states();
        c.draw();
        const std::vector<u32> back = g_d3d_device->read_back_buffer();
        g_d3d_manager->EndFrame();
        EXPECT_TRUE(near_rgb(rgb(back, c.in_x, c.in_y), c.rgb, 4)) << std::hex << rgb(back, c.in_x, c.in_y);
        EXPECT_EQ(rgb(back, c.out_x, c.out_y), 0u);
    }
}

// A frame through the render thread's passes leaves the device in the 13 states it sets.
TEST_F(Frame, TheFrameSetsItsRenderStates) {
    using namespace pf::gfx;
    using pf::DWORD;
    using pf::FALSE;
    using pf::TRUE;
    struct Render { D3DRENDERSTATETYPE state; DWORD value; };
    struct Stage { D3DTEXTURESTAGESTATETYPE state; DWORD value; };
    const Render render[] = {
        {D3DRS_LIGHTING, FALSE},         {D3DRS_SPECULARENABLE, FALSE},  {D3DRS_ZENABLE, FALSE},
        {D3DRS_COLORVERTEX, TRUE},       {D3DRS_ALPHABLENDENABLE, TRUE}, {D3DRS_ALPHAREF, 128},
        {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA}, {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
    };
    const Stage stage[] = {
        {D3DTSS_ALPHAOP, D3DTOP_MODULATE}, {D3DTSS_ALPHAARG1, D3DTA_TEXTURE}, {D3DTSS_ALPHAARG2, D3DTA_DIFFUSE},
        {D3DTSS_MINFILTER, D3DTEXF_POINT}, {D3DTSS_MAGFILTER, D3DTEXF_POINT},
    };
    // Every state starts elsewhere, so each value read back is one the frame set.
    for (const Render& r : render) g_d3d_device->SetRenderState(r.state, r.value + 1);
    for (const Stage& s : stage) g_d3d_device->SetTextureStageState(0, s.state, s.value + 1);
    write_picture(3, 64, 64, [](u32, u32) { return 0xFFFFFFFFu; });
    load_vis(3, 3);
    set_sprite(layer_record(0), 0, 0, 64, 64, 3, 0, 0);
    set_sprite(0, 100, 100, 32, 32, -1, 0, 0);
    commit_sprites();
    ASSERT_TRUE(frame_begin());
    frame_back_pass();
    frame_text_pass();
    frame_front_pass();
    for (const Render& r : render) {
        DWORD value = 0xDEAD;
        EXPECT_EQ(g_d3d_device->GetRenderState(r.state, &value), D3D_OK);
        EXPECT_EQ(value, r.value) << "render state " << r.state;
    }
    for (const Stage& s : stage) {
        DWORD value = 0xDEAD;
        EXPECT_EQ(g_d3d_device->GetTextureStageState(0, s.state, &value), D3D_OK);
        EXPECT_EQ(value, s.value) << "stage state " << s.state;
    }
    frame_end();
}

// Glyph texture 0 of the bank filled with opaque white.
void white_glyph_texture() {
    cTexture* t = glyph_texture(0);
    ASSERT_NE(t, nullptr);
    pf::gfx::D3DLOCKED_RECT r{};
    ASSERT_EQ(t->GetTexture()->LockRect(0, &r, nullptr, 0), pf::gfx::D3D_OK);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) static_cast<u32*>(r.pBits)[y * r.Pitch / 4 + x] = 0xFFFFFFFFu;
    t->GetTexture()->UnlockRect(0);
}

// A white glyph of texture 0 at (x, y), drawn in palette colour 1 (white).
void place_glyph(i32 rec, i16 x, i16 y, u8 active, i16 alpha) {
    text_palette_reset();
    g_text_colour_index[rec - SPRITE_TEXT_FIRST] = {1, 0};
    cSpriteTableLock lock;
    cSpriteRecord& r = g_sprite_records[rec];
    r.x = x;
    r.y = y;
    r.width = 26;
    r.height = 26;
    r.src_x = 0;
    r.src_y = 0;
    r.slot = 0;
    r.active = active;
    r.owner = 0;
    r.corner[0].a = alpha;
}

TEST_F(Frame, TextAlphaRisesByThirtyTwoPerDrawnFrame) {
    white_glyph_texture();
    place_glyph(16, 10, 10, 1, 128);
    place_glyph(17, 60, 10, 3, 128);  // hidden
    const i16 expected[] = {160, 192, 224, 255, 255};
    for (i16 want : expected) {
        draw();
        EXPECT_EQ(g_sprite_records[16].corner[0].a, want);
        EXPECT_EQ(g_sprite_records[17].corner[0].a, 128);
    }
    const std::vector<u32> back = draw();
    EXPECT_NE(rgb(back, 20, 20), 0u);
    EXPECT_EQ(rgb(back, 70, 20), 0u);
}

TEST_F(Frame, TextShadowAndGlyphTexturesOutsideTheBank) {
    white_glyph_texture();
    // Record 280 lies past the text sprites but is walked by the text pass; its slot field names
    // texture -1, which the bank does not have. Record 281 names texture 12 (window 6).
    place_glyph(16, 10, 10, 1, 255);
    place_glyph(280, 100, 10, 1, 255);
    g_sprite_records[280].slot = -1;
    place_glyph(281, 200, 10, 1, 255);
    g_sprite_records[281].slot = 60;
    g_text_colour_index[0] = {1, 1};  // a white shadow, so it shows on black
    for (i32 shadow : {0, 1}) {
        SCOPED_TRACE(shadow);
        g_env_config.SetTextShadowOn(shadow);
        const std::vector<u32> back = draw();
        EXPECT_EQ(rgb(back, 20, 20), 0xFFFFFFu);
        EXPECT_EQ(rgb(back, 36, 36), shadow ? 0xFFFFFFu : 0u);  // only the shadow reaches (x+26, y+26)
        EXPECT_EQ(rgb(back, 110, 20), 0u);
        EXPECT_EQ(rgb(back, 210, 20), 0u);
    }
    g_env_config.SetTextShadowOn(0);
}

TEST_F(Frame, AFullTextBatchIsDrawnNotDropped) {
    white_glyph_texture();
    g_env_config.SetTextShadowOn(1);
    // 200 glyphs of one texture with shadows need 400 quads, more than the batch holds.
    for (i32 i = 0; i < 200; ++i) place_glyph(16 + i, i16(i % 20 * 30), i16(i / 20 * 30), 1, 255);
    const std::vector<u32> back = draw();
    g_env_config.SetTextShadowOn(0);
    EXPECT_NE(rgb(back, 19 * 30 + 5, 9 * 30 + 5), 0u);
    EXPECT_NE(rgb(back, 5, 5), 0u);
}

TEST_F(Frame, ThumbnailIsADownsampleOfTheFrame) {
    write_picture(1, 640, 480, [](u32 x, u32 y) { return 0xFF000000u | x << 12 | y << 2; });
    load_vis(1, 1);
    set_sprite(layer_record(0), 0, 0, 640, 480, 1, 0, 0);
    commit_sprites();
    // The benchmark overlay, a white band over the top rows, is drawn after the capture.
    const std::vector<u32> plain = draw();
    g_config_table[cfg::TRK_FRON].value.store(1);
    set_frame_overlay([] {
        const u16 white[16] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
        draw_colour_rect(0, 0, 640, 64, white);
    });
    g_thumbnail_request.store(1);
    const std::vector<u32> back = draw();
    set_frame_overlay(nullptr);
    g_config_table[cfg::TRK_FRON].value.store(0);
    EXPECT_EQ(rgb(back, 0, 0), 0xFFFFFFu);
    ASSERT_EQ(g_thumbnail_request.load(), 0);
    ASSERT_EQ(g_thumbnail_result.load(), 1);
    ASSERT_NE(g_thumbnail_bits, nullptr);
    for (int r = 0; r < THUMBNAIL_HEIGHT; ++r)
        for (int c = 0; c < THUMBNAIL_WIDTH; ++c)
            ASSERT_EQ(g_thumbnail_bits[r * 80 + c], plain[r * 8 * 640 + c * 8] | 0xFF000000u) << r << " " << c;
}

TEST_F(Frame, ThumbnailRequestWithoutFramesGivesUp) {
    EXPECT_FALSE(request_thumbnail());
    EXPECT_EQ(g_thumbnail_bits, nullptr);
    EXPECT_EQ(g_thumbnail_request.load(), 0);
    // A frame drawn afterwards captures nothing.
    draw();
    EXPECT_EQ(g_thumbnail_bits, nullptr);
    // Held by value, the failed thumbnail is opaque black, ready to be stored.
    auto thumb = std::make_unique<cThumbnail>();
    thumb->pixels[7] = 0x12345678u;
    EXPECT_FALSE(request_thumbnail(*thumb));
    for (u32 p : thumb->pixels) ASSERT_EQ(p, 0xFF000000u);
}

class ThreadThumbnail : public SceneTest {};

TEST_F(ThreadThumbnail, RequestFromAnotherThreadGetsTheNextFrame) {
    std::atomic<int> answer{-1};
    std::thread requester([&] { answer.store(request_thumbnail() ? 1 : 0); });
    while (answer.load() < 0) draw();
    requester.join();
    EXPECT_EQ(answer.load(), 1);
    EXPECT_NE(g_thumbnail_bits, nullptr);
}

TEST_F(ThreadThumbnail, ByValueRequestCopiesTheCapturedFrame) {
    // Two plain rectangles, red on the left half and blue on the right.
    set_sprite(5, 0, 0, 320, 480, -1, 0, 0);
    set_sprite_colour(5, 128, 128, 0, 0);
    set_sprite(6, 320, 0, 320, 480, -1, 0, 0);
    set_sprite_colour(6, 128, 0, 0, 128);
    auto thumb = std::make_unique<cThumbnail>();
    std::atomic<int> answer{-1};
    std::thread requester([&] { answer.store(request_thumbnail(*thumb) ? 1 : 0); });
    std::vector<u32> back;
    while (answer.load() < 0) back = draw();
    requester.join();
    ASSERT_EQ(answer.load(), 1);
    for (int r = 0; r < THUMBNAIL_HEIGHT; r += 7)
        for (int c = 0; c < THUMBNAIL_WIDTH; c += 3)
            ASSERT_EQ(thumb->pixels[r * 80 + c], back[r * 8 * 640 + c * 8] | 0xFF000000u) << r << " " << c;
    EXPECT_EQ(thumb->pixels[0], 0xFFFF0000u);
    EXPECT_EQ(thumb->pixels[79], 0xFF0000FFu);
}

}  // namespace
