/*
 * Checks the GDI-style font calls on two levels. The first tests replace the glyph source with
 * scripted images, so buffer sizes, grey levels and pixel positions can be worked out exactly. The
 * later ones run the real font stack on a private fontconfig file and check looser limits, such as
 * ink staying inside its cell. Most of them draw through Canvas, which joins a device context, a
 * bitmap with readable pixels and a font. A scripted source is passed to no call and works by
 * being alive, so it is declared before the canvas.
 */
#include "platform/font/gdi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/font/glyph_source.h"
#include "platform/text/codepage.h"
#include "tests/support/scripted_glyphs.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace pf;

// Each pair is a fixed-point number with the fraction first, so {0, 1} is 1.0 and glyphs are not
// scaled or turned.
const MAT2 kIdentity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};

// A memory DC with a top-down 32-bit section and a font of the given cell height selected.
struct Canvas {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HFONT font = nullptr;
    // Points into the memory of the bitmap section, so it is valid until the destructor deletes
    // the bitmap.
    BYTE* bits = nullptr;
    int width;
    int height;

    Canvas(int w, int h, int cell, const char* face = "Test") : width(w), height(h) {
        dc = CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        // The negative height puts row 0 at the top, and 32-bit rows need no padding. At and
        // InkCount rely on both when they index the pixels directly.
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* p = nullptr;
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<BYTE*>(p);
        font = CreateFontA(cell, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, OUT_CHARACTER_PRECIS,
                           CLIP_CHARACTER_PRECIS, NONANTIALIASED_QUALITY, FIXED_PITCH, face);
        SelectObject(dc, bitmap);
        // The font is null when no face is available; tests that need one check for this
        // themselves.
        if (font) SelectObject(dc, font);
    }
    // The device context goes first, so the font and bitmap are no longer selected when they are
    // deleted.
    ~Canvas() {
        DeleteDC(dc);
        if (font) DeleteObject(font);
        DeleteObject(bitmap);
    }
    // Does no range check: x and y must lie inside the section. The bytes of a pixel are blue,
    // green, red and one unused.
    const BYTE* At(int x, int y) const { return bits + (y * width + x) * 4; }
    // Counts pixels with a nonzero colour byte, so it gives the ink only on a black background.
    // The fourth byte is ignored.
    int InkCount() const {
        int n = 0;
        for (int i = 0; i < width * height; ++i) n += (bits[i * 4] | bits[i * 4 + 1] | bits[i * 4 + 2]) != 0;
        return n;
    }
};

TEST(FontGlyphs, GreyLevelsPaddingAndMetricsFromTheSource) {
    trk_test::ScriptedGlyphs glyphs;
    font::GlyphImage g;
    g.width = 5;
    g.rows = 2;
    g.left = 2;
    g.top = 20;
    g.advance = 26;
    // Ten coverage values for 5 x 2 pixels. Each format scales 0..255 to its own top level of 64,
    // 16 or 4, so coverage 64 becomes 16, 4 or 1 and 255 becomes the top level itself. Output rows
    // are padded to a multiple of four bytes: 5 becomes 8, and two rows take 16.
    g.coverage = {0, 64, 128, 192, 255, 255, 255, 255, 255, 1};
    glyphs.SetGlyph(U'\u4E2D', g);  // 中 = GBK D6 D0
    Canvas canvas(64, 64, 26);

    struct Case { UINT format; std::vector<BYTE> row0; };
    const Case cases[] = {
        {GGO_GRAY8_BITMAP, {0, 16, 32, 48, 64, 0, 0, 0}},
        {GGO_GRAY4_BITMAP, {0, 4, 8, 12, 16, 0, 0, 0}},
        {GGO_GRAY2_BITMAP, {0, 1, 2, 3, 4, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        GLYPHMETRICS gm{};
        // A null buffer with size 0 asks for the byte count, which must match what the filling
        // call returns.
        EXPECT_EQ(GetGlyphOutlineA(canvas.dc, 0xD6D0, c.format, &gm, 0, nullptr, &kIdentity), 16u);
        // The 0xEE filler tells bytes that were written as zero from bytes that were not written.
        std::vector<BYTE> buf(64, 0xEE);
        ASSERT_EQ(GetGlyphOutlineA(canvas.dc, 0xD6D0, c.format, &gm, 64, buf.data(), &kIdentity), 16u);
        EXPECT_EQ(std::vector<BYTE>(buf.begin(), buf.begin() + 8), c.row0);
        EXPECT_EQ(buf[15], 0);     // padding of the second row is cleared
        EXPECT_EQ(buf[16], 0xEE);  // nothing past the glyph
        EXPECT_EQ(gm.gmBlackBoxX, 5u);
        EXPECT_EQ(gm.gmBlackBoxY, 2u);
        EXPECT_EQ(gm.gmptGlyphOrigin.x, 2);
        EXPECT_EQ(gm.gmptGlyphOrigin.y, 20);
        EXPECT_EQ(gm.gmCellIncX, 26);
    }
    GLYPHMETRICS gm{};
    std::vector<BYTE> buf(16);
    // One byte less than the 16 needed is an error, not a partial copy.
    EXPECT_EQ(GetGlyphOutlineA(canvas.dc, 0xD6D0, GGO_GRAY8_BITMAP, &gm, 15, buf.data(), &kIdentity), GDI_ERROR);
    EXPECT_EQ(GetGlyphOutlineA(canvas.dc, 0xD6D0, 1 /* monochrome bitmap */, &gm, 16, buf.data(), &kIdentity),
              GDI_ERROR);
}

TEST(FontGlyphs, BlankUnmappedAndFailingGlyphs) {
    trk_test::ScriptedGlyphs glyphs;
    glyphs.SetBox(0, 3, 3, 0, 3, 10, 255);  // the missing-glyph box
    glyphs.FailCharacter(U'\u3042');         // あ = GBK A4 A2
    Canvas canvas(64, 64, 26);
    GLYPHMETRICS gm{};
    BYTE buf[16];
    std::memset(buf, 0x5A, sizeof buf);
    // Space (no glyph image): 0 bytes, a 1 x 1 box, the buffer untouched.
    EXPECT_EQ(GetGlyphOutlineA(canvas.dc, 0xA1A1, GGO_GRAY8_BITMAP, &gm, 16, buf, &kIdentity), 0u);
    EXPECT_EQ(gm.gmBlackBoxX, 1u);
    EXPECT_EQ(gm.gmBlackBoxY, 1u);
    EXPECT_EQ(buf[0], 0x5A);
    // A lead byte without a trail is no GBK character: the missing-glyph box.
    EXPECT_EQ(GetGlyphOutlineA(canvas.dc, 0xA1, GGO_GRAY8_BITMAP, &gm, 16, buf, &kIdentity), 12u);
    // The box is 3 pixels wide, so its rows pad to 4 bytes, and 3 rows give the 12 bytes returned.
    EXPECT_EQ(gm.gmBlackBoxX, 3u);
    // A character that fails to render is an error; it does not fall back to the missing-glyph
    // box.
    EXPECT_EQ(GetGlyphOutlineA(canvas.dc, 0xA4A2, GGO_GRAY8_BITMAP, &gm, 16, buf, &kIdentity), GDI_ERROR);
    // Without a font nothing is rendered.
    HDC bare = CreateCompatibleDC(nullptr);
    EXPECT_EQ(GetGlyphOutlineA(bare, 0xD6D0, GGO_GRAY8_BITMAP, &gm, 16, buf, &kIdentity), GDI_ERROR);
    EXPECT_FALSE(TextOutA(bare, 0, 0, "\xD6\xD0", 2));
    DeleteDC(bare);
}

TEST(FontText, MonochromeTextAtTheBaselineClippedToTheSection) {
    trk_test::ScriptedGlyphs glyphs;
    // The box is 2 wide and 3 high, starts 1 right of the pen and 3 above the baseline, and
    // advances by 4. At y = 0 the baseline is row 8, so the first A covers columns 1 and 2 of rows
    // 5 to 7.
    glyphs.SetBox(U'A', 2, 3, 1, 3, 4, 255);
    Canvas canvas(8, 8, 10);  // ascent 8: baseline at y + 8
    RECT all = {-5, -5, 50, 50};
    // White goes first so that the black fill has something to cover; on a fresh black section the
    // zero ink count would prove nothing. Both rectangles reach past the edges and must be
    // clipped.
    EXPECT_EQ(FillRect(canvas.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))), 1);
    RECT black = {-5, -5, 50, 50};
    FillRect(canvas.dc, &black, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(canvas.InkCount(), 0);
    SetBkMode(canvas.dc, TRANSPARENT);
    SetTextColor(canvas.dc, RGB(10, 20, 30));
    SetTextAlign(canvas.dc, TA_LEFT | TA_TOP);
    // Three glyphs at pens 0, 4, 8: the third lies past the right edge; rows 5..7 of y = 0.
    EXPECT_TRUE(TextOutA(canvas.dc, 0, 0, "AAA", 3));
    // Two visible glyphs of 2 x 3 pixels.
    EXPECT_EQ(canvas.InkCount(), 12);
    const BYTE* p = canvas.At(1, 5);
    EXPECT_EQ(p[0], 30);  // B, G, R, X
    EXPECT_EQ(p[1], 20);
    EXPECT_EQ(p[2], 10);
    EXPECT_EQ(p[3], 0);
    EXPECT_EQ(canvas.At(0, 5)[2], 0);
    EXPECT_EQ(canvas.At(5, 7)[2], 10);
    // Drawn off every edge it writes nothing and does not fault.
    std::vector<BYTE> before(canvas.bits, canvas.bits + 8 * 8 * 4);
    EXPECT_TRUE(TextOutA(canvas.dc, -100, 200, "AAAA", 4));
    EXPECT_EQ(std::vector<BYTE>(canvas.bits, canvas.bits + 8 * 8 * 4), before);
    // Straddling the top-right corner: only column 7 of rows 0 and 1 is inside.
    EXPECT_TRUE(TextOutA(canvas.dc, 6, -6, "A", 1));
    // Pen 6 puts the ink in columns 7 and 8, and the baseline at -6 + 8 = 2 puts it in rows -1 to
    // 1.
    EXPECT_EQ(canvas.At(7, 0)[2], 10);
}

TEST(FontFamilies, EnumerationReportsEachFamilyAndStopsOnZero) {
    trk_test::ScriptedGlyphs glyphs;
    glyphs.families = {{"Alpha", 0, 4}, {"\xCB\xCE\xCC\xE5", 134, 4}, {"Beta", 134, 0}};
    struct Seen { std::vector<std::string> names; std::vector<int> charsets; std::vector<DWORD> types; int stop_after; };
    // Captures nothing, so it can be passed as a plain callback pointer; its state travels through
    // the LPARAM.
    auto proc = [](const ENUMLOGFONTA* elf, const TEXTMETRICA*, DWORD type, LPARAM param) -> int {
        auto* seen = reinterpret_cast<Seen*>(param);
        seen->names.push_back(elf->elfFullName);
        seen->charsets.push_back(elf->elfLogFont.lfCharSet);
        seen->types.push_back(type);
        // Becomes 0 once stop_after names are stored, which ends the enumeration. With 99 the
        // three families all arrive and the result is 1; with 1 the first call already returns 0.
        return static_cast<int>(seen->names.size()) < seen->stop_after;
    };
    Seen all{{}, {}, {}, 99};
    EXPECT_EQ(EnumFontFamiliesA(nullptr, nullptr, proc, reinterpret_cast<LPARAM>(&all)), 1);
    EXPECT_EQ(all.names, (std::vector<std::string>{"Alpha", "\xCB\xCE\xCC\xE5", "Beta"}));
    EXPECT_EQ(all.charsets, (std::vector<int>{0, 134, 134}));
    EXPECT_EQ(all.types, (std::vector<DWORD>{4, 4, 0}));
    Seen first{{}, {}, {}, 1};
    EXPECT_EQ(EnumFontFamiliesA(nullptr, nullptr, proc, reinterpret_cast<LPARAM>(&first)), 0);
    EXPECT_EQ(first.names.size(), 1u);
    glyphs.no_face = true;
    EXPECT_EQ(CreateFontA(26, 0, 0, 0, 400, 0, 0, 0, 134, 2, 1, 3, 1, "Alpha"), nullptr);
}

// The real font stack on a configuration that lists only the two fonts the project installs.
class FontFreeType : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir.write("fonts.conf",
                    "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                    "<dir>/usr/share/fonts/truetype/wqy</dir>\n<dir>/usr/share/fonts/truetype/dejavu</dir>\n"
                    "<cachedir>" + m_dir.file("cache") + "</cachedir>\n</fontconfig>\n");
        // The file must be written and the variable set before the reload, which is what makes the
        // font code pick up the new configuration.
        m_env = std::make_unique<trk_test::ScopedEnv>("FONTCONFIG_FILE", m_dir.file("fonts.conf").c_str());
        font::reload_font_config();
    }
    void TearDown() override {
        // The variable is restored before the reload, so later tests do not keep a configuration
        // from a deleted folder.
        m_env.reset();
        font::reload_font_config();
    }
    trk_test::TempDir m_dir;
    std::unique_ptr<trk_test::ScopedEnv> m_env;
};

TEST_F(FontFreeType, FamiliesAreSortedWithChineseNamesInGbk) {
    std::vector<font::FamilyInfo> families = font::glyph_source().ListFamilies();
    ASSERT_FALSE(families.empty());
    // Strictly less, so this rules out duplicate names as well as a wrong order.
    for (std::size_t i = 1; i < families.size(); ++i) EXPECT_LT(families[i - 1].name, families[i].name);
    const std::string wqy = text::utf8_to_gbk("文泉驿微米黑");
    bool found_wqy = false, found_dejavu = false;
    for (const font::FamilyInfo& f : families) {
        if (f.name == wqy) {
            found_wqy = true;
            EXPECT_EQ(f.charset, 134);
            EXPECT_EQ(f.type, 4u);
        }
        if (f.name == "DejaVu Sans") {
            found_dejavu = true;
            EXPECT_EQ(f.charset, 0);
        }
    }
    EXPECT_TRUE(found_wqy);
    // DejaVu Sans is required only where its file is installed; the Chinese font is required
    // without condition.
    if (std::filesystem::exists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")) {
        EXPECT_TRUE(found_dejavu);
    }
    EXPECT_EQ(font::glyph_source().ListFamilies().size(), families.size());  // stable between calls
}

TEST_F(FontFreeType, CjkGlyphsHaveInkInsideTheirCell) {
    const std::string wqy = text::utf8_to_gbk("文泉驿微米黑");
    Canvas canvas(256, 64, 26, wqy.c_str());
    ASSERT_NE(canvas.font, nullptr);
    OUTLINETEXTMETRICA otm{};
    ASSERT_EQ(GetOutlineTextMetricsA(canvas.dc, sizeof otm, &otm), sizeof otm);
    const TEXTMETRICA& tm = otm.otmTextMetrics;
    EXPECT_EQ(tm.tmHeight, 26);
    EXPECT_EQ(tm.tmAscent + tm.tmDescent, 26);
    EXPECT_GT(tm.tmAscent, 13);
    for (UINT code : {0xBABAu /* 汉 */, 0xD6D0u /* 中 */, 0xA4A2u /* あ */}) {
        SCOPED_TRACE(code);
        GLYPHMETRICS gm{};
        std::vector<BYTE> buf(64000);
        DWORD n = GetGlyphOutlineA(canvas.dc, code, GGO_GRAY8_BITMAP, &gm, 64000, buf.data(), &kIdentity);
        ASSERT_NE(n, GDI_ERROR);
        ASSERT_GT(n, 0u);
        // The same row padding as with scripted glyphs: the width is rounded up to a multiple of
        // 4.
        EXPECT_EQ(n, ((gm.gmBlackBoxX + 3) & ~3u) * gm.gmBlackBoxY);
        EXPECT_GE(gm.gmptGlyphOrigin.x, 0);
        EXPECT_LE(gm.gmptGlyphOrigin.x + static_cast<int>(gm.gmBlackBoxX), 26);
        EXPECT_LE(gm.gmptGlyphOrigin.y, tm.tmAscent);
        // The origin is the top edge measured up from the baseline, so taking away the height
        // gives the bottom edge, which may not go below the descent.
        EXPECT_GE(gm.gmptGlyphOrigin.y - static_cast<int>(gm.gmBlackBoxY), -tm.tmDescent);
        BYTE top = 0;
        for (DWORD i = 0; i < n; ++i) top = std::max(top, buf[i]);
        // Levels end at 64. A peak of at least 48 shows that the strokes are nearly solid and not
        // a faint smear.
        EXPECT_LE(top, 64);
        EXPECT_GE(top, 48);
    }
    SetTextColor(canvas.dc, RGB(255, 255, 255));
    ASSERT_TRUE(TextOutA(canvas.dc, 0, 0, "\xBA\xBA\xD6\xD0", 4));
    int ink_left = 0, ink_right = 0, ink_below = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x) {
            // The text is white, so any one colour byte shows ink. Two 26-pixel cells fill columns
            // 0 to 51; ink to the right of them is counted in ink_below together with ink under
            // the line.
            if (!canvas.At(x, y)[0]) continue;
            (y >= 26 ? ink_below : x < 26 ? ink_left : x < 52 ? ink_right : ink_below) += 1;
        }
    EXPECT_GT(ink_left, 20);
    EXPECT_GT(ink_right, 20);
    EXPECT_EQ(ink_below, 0);
}

TEST_F(FontFreeType, UnknownFaceIsSubstituted) {
    Canvas canvas(64, 64, 26, "No Such Face At All");
    ASSERT_NE(canvas.font, nullptr);
    GLYPHMETRICS gm{};
    // A size above 0 would also hold for GDI_ERROR, a large unsigned value, so this mainly
    // excludes an empty glyph.
    EXPECT_GT(GetGlyphOutlineA(canvas.dc, 0xD6D0, GGO_GRAY8_BITMAP, &gm, 0, nullptr, &kIdentity), 0u);
}

}  // namespace
