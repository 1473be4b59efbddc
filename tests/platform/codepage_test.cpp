/*
 * Converts text between GBK or Shift-JIS bytes and Unicode, and checks that valid text survives
 * both ways and that bad input is reported.
 */
#include "platform/text/codepage.h"

#include <gtest/gtest.h>

using pf::text::CodePage;

TEST(CodePage, EngineTextsRoundTrip) {
    struct Case { CodePage page; const char* utf8; };
    const Case cases[] = {
        {CodePage::GBK, "ゲームが正常にインストールされていません。"},
        {CodePage::GBK, "设置信息的写入失败"},
        {CodePage::GBK, "タイトル未定"},
        {CodePage::ShiftJIS, "ゲームが正常にインストールされていません。"},
        {CodePage::ShiftJIS, "ABC 123"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        std::string bytes, back;
        ASSERT_TRUE(pf::text::from_utf8(c.page, c.utf8, bytes));
        ASSERT_TRUE(pf::text::to_utf8(c.page, bytes, back));
        EXPECT_EQ(back, c.utf8);
        std::u32string wide;
        ASSERT_TRUE(pf::text::to_utf32(c.page, bytes, wide));
        std::string again;
        ASSERT_TRUE(pf::text::from_utf32(c.page, wide, again));
        // The route through UTF-32 must give the same bytes as the one through UTF-8.
        EXPECT_EQ(again, bytes);
    }
}

TEST(CodePage, FullWidthGlyphCodesAreGbk) {
    std::u32string wide;
    ASSERT_TRUE(pf::text::to_utf32(CodePage::GBK, "\xA3\xB0\xA3\xB9\xA1\xA1", wide));
    // Each pair of bytes is one character: A3B0 is U+FF10, A3B9 is U+FF19 and A1A1 is U+3000.
    EXPECT_EQ(wide, U"\uFF10\uFF19\u3000");
}

TEST(CodePage, InvalidInputIsReportedNotCrashedOn) {
    // Starts non-empty, so the check below shows that a failed conversion clears it.
    std::string out = "x";
    EXPECT_FALSE(pf::text::to_utf8(CodePage::GBK, "\x81", out));  // a lead byte without its trail
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(pf::text::to_utf8(CodePage::ShiftJIS, "\x82\xFF", out));
    EXPECT_FALSE(pf::text::from_utf8(CodePage::GBK, "\xF0\x9F\x98\x80", out));  // no GBK code for it
    // Unlike to_utf8, this one keeps what it can and puts a question mark for the cut character.
    EXPECT_EQ(pf::text::gbk_to_utf8("A\x81"), "A?");
}
