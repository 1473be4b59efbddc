#include "graphics/glyph_font.h"

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "device_fixture.h"
#include "graphics/texture.h"
#include "tests/support/scripted_glyphs.h"

using namespace pf;
using namespace pf::gfx;

namespace {

class GlyphFontTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        create_ready();
        glyphs.families = {{"Alpha", 0, 4}, {"@Vertical", 134, 4}, {"\xCB\xCE\xCC\xE5", 134, 4},
                           {"Bitmap", 134, 0}, {"\xBA\xDA\xCC\xE5", 134, 4}};
        // 中 (D6 D0): a 4 x 2 box, full then half coverage, 3 right of the pen, 20 above the baseline.
        font::GlyphImage g;
        g.width = 4;
        g.rows = 2;
        g.left = 3;
        g.top = 20;
        g.advance = 26;
        g.coverage = {255, 128, 0, 255, 255, 255, 255, 255};
        glyphs.SetGlyph(U'\u4E2D', g);
        glyphs.SetBox(U'A', 10, 10, 0, 15, 26, 255);
    }

    void MakeTexture(cTexture& t, D3DFORMAT format = D3DFMT_A8R8G8B8, u32 fill = 0x12345678, int size = 256) {
        ASSERT_TRUE(t.Create(0, size, size, format, D3DPOOL_MANAGED));
        Lock(t, [&](u8* bits, int pitch) {
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x) {
                    if (format == D3DFMT_A8R8G8B8) std::memcpy(bits + y * pitch + x * 4, &fill, 4);
                    else std::memcpy(bits + y * pitch + x * 2, &fill, 2);
                }
        });
    }
    template <class F>
    void Lock(cTexture& t, F f) {
        D3DLOCKED_RECT r{};
        ASSERT_EQ(t.GetTexture()->LockRect(0, &r, nullptr, 0), D3D_OK);
        f(static_cast<u8*>(r.pBits), r.Pitch);
        t.GetTexture()->UnlockRect(0);
    }
    u32 Texel(cTexture& t, int x, int y) {
        u32 v = 0;
        Lock(t, [&](u8* bits, int pitch) { std::memcpy(&v, bits + y * pitch + x * 4, 4); });
        return v;
    }
    u16 Texel16(cTexture& t, int x, int y) {
        u16 v = 0;
        Lock(t, [&](u8* bits, int pitch) { std::memcpy(&v, bits + y * pitch + x * 2, 2); });
        return v;
    }
    // The texels that differ from `fill`, in a square texture of `size`.
    std::vector<std::pair<int, int>> Changed(cTexture& t, u32 fill = 0x12345678, int size = 256) {
        std::vector<std::pair<int, int>> out;
        Lock(t, [&](u8* bits, int pitch) {
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x) {
                    u32 v;
                    std::memcpy(&v, bits + y * pitch + x * 4, 4);
                    if (v != fill) out.push_back({x, y});
                }
        });
        return out;
    }
    void Ready() {
        ASSERT_TRUE(font.GetFontList());
        ASSERT_TRUE(font.SetFont(0, 26, 400));
    }

    trk_test::ScriptedGlyphs glyphs;
    cGlyphFont font;
};

TEST_F(GlyphFontTest, ListHoldsOnlyChineseTrueTypeFaces) {
    ASSERT_TRUE(font.GetFontList());
    cFontList* list = font.GetList();
    ASSERT_EQ(list->count, 2u);
    EXPECT_STREQ(list->Name(0), "\xCB\xCE\xCC\xE5");
    EXPECT_STREQ(list->Name(1), "\xBA\xDA\xCC\xE5");
    glyphs.families = {{"Alpha", 0, 4}, {"@\xCB\xCE", 134, 4}};
    EXPECT_FALSE(font.GetFontList());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "フォントリストの取得 : 日本語フォントが見つかりませんでした。");
}

TEST_F(GlyphFontTest, FillPassNeverWritesPastTheCountedSlots) {
    cFontList list;
    ASSERT_TRUE(EnumFont(1, &list));
    ASSERT_EQ(list.count, 2u);
    list.count = 1;  // as if a face arrived between the passes
    list.names.reset(new char[cFontList::SLOT]());
    ASSERT_TRUE(EnumFont(0, &list));
    EXPECT_EQ(list.count, 1u);
    EXPECT_STREQ(list.Name(0), "\xCB\xCE\xCC\xE5");
    EXPECT_FALSE(EnumFont(0, nullptr));
}

TEST_F(GlyphFontTest, FaceIndexOutsideTheListMeansTheFirstFace) {
    ASSERT_TRUE(font.GetFontList());
    ASSERT_TRUE(font.SetFont(7, 26, 700));
    EXPECT_EQ(font.GetFaceIndex(), 0u);
    EXPECT_EQ(glyphs.created.back(), "\xCB\xCE\xCC\xE5");
    EXPECT_EQ(font.GetGrayFormat(), GGO_GRAY8_BITMAP);
    ASSERT_TRUE(font.SetFont(1, 26, 400));
    EXPECT_EQ(glyphs.created.back(), "\xBA\xDA\xCC\xE5");
    glyphs.FailCharacter(U'\u3042');  // the probe character
    ASSERT_TRUE(font.SetFont(1, 26, 400));
    EXPECT_EQ(font.GetGrayFormat(), 0u);
    glyphs.no_face = true;  // no face on the machine at all: the game goes on without text
    EXPECT_TRUE(font.SetFont(0, 26, 400));
}

// A face that cannot be made gives way to the default face; with none at all nothing is drawn,
// and either way the font change succeeds.
TEST_F(GlyphFontTest, AFaceThatCannotBeMadeFallsBackToTheDefaultFace) {
    struct Case { std::vector<std::string> missing; bool no_face; const char* used; bool draws; };
    const Case cases[] = {
        {{}, false, "\xCB\xCE\xCC\xE5", true},
        {{"\xCB\xCE\xCC\xE5"}, false, "", true},
        {{"\xCB\xCE\xCC\xE5", ""}, false, nullptr, false},
        {{}, true, nullptr, false},
    };
    ASSERT_TRUE(font.GetFontList());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.used ? c.used : "none");
        glyphs.missing = c.missing;
        glyphs.no_face = c.no_face;
        glyphs.created.clear();
        EXPECT_TRUE(font.SetFont(0, 26, 400));
        ASSERT_FALSE(glyphs.created.empty());
        EXPECT_EQ(glyphs.created.front(), "\xCB\xCE\xCC\xE5");  // the chosen face is asked for first
        if (c.used) {
            EXPECT_EQ(glyphs.created.back(), c.used);
        }
        cTexture t;
        MakeTexture(t);
        font.DrawText(&t, "\xD6\xD0", 0, 0, RGB(255, 255, 255));
        EXPECT_EQ(!Changed(t).empty(), c.draws);
    }
}

TEST_F(GlyphFontTest, DrawingWithoutAFontChangesNothing) {
    cTexture t;
    MakeTexture(t);
    font.DrawText(&t, "\xD6\xD0", 0, 0, RGB(255, 255, 255));
    EXPECT_TRUE(Changed(t).empty());
    font.ClearTexture(&t);  // clearing needs no font
    EXPECT_EQ(Changed(t, 0).size(), 0u);
    font.ClearTexture(nullptr);
}

TEST_F(GlyphFontTest, PlainWayCopiesTwoCellsOfOneCharacter) {
    Ready();
    font.SetAntiAlias(0);
    cTexture t;
    MakeTexture(t);
    font.DrawText(&t, "\xD6\xD0", 100, 50, RGB(255, 255, 255));
    std::vector<std::pair<int, int>> changed = Changed(t);
    ASSERT_EQ(changed.size(), 52u * 26u);
    for (auto [x, y] : changed) {
        EXPECT_GE(x, 100);
        EXPECT_LE(x, 151);
        EXPECT_GE(y, 50);
        EXPECT_LE(y, 75);
        u32 v = Texel(t, x, y);
        EXPECT_TRUE(v == 0 || v == 0xFFFFFFFFu) << std::hex << v;
    }
    // Ascent 21 (80 % of 26): the box's top row is 21 - 20 = 1 below the cell top.
    EXPECT_EQ(Texel(t, 103, 51), 0xFFFFFFFFu);
    EXPECT_EQ(Texel(t, 103, 50), 0u);
    EXPECT_EQ(Texel(t, 105, 51), 0u);  // no ink: alpha 0 whatever the colour
}

TEST_F(GlyphFontTest, CellsAtTheEdgeAreRefusedAndLongTextIsCutAtTheRowEnd) {
    Ready();
    font.SetAntiAlias(0);
    cTexture t;
    MakeTexture(t);
    font.DrawText(&t, "A", 230, 0, RGB(255, 0, 0));
    font.DrawText(&t, "A", 0, 230, RGB(255, 0, 0));
    EXPECT_TRUE(Changed(t).empty());
    font.DrawText(&t, "A", 229, 229, RGB(255, 0, 0));
    EXPECT_EQ(Changed(t).size(), 26u * 26u);
    EXPECT_EQ(Texel(t, 229, 235), 0xFFFF0000u);  // red ink, alpha 255

    cTexture u;
    MakeTexture(u);
    font.DrawText(&u, "AAAAAAAAAAAAAAAA", 0, 0, RGB(0, 255, 0));  // 416 columns asked
    std::vector<std::pair<int, int>> changed = Changed(u);
    EXPECT_EQ(changed.size(), 256u * 26u);
    for (auto [x, y] : changed) EXPECT_LT(y, 26);
}

TEST_F(GlyphFontTest, GreyWayWritesWhiteWithScaledAlpha) {
    Ready();
    cTexture t;
    MakeTexture(t);
    font.DrawText(&t, "\xD6\xD0", 26, 52, RGB(255, 0, 0));
    ASSERT_EQ(font.IsAntiAlias(), 1);
    // Box at (26 + 3, 52 + 21 - 20), two rows of 4 texels.
    std::vector<std::pair<int, int>> changed = Changed(t);
    EXPECT_EQ(changed.size(), 8u);
    EXPECT_EQ(Texel(t, 29, 53), 0xFFFFFFFFu);  // level 64 -> 255
    EXPECT_EQ(Texel(t, 30, 53), 0x80FFFFFFu);  // level 32 -> 128
    EXPECT_EQ(Texel(t, 31, 53), 0x00FFFFFFu);
    EXPECT_EQ(Texel(t, 32, 54), 0xFFFFFFFFu);

    cTexture s;
    MakeTexture(s, D3DFMT_A4R4G4B4, 0x1234);
    font.DrawText(&s, "\xD6\xD0", 0, 0, 0);
    EXPECT_EQ(Texel16(s, 3, 1), 0xFFFF);
    EXPECT_EQ(Texel16(s, 4, 1), 0x8FFF);
    EXPECT_EQ(Texel16(s, 2, 1), 0x1234);

    // A blank glyph writes one padded row of transparent texels at the pen.
    cTexture b;
    MakeTexture(b);
    font.DrawText(&b, "\xA1\xA1", 0, 0, 0);
    EXPECT_EQ(Changed(b).size(), 4u);
    EXPECT_EQ(Texel(b, 0, 21), 0x00FFFFFFu);
}

TEST_F(GlyphFontTest, GreyGlyphsAreClippedToTheTexture) {
    Ready();
    font::GlyphImage tall;
    tall.width = 60;
    tall.rows = 40;
    tall.left = 20;
    tall.top = -10;  // hangs far below the baseline
    tall.advance = 26;
    tall.coverage.assign(60 * 40, 255);
    glyphs.SetGlyph(U'\u6C49', tall);  // 汉 = BA BA
    cTexture t;
    MakeTexture(t);
    font.DrawText(&t, "\xBA\xBA", 220, 220, 0);
    std::vector<std::pair<int, int>> changed = Changed(t);
    // Columns 240..255 and rows 251..255 lie inside.
    EXPECT_EQ(changed.size(), 16u * 5u);
    // On a larger texture the glyph still ends at the drawing area's last row and column.
    cTexture big;
    MakeTexture(big, D3DFMT_A8R8G8B8, 0x12345678, 512);
    font.DrawText(&big, "\xBA\xBA", 220, 220, 0);
    changed = Changed(big, 0x12345678, 512);
    EXPECT_EQ(changed.size(), 16u * 5u);
    for (const auto& [x, y] : changed) EXPECT_TRUE(x < 256 && y < 256) << x << ", " << y;
    // Above and left of the texture the rectangle is raised to 0 without moving the source.
    tall.left = -5;
    tall.top = 30;
    glyphs.SetGlyph(U'\u6C49', tall);
    cTexture u;
    MakeTexture(u);
    font.DrawText(&u, "\xBA\xBA", 0, 0, 0);
    EXPECT_EQ(Changed(u).size(), 60u * 40u);
    EXPECT_EQ(Texel(u, 0, 0), 0xFFFFFFFFu);
}

TEST_F(GlyphFontTest, FailingOutlineFallsBackToThePlainWay) {
    Ready();
    glyphs.FailCharacter(U'\u4E2D');
    cTexture t;
    MakeTexture(t);
    font.DrawText(&t, "\xD6\xD0", 0, 0, RGB(255, 255, 255));
    EXPECT_EQ(font.IsAntiAlias(), 0);
    EXPECT_EQ(Changed(t).size(), 52u * 26u);
    font.ClearTexture(&t);
    EXPECT_TRUE(Changed(t, 0).empty());
}

}  // namespace

namespace {

using ThreadGlyphFont = GlyphFontTest;

// Settings change the font on the UI thread while the script thread draws glyphs. The two heights
// put the glyph's box at different rows (ascent 21 of 26, 32 of 40): every drawing must show the
// box of one font whole, never parts of both or of a font half made.
TEST_F(ThreadGlyphFont, FontChangesWhileDrawing) {
    Ready();
    cTexture t;
    MakeTexture(t);
    std::atomic<bool> done{false};
    std::thread ui([&] {
        for (int i = 0; i < 200; ++i) font.SetFont(static_cast<u32>(i % 3), i % 2 ? 26 : 40, i % 2 ? 400 : 700);
        done = true;
    });
    int draws = 0, torn = 0;
    while (!done || draws < 50) {
        font.DrawText(&t, "\xD6\xD0", 0, 0, RGB(255, 255, 255));
        int rows_seen[16] = {}, inked = 0;
        Lock(t, [&](u8* bits, int pitch) {
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 12; ++x) {
                    u32* texel = reinterpret_cast<u32*>(bits + y * pitch + x * 4);
                    if (*texel == 0x12345678u) continue;
                    ++inked;
                    rows_seen[y] += x >= 3 && x <= 6;
                    *texel = 0x12345678u;
                }
        });
        const bool small = rows_seen[1] == 4 && rows_seen[2] == 4, large = rows_seen[12] == 4 && rows_seen[13] == 4;
        torn += inked != 8 || !(small || large);
        ++draws;
    }
    ui.join();
    EXPECT_EQ(torn, 0) << "of " << draws;
    EXPECT_EQ(font.GetHeight(), 26);
    EXPECT_EQ(font.IsAntiAlias(), 1);
}

}  // namespace
