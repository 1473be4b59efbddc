/*
 * Follows a glyph on its way to the screen: new_text_sprite takes a free record and the next
 * texture cell and draws the glyph there, place_text_sprite puts the record at the script's
 * cursor, and show_window_text and clear_window_text act on the records one window owns. The cell
 * counter and the last sprite number are shared by the windows, so the order of calls decides
 * which cell and record a glyph gets. Further tests cover the palette, the mode icons, the button
 * picture, the window base and the wait cursor.
 */
#include "scene/text_sprites.h"

#include <cstring>
#include <memory>
#include <vector>

#include "app/engine_window_hooks.h"
#include "core/env_config.h"
#include "core/window_proc.h"
#include "graphics/glyph_font.h"
#include "graphics/texture.h"
#include "graphics/visual_bank.h"
#include "platform/os/clock.h"
#include "scene/message_window.h"
#include "scene/sprite_records.h"
#include "script/game_services.h"
#include "script/script_memory.h"
#include "script/text_engine.h"
#include "tests/graphics/device_fixture.h"
#include "tests/support/scripted_glyphs.h"

using namespace pf;
using namespace pf::gfx;

namespace {

// Lets the captureless lambda passed to set_glyph_texture_source reach the running fixture's
// textures; null between tests.
std::vector<std::unique_ptr<cTexture>>* g_textures = nullptr;

// Eight glyph textures (four windows x two halves), a glyph font on scripted glyphs and the
// engine's text state at start-up.
class TextSpritesTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        create_ready();
        ASSERT_TRUE(script_alloc());
        std::memset(g_sprite_records, 0, sizeof g_sprite_records);
        reset_all_sprites();
        text_engine_reset();
        text_sprites_reset();
        text_palette_reset();
        text_sprites_install();
        g_text_hooks.thread_alive = [] { return true; };
        for (int i = 0; i < 8; ++i) {
            textures.push_back(std::make_unique<cTexture>());
            ASSERT_TRUE(textures.back()->Create(0, 256, 256, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED));
        }
        g_textures = &textures;
        // The index is window * 2 + half, so window 1 has textures 2 and 3. Numbers past the eight
        // give null.
        set_glyph_texture_source([](u32 i) { return i < g_textures->size() ? (*g_textures)[i].get() : nullptr; });
        glyphs.families = {{"\xCB\xCE\xCC\xE5", 134, 4}};
        glyphs.SetBox(U'\u554A', 20, 20, 2, 20, 26, 255);  // 啊 = B0 A1
        g_glyph_font = new cGlyphFont;
        ASSERT_TRUE(g_glyph_font->GetFontList());
        // The size of 26 matches the 26-texel cells that the expected src_x and src_y values count
        // in.
        ASSERT_TRUE(g_glyph_font->SetFont(0, 26, 400));
        g_env_config.SetTextAntiAlias(1);
    }
    void TearDown() override {
        delete g_glyph_font;
        g_glyph_font = nullptr;
        // The source goes before g_textures is cleared, because its lambda dereferences that
        // pointer without a check.
        set_glyph_texture_source(nullptr);
        g_textures = nullptr;
        g_text_hooks = {};
        g_window_part_hooks = {};
        script_free();
        DeviceTest::TearDown();
    }
    // Alpha of a texel of glyph texture t.
    u8 Alpha(int t, int x, int y) {
        D3DLOCKED_RECT r{};
        EXPECT_EQ(textures[t]->GetTexture()->LockRect(0, &r, nullptr, 0), D3D_OK);
        // A8R8G8B8 lies in memory as blue, green, red, alpha, hence the + 3. Rows are stepped by
        // Pitch, which may be larger than 256 * 4.
        u8 a = static_cast<u8*>(r.pBits)[y * r.Pitch + x * 4 + 3];
        textures[t]->GetTexture()->UnlockRect(0);
        return a;
    }
    const cSpriteRecord& Text(int n) { return g_sprite_records[SPRITE_TEXT_FIRST + n]; }

    trk_test::ScriptedGlyphs glyphs;
    std::vector<std::unique_ptr<cTexture>> textures;
};

TEST_F(TextSpritesTest, SpritesAndCellsAreTakenInTurn) {
    g_text_color = 5;
    g_text_color2 = 9;
    u8 first = new_text_sprite(0xB0A1);
    EXPECT_EQ(first, 1);  // the search starts after sprite 0
    EXPECT_EQ(Text(1).owner, 0);
    EXPECT_EQ(Text(1).slot, 0);
    EXPECT_EQ(Text(1).src_x, 0);
    EXPECT_EQ(Text(1).src_y, 0);
    EXPECT_EQ(Text(1).active, 0);  // placed later
    EXPECT_EQ(g_text_colour_index[1].text, 5);
    EXPECT_EQ(g_text_colour_index[1].shadow, 9);
    EXPECT_EQ(Alpha(0, 2, 1), 255);  // drawn white into cell 0 of window 0's first texture

    struct Case { int counter; int half; int x; int y; };
    // A texture holds 9 x 9 = 81 cells of 26 texels, so counters from 81 on fall in the second
    // half. 161 - 81 = 80 is row 8, column 8, at 8 * 26 = 208; 10 is row 1, column 1, at 26, 26.
    for (Case c : {Case{81, 1, 0, 0}, {161, 1, 208, 208}, {0, 0, 0, 0}, {10, 0, 26, 26}}) {
        SCOPED_TRACE(c.counter);
        g_glyph_cell_counter = c.counter;
        u8 n = new_text_sprite(0xB0A1);
        EXPECT_EQ(Text(n).slot, c.half);
        EXPECT_EQ(Text(n).src_x, c.x);
        EXPECT_EQ(Text(n).src_y, c.y);
    }
    EXPECT_EQ(g_glyph_cell_counter, 11);
}

TEST_F(TextSpritesTest, WindowsTakingGlyphsAlternatelyUseEveryOtherCell) {
    for (int i = 0; i < 4; ++i) {
        g_current_window = static_cast<u16>(i % 2 ? 2 : 1);
        u8 n = new_text_sprite(0xB0A1);
        // The slot is window * 10 plus the half, which is 0 here since the counter stays below 81.
        // The counter runs on across windows, so src_x goes 0, 26, 52, 78.
        EXPECT_EQ(Text(n).slot, g_current_window * 10);
        EXPECT_EQ(Text(n).src_x, i * 26);
    }
    // Window 1 (textures 2, 3) holds cells 0 and 2, window 2 (textures 4, 5) cells 1 and 3.
    EXPECT_EQ(Alpha(2, 2, 1), 255);
    EXPECT_EQ(Alpha(2, 26 + 2, 1), 0);
    EXPECT_EQ(Alpha(2, 52 + 2, 1), 255);
    EXPECT_EQ(Alpha(4, 26 + 2, 1), 255);
    EXPECT_EQ(Alpha(4, 2, 1), 0);
}

TEST_F(TextSpritesTest, PlainGlyphsStayInsideTheirCell) {
    g_env_config.SetTextAntiAlias(0);
    g_glyph_cell_counter = 1;
    new_text_sprite(0xB0A1);  // cell 1 at x 26
    // Setting the counter back draws cell 0 after its right-hand neighbour; a write wider than 26
    // texels would wipe the ink checked at x = 28.
    g_glyph_cell_counter = 0;
    new_text_sprite(0xB0A1);  // cell 0 must not blank cell 1
    EXPECT_EQ(Alpha(0, 26 + 2, 1), 255);
    EXPECT_EQ(Alpha(0, 2, 1), 255);
}

TEST_F(TextSpritesTest, PlacingShowsTheSpriteAtTheCursorAndKeepsItsFade) {
    u8 n = new_text_sprite(0xB0A1);
    // Stands for a fade already under way: placing must keep this corner's alpha at 128, while
    // corner 3 is expected at 255.
    g_sprite_records[SPRITE_TEXT_FIRST + n].corner[0].a = 128;
    g_script_vars[31] = 77;
    g_script_vars[32] = 355;
    cGlyphEntry e{n, 0xB0A1, 1, 0, 0x83, 0};
    place_text_sprite(e);
    const cSpriteRecord& r = Text(n);
    EXPECT_EQ(r.active, 1);
    EXPECT_EQ(r.x, 77);
    EXPECT_EQ(r.y, 355);
    // The centre is the cursor plus half a cell: 77 + 13 = 90 and 355 + 13 = 368.
    EXPECT_EQ(r.centre_x, 90);
    EXPECT_EQ(r.centre_y, 368);
    EXPECT_EQ(r.width, 26);
    EXPECT_EQ(r.corner[0].a, 128);
    EXPECT_EQ(r.corner[0].r, 255);
    EXPECT_EQ(r.corner[3].a, 255);
    e.sprite = 300;  // not a text sprite
    place_text_sprite(e);
}

TEST_F(TextSpritesTest, HidingRestoresTheVisibleSetAndClearingFreesOneWindow) {
    g_script_vars[31] = 10;
    for (int i = 0; i < 3; ++i) {
        g_current_window = static_cast<u16>(i == 2 ? 1 : 0);
        u8 n = new_text_sprite(0xB0A1);
        place_text_sprite({n, 0xB0A1, 1, 0, 0, 0});
    }
    u8 unplaced = new_text_sprite(0xB0A1);  // window 1, never placed
    // Hiding adds 2 to active, so the earlier state can be restored: the placed sprite goes 1 to
    // 3, the unplaced one 0 to 2. Showing takes the 2 away again, and a glyph that was never
    // placed does not appear.
    show_window_text(1, false);
    EXPECT_EQ(Text(3).active, 3);
    EXPECT_EQ(Text(unplaced).active, 2);
    EXPECT_EQ(Text(1).active, 1);
    show_window_text(1, true);
    EXPECT_EQ(Text(3).active, 1);
    EXPECT_EQ(Text(unplaced).active, 0);

    g_current_window = 0;
    clear_window_text();
    EXPECT_EQ(Text(1).owner, 0xFF);
    EXPECT_EQ(Text(2).active, 0);
    EXPECT_EQ(Text(3).active, 1);  // window 1 untouched
    EXPECT_EQ(Alpha(0, 2, 1), 0);   // window 0's textures are cleared
    // Window 1's first glyph took cell 2, after window 0 had used cells 0 and 1, so its ink starts
    // from x = 2 * 26 = 52.
    EXPECT_EQ(Alpha(2, 52 + 2, 1), 255);
    EXPECT_EQ(g_glyph_cell_counter, 4);  // counters are not reset
    EXPECT_EQ(g_last_text_sprite, 4);
}

TEST_F(TextSpritesTest, AllSpritesTakenReportsAndSharesTheLastOne) {
    // Uses up all 256 records. The search starts at 1 and wraps round, so number 0 is taken last,
    // and that is the number later calls get back.
    for (int i = 0; i < 256; ++i) new_text_sprite(0xB0A1);
    EXPECT_TRUE(boxes.empty());
    int cell = g_glyph_cell_counter;
    EXPECT_EQ(new_text_sprite(0xB0A1), 0);  // the number taken last
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "文字スプライトの限界を超えています。\n文章量を減らしてください。");
    EXPECT_EQ(g_glyph_cell_counter, cell);  // nothing drawn
    EXPECT_EQ(new_text_sprite(0xB0A1), 0);
    EXPECT_EQ(boxes.size(), 2u);  // once for every glyph that finds no sprite
}

TEST_F(TextSpritesTest, ClearingAWindowPastTheFourLeavesTheTexturesAlone) {
    u8 n = new_text_sprite(0xB0A1);
    g_current_window = 4;
    // The owner is set by hand so that a window without textures has a record to free; windows 0
    // to 3 are the ones with textures.
    g_sprite_records[SPRITE_TEXT_FIRST + n].owner = 4;
    clear_window_text();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "指定範囲害のウィンドウを削除しようとしています。");
    EXPECT_EQ(Text(n).owner, 0xFF);  // the records are still freed
    EXPECT_EQ(Alpha(0, 2, 1), 255);  // no texture is cleared
    g_current_window = 0;
}

TEST_F(TextSpritesTest, GlyphTexturesAreTheTilesOfTheGlyphBank) {
    set_glyph_texture_source(nullptr);
    EXPECT_EQ(glyph_texture(0), nullptr);  // no bank yet
    g_visual_bank = new cVisualBank;
    ASSERT_TRUE(g_visual_bank->Create(0, 25));
    ASSERT_TRUE(g_visual_bank->CreateBankSpace(0, 768, 512, D3DPOOL_MANAGED));
    cVisual* bank = g_visual_bank->GetVisual(0);
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(glyph_texture(0), bank->GetTile(0));
    EXPECT_NE(glyph_texture(7), nullptr);  // window 3's second texture
    g_current_window = 3;
    // Counter 81 is cell 0 of the second half, so window 3 draws into texture 3 * 2 + 1 = 7, and
    // the texel read below is again x 2, y 1.
    g_glyph_cell_counter = 81;
    new_text_sprite(0xB0A1);
    D3DLOCKED_RECT r{};
    ASSERT_EQ(glyph_texture(7)->GetTexture()->LockRect(0, &r, nullptr, 0), D3D_OK);
    EXPECT_EQ(static_cast<u8*>(r.pBits)[1 * r.Pitch + 2 * 4 + 3], 255);
    glyph_texture(7)->GetTexture()->UnlockRect(0);
    delete g_visual_bank;
    g_visual_bank = nullptr;
}

TEST_F(TextSpritesTest, PaletteAndIndicesPastItFallBackToTheDefaults) {
    EXPECT_EQ(text_palette_colour(27, false).g, 251);
    EXPECT_EQ(text_palette_colour(2, true).r, 255);
    EXPECT_EQ(text_palette_colour(28, false).r, 255);  // text default: entry 1, white
    EXPECT_EQ(text_palette_colour(999, true).r, 1);     // shadow default: entry 0
    text_palette_set(17, 10, 20, 30);
    // The palette ends at entry 27. Reading 28 afterwards still gives entry 1's white, so the
    // ignored write did not reach the default either.
    text_palette_set(28, 99, 99, 99);  // past the palette: ignored
    EXPECT_EQ(text_palette_colour(17, false).b, 30);
    EXPECT_EQ(text_palette_colour(28, false).r, 255);
}

// The auto-mode menu command flips the setting and shows or hides the auto icon with it.
TEST_F(TextSpritesTest, AutoModeCommandUpdatesTheAutoIcon) {
    install_engine_window_hooks();
    const u8 saved = g_env_config.GetAutoMode();
    struct Case { u8 before, after, icon; };
    // Only 0 turns the mode on; 1 and 2 both go to 0, so the command is neither an increment nor a
    // bit flip. The icon follows the new value.
    const Case cases[] = {{0, 1, 1}, {1, 0, 0}, {2, 0, 0}, {0, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.before));
        g_env_config.SetAutoMode(c.before);
        main_window_proc(nullptr, pf::WM_COMMAND, IDM_AUTO_MODE, 0);
        EXPECT_EQ(g_env_config.GetAutoMode(), c.after);
        EXPECT_EQ(g_sprite_records[SPRITE_AUTO_ICON].active, c.icon);
    }
    g_env_config.SetAutoMode(saved);
    game_services_reset();
}

TEST_F(TextSpritesTest, WindowPartsFromSlotNine) {
    // Pictures are counted from 1 and laid out in rows: 4 still stands in the first row, at x 450,
    // and 5 starts the next one at y 39. Number 0 hides the record.
    button_picture_show(5);
    EXPECT_EQ(g_sprite_records[SPRITE_BUTTON_PICTURE].src_x, 0);
    EXPECT_EQ(g_sprite_records[SPRITE_BUTTON_PICTURE].src_y, 39);
    EXPECT_EQ(g_sprite_records[SPRITE_BUTTON_PICTURE].corner[1].g, 128);
    button_picture_show(4);
    EXPECT_EQ(g_sprite_records[SPRITE_BUTTON_PICTURE].src_x, 450);
    EXPECT_EQ(g_sprite_records[SPRITE_BUTTON_PICTURE].src_y, 0);
    button_picture_show(0);
    EXPECT_EQ(g_sprite_records[SPRITE_BUTTON_PICTURE].active, 0);

    static u8 toggle = 1;
    g_window_part_hooks.skip_toggle = [] { return toggle; };
    mode_icons_update(1);
    EXPECT_EQ(g_sprite_records[SPRITE_AUTO_ICON].active, 1);
    EXPECT_EQ(g_sprite_records[SPRITE_SKIP_ICON].active, 1);
    toggle = 2;  // neither on nor off: the icon stays as it is
    mode_icons_update(0);
    EXPECT_EQ(g_sprite_records[SPRITE_AUTO_ICON].active, 0);
    EXPECT_EQ(g_sprite_records[SPRITE_SKIP_ICON].active, 1);
    toggle = 0;
    mode_icons_update(0);
    EXPECT_EQ(g_sprite_records[SPRITE_SKIP_ICON].active, 0);
    // A set variable 96 shows the skip icon even though the toggle hook still answers 0.
    g_script_vars[96] = 1;
    mode_icons_update(0);
    EXPECT_EQ(g_sprite_records[SPRITE_SKIP_ICON].active, 1);

    message_window_base_show();
    EXPECT_EQ(g_sprite_records[SPRITE_WINDOW_BASE].active, 1);
    // The displayed copy lies 64 records above the working one, so this passes only if
    // message_window_base_show commits by itself.
    EXPECT_EQ(g_sprite_records[SPRITE_WINDOW_BASE + 64].src_y, 119);  // committed
    message_window_parts_hide();
    EXPECT_EQ(g_sprite_records[SPRITE_WINDOW_BASE].active, 0);
    EXPECT_EQ(g_sprite_records[SPRITE_SKIP_ICON].active, 0);
}

TEST_F(TextSpritesTest, WaitCursorRunsEightFramesOf151Milliseconds) {
    static bool hidden = true;
    g_window_part_hooks.window_hidden = [] { return hidden; };
    wait_cursor_show();
    EXPECT_EQ(g_sprite_records[SPRITE_WAIT_CURSOR].active, 0);  // the player hid the window
    hidden = false;
    wait_cursor_show();
    const cSpriteRecord& r = g_sprite_records[SPRITE_WAIT_CURSOR];
    EXPECT_EQ(r.active, 1);
    EXPECT_EQ(r.x, 596);
    EXPECT_EQ(r.src_x, 640);
    EXPECT_EQ(r.src_y, 183);
    EXPECT_EQ(r.corner[2].b, 128);

    // The frame the animation stands at, from the record's source.
    auto frame = [&r] { return (r.src_x - 640) / 32 + (r.src_y == 232 ? 4 : 0); };
    pf::clock::ManualClock clock(100000);
    // The starting frame is not assumed, since the animation may have run before; k is read
    // afterwards and later frames are counted from it.
    wait_cursor_animate();  // starts the clock, or steps once after an earlier run
    int k = frame();
    clock.Advance(150);
    wait_cursor_animate();
    EXPECT_EQ(frame(), k);
    // Four frames of 32 texels stand in each row, 0 to 3 at y 183 and 4 to 7 at y 232. Frame 5 is
    // therefore x 640 + 32 = 672, y 232.
    const int xs[8] = {640, 672, 704, 736, 640, 672, 704, 736};
    for (int step = 1; step <= 8; ++step) {
        // 150 ms have passed already without a step, so 1 ms more completes the first 151; later
        // steps need the full time. Eight steps lead back to frame k.
        clock.Advance(step == 1 ? 1 : 151);
        wait_cursor_animate();
        int want = (k + step) % 8;
        EXPECT_EQ(frame(), want);
        EXPECT_EQ(r.src_x, xs[want]);
        EXPECT_EQ(r.src_y, want < 4 ? 183 : 232);
    }
    wait_cursor_hide();
    EXPECT_EQ(r.active, 0);
}

}  // namespace
