/*
 * Checks the text history: a byte ring of text runs, voice marks and page ends, and the plain line
 * buffer filled beside it. Appended text is compared both as raw ring bytes and as pages found
 * again by number, counted back from the newest. Ring, write index, page count and line are
 * global, so the clear in SetUp is what keeps one test's text out of the next.
 */
#include "scene/history_ring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "script/script_memory.h"
#include "script/sys_vars.h"
#include "script/text_engine.h"

namespace {

class HistoryRing : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(script_alloc());
        g_text_hooks = {};
        // One test sets this switch to 1, and nothing is recorded while it is on.
        script_set_var(SV_HISTORY_OFF, 0);
        history_clear();
    }
    void TearDown() override { script_free(); }

    static void text(const std::string& s) {
        const u8* p = reinterpret_cast<const u8*>(s.data());
        history_append_text(p, p + s.size());
    }
    static std::string ring(u32 from, u32 n) { return {reinterpret_cast<const char*>(g_history_ring) + from, n}; }
    // Page 0 is the newest. A page that is not found gives empty text and HISTORY_NO_VOICE.
    static std::string page(u16 n, u16* voice = nullptr) {
        std::string t;
        u16 v = 0;
        history_find_page(n, t, v);
        if (voice) *voice = v;
        return t;
    }
    static u16 pages() { return script_var(SV_HISTORY_PAGES); }
};

// The page end at offset 0 is the boundary in front of the first page; new text starts at index 2,
// over the 0.
TEST_F(HistoryRing, ClearLeavesAPageEndAndNoPages) {
    text("old");
    history_end_page();
    history_clear();
    EXPECT_EQ(ring(0, 2), "ep");
    EXPECT_EQ(g_history_ring[2], 0);
    EXPECT_EQ(g_history_write_index, 2);
    EXPECT_EQ(pages(), 0);
    EXPECT_EQ(g_history_wrapped, 0);
    u16 voice = 0;
    EXPECT_EQ(page(0, &voice), "");
    EXPECT_EQ(voice, HISTORY_NO_VOICE);
    EXPECT_EQ(g_history_line[0], 0);
}

TEST_F(HistoryRing, TwoRunsAVoiceAndAPageEndGiveTheExactBytes) {
    text("AB");
    history_append_voice(1234);
    text("cd");
    history_end_page();
    // A run ends in '@', a voice mark is "vp" and the number high byte first (1234 = 0x04D2), a
    // page ends in "ep": 3 + 4 + 3 + 2 = 12 bytes. The literal is split because c and d are hex
    // digits and would extend the \xD2 escape.
    EXPECT_EQ(ring(2, 12), std::string("AB@vp\x04\xD2") + "cd@ep");
    EXPECT_EQ(pages(), 1);
    u16 voice = 0;
    EXPECT_EQ(page(0, &voice), "AB@cd@");
    EXPECT_EQ(voice, 1234);
    EXPECT_STREQ(g_history_line, "AB\ncd\n");
}

// The code is the three bytes "#1F", so the F belongs to it and the line shows "red".
TEST_F(HistoryRing, ColourCodeStaysInTheRingButNotInTheLine) {
    text("#1Fred");
    history_end_page();
    EXPECT_EQ(page(0), "#1Fred@");
    EXPECT_STREQ(g_history_line, "red\n");
}

TEST_F(HistoryRing, AnEmptyPageIsNotClosed) {
    history_end_page();
    EXPECT_EQ(g_history_write_index, 2);
    text("x");
    history_end_page();
    history_end_page();
    EXPECT_EQ(pages(), 1);
    // "x@" and "ep" take bytes 2 to 5; the repeated page end adds nothing.
    EXPECT_EQ(g_history_write_index, 6);
}

TEST_F(HistoryRing, HistoryOffRecordsNothing) {
    script_set_var(SV_HISTORY_OFF, 1);
    text("x");
    history_append_voice(7);
    history_end_page();
    EXPECT_EQ(g_history_write_index, 2);
    EXPECT_EQ(pages(), 0);
    EXPECT_EQ(g_history_line[0], 0);
}

TEST_F(HistoryRing, FirstLastAndMiddlePagesWithTheirVoices) {
    for (int i = 0; i < 10; ++i) {
        if (i % 2 == 0) history_append_voice(static_cast<u16>(100 + i));
        text("page" + std::to_string(i));
        history_end_page();
    }
    ASSERT_EQ(pages(), 10);
    u16 voice = 0;
    EXPECT_EQ(page(0, &voice), "page9@");
    EXPECT_EQ(voice, HISTORY_NO_VOICE);
    // Page n is the text numbered 9 - n, and only even texts have a voice. Page 4 is "page5",
    // which must report no voice instead of taking 104 from the older page beside it.
    EXPECT_EQ(page(4, &voice), "page5@");
    EXPECT_EQ(voice, HISTORY_NO_VOICE);
    EXPECT_EQ(page(5, &voice), "page4@");
    EXPECT_EQ(voice, 104);
    EXPECT_EQ(page(9, &voice), "page0@");
    EXPECT_EQ(voice, 100);
    // Past the oldest page the scan ends after one turn with nothing.
    EXPECT_EQ(page(10, &voice), "");
    EXPECT_EQ(voice, HISTORY_NO_VOICE);
    EXPECT_EQ(page(60000), "");
    // A count that claims more pages than the ring holds: the scan still ends after one turn.
    script_set_var(SV_HISTORY_PAGES, 60000);
    EXPECT_EQ(page(10, &voice), "");
    EXPECT_EQ(voice, HISTORY_NO_VOICE);
}

TEST_F(HistoryRing, ShowPageSetsTheVoiceVariable) {
    history_append_voice(42);
    text("hi");
    history_end_page();
    history_show_page(0);
    EXPECT_EQ(script_var(SV_HISTORY_VOICE), 42);
    // Only page 0 exists, so this must replace the 42 left by the call before.
    history_show_page(3);
    EXPECT_EQ(script_var(SV_HISTORY_VOICE), HISTORY_NO_VOICE);
}

// Runs of several lengths written until the ring has wrapped: the page count restarts, a 0 follows
// the first run after the wrap, and a page straddling the ring's end still reads back whole.
TEST_F(HistoryRing, AppendsAcrossTheWrap) {
    for (u32 run : {1u, 37u, 255u, 1000u, 4093u}) {
        SCOPED_TRACE(run);
        history_clear();
        const std::string body(run, 'a');
        u32 written = 0;
        u16 before = 0;
        int n = 0;
        // Stop at the first page whose bytes wrap, with its voice mark.
        while (true) {
            before = g_history_write_index;
            const bool wraps = before + 4 + run + 1 + 2 > HISTORY_RING_SIZE;
            history_append_voice(static_cast<u16>(n));
            // The bodies are alike, so the digit tells neighbouring pages apart; it repeats every
            // ten pages, while the voice number carries the full count.
            const std::string t = std::to_string(n % 10) + body;
            text(t);
            history_end_page();
            written += 4 + static_cast<u32>(t.size()) + 3;
            ++n;
            if (wraps) break;
        }
        EXPECT_EQ(pages(), 1);
        EXPECT_EQ(g_history_wrapped, 0);
        u16 voice = 0;
        EXPECT_EQ(page(0, &voice), std::to_string((n - 1) % 10) + body + "@");
        EXPECT_EQ(voice, n - 1);
        EXPECT_EQ(page(1), "");
        // The second page after the wrap: the 0 that followed the first run was overwritten.
        text("next");
        history_end_page();
        EXPECT_EQ(pages(), 2);
        EXPECT_EQ(page(0), "next@");
        EXPECT_EQ(page(1, &voice), std::to_string((n - 1) % 10) + body + "@");
        EXPECT_EQ(voice, n - 1);
    }
}

TEST_F(HistoryRing, ZeroFollowsTheFirstRunAfterTheWrap) {
    // With the index set by hand, a and b fill the last two bytes, c, d and '@' land at 0 to 2,
    // and the 0 goes to 3 without being counted in the index.
    g_history_write_index = HISTORY_RING_SIZE - 2;
    std::memset(g_history_ring + 100, 'z', 10);
    text("abcd");
    EXPECT_EQ(g_history_wrapped, 0);
    EXPECT_EQ(g_history_write_index, 3);
    EXPECT_EQ(ring(0, 3), "cd@");
    EXPECT_EQ(g_history_ring[3], 0);
    EXPECT_EQ(pages(), 0);
}

TEST_F(HistoryRing, ARunLongerThanTheRingStaysBounded) {
    const std::string huge(HISTORY_RING_SIZE * 2 + 17, 'q');
    text(huge);
    history_end_page();
    EXPECT_LE(g_history_write_index, HISTORY_RING_SIZE);
    EXPECT_EQ(pages(), 1);
    EXPECT_EQ(g_history_line[HISTORY_LINE_SIZE - 1], 0);
    // The page has lost its opening page end: nothing can be shown, and the scan ends.
    EXPECT_EQ(page(0), "");
}

TEST_F(HistoryRing, LinePositionStaysBelowTheTerminator) {
    std::mt19937 rng(7);
    for (int i = 0; i < 2000; ++i) {
        if (rng() % 50 == 0) history_line_clear();
        const u32 len = rng() % 300;
        std::string s(len, 'x');
        // A '#' takes the next two bytes with it as a colour code, so only runs longer than three
        // get one.
        if (len > 3 && rng() % 4 == 0) s[0] = '#';
        text(s);
        ASSERT_GE(g_history_line_pos, 0);
        ASSERT_LT(g_history_line_pos, 255);
        ASSERT_EQ(g_history_line[255], 0);
    }
}

TEST_F(HistoryRing, ChoiceTextGoesToTheLineBounded) {
    const std::string a = "123first#1F";
    const u8* p = reinterpret_cast<const u8*>(a.data());
    i32 pos = text_line_append(0, p, p + a.size());
    // The first three bytes are skipped, and the colour code leaves three spaces here, where the
    // history line drops it. The returned position is 9, just past the newline.
    EXPECT_EQ(std::string(g_history_line, pos), "first   \n");
    const std::string b = "123" + std::string(400, 'y');
    p = reinterpret_cast<const u8*>(b.data());
    // The 400 characters cannot fit, so the run is cut but still ends in a newline; the next
    // append starts from that position and must stay in bounds too.
    pos = text_line_append(pos, p, p + b.size());
    EXPECT_LE(pos, 255);
    EXPECT_EQ(g_history_line[255], 0);
    EXPECT_EQ(g_history_line[pos - 1], '\n');
    pos = text_line_append(pos, p, p + b.size());
    EXPECT_LE(pos, 255);
    EXPECT_EQ(g_history_line[255], 0);
    char copy[HISTORY_LINE_SIZE];
    history_line_copy(copy);
    EXPECT_EQ(std::memcmp(copy, g_history_line, HISTORY_LINE_SIZE), 0);
}

}  // namespace
