/*
 * Feeds text spans, window commands and a small script to the text engine and checks the glyph
 * queue, the script variables that hold cursor and window, and what the hooks saw. text_put turns
 * a span into queue entries and takes a sprite for each glyph; text_update, text_wait and
 * text_flush then move entries from the queue to the place hook, paced by a ManualClock where time
 * matters. The hooks have no captures and reach the running test through g_rec, which must be set
 * while they are installed.
 */
#include "script/text_engine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/env_config.h"
#include "platform/os/clock.h"
#include "platform/window/message_box.h"
#include "script/script_memory.h"
#include "script/services.h"
#include "script/sys_vars.h"
#include "script/vm.h"
#include "tools/lib/asm.h"

namespace {

// A glyph as it was placed. The position is read from script variables 31 and 32 inside the hook,
// before the cursor moves on to the next glyph.
struct Placed {
    u16 sprite;
    u16 code;
    u16 x;
    u16 y;
};

// What the hooks saw.
struct Recorder {
    std::vector<u16> sprite_codes;
    std::vector<Placed> placed;
    int clears = 0;
    std::vector<std::string> history;
    // What the thread_alive hook answers; setting it to false makes the waiting loops give up.
    bool alive = true;
    // Sprite numbers start at 1 and wrap to 0 after 255, so long runs reuse them.
    u8 next_sprite = 1;
};
Recorder* g_rec = nullptr;

class TextEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(script_alloc());
        // Every name record starts with marker 0xFFFF; the test that shows a name sets the marker
        // of its record to 0.
        for (u32 i = 0; i < NAME_TABLE_SIZE; ++i) g_name_table[i].marker = 0xFFFF;
        text_engine_reset();
        g_rec = &rec;
        // Emptied first, so a hook that is not set here cannot be left over from an earlier test.
        g_text_hooks = {};
        g_text_hooks.new_text_sprite = [](u16 code) {
            g_rec->sprite_codes.push_back(code);
            return g_rec->next_sprite++;
        };
        g_text_hooks.place_text_sprite = [](const cGlyphEntry& e) {
            g_rec->placed.push_back({e.sprite, e.code, script_var(31), script_var(32)});
        };
        g_text_hooks.clear_window_text = [] { g_rec->clears++; };
        g_text_hooks.thread_alive = [] { return g_rec->alive; };
        g_text_hooks.history_append = [](const u8* s, const u8* e) {
            g_rec->history.emplace_back(reinterpret_cast<const char*>(s), e - s);
        };
        pf::set_message_box_hook([this](const pf::MessageBoxCall& call) {
            boxes.push_back(call.text);
            return pf::IDOK;
        });
        // The settings are global and outlive a test, so each one starts from the same values.
        // Speed 3 is the plain timing value expected in the queue entries below.
        g_env_config.SetMesSpeed(3);
        g_env_config.SetKeepReadColor(0);
        g_env_config.SetCommonTextColor(0);
        g_env_config.SetSkipMode(0);
        g_env_config.SetAutoMode(0);
        script_clear_reports();
    }
    void TearDown() override {
        // The hooks go before g_rec is cleared, since they use it without checking for null.
        g_text_hooks = {};
        g_rec = nullptr;
        pf::set_message_box_hook(nullptr);
        script_free();
    }

    void Put(const std::string& span) {
        text_put(reinterpret_cast<const u8*>(span.data()), reinterpret_cast<const u8*>(span.data() + span.size()));
    }
    void Define(u16 n, u16 x, u16 y, u16 w, u16 h) { msgwin_define(n, x, y, w, h); }
    // Copies the entries still waiting without taking them off the queue. Indexes wrap at 256:
    // read 254 and committed 1 give entries 254, 255 and 0. Equal indexes mean an empty queue.
    std::vector<cGlyphEntry> Queued() const {
        std::vector<cGlyphEntry> out;
        for (u16 i = g_glyph_read; i != g_glyph_committed; i = (i + 1) & 0xFF) out.push_back(g_glyph_queue[i]);
        return out;
    }

    Recorder rec;
    std::vector<std::string> boxes;
};

// Two-byte characters used as plain text: 啊 B0A1, 阿 B0A2, 埃 B0A3.
const char* A = "\xB0\xA1";
const char* B = "\xB0\xA2";

TEST_F(TextEngineTest, SpansBecomeQueueEntries) {
    struct Glyph { u16 code; u8 colour; u8 colour2; u8 timing; };
    // The two colours are the engine's current ones after the span, checked apart from those
    // stored in the glyphs; `boxes` is the number of error boxes expected.
    struct Case {
        std::string span;
        std::vector<Glyph> glyphs;
        u16 text_colour;
        u16 shadow_colour;
        size_t boxes;
    };
    // A digit's code is d0 plus its value, so 42 becomes d0 + 4, d0 + 2.
    const u16 sp = GLYPH_SPACE, d0 = GLYPH_DIGIT_ZERO;
    g_script_vars[100] = 42;
    // Serves as a number and as a colour pair. Shown in decimal it is 2842; as a colour the low
    // byte 0x1A is the text colour and the high byte 0x0B the shadow.
    g_script_vars[101] = 0x0B1A;
    // C7 goes through variable 7 to record 3, whose two characters are ended by 0xFF.
    g_script_vars[7] = 3;  // name record number
    g_name_table[3].marker = 0;
    std::memcpy(g_name_table[3].chars, "\xB0\xA1\xB0\xA2\xFF", 5);
    // Timing 3 is the message speed and 0x83 the same with the line-break bit 0x80. The last glyph
    // of a span gets that bit unless a ';' stood in the span or a lead byte was left without its
    // trail; '@' gives it to the glyph before. In number fields '-' pads on the left, '+' on the
    // right and 'Z' with zeros: %-5 on 42 gives three spaces and two digits.
    const Case cases[] = {
        {std::string(A) + B, {{0xB0A1, 1, 0, 3}, {0xB0A2, 1, 0, 0x83}}, 1, 0, 0},
        {std::string(A) + ";" + B, {{0xB0A1, 1, 0, 3}, {0xB0A2, 1, 0, 3}}, 1, 0, 0},
        {std::string(A) + "@" + B, {{0xB0A1, 1, 0, 0x83}, {0xB0A2, 1, 0, 0x83}}, 1, 0, 0},
        {std::string("#1F") + A, {{0xB0A1, 1, 15, 0x83}}, 1, 15, 0},
        {std::string("##1A0B") + A, {{0xB0A1, 26, 11, 0x83}}, 26, 11, 0},
        {std::string("#H101") + A, {{0xB0A1, 0x1A, 0x0B, 0x83}}, 0x1A, 0x0B, 0},
        {std::string("#xZ") + A, {{0xB0A1, 0, 0, 0x83}}, 0, 0, 0},  // bad hex digits count 0
        {"%-5H100", {{sp, 1, 0, 3}, {sp, 1, 0, 3}, {sp, 1, 0, 3}, {d0 + 4, 1, 0, 3}, {d0 + 2, 1, 0, 0x83}}, 1, 0, 0},
        {"%+3H100", {{d0 + 4, 1, 0, 3}, {d0 + 2, 1, 0, 3}, {sp, 1, 0, 0x83}}, 1, 0, 0},
        {"%Z4H100", {{d0, 1, 0, 3}, {d0, 1, 0, 3}, {d0 + 4, 1, 0, 3}, {d0 + 2, 1, 0, 0x83}}, 1, 0, 0},
        // A field wider than the number's six characters is built whole; 0 still shows one digit.
        {"%Z8H101", {{d0, 1, 0, 3}, {d0, 1, 0, 3}, {d0, 1, 0, 3}, {d0, 1, 0, 3}, {d0 + 2, 1, 0, 3},
                     {d0 + 8, 1, 0, 3}, {d0 + 4, 1, 0, 3}, {d0 + 2, 1, 0, 0x83}}, 1, 0, 0},
        {"H5", {{d0, 1, 0, 0x83}}, 1, 0, 0},
        {std::string("H100") + A, {{d0 + 4, 1, 0, 3}, {d0 + 2, 1, 0, 3}, {0xB0A1, 1, 0, 0x83}}, 1, 0, 0},
        // An ended name is one character wider than the pad length.
        {"^03C7", {{0xB0A1, 1, 0, 3}, {0xB0A2, 1, 0, 3}, {sp, 1, 0, 3}, {sp, 1, 0, 0x83}}, 1, 0, 0},
        {"C7", {{0xB0A1, 1, 0, 3}, {0xB0A2, 1, 0, 0x83}}, 1, 0, 0},
        {"!3*+-Ee", {}, 1, 0, 0},
        {std::string("a \n") + A, {{0xB0A1, 1, 0, 0x83}}, 1, 0, 3},  // stray ASCII: one error each
        {std::string("^x1") + A, {{0xB0A1, 1, 0, 0x83}}, 1, 0, 1},    // bad counted digit
        {std::string(A) + "\xB0", {{0xB0A1, 1, 0, 3}}, 1, 0, 1},      // a lead byte without its trail
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.span);
        // Empties the queue and restores the colours, so a case such as #1F does not colour the
        // next one.
        text_engine_reset();
        // Record 3 is left out because the two name cases still need it.
        for (u32 i = 0; i < NAME_TABLE_SIZE; ++i)
            if (i != 3) g_name_table[i].marker = 0xFFFF;
        boxes.clear();
        Put(c.span);
        std::vector<cGlyphEntry> q = Queued();
        // Has to be fatal: the loop below indexes both lists by the same i.
        ASSERT_EQ(q.size(), c.glyphs.size());
        for (size_t i = 0; i < q.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(q[i].code, c.glyphs[i].code);
            EXPECT_EQ(q[i].colour, c.glyphs[i].colour);
            EXPECT_EQ(q[i].colour2, c.glyphs[i].colour2);
            EXPECT_EQ(q[i].timing, c.glyphs[i].timing);
            EXPECT_EQ(q[i].spare, 0);
        }
        EXPECT_EQ(g_text_color, c.text_colour);
        EXPECT_EQ(g_text_color2, c.shadow_colour);
        EXPECT_EQ(boxes.size(), c.boxes);
    }
}

TEST_F(TextEngineTest, LineBreakCodeReachesThePreviousSpanAndSpeedIsMasked) {
    // Bit 7 of the timing byte is the line break. A speed of 0x85 put in whole would break the
    // line after every glyph, so only its low seven bits, 5, may be stored.
    g_env_config.SetMesSpeed(0x85);
    Put(std::string(A) + ";");
    ASSERT_EQ(g_glyph_queue[0].timing, 0x05);  // 7 bits of speed, no break
    // The '@' opens a new span, so the glyph it breaks after is still queued from the span before,
    // and its timing changes from 0x05 to 0x85.
    Put(std::string("@") + B);
    EXPECT_EQ(g_glyph_queue[0].timing, 0x85);
    EXPECT_EQ(g_glyph_queue[1].timing, 0x85);
    EXPECT_EQ(rec.sprite_codes, (std::vector<u16>{0xB0A1, 0xB0A2}));
    // Sprite numbers come from the hook in order, so the second glyph holds 2.
    EXPECT_EQ(g_glyph_queue[1].sprite, 2);
}

// The ring has 256 places, but a 256th entry would bring the committed index round to the read
// index and look like an empty queue. So 255 of the 300 glyphs are kept, the other 45 raise a
// single error, and the last one kept still gets its line break.
TEST_F(TextEngineTest, OverlongSpanStopsAtTheQueueLimitWithOneError) {
    std::string span;
    for (int i = 0; i < 300; ++i) span += A;
    Put(span);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(g_glyph_committed, 255);
    EXPECT_EQ(g_glyph_read, 0);
    EXPECT_EQ(g_glyph_queue[254].timing & GLYPH_LINE_BREAK, GLYPH_LINE_BREAK);
    EXPECT_EQ(rec.sprite_codes.size(), 255u);  // no sprite is taken for a dropped glyph
}

TEST_F(TextEngineTest, PacingFollowsTheClock) {
    pf::clock::ManualClock clock(1000);
    Define(0, 25, 355, 572, 104);
    Put(std::string(A) + A + A);
    text_update(1);  // the first step starts the clock; 0 ms passed is not more than 10
    EXPECT_EQ(rec.placed.size(), 0u);
    clock.Advance(11);
    text_update(1);  // glyph 1 due (delay 1 from start-up); its delay 3 holds glyph 2
    ASSERT_EQ(rec.placed.size(), 1u);
    // A glyph is shown once more than its predecessor's delay times 10 ms has passed, so exactly
    // 30 ms is still too early and 31 is enough.
    clock.Advance(30);
    text_update(1);  // 30 ms is not more than 3 x 10
    EXPECT_EQ(rec.placed.size(), 1u);
    clock.Advance(1);
    text_update(1);
    EXPECT_EQ(rec.placed.size(), 2u);
    text_update(0);  // no waiting: the rest at once
    EXPECT_EQ(rec.placed.size(), 3u);
    EXPECT_TRUE(text_queue_empty());

    // Delay 0 shows everything behind it in one step; so do variable 47 and skip.
    g_env_config.SetMesSpeed(0);
    Put(std::string(A) + A);
    // The last glyph shown had delay 3 and still holds back the first new one, hence 31 ms. Its
    // own delay of 0 then lets the second through in the same step.
    clock.Advance(31);
    text_update(1);
    EXPECT_EQ(rec.placed.size(), 5u);
    // At speed 50 the second glyph would wait more than 500 ms. The clock stands still from here
    // on, so only variable 47, and after it skip, can bring both out in one step.
    g_env_config.SetMesSpeed(50);
    g_script_vars[47] = 1;
    Put(std::string(A) + A);
    text_update(1);
    EXPECT_EQ(rec.placed.size(), 7u);
    g_script_vars[47] = 0;
    // Skip is variable 46 and the read flag variable 58; both are set here, so the text counts as
    // read and may be skipped.
    g_script_vars[46] = 1;
    g_script_vars[58] = 1;
    Put(std::string(A) + A);
    text_update(1);
    EXPECT_EQ(rec.placed.size(), 9u);
}

TEST_F(TextEngineTest, PacingSurvivesTheClockWrappingAround) {
    pf::clock::ManualClock clock(0xFFFFFFF0u);
    Put(std::string(A) + A);
    text_update(1);  // starts the clock
    clock.Advance(11);  // past 2^32
    text_update(1);
    EXPECT_EQ(rec.placed.size(), 1u);
    // The clock goes from 0xFFFFFFFB to 0x19 here. The elapsed time must come from an unsigned
    // difference, which is still 30; comparing the two times directly would go wrong at this
    // point.
    clock.Advance(30);
    text_update(1);
    EXPECT_EQ(rec.placed.size(), 1u);
    clock.Advance(1);
    text_update(1);
    EXPECT_EQ(rec.placed.size(), 2u);
}

TEST_F(TextEngineTest, WaitingLoopsDrainAndStopWhenTheThreadEnds) {
    pf::clock::ManualClock clock(0);
    Put(std::string(A) + A + A);
    text_wait();  // the fake clock moves with each pause
    EXPECT_EQ(rec.placed.size(), 3u);
    Put(std::string(A) + A);
    // With the thread ended, text_wait returns and leaves both glyphs queued; the flush after it
    // shows them once the thread counts as alive again.
    rec.alive = false;
    text_wait();
    EXPECT_EQ(rec.placed.size(), 3u);
    rec.alive = true;
    text_flush();
    EXPECT_EQ(rec.placed.size(), 5u);
}

TEST_F(TextEngineTest, CursorWrapsAfterTwentyTwoGlyphs) {
    // A glyph cell is 26 pixels and 22 x 26 is 572, exactly the window width. Glyph 22 stands at
    // 25 + 21 x 26 = 571, and glyph 23 starts the next line at 25.
    Define(0, 25, 355, 572, 104);
    std::string span;
    for (int i = 0; i < 23; ++i) span += A;
    // Without the ';' the last glyph would break the line, and variable 31 would not end one cell
    // past the margin.
    Put(span + ";");
    text_flush();
    ASSERT_EQ(rec.placed.size(), 23u);
    EXPECT_EQ(rec.placed[0].x, 25);
    EXPECT_EQ(rec.placed[21].x, 571);
    EXPECT_EQ(rec.placed[21].y, 355);
    EXPECT_EQ(rec.placed[22].x, 25);
    EXPECT_EQ(rec.placed[22].y, 355 + 26);
    EXPECT_EQ(script_var(31), 25 + 26);
}

TEST_F(TextEngineTest, NoWrapSuccessorPitchesAndVerticalText) {
    // Variables 37 and 38 are spacing added to the 26-pixel cell, here a step of 30 across and 32
    // down. Defining a window copies them into its record, so they are set before Define.
    g_script_vars[37] = 4;
    g_script_vars[38] = 6;
    // The full-width comma and full stop each keep the glyph before them on its line.
    for (const char* mark : {"\xA1\xA2", "\xA1\xA3"}) {
        SCOPED_TRACE(mark);
        rec.placed.clear();
        Define(1, 100, 50, 60, 80);  // room for one 30-pixel step, then a wrap
        Put(std::string(A) + A + mark + A);
        text_flush();
        ASSERT_EQ(rec.placed.size(), 4u);
        EXPECT_EQ(rec.placed[1].x, 130);
        EXPECT_EQ(rec.placed[2].x, 160);  // the mark after it kept glyph 2 from wrapping
        EXPECT_EQ(rec.placed[2].y, 50);
        EXPECT_EQ(rec.placed[3].x, 100);
        EXPECT_EQ(rec.placed[3].y, 50 + 26 + 6);
    }

    rec.placed.clear();
    g_script_vars[39] = 1;  // vertical: columns run to the right
    // The height of 60 takes two glyphs at 20 and 46; a third at 72 would run past the end at 80,
    // so it opens a column 30 pixels to the right. The downward step stays at 26, without either
    // spacing.
    Define(2, 10, 20, 200, 60);
    Put(std::string(A) + A + A);
    text_flush();
    ASSERT_EQ(rec.placed.size(), 3u);
    EXPECT_EQ(rec.placed[1].y, 46);
    EXPECT_EQ(rec.placed[2].x, 10 + 26 + 4);
    EXPECT_EQ(rec.placed[2].y, 20);
}

TEST_F(TextEngineTest, WindowsDefineSelectAndReset) {
    g_script_vars[37] = 2;
    g_script_vars[38] = 3;
    Define(1, 40, 60, 300, 100);
    EXPECT_EQ(g_current_window, 1);
    // Variable 40 holds one bit per defined window: window 1 gives 2, and once window 0 is defined
    // below it reads 3.
    EXPECT_EQ(script_var(40), 2);
    const cScriptWindow& w1 = g_message_windows[1];
    EXPECT_EQ(w1.origin_x, 40);
    EXPECT_EQ(w1.char_pitch, 2);
    EXPECT_EQ(w1.line_pitch, 3);
    g_script_vars[31] = 99;  // the cursor moved while window 1 was current

    // Selecting stores the live cursor in the record of the window being left and then loads the
    // new record into the variables. That is why 99 turns up in window 1's record and comes back
    // when window 1 is selected again.
    msgwin_select(3);  // undefined: its record is loaded as it stands
    EXPECT_EQ(script_var(33), WINDOW_UNDEFINED);
    EXPECT_EQ(g_message_windows[1].cursor_x, 99);
    msgwin_select(1);
    EXPECT_EQ(script_var(31), 99);
    EXPECT_EQ(script_var(34), 60);

    // A new page takes the cursor from 99 back to the window's left edge, 40, and clears the text
    // once.
    msgwin_new_page();
    EXPECT_EQ(script_var(31), 40);
    EXPECT_EQ(rec.clears, 1);

    msgwin_select(7);  // refused with an error; nothing changes
    EXPECT_EQ(g_current_window, 1);
    EXPECT_EQ(boxes.size(), 1u);

    // Set to a non-zero value so that the reset by msgwin_windowdef can be seen.
    g_script_vars[44] = 5;
    msgwin_windowdef();
    EXPECT_EQ(g_current_window, 0);
    EXPECT_EQ(script_var(44), 0);
    EXPECT_EQ(script_var(40), 3);
    EXPECT_EQ(script_var(35), 572);

    msgwin_reset_default();
    EXPECT_EQ(rec.clears, 2);
    EXPECT_EQ(script_var(31), 25);
    EXPECT_EQ(script_var(32), 355);

    text_reset_for_default();
    for (const cScriptWindow& w : g_message_windows) EXPECT_EQ(w.origin_x, WINDOW_UNDEFINED);
}

TEST_F(TextEngineTest, MessageColourFollowsReadStateAndCharacter) {
    struct Case { u16 read; u8 keep; u16 who; u8 common; u16 colour; };
    // Read text takes colour 27 unless the keep setting is on. Otherwise the colour is 19, or 23
    // with the common colour setting. In the last case variable 11 is 0 and the current colour
    // stays.
    const Case cases[] = {
        {1, 0, 3, 0, 27}, {1, 1, 3, 0, 19}, {0, 0, 3, 0, 19}, {0, 0, 3, 1, 23}, {0, 0, 0, 0, 9},
    };
    for (const Case& c : cases) {
        // A value that none of the choices gives, so a colour left alone can be told from one that
        // was set.
        g_text_color = 9;
        g_script_vars[58] = c.read;
        g_script_vars[11] = c.who;
        g_env_config.SetKeepReadColor(c.keep);
        g_env_config.SetCommonTextColor(c.common);
        std::string span = A;
        script_message(reinterpret_cast<const u8*>(span.data()), reinterpret_cast<const u8*>(span.data() + 2));
        EXPECT_EQ(g_text_color, c.colour);
        // The newest entry is the one before the committed index; the mask turns -1 into 255 when
        // that index has just wrapped to 0.
        EXPECT_EQ(g_glyph_queue[(g_glyph_committed - 1) & 0xFF].colour, c.colour);
        text_flush();
    }
    // Each of the five messages reaches the history once.
    EXPECT_EQ(rec.history.size(), 5u);
}

// The engine behind the VM: an assembled script types its message into the defined window.
TEST_F(TextEngineTest, ScriptCommandsActThroughTheEngine) {
    std::vector<u8> file;
    trk_tools::ScriptError error;
    ASSERT_TRUE(trk_tools::assemble_script("WINDOW #0, #30, #300, #200, #100, #0, #0\n"
                                           "MESSAGE \"你好{@}世界\"\n"
                                           "FLUSHTEXT\n",
                                           file, error))
        << trk_tools::format_script_error(error);
    // The reader is a lambda without captures, so the bytes must be in a static it can name.
    static std::vector<u8> s_file;
    s_file = file;
    script_set_file_reader([](u16 n, u8* dest, u32 capacity) -> u32 {
        if (n != 0 || s_file.size() > capacity) return 0;
        std::memcpy(dest, s_file.data(), s_file.size());
        return static_cast<u32>(s_file.size());
    });
    text_engine_install();
    ASSERT_TRUE(script_load_default());
    // One step for each of the three commands; the flush places the glyphs at once, so no clock is
    // needed.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(script_execute_command());
    ASSERT_EQ(rec.placed.size(), 4u);
    EXPECT_EQ(rec.placed[0].code, 0xC4E3);  // 你
    EXPECT_EQ(rec.placed[1].x, 56);
    // The {@} inside the message ends the line after the second glyph, so the third returns to the
    // left edge, 30, at y 300 + 26.
    EXPECT_EQ(rec.placed[2].x, 30);
    EXPECT_EQ(rec.placed[2].y, 326);  // WINDOW set the line pitch to 0
    // TearDown here leaves the reader and the services alone, so the test takes back both.
    script_set_file_reader(nullptr);
    script_reset_services();
}

// Counts how often the engine asks whether the thread is alive, which stands in for counting
// steps. It is a global because the hook has no captures.
int g_alive_calls = 0;

// WAIT n steps the text engine n times, and does nothing for 0, for 0xFFFF and in auto mode.
TEST_F(TextEngineTest, WaitStepsUnlessZeroEndlessOrAuto) {
    struct Case { u16 n; u8 auto_mode; bool steps; };
    const Case cases[] = {{3, 0, true}, {1, 0, true}, {0, 0, false}, {0xFFFF, 0, false}, {3, 1, false}};
    pf::clock::ManualClock clock(0);
    g_text_hooks.thread_alive = [] {
        ++g_alive_calls;
        return true;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.n) + (c.auto_mode ? " auto" : ""));
        g_env_config.SetAutoMode(c.auto_mode);
        g_alive_calls = 0;
        const pf::DWORD before = clock.Now();
        script_wait_frames(c.n);
        // Checks for at least n questions rather than exactly n, so a step may ask more than once.
        // The cases that must not step have to ask none and leave the clock where it was.
        EXPECT_EQ(g_alive_calls >= int(c.n) && g_alive_calls > 0, c.steps) << g_alive_calls;
        if (!c.steps) {
            EXPECT_EQ(g_alive_calls, 0);
            EXPECT_EQ(clock.Now(), before);
        }
    }
    g_env_config.SetAutoMode(0);
}

// WINDOW and WINDOWSEL store the pitches and define the window; a number above 3 changes nothing.
TEST_F(TextEngineTest, WindowCommandsRefuseANumberOutOfRangeWhole) {
    // `clears` is the number of window clears expected: WINDOWSEL clears the text once when
    // accepted, WINDOW does not.
    struct Case { const char* command; u16 n; bool accepted; int clears; };
    const Case cases[] = {
        {"WINDOW", 3, true, 0},
        {"WINDOWSEL", 2, true, 1},
        {"WINDOW", 4, false, 0},
        {"WINDOWSEL", 4, false, 0},
        {"WINDOW", 0xFFFF, false, 0},
        {"WINDOWSEL", 100, false, 0},
    };
    text_engine_install();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + std::to_string(c.n));
        // Values other than the 4 and 5 passed below, so a refused command that had already stored
        // its spacing would be noticed.
        g_script_vars[37] = 7;
        g_script_vars[38] = 8;
        g_script_vars[40] = 0;
        g_current_window = 0;
        rec.clears = 0;
        boxes.clear();
        if (std::string(c.command) == "WINDOW")
            g_script_text->Window(c.n, 10, 20, 300, 100, 4, 5);
        else
            g_script_text->WindowSel(c.n, 10, 20, 300, 100, 4, 5);
        EXPECT_EQ(script_var(37), c.accepted ? 4 : 7);
        EXPECT_EQ(script_var(38), c.accepted ? 5 : 8);
        // The bit of the accepted window alone, as the variable was zeroed above: window 3 gives
        // 8.
        EXPECT_EQ(script_var(40), c.accepted ? 1u << c.n : 0u);
        EXPECT_EQ(g_current_window, c.accepted ? c.n : 0);
        EXPECT_EQ(rec.clears, c.clears);
        EXPECT_EQ(boxes.size(), c.accepted ? 0u : 1u);
    }
    script_reset_services();
}

}  // namespace

namespace {

using ThreadTextEngine = TextEngineTest;

// The menu and the keys switch skip on the UI thread while the script thread shows glyphs.
TEST_F(ThreadTextEngine, SkipSwitchedWhileGlyphsAreShown) {
    pf::clock::ManualClock clock(0);
    // Marks the text as read, as in the pacing test, so that flipping variable 46 changes what
    // text_update shows.
    g_script_vars[58] = 1;
    std::atomic<bool> stop{false};
    std::thread ui([&stop] {
        // Uses the shared setter because the script thread reads the variable at the same time.
        for (u16 i = 0; !stop.load(); ++i) script_set_var_shared(46, i & 1);
    });
    size_t shown = 0;
    for (int round = 0; round < 200; ++round) {
        Put(std::string(A) + B);
        // May show some or all of the glyphs depending on the skip flag at that moment. The flush
        // shows the rest, so each round places exactly two and the queue starts empty again.
        text_update(1);
        text_flush();
        shown += 2;
    }
    stop = true;
    // Joined before the test ends, since TearDown frees the memory that holds the variable this
    // thread writes.
    ui.join();
    EXPECT_EQ(rec.placed.size(), shown);
}

}  // namespace
