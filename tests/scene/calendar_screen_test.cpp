// The calendar screen over a small table of its own, with scripted input and a manual clock.
// The month page and a day's panel are compared with tests/golden/calendar_month.png and
// calendar_detail.png; to regenerate them on purpose:
//   TRK_UPDATE_GOLDEN=1 build/default/tests/test_scene --gtest_filter='CalendarScreen.Golden*'
#include "scene/calendar_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "golden.h"
#include "platform/text/codepage.h"
#include "screen_fixture.h"
#include "script/sys_vars.h"

namespace {

// Page 0: five days in cells 3..7 (day flags 200..204); page 1: ten days in cells 0..9 (210..219);
// page 2: one day in cell 40 (230). The day in cell 4 of page 0 has events 300 (one glyph) and
// 302 (five glyphs on two lines).
const std::string& one_glyph() {
    static const std::string s = pf::text::utf8_to_gbk("#10一");
    return s;
}
const std::string& five_glyphs() {
    static const std::string s = pf::text::utf8_to_gbk("#10七月@十五日");
    return s;
}

void small_table(cCalendarTable& t) {
    const struct {
        i8 count;
        u8 first;
        u16 flag;
    } pages[3] = {{5, 3, 200}, {10, 0, 210}, {1, 40, 230}};
    for (int p = 0; p < 3; ++p) {
        t.pages[p].day_count = pages[p].count;
        t.pages[p].first_cell = pages[p].first;
        for (int i = 0; i < pages[p].count; ++i) t.pages[p].cells[pages[p].first + i].day_flag = u16(pages[p].flag + i);
    }
    cCalendarDay& day = t.pages[0].cells[4];
    day.event_flags[0] = 300;
    day.summary[0] = one_glyph().c_str();
    day.event_flags[2] = 302;
    day.summary[2] = five_glyphs().c_str();
}

// A page whose counts run past the grid.
void oversized_table(cCalendarTable& t) {
    t.pages[0].day_count = 100;
    t.pages[0].first_cell = 38;
    t.pages[1].day_count = -3;
    t.pages[1].first_cell = 200;
    t.pages[2].day_count = 2;
    t.pages[2].first_cell = 0;
}

constexpr i32 cell_x(i32 c) { return (c % 7) * 83 + 31; }
constexpr i32 cell_y(i32 c) { return (c / 7) * 52 + 95; }
i32 cell_of(const cSpriteRecord& r) { return ((r.y - 95) / 52) * 7 + (r.x - 31) / 83; }

class CalendarScreen : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // Month pictures: a dark gradient tinted per month, with a lighter grid of the 42 cells.
        for (int m = 0; m < 3; ++m)
            write_picture(42000 + 100 * m, 640, 480, [m](u32 x, u32 y) {
                const u32 base = 0x20 + y / 8;
                const bool line = (x >= 31 && x < 612 && (x - 31) % 83 >= 80) || (y >= 95 && y < 407 && (y - 95) % 52 >= 50);
                const u32 v = line ? 0xA0 : base;
                const u32 tint[3] = {v << 16 | (v / 2) << 8 | v / 3, v / 3 << 16 | v << 8 | v / 2, v / 2 << 16 | v / 3 << 8 | v};
                return 0xFF000000u | tint[m];
            });
        // Parts: panel, arrows, close box and day mark in the places the screen takes them from.
        write_picture(42400, 512, 346, [](u32 x, u32 y) {
            if (y < 256) return 0xFF304080u + (x / 16);
            if (y >= 259 && y < 291 && x >= 2 && x < 300) return x < 150 ? 0xFFE0A040u : 0xFF40A0E0u;
            if (y >= 261 && y < 301 && x >= 302 && x < 482) return 0xFFC04040u;
            if (y >= 296 && x < 80) return 0xFFF0F080u;
            return 0u;
        });
        set_calendar_fill(small_table);
        script_set_var(SV_CALENDAR, 0);
    }
    void TearDown() override {
        set_calendar_fill(nullptr);
        ScreenTest::TearDown();
    }
    // The selection at each poll; the last entry is the one the final input met.
    void watch_selection() {
        on_poll = [this] { selection.push_back(shown_active(22) ? cell_of(shown(22)) : -1); };
    }
    std::vector<i32> selection;
};

TEST_F(CalendarScreen, OpensOnThePageOfTheCurrentDay) {
    struct Case {
        u16 today;
        u16 picture;
    };
    const Case cases[] = {{0, 42000}, {215, 42100}, {230, 42200}, {999, 42000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.today);
        script_set_var(SV_CALENDAR, c.today);
        u16 picture = 0;
        on_poll = [&] { picture = shown_picture(20); };
        keys(BUTTON_CANCEL);
        calendar_screen_run();
        EXPECT_EQ(picture, c.picture);
    }
}

// Page down turns back a month and page up forward (both wrap); the incoming month fades in over
// the old one with t = ms x 0.32.
TEST_F(CalendarScreen, MonthChangeCrossfadesAtPinnedTimes) {
    keys(BUTTON_PAGE_DOWN);
    keys(BUTTON_PAGE_UP);
    std::vector<u16> pictures;
    on_poll = [&] { pictures.push_back(shown_picture(20)); };
    keys(BUTTON_CANCEL);
    record_commits();
    calendar_screen_run();
    // The month shown at each poll: 0 at start, page 2 after page down, page 0 after page up.
    ASSERT_EQ(pictures.size(), 3u);
    EXPECT_EQ(pictures[0], 42000);
    EXPECT_EQ(pictures[1], 42200);
    EXPECT_EQ(pictures[2], 42000);

    // The fades are the runs of commits with layer 21 shown: the opening one, then into page 2.
    std::vector<size_t> runs;
    for (size_t i = 0; i < steps.size(); ++i)
        if (steps[i].layer(21).active && (i == 0 || !steps[i - 1].layer(21).active)) runs.push_back(i);
    ASSERT_EQ(runs.size(), 3u);
    const size_t first = runs[1];
    const u32 start = steps[first].ms;
    auto at = [&](u32 ms) -> const CommitStep& {
        for (size_t i = first; i < steps.size(); ++i)
            if (steps[i].ms - start >= ms) return steps[i];
        return steps.back();
    };
    struct Pinned {
        u32 ms;
        i32 incoming, old;
    };
    const Pinned pinned[] = {{0, 0, 128}, {100, 32, 128}, {104, 33, 127}, {250, 80, 80}, {399, 127, 33}, {400, 128, 0}};
    for (const Pinned& p : pinned) {
        SCOPED_TRACE(p.ms);
        const CommitStep& s = at(p.ms);
        EXPECT_EQ(s.ms - start, p.ms);
        EXPECT_EQ(s.layer(21).corner[0].a, p.incoming);
        EXPECT_EQ(s.layer(20).corner[0].a, p.old);
    }
    // The old month's slot is free again once the new one stands alone; the new one stays.
    EXPECT_EQ(g_vis_slot_table[3].loaded, 0);
    EXPECT_EQ(g_vis_slot_table[5].loaded, 0);  // closed: every slot of the screen is free
    EXPECT_EQ(g_vis_slot_table[10].loaded, 0);
}

TEST_F(CalendarScreen, KeyboardMovesTheDayWithinThePage) {
    struct Case {
        const char* name;
        u16 today;  // chooses the page
        std::vector<u32> keys;
        i32 cell;
    };
    const Case cases[] = {
        {"opens on the first day", 0, {}, 3},
        {"right twice", 0, {BUTTON_RIGHT, BUTTON_RIGHT}, 5},
        {"right past the last day stays on it", 0, std::vector<u32>(9, BUTTON_RIGHT), 7},
        {"left before the first day stays on it", 0, {BUTTON_LEFT}, 3},
        {"down stops at the last day", 0, {BUTTON_DOWN}, 7},
        {"up stops at the first day", 0, {BUTTON_RIGHT, BUTTON_UP}, 3},
        {"down a week, then to the last", 211, {BUTTON_DOWN, BUTTON_DOWN}, 9},
        {"down then up a week", 211, {BUTTON_RIGHT, BUTTON_DOWN, BUTTON_UP}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script_set_var(SV_CALENDAR, c.today);
        selection.clear();
        watch_selection();
        for (u32 k : c.keys) keys(k);
        keys(BUTTON_CANCEL);
        calendar_screen_run();
        ASSERT_FALSE(selection.empty());
        EXPECT_EQ(selection.back(), c.cell);
    }
}

// Leaving the grid with the mouse drops the highlight until a key is pressed; the pad's confirm
// works the arrows and the close box where the pointer is.
TEST_F(CalendarScreen, MouseAndPadNavigation) {
    watch_selection();
    point(cell_x(5) + 10, cell_y(5) + 10);  // 0: onto a day
    point(cell_x(20) + 10, cell_y(20) + 10);  // 1: a cell that is no day of the page
    keys(BUTTON_LEFT);                        // 2: keyboard mode off again: the first day
    point(500, 40);                           // 3: onto the next-month arrow
    pad(BUTTON_CONFIRM);                      // 4: page 1
    idle();                                   // 5
    point(300, 430);                          // 6: onto the close box
    pad(BUTTON_CONFIRM);                      // 7: closes
    idle();
    std::vector<i32> hover;
    std::vector<u16> month;
    on_poll = [&] {
        selection.push_back(shown_active(22) ? cell_of(shown(22)) : -1);
        hover.push_back(shown_active(24) ? shown(24).src_x : -1);
        month.push_back(shown_picture(20));
    };
    calendar_screen_run();
    ASSERT_EQ(selection.size(), 8u);  // the input after the close box is never read
    EXPECT_EQ(selection[1], 5);
    EXPECT_EQ(selection[2], -1);
    EXPECT_EQ(selection[3], 3);
    EXPECT_EQ(hover[4], 155);  // the next arrow's picture
    EXPECT_EQ(month[4], 42000);
    EXPECT_EQ(month[5], 42100);
    EXPECT_EQ(hover[7], 302);  // the close box's picture
    EXPECT_TRUE(alive);
    EXPECT_FALSE(shown_active(20));
}

// A reached day's panel shows the highest reached event and zooms in over 100 ms; a day without
// a reached event shows none; any new press ends the panel.
TEST_F(CalendarScreen, DayDetailShowsTheHighestReachedEvent) {
    struct Case {
        const char* name;
        std::vector<u16> flags;
        int glyphs;  // -1: no panel
    };
    const Case cases[] = {
        {"no event reached", {203}, -1},
        {"the first event", {203, 300}, 1},
        {"the highest of two", {203, 300, 302}, 5},
        {"an event without its day", {302}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (u16 f : {203, 300, 302}) script_set_flag_a(f, false);
        for (u16 f : c.flags) script_set_flag_a(f, true);
        steps.clear();
        record_commits();
        int glyphs = -1;
        on_poll = [&] {
            if (shown_active(57)) glyphs = glyphs_of(2);
        };
        click(cell_x(4) + 20, cell_y(4) + 20);
        idle(2);
        keys(BUTTON_CONFIRM);  // ends the panel
        keys(BUTTON_CANCEL);
        calendar_screen_run();
        EXPECT_EQ(glyphs, c.glyphs);
        if (c.glyphs < 0) continue;
        // The zoom: scale = ms since it began, up to 100.
        size_t first = 0;
        while (first < steps.size() && !steps[first].layer(57).active) ++first;
        ASSERT_LT(first, steps.size());
        const u32 start = steps[first].ms;
        for (u32 ms : {0u, 50u, 100u}) {
            size_t i = first;
            while (i + 1 < steps.size() && steps[i].ms - start < ms) ++i;
            EXPECT_EQ(steps[i].layer(57).scale_x, i32(ms));
            EXPECT_EQ(steps[i].layer(57).corner[0].a, 100);
        }
        EXPECT_FALSE(shown_active(57));
        EXPECT_EQ(glyphs_of(2), 0);
        EXPECT_EQ(g_current_window, 0);
    }
}

TEST_F(CalendarScreen, ClosesAndRestoresOnEveryWay) {
    struct Case {
        const char* name;
        ScriptedInput last;  // after one idle pass
        bool hidden_before;
        bool thread_ends;
    };
    const Case cases[] = {
        {"cancel", {BUTTON_CANCEL, 0, INPUT_DEVICE_KEYBOARD}, false, false},
        {"right click", {0, 0, INPUT_DEVICE_MOUSE, 3}, false, false},
        {"right click, window hidden by the player", {0, 0, INPUT_DEVICE_MOUSE, 3}, true, false},
        {"the thread is asked to end", {}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        alive = true;
        window_hidden = c.hidden_before;
        toggles = 0;
        menus_off_seen = false;
        idle();
        if (!c.thread_ends) input.push_back(c.last);
        calendar_screen_run();
        EXPECT_EQ(alive, !c.thread_ends);
        EXPECT_TRUE(menus_off_seen);
        EXPECT_EQ(g_popup_menu_enabled.load(), 1);
        EXPECT_EQ(g_save_load_allowed.load(), 1);
        EXPECT_EQ(window_hidden, c.hidden_before);
        EXPECT_EQ(toggles, c.hidden_before ? 0 : 2);
        for (int slot : {3, 5, 10}) EXPECT_EQ(g_vis_slot_table[slot].loaded, 0) << slot;
        for (int layer = 20; layer <= 57; ++layer) EXPECT_FALSE(g_sprite_records[layer_record(layer)].active) << layer;
        EXPECT_EQ(g_current_window, 0);
    }
}

// Counts from the table are held to the 42 cells: keys and marks stay on the grid.
TEST_F(CalendarScreen, PageCountsAreBoundedByTheGrid) {
    set_calendar_fill(oversized_table);
    for (u32 k : {BUTTON_RIGHT, BUTTON_RIGHT, BUTTON_RIGHT, BUTTON_RIGHT, BUTTON_DOWN}) keys(k);
    watch_selection();
    int counts[3] = {};
    on_poll = [&] {
        for (int p = 0; p < 3; ++p) counts[p] = calendar_day_count(p);
        selection.push_back(shown_active(22) ? cell_of(shown(22)) : -1);
    };
    keys(BUTTON_PAGE_UP);
    keys(BUTTON_CONFIRM);
    keys(BUTTON_PAGE_UP);
    keys(BUTTON_CANCEL);
    calendar_screen_run();
    EXPECT_EQ(counts[0], 4);
    EXPECT_EQ(counts[1], 0);
    EXPECT_EQ(counts[2], 2);
    ASSERT_EQ(selection.size(), 9u);
    EXPECT_EQ(selection[5], 41);  // page 0: cells 38..41 only
    EXPECT_EQ(selection[7], -1);  // page 1 has no day to highlight
    EXPECT_EQ(calendar_first_cell(1), CALENDAR_CELL_COUNT);
}

// The month page with reached days, the current day, the selection and a hovered arrow.
TEST_F(CalendarScreen, GoldenMonthPage) {
    script_set_var(SV_CALENDAR, 202);
    for (u16 f : {200, 202, 203}) script_set_flag_a(f, true);
    point(100, 40);
    keys(BUTTON_RIGHT);  // keyboard mode off: the first day
    keys(BUTTON_RIGHT);
    std::vector<u32> frame;
    on_poll = [&] {
        if (input.size() == 1) frame = draw();
    };
    idle();
    keys(BUTTON_CANCEL);
    calendar_screen_run();
    ASSERT_FALSE(frame.empty());
    expect_golden(frame, "calendar_month.png", 0);
}

TEST_F(CalendarScreen, GoldenDayDetail) {
    for (u16 f : {203, 302}) script_set_flag_a(f, true);
    std::vector<u32> frame;
    on_poll = [&] {
        if (frame.empty() && shown_active(57)) frame = draw();
    };
    click(cell_x(4) + 20, cell_y(4) + 20);
    idle(2);
    keys(BUTTON_CONFIRM);
    keys(BUTTON_CANCEL);
    calendar_screen_run();
    ASSERT_FALSE(frame.empty());
    expect_golden(frame, "calendar_detail.png", 8);
}

// The game's own calendar has the days the screen expects.
TEST(CalendarDays, DefaultTableHasItsMonths) {
    static cCalendarTable t{};
    calendar_fill_default(t);
    const struct {
        i8 count;
        u8 first;
        u16 flag;
    } want[3] = {{18, 15, 200}, {31, 5, 218}, {1, 1, 249}};
    for (int p = 0; p < 3; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(t.pages[p].day_count, want[p].count);
        EXPECT_EQ(t.pages[p].first_cell, want[p].first);
        for (int i = 0; i < want[p].count; ++i) {
            const cCalendarDay& d = t.pages[p].cells[want[p].first + i];
            EXPECT_EQ(d.day_flag, want[p].flag + i);
            ASSERT_NE(d.summary[0], nullptr);
            EXPECT_EQ(std::string(d.summary[0], 3), "#10");
            EXPECT_GE(d.event_flags[0], 300);
            for (int k = 0; k < CALENDAR_EVENT_COUNT; ++k) EXPECT_LE(d.event_flags[k], 414);
        }
    }
}

}  // namespace
