// The engine's commands outside the command table, run from assembled scripts with their extension
// table installed, on the real records, visual bank and text engine with a manual clock: the
// scene commands, the character slide, choice registration and each way out of the click wait.
#include "scene/engine_commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/env_config.h"
#include "core/main_window.h"
#include "graphics/color_map.h"
#include "input/input_bind.h"
#include "input/input_if.h"
#include "platform/os/clock.h"
#include "save/screen_restore.h"
#include "scene/button_bar.h"
#include "scene/choice_list.h"
#include "scene/click_wait.h"
#include "scene/face_plate.h"
#include "scene/graphics_setup.h"
#include "scene/history_ring.h"
#include "scene/message_window.h"
#include "scene/script_scene.h"
#include "hit_map_fixture.h"
#include "scene_fixture.h"
#include "script/game_services.h"
#include "script/script_memory.h"
#include "script/sys_vars.h"
#include "script/text_engine.h"
#include "script/vm.h"
#include "tools/lib/asm.h"

namespace {

// Assembles short scripts in memory, steps the script machine one command per call and checks the
// variables, sprite records and message boxes left behind. run_script fills g_script_bytes,
// serve_script hands them to the loader as file 0, and script_execute_command then runs the next
// line. Elapsed time is read from a manual clock, so durations can be checked to the millisecond.
// The click wait tests also swap the input poll for scripted_poll, which plays g_events; that
// list, its index and the start time must be set before the waiting command runs, because the
// command does not return until the wait ends.
std::vector<u8> g_script_bytes;

// Only file 0 exists. Any other number, or a buffer too small for the whole script, gives 0 and
// leaves dest untouched, so a script is never cut short.
u32 serve_script(u16 n, u8* dest, u32 capacity) {
    if (n != 0 || g_script_bytes.size() > capacity) return 0;
    std::memcpy(dest, g_script_bytes.data(), g_script_bytes.size());
    return static_cast<u32>(g_script_bytes.size());
}

constexpr u32 RED = 0xFFFF0000u, GREEN = 0xFF00FF00u, BLUE = 0xFF0000FFu;

// The hooks, input words and modes are globals shared by the whole test program, so SetUp puts
// them in a known state and TearDown detaches what a test hooked in.
class EngineCommands : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        script_scene_install();
        text_engine_install();
        text_engine_reset();
        script_set_file_reader(serve_script);
        // Must come before any script is assembled: without the extension table the assembler
        // refuses lines such as CHARSHOW.
        engine_commands_enable(true);
        face_plate_reset();
        button_bar_reset();
        choice_list_reset();
        history_clear();
        g_input_held = g_input_pressed = g_input_devices = 0;
        g_env_config.SetEffectOn(1);
        g_env_config.SetAutoMode(0);
        set_auto_mode(0);
        set_skip_mode(0);
    }
    void TearDown() override {
        engine_commands_enable(false);
        // The hooks point at functions of this file that depend on its event list and pass
        // counter, so none may stay installed for a later test.
        g_click_wait_hooks = cClickWaitHooks{};
        g_text_hooks.thread_alive = nullptr;
        g_game_service_hooks.voice_done = nullptr;
        g_click_wait_leave = 0;
        button_bar_reset();
        set_commit_observer(nullptr);
        script_set_file_reader(nullptr);
        script_reset_services();
        SceneTest::TearDown();
    }
    // Assembles the lines after a start label and enters the script.
    void run_script(const std::string& body) {
        trk_tools::ScriptError error;
        g_script_bytes.clear();
        // Label 0 marks the entry point, and the closing jump to itself gives the script a place
        // to stay once the body has run. The body needs a newline after its last line, or the idle
        // label would join it.
        ASSERT_TRUE(trk_tools::assemble_script(".label 0 start\nstart:\n" + body + "idle: JUMP idle\n", g_script_bytes, error))
            << trk_tools::format_script_error(error);
        g_script_resident_loaded = 0;  // read the new file 0
        ASSERT_TRUE(script_load_default());
    }
    static const cSpriteRecord& rec(i32 r) { return g_sprite_records[r]; }
    // Both parts are needed: the picture number counts only while the slot is marked loaded.
    static bool holds(i32 slot, u16 picture) {
        return g_vis_slot_table[slot].loaded != 0 && g_vis_slot_table[slot].picture == picture;
    }

    // As a member it is in place before SetUp runs and outlives TearDown. It starts at 10000, so
    // tests compare differences from a noted start and not absolute times.
    pf::clock::ManualClock clock{10000};
};

TEST_F(EngineCommands, TheShippedTableKnowsNoneOfThem) {
    engine_commands_enable(false);
    trk_tools::ScriptError error;
    std::vector<u8> out;
    EXPECT_FALSE(trk_tools::assemble_script("CHARSHOW #1, #0, #0, #0\n", out, error));
    EXPECT_EQ(opcode_info(ENGINE_OPCODE_FIRST), nullptr);
    // With the table installed the undefined slots of the command table still say so.
    engine_commands_enable(true);
    EXPECT_NE(opcode_info(ENGINE_OPCODE_FIRST), nullptr);
    // UNDEF raises one box and still counts as an executed command; NOP5 raises none, so the count
    // stays at 1.
    run_script("UNDEF\nNOP5 #1\n");
    EXPECT_TRUE(script_execute_command());
    EXPECT_EQ(boxes, std::vector<std::string>{"ナイ"});
    EXPECT_TRUE(script_execute_command());
    EXPECT_EQ(boxes.size(), 1u);
}

// Each scene command as a script line, with what it leaves behind.
TEST_F(EngineCommands, SceneCommandsFromAScript) {
    write_picture(10, 640, 480, [](u32, u32) { return RED; });
    write_picture(20, 512, 480, [](u32, u32) { return GREEN; });
    write_picture(30, 512, 480, [](u32, u32) { return BLUE; });
    write_picture(OVERLAY51_PICTURE, 640, 480, [](u32, u32) { return BLUE; });
    // The checks build on each other: the script runs straight through, so each one sees the state
    // left by all lines above it. Moving a line can change the numbers expected further down.
    struct Line {
        const char* text;
        std::function<void()> check;
    };
    const std::vector<Line> lines = {
        {"BGCHANGE #10, #0", [] {
             EXPECT_EQ(script_var(SV_BACKGROUND), 10);
             EXPECT_TRUE(holds(4, 10));
             EXPECT_EQ(rec(SPRITE_BACKGROUND).active, 1);
         }},
        {"CHARSHOW #20, #0, #2, #0", [] {
             EXPECT_EQ(script_var(SV_CHAR0_PICTURE), 20);
             EXPECT_EQ(script_var(SV_CHAR0_POSITION), 2);
             // A picture 512 wide centred on 640 starts at (640 - 512) / 2 = 64. Position 2 lies
             // 160 to the right of that, 224, and position 1 lies 160 to the left, -96.
             EXPECT_EQ(rec(SPRITE_CHARACTER_1).x, 224);
             EXPECT_TRUE(holds(1, 20));
         }},
        {"CHARSHOW #20, #1, #1, #0", [] {
             EXPECT_EQ(script_var(SV_CHAR1_PICTURE), 20);
             EXPECT_EQ(rec(SPRITE_CHARACTER_2).x, -96);
         }},
        {"SCENEMOVE #5, #7", [] {
             // The move is relative: 224 + 5 = 229.
             EXPECT_EQ(rec(SPRITE_CHARACTER_1).x, 229);
             EXPECT_EQ(rec(SPRITE_BACKGROUND).y, 7);
         }},
        {"CHARHIDE #1, #0", [] { EXPECT_EQ(rec(SPRITE_CHARACTER_2).active, 0); }},
        {"FACESHOW #30, #0, #300, #1", [] {
             EXPECT_EQ(script_var(SV_FACE_PLATE + 2), 30);
             EXPECT_EQ(script_var(SV_FACE_PLATE), 1);
             EXPECT_TRUE(holds(FACE_PLATE_SLOT, 30));
         }},
        {"FACEHIDE", [] { EXPECT_EQ(script_var(SV_FACE_PLATE), 0); }},
        {"OVERLAY51 #1", [] { EXPECT_EQ(script_var(SV_SAVED_EFFECT), 51); }},
        {"OVERLAY51 #0", [] { EXPECT_EQ(script_var(SV_SAVED_EFFECT), 0); }},
        {"OVERLAY52 #1, #3", [] { EXPECT_EQ(script_var(SV_SAVED_EFFECT), 52); }},
        {"OVERLAY52 #0, #0", [] { EXPECT_EQ(script_var(SV_SAVED_EFFECT), 0); }},
        {"OVERLAY50", [] { EXPECT_EQ(script_var(SV_SAVED_EFFECT), 50); }},
        {"SHAKE", [] { EXPECT_EQ(rec(SPRITE_TRANSITION).active, 0); }},
        {"QUAKE #0", [] {
             // The quake has to put the background back where SCENEMOVE left it, at 5, 7, and not
             // at 0, 0.
             EXPECT_EQ(rec(SPRITE_BACKGROUND).x, 5);
             EXPECT_EQ(rec(SPRITE_BACKGROUND).y, 7);
         }},
        {"FLASH", [] { EXPECT_EQ(rec(SPRITE_FLASH).active, 0); }},
        {"BUTTONMODE #5", [] {
             EXPECT_EQ(script_var(SV_BUTTON_PICTURE), 5);
             EXPECT_EQ(rec(SPRITE_BUTTON_PICTURE).src_y, 39);
         }},
        {"BUTTONMODE0", [] {
             EXPECT_EQ(script_var(SV_BUTTON_PICTURE), 0);
             EXPECT_EQ(rec(SPRITE_BUTTON_PICTURE).active, 0);
         }},
        {"BGCHANGESE #10, #0, #3", [] {
             EXPECT_EQ(script_var(SV_BACKGROUND), 10);
             // No line above hides character 0, so its picture number is still 20 until this
             // command clears it.
             EXPECT_EQ(script_var(SV_CHAR0_PICTURE), 0);
             EXPECT_EQ(script_var(SV_CHAR1_PICTURE), 0);
         }},
        {"SCENECLOSE #0", [] {
             // Closing releases the picture slot as well as switching the record off.
             EXPECT_FALSE(holds(4, 10));
             EXPECT_EQ(rec(SPRITE_BACKGROUND).active, 0);
         }},
        {"SKIPAUTOOFF", [] {
             EXPECT_EQ(script_var(SV_READ_BEFORE), 0);
             EXPECT_EQ(g_skip_toggle.load(), 0);
         }},
    };
    std::string body;
    // Script and checks come from the same table, one command per entry, so the n-th executed
    // command belongs to the n-th check.
    for (const Line& l : lines) body += std::string(l.text) + "\n";
    run_script(body);
    // Both flags start at 1 so that the zeros checked after SKIPAUTOOFF cannot simply be their
    // initial values.
    g_skip_toggle = 1;
    script_set_var(SV_READ_BEFORE, 1);
    for (const Line& l : lines) {
        SCOPED_TRACE(l.text);
        ASSERT_TRUE(script_execute_command());
        l.check();
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(EngineCommands, VariableOperations) {
    run_script(
        "SETVAR v200, #0xFFF0\n"
        "ADDSTATUS v200, #0x10\n"   // exactly 0x10000
        "SETVAR v201, #0xFFF0\n"
        "ADDSTATUS v201, #0x20\n"   // past it
        "SETVAR v202, #0\n"
        "BITSET v202, #33\n"        // bit 1
        "BITSETCLEAR v202, #1\n"    // already set: unchanged
        "BITSETCLEAR v202, #4\n"
        "BITTEST v202, #4\n"
        "BITTEST v202, #5\n");
    // Each pair of steps is one SETVAR and the ADDSTATUS after it.
    for (int k = 0; k < 2; ++k) ASSERT_TRUE(script_execute_command());
    EXPECT_EQ(script_var(200), 0);
    // Variables hold 16 bits: 0xFFF0 + 0x10 = 0x10000 is stored as 0. Bit 0 of the status reports
    // the zero result and bit 1 the carry, so both are set.
    EXPECT_EQ(g_script_status & 3u, 3u);
    for (int k = 0; k < 2; ++k) ASSERT_TRUE(script_execute_command());
    EXPECT_EQ(script_var(201), 0x10);
    // 0xFFF0 + 0x20 = 0x10010 keeps 0x10: a carry but no zero, which leaves bit 1 alone.
    EXPECT_EQ(g_script_status & 3u, 2u);
    for (int k = 0; k < 5; ++k) ASSERT_TRUE(script_execute_command());
    // Bit number 33 wraps to 1 and gives 0x02; setting bit 1 again changes nothing, and bit 4 adds
    // 0x10, which makes 0x12.
    EXPECT_EQ(script_var(202), 0x12);
    // The fifth step was the test of bit 4, which is set, so the zero flag is off. The next step
    // tests bit 5, which is clear, and turns it on.
    EXPECT_EQ(g_script_status & 1u, 0u);
    ASSERT_TRUE(script_execute_command());
    EXPECT_EQ(g_script_status & 1u, 1u);
}

// The slide moves `speed` pixels a millisecond and ends on the target, 64 further left for
// pictures 22000..22999; slot and position come from the script and are bounded.
TEST_F(EngineCommands, CharacterSlideWithAManualClock) {
    write_picture(20, 512, 480, [](u32, u32) { return GREEN; });
    write_picture(22500, 512, 480, [](u32, u32) { return GREEN; });
    // Static, so that the observer lambda can reach it without a capture. The lambda reads the
    // record SPRITE_LAYER_COUNT above the working one, which is the committed copy, and so sees
    // what each frame shows.
    static std::vector<std::pair<u32, i16>> steps;
    set_commit_observer([] { steps.push_back({pf::timeGetTime(), g_sprite_records[SPRITE_CHARACTER_1 + SPRITE_LAYER_COUNT].x}); });
    struct Case {
        u16 picture, speed;
        i16 first, last;
        u32 ms;  // clock time the slide takes
    };
    // From 64 to 224 is 160 pixels, at 4 a millisecond 40 ms. Picture 22500 has both ends 64
    // lower, 0 and 160, and takes just as long. Speed 0 is no endless slide: the first commit is
    // already on the target and no time passes.
    for (const Case& c : {Case{20, 4, 64, 224, 40}, Case{22500, 4, 0, 160, 40}, Case{20, 0, 224, 224, 0}}) {
        SCOPED_TRACE(c.picture * 10 + c.speed);
        run_script("CHARSHOW #" + std::to_string(c.picture) + ", #0, #0, #0\nCHARSLIDE #0, #2, #" +
                   std::to_string(c.speed) + "\n");
        ASSERT_TRUE(script_execute_command());
        // Drops the commits made by CHARSHOW, so that the first entry belongs to the slide.
        steps.clear();
        const u32 start = pf::timeGetTime();
        ASSERT_TRUE(script_execute_command());
        ASSERT_FALSE(steps.empty());
        EXPECT_EQ(steps.front().second, c.first);
        EXPECT_EQ(steps.back().second, c.last);
        EXPECT_EQ(steps.back().first - start, c.ms);
        // The last step is left out of the even spacing; for it only the arrival on the target is
        // required, which was checked above.
        for (size_t k = 1; k + 1 < steps.size(); ++k) EXPECT_EQ(steps[k].second - steps[k - 1].second, c.speed);
        EXPECT_EQ(script_var(SV_CHAR0_POSITION), 2);
        EXPECT_EQ(rec(SPRITE_CHARACTER_1).x, c.last);
    }
    // A slot or position past the table is refused and changes nothing.
    const i16 x = rec(SPRITE_CHARACTER_1).x;
    // Slots 0 and 1 and positions 0 to 2 are valid, so each call is one past the end in one
    // argument and valid in the other.
    character_slide(2, 0, 4);
    character_slide(0, 3, 4);
    EXPECT_EQ(rec(SPRITE_CHARACTER_1).x, x);
    EXPECT_EQ(script_var(SV_CHAR0_POSITION), 2);
    // The two refusals leave one box between them.
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(EngineCommands, ChoicesRegisterUpToTheCapacity) {
    // Leftover text with its write position at the end, there to show that the first choice starts
    // the line afresh.
    std::strcpy(g_history_line, "old line");
    g_history_line_pos = 8;
    std::string body;
    // The bound is inclusive on purpose: it makes one choice more than the list can hold.
    for (u16 k = 0; k <= CHOICE_CAPACITY; ++k) {
        // Only the third text is longer: a three-byte code and eight letters make 11, the expected
        // longest length, which therefore counts the code.
        const std::string text = k == 2 ? "#01ABCDEFGH" : "#01AB";
        body += "CHOICE \"" + text + "\", #" + std::to_string(k + 1) + ", " + std::to_string(100 + k) + "\n";
    }
    run_script(body);
    for (u16 k = 0; k <= CHOICE_CAPACITY; ++k) ASSERT_TRUE(script_execute_command());
    EXPECT_EQ(g_choice_count, CHOICE_CAPACITY);
    EXPECT_EQ(g_choice_longest, 11);
    EXPECT_EQ(boxes.size(), 1u);  // the refused one, reported once
    const cChoiceItem& third = g_choice_items[2];
    EXPECT_EQ(third.value, 3);
    EXPECT_EQ(third.target, 102);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(third.text), third.length), "#01ABCDEFGH");
    // The first item emptied the line; each text after its three-byte code follows on a line.
    EXPECT_EQ(std::string(g_history_line).substr(0, 15), "AB\nAB\nABCDEFGH\n");
    // The width ignores the code and counts two letters to a cell: eight letters take four cells.
    EXPECT_EQ(choice_text_width(third.text, third.length), 4 * GLYPH_CELL);
    // The reset empties the list.
    script_reset_display();
    EXPECT_EQ(g_choice_count, 0);
    EXPECT_EQ(g_choice_longest, 0);
}

// Each way out of the click wait, as scripted input at pinned clock times.
struct ClickEvent {
    // Milliseconds after g_wait_start, not a clock time.
    u32 at;
    std::function<void()> act;
};
std::vector<ClickEvent> g_events;
size_t g_next_event = 0;
u32 g_wait_start = 0;
int g_passes = 0;

// Stands in for the input poll inside the wait. Pressed buttons and devices are cleared on every
// pass, so a press lasts exactly one pass, while g_input_held is left alone and stays until a test
// changes it. Due events run in list order and one not yet due holds back those behind it, so
// lists must be sorted by time.
void scripted_poll() {
    ++g_passes;
    g_input_pressed = 0;
    g_input_devices = 0;
    while (g_next_event < g_events.size() && pf::timeGetTime() - g_wait_start >= g_events[g_next_event].at)
        g_events[g_next_event++].act();
}

// Meant to be called from an event: scripted_poll has just cleared these words, and its next pass
// clears them again.
void click(u32 devices) {
    g_input_pressed = BUTTON_CONFIRM;
    g_input_devices = devices;
}

TEST_F(EngineCommands, ClickWaitExits) {
    struct Case {
        const char* name;
        std::function<void()> setup;
        std::vector<ClickEvent> events;
        // The range is 20 ms wide because the wait notices an event only on its next pass, which
        // can fall a little after the event's time.
        u32 leave_from, leave_to;  // ms after the start
        bool full_exit;            // the button picture goes and variable 79 takes variable 77
    };
    // The text needs 200 ms, so the time of an event decides what it meets: a click at 30 ms finds
    // glyphs still pending and completes them, one at 500 ms finds the text shown and leaves.
    const Case cases[] = {
        {"a click once the text is shown", [] {}, {{500, [] { click(INPUT_DEVICE_MOUSE); }}}, 500, 520, true},
        {"a key press leaves too", [] {}, {{500, [] { click(INPUT_DEVICE_KEYBOARD); }}}, 500, 520, true},
        {"a click while typing shows the text and waits",
         [] {},
         {{30, [] { click(INPUT_DEVICE_MOUSE); }},
          {60, [] { EXPECT_TRUE(text_queue_empty()); }},
          {400, [] { click(INPUT_DEVICE_MOUSE); }}},
         400, 420, true},
        {"the wheel turned back",
         [] {},
         {{350, [] {
              g_input_pressed = BUTTON_DOWN;
              g_input_devices = INPUT_DEVICE_MOUSE;
          }}},
         350, 370, true},
        {"the skip button held", [] {}, {{300, [] { g_input_held = BUTTON_SKIP; }}}, 300, 320, true},
        {"the menu's request", [] {}, {{250, [] { g_click_wait_leave = 1; }}}, 250, 270, true},
        {"auto mode after the voice and the wait",
         [] {
             g_env_config.SetAutoMode(1);
             set_auto_mode(1);
             g_env_config.SetMesWait(300);
             // The voice ends at 600 ms, after the 300 ms message wait, so here the voice decides
             // the exit.
             g_game_service_hooks.voice_done = [] { return pf::timeGetTime() - g_wait_start >= 600; };
         },
         {},
         600, 620, true},
        {"auto mode with the voice done early waits out the wait",
         [] {
             g_env_config.SetAutoMode(1);
             set_auto_mode(1);
             // With the voice done from the start the message wait decides. It runs alongside the
             // 200 ms of typing and not after it, hence 300 and not 500.
             g_env_config.SetMesWait(300);
             g_game_service_hooks.voice_done = [] { return true; };
         },
         {},
         300, 320, true},
        {"the wait signal with variable 20 at 0",
         [] {},
         {{200, [] { wait_signal_set(1); }}},
         200, 220, false},
        {"the wait signal with variable 20 at 1 only clears it",
         [] { script_set_var(SV_CLICK_WAIT_CONTROL, 1); },
         {{200, [] { wait_signal_set(1); }},
          {260, [] { EXPECT_EQ(script_var(SV_CLICK_WAIT_CONTROL), 0); }},
          {450, [] { click(INPUT_DEVICE_MOUSE); }}},
         450, 470, true},
        {"a click on a hidden window shows it and waits",
         [] {
             // The first click is used up by showing the window, so a second one is needed to
             // leave.
             g_window_hidden = 1;
             g_window_hidden_toggle = 1;
         },
         {{300, [] { click(INPUT_DEVICE_MOUSE); }},
          {320, [] { EXPECT_EQ(g_window_hidden.load(), 0); }},
          {500, [] { click(INPUT_DEVICE_MOUSE); }}},
         500, 520, true},
    };
    g_click_wait_hooks.poll = scripted_poll;
    // A wait that never ends fails the case instead of the run.
    g_text_hooks.thread_alive = [] { return g_passes < 5000; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_env_config.SetMesSpeed(5);  // 50 ms a glyph: the four glyphs take 200 ms
        g_env_config.SetAutoMode(0);
        set_auto_mode(0);
        g_game_service_hooks.voice_done = nullptr;
        g_input_held = 0;
        button_bar_reset();
        text_engine_reset();
        run_script("MESSAGE \"你好世界\"\nCLICKWAIT #0\n");
        script_set_var(SV_DEFINED_WINDOWS, 1);
        script_set_var(SV_BUTTON_PICTURE, 3);
        // Runs after the defaults above, so that a case can override them, and before the wait
        // reads them.
        c.setup();
        button_picture_show(3);
        ASSERT_TRUE(script_execute_command());
        // MESSAGE only queues its glyphs; they must still be pending here for the wait to do the
        // typing.
        ASSERT_FALSE(text_queue_empty());
        g_events = c.events;
        g_next_event = 0;
        g_passes = 0;
        // Noted directly before the waiting command, since event times and the measured exit both
        // count from here.
        g_wait_start = pf::timeGetTime();
        ASSERT_TRUE(script_execute_command());
        const u32 left = pf::timeGetTime() - g_wait_start;
        EXPECT_LT(g_passes, 5000);
        EXPECT_GE(left, c.leave_from);
        EXPECT_LE(left, c.leave_to);
        EXPECT_TRUE(text_queue_empty());
        // Proves that the checks placed inside events really ran; an exit too early would skip
        // them silently.
        EXPECT_EQ(g_next_event, c.events.size());
        EXPECT_EQ(script_var(SV_BUTTON_PICTURE_COPY), c.full_exit ? 3 : 0);
        EXPECT_EQ(rec(SPRITE_BUTTON_PICTURE).active, c.full_exit ? 0 : 1);
        if (c.full_exit) {
            EXPECT_EQ(rec(SPRITE_WAIT_CURSOR).active, 0);
        }
    }
}

// The bar answers the pointer inside the wait: a click on a button runs the button and the wait
// goes on; here the hide box hides the window, the next click shows it again, the third leaves.
TEST_F(EngineCommands, ClickWaitRunsTheButtonBar) {
    const std::vector<u8> map = hit_map_file();
    // The hit map has to be loaded before the wait, and is freed at the end of the test.
    ASSERT_TRUE(tim2_load_color_map_data(map.data(), u32(map.size())));
    g_click_wait_hooks.poll = scripted_poll;
    g_text_hooks.thread_alive = [] { return g_passes < 5000; };
    const HitBox& hide = HIT_BOXES[8];
    g_events = {
        {100, [&] {
             // Two pixels in from the corner, to land inside the box and not on its edge.
             g_mouse_x = hide.x + 2;
             g_mouse_y = hide.y + 2;
             click(INPUT_DEVICE_MOUSE);
         }},
        {150, [] { EXPECT_EQ(g_window_hidden.load(), 1); }},
        {300, [] {
             // Moves the pointer away first, so that this click does not press the hide box again.
             g_mouse_x = 100;
             g_mouse_y = 100;
             click(INPUT_DEVICE_MOUSE);
         }},
        {350, [] { EXPECT_EQ(g_window_hidden.load(), 0); }},
        {500, [] { click(INPUT_DEVICE_MOUSE); }},
    };
    g_next_event = 0;
    g_passes = 0;
    // There is no MESSAGE here, so the first click cannot be used up by completing text.
    run_script("CLICKWAIT #0\n");
    script_set_var(SV_DEFINED_WINDOWS, 1);
    g_wait_start = pf::timeGetTime();
    ASSERT_TRUE(script_execute_command());
    const u32 left = pf::timeGetTime() - g_wait_start;
    EXPECT_GE(left, 500u);
    EXPECT_LE(left, 520u);
    EXPECT_EQ(g_next_event, g_events.size());
    tim2_free_color_map();
}

}  // namespace
