// The backlog screen over a history ring filled through its own writers, with scripted input and
// the voice calls spied on.
#include "scene/backlog_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/codepage.h"
#include "scene/history_ring.h"
#include "screen_fixture.h"
#include "script/sys_vars.h"

namespace {

std::vector<std::string>* g_voice_calls = nullptr;

class BacklogScreen : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        write_picture(42500, 622, 434, [](u32, u32) { return 0xFF8080A0u; });
        history_clear();
        g_voice_calls = &calls;
        g_backlog_voice_ops.stop = [] { g_voice_calls->push_back("stop"); };
        g_backlog_voice_ops.audible = [](i32 v) { return v != 666; };
        g_backlog_voice_ops.play = [](u16 v) { g_voice_calls->push_back("play " + std::to_string(v)); };
        g_backlog_voice_ops.replay = [](u16 v) { g_voice_calls->push_back("replay " + std::to_string(v)); };
        g_backlog_voice_ops.done = [] { return true; };
    }
    void TearDown() override {
        g_backlog_voice_ops = {};
        g_voice_calls = nullptr;
        ScreenTest::TearDown();
    }

    // A history page of `lines` lines; the newest page is written last.
    static void page(int lines, u16 voice, const char* words = "海风很凉") {
        if (voice != HISTORY_NO_VOICE) history_append_voice(voice);
        const std::string run = pf::text::utf8_to_gbk(words);
        for (int i = 0; i < lines; ++i) history_append_text(bytes(run), bytes(run) + run.size());
        history_end_page();
    }
    static const u8* bytes(const std::string& s) { return reinterpret_cast<const u8*>(s.data()); }
    // Pages 4 (oldest) .. 0 (newest), voice 100 + page; page `unvoiced` has none.
    static void five_pages(int unvoiced = -1) {
        for (int k = 4; k >= 0; --k) page(1 + k % 3, k == unvoiced ? HISTORY_NO_VOICE : u16(100 + k));
    }
    static std::vector<u16> shown_voices() {
        std::vector<u16> v;
        for (int i = 0; i < g_backlog.drawn; ++i) v.push_back(g_backlog.entries[i].voice);
        return v;
    }
    // The state at each poll: position, current entry, thumb y.
    struct Seen {
        i32 position, current, thumb;
        bool operator==(const Seen&) const = default;
    };
    void watch() {
        on_poll = [this] { seen.push_back({g_backlog.position, g_backlog.current, shown(24).y}); };
    }
    void mouse(u32 pressed, u32 held, i32 x, i32 y) { input.push_back({pressed, held, INPUT_DEVICE_MOUSE, 0, x, y}); }

    std::vector<std::string> calls;
    std::vector<Seen> seen;
};

TEST(BacklogLines, CountsRunEndsOnCharacterBoundaries) {
    struct Case {
        const char* name;
        std::string text;
        i32 lines;
    };
    const Case cases[] = {
        {"empty", "", 0},
        {"two runs of two-byte characters", "\xBA\xA3@\xB7\xE7\xBA\xDC@", 2},
        {"a trail byte 0x40 is no run end", "\x81\x40@", 1},
        {"after a leading colour code", "#10\xBA\xA3@\x81\x40@", 2},
        {"parity flips after each run end", "\xBA\xA3@\xBA\xA3\x81\x40@", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(backlog_count_lines(c.text.c_str()), c.lines);
    }
}

// Position p shows pages p + 1, p, p - 1, newest at the bottom; at 0 only pages 1 and 0.
TEST_F(BacklogScreen, PagesShownAtEachPosition) {
    struct Case {
        int pages;
        i32 position;
        std::vector<u16> voices;
    };
    const Case cases[] = {
        {5, 3, {104, 103, 102}}, {5, 1, {102, 101, 100}}, {5, 0, {101, 100}},
        {2, 0, {101, 100}},      {1, 0, {100}},           {0, 0, {HISTORY_NO_VOICE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pages << " pages at " << c.position);
        history_clear();
        for (int k = c.pages - 1; k >= 0; --k) page(1 + k % 3, u16(100 + k));
        backlog_draw_page(c.position);
        EXPECT_EQ(shown_voices(), c.voices);
        for (int i = 0; i < g_backlog.drawn; ++i) {
            const int k = c.voices[i] == HISTORY_NO_VOICE ? -1 : c.voices[i] - 100;
            EXPECT_EQ(g_backlog.entries[i].height, k < 0 ? 0 : 26 * (1 + k % 3)) << i;
            if (i > 0) {
                EXPECT_GT(g_backlog.entries[i].y, g_backlog.entries[i - 1].y + g_backlog.entries[i - 1].height);
            }
        }
        EXPECT_EQ(g_backlog.entries[0].y, 117);
    }
}

// After the ring wraps only the pages written since count; the oldest of them may straddle the
// ring's end and still reads whole.
TEST_F(BacklogScreen, WrappedRing) {
    // Pages until the ring wraps inside one: the count restarts, and that page is the oldest.
    for (u16 before = 0; script_var(SV_HISTORY_PAGES) >= before;) {
        before = script_var(SV_HISTORY_PAGES);
        page(2, 7, "海风很凉海风很凉海风很凉海风很凉海风很凉海风很凉海风很凉");
        ASSERT_LT(before, 1000);
    }
    ASSERT_EQ(script_var(SV_HISTORY_PAGES), 1);
    for (int k = 2; k >= 0; --k) page(1 + k, u16(200 + k));
    backlog_draw_page(2);
    EXPECT_EQ(shown_voices(), (std::vector<u16>{7, 202, 201}));
    EXPECT_EQ(g_backlog.entries[0].height, 2 * 26);
    EXPECT_EQ(g_backlog.entries[1].height, 3 * 26);
    backlog_draw_page(0);
    EXPECT_EQ(shown_voices(), (std::vector<u16>{201, 200}));
}

// Up at the first entry turns one page back (up to the oldest), down past the last entry one
// page on; the thumb follows at 370 - position x 290 / (pages - 2).
TEST_F(BacklogScreen, KeysScrollPageUpAndDown) {
    five_pages();
    watch();
    for (int i = 0; i < 4; ++i) keys(BUTTON_UP);
    for (int i = 0; i < 3; ++i) keys(BUTTON_DOWN);
    keys(BUTTON_UP);
    keys(BUTTON_CANCEL);
    backlog_screen_run();
    const std::vector<Seen> want = {
        {0, 0, 370}, {1, 0, 274}, {2, 0, 177}, {3, 0, 80}, {3, 0, 80},  // the oldest reached
        {3, 1, 80},  {3, 2, 80},  {2, 2, 177}, {2, 1, 177},
    };
    EXPECT_EQ(seen, want);
}

TEST_F(BacklogScreen, WheelDownAtTheNewestEntryCloses) {
    five_pages();
    watch();
    mouse(BUTTON_DOWN, 0, 300, 30);  // the pointer above the entries: no entry
    mouse(BUTTON_DOWN, 0, 300, 30);
    mouse(BUTTON_DOWN, 0, 300, 30);
    mouse(BUTTON_DOWN, 0, 300, 30);
    idle();
    backlog_screen_run();
    EXPECT_TRUE(alive);  // closed by the wheel, not by the end of the input
    const std::vector<Seen> want = {{0, 0, 370}, {0, 0, 370}, {0, 1, 370}, {0, 2, 370}};
    EXPECT_EQ(seen, want);
}

// A held button on the up arrow scrolls a page each pass, to the oldest; on the track below the
// thumb it scrolls back.
TEST_F(BacklogScreen, HeldMouseOnTheArrowsScrolls) {
    five_pages();
    watch();
    std::vector<i32> up_source;
    auto base = on_poll;
    on_poll = [&] {
        base();
        up_source.push_back(shown(22).src_y);
    };
    for (int i = 0; i < 4; ++i) mouse(0, BUTTON_CONFIRM, 615, 70);
    mouse(0, 0, 615, 70);
    mouse(0, BUTTON_CONFIRM, 615, 300);  // the track below the thumb (at 80)
    keys(BUTTON_CANCEL);
    backlog_screen_run();
    ASSERT_EQ(seen.size(), 7u);
    EXPECT_EQ(seen[3].position, 3);
    EXPECT_EQ(seen[4].position, 3);
    EXPECT_EQ(up_source[4], 390);  // pressed
    EXPECT_EQ(up_source[5], 374);  // released
    EXPECT_EQ(seen[6].position, 2);
}

TEST_F(BacklogScreen, ThumbStaysAtTheBottomWithFewPages) {
    for (int pages : {0, 1, 2}) {
        SCOPED_TRACE(pages);
        history_clear();
        for (int k = pages - 1; k >= 0; --k) page(1, u16(100 + k));
        seen.clear();
        watch();
        keys(BUTTON_UP);
        keys(BUTTON_UP);
        keys(BUTTON_CANCEL);
        backlog_screen_run();
        EXPECT_EQ(g_backlog.unit, 0.0f);
        for (const Seen& s : seen) {
            EXPECT_EQ(s.position, 0);
            EXPECT_EQ(s.thumb, 370);
        }
    }
}

// A click on an entry stops the voice and plays the entry's, when it has one and it is audible.
TEST_F(BacklogScreen, ClickReplaysTheEntrysVoice) {
    struct Case {
        const char* name;
        u16 newest_voice;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"voiced", 42, {"stop", "play 42"}},
        {"unvoiced", HISTORY_NO_VOICE, {}},
        {"muted character", 666, {"stop"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        history_clear();
        page(1, 5);
        page(1, c.newest_voice);
        backlog_screen_run();  // nothing scripted: the thread ends at once; learns the layout
        calls.clear();
        alive = true;
        const cBacklogEntry newest = g_backlog.entries[1];
        ASSERT_EQ(g_backlog.drawn, 2);
        const i32 y = newest.y + 10;
        mouse(0, 0, 300, 30);
        mouse(0, 0, 300, y);
        mouse(BUTTON_CONFIRM, BUTTON_CONFIRM, 300, y);
        keys(BUTTON_CANCEL);
        backlog_screen_run();
        calls.pop_back();  // the stop of closing
        EXPECT_EQ(calls, c.calls);
    }
}

// The replay button plays the shown pages' voices in turn, skipping unvoiced pages, and stops
// after the newest.
TEST_F(BacklogScreen, ReplayPlaysThePagesInTurn) {
    five_pages(1);
    keys(BUTTON_UP);  // position 1: pages 2, 1, 0
    mouse(0, 0, 400, 415);
    mouse(BUTTON_CONFIRM, BUTTON_CONFIRM, 400, 415);
    idle(8);
    std::vector<u8> replay;
    on_poll = [&] { replay.push_back(g_backlog.replay); };
    backlog_screen_run();
    EXPECT_EQ(calls, (std::vector<std::string>{"replay 102", "replay 100", "stop"}));
    EXPECT_EQ(g_backlog.position, 0);
    ASSERT_GE(replay.size(), 4u);
    EXPECT_EQ(replay[3], 1);
    EXPECT_EQ(replay.back(), 0);
}

TEST_F(BacklogScreen, ClosesAndRestoresOnEveryWay) {
    struct Case {
        const char* name;
        std::vector<ScriptedInput> input;
        bool thread_ends;
    };
    const Case cases[] = {
        {"cancel", {{BUTTON_CANCEL, 0, INPUT_DEVICE_KEYBOARD}}, false},
        {"close button", {{0, 0, INPUT_DEVICE_MOUSE, 0, 550, 420}, {BUTTON_CONFIRM, BUTTON_CONFIRM, INPUT_DEVICE_MOUSE, 1, 550, 420}}, false},
        {"the thread is asked to end", {}, true},
    };
    five_pages();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        alive = true;
        toggles = 0;
        calls.clear();
        for (const ScriptedInput& in : c.input) input.push_back(in);
        backlog_screen_run();
        EXPECT_EQ(alive, !c.thread_ends);
        EXPECT_EQ(g_popup_menu_enabled.load(), 1);
        EXPECT_EQ(toggles, 2);
        EXPECT_FALSE(window_hidden);
        EXPECT_EQ(calls, (std::vector<std::string>{"stop"}));
        EXPECT_EQ(g_vis_slot_table[10].loaded, 0);
        for (int layer = 20; layer <= 26; ++layer) EXPECT_FALSE(shown_active(layer)) << layer;
        EXPECT_EQ(glyphs_of(2), 0);
        EXPECT_EQ(g_current_window, 0);
    }
}

}  // namespace
