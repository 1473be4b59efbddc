/*
 * Feeds made-up SDL events into a fake window system and checks which Windows-style messages the
 * window receives. Small builders fill in the events; the fixture addresses them to its window,
 * injects them, drains the queue and returns the logged messages in order. Tables then compare
 * message, wParam and, where asked, lParam. One window serves all rows of a table, so what a row
 * does to focus, size or desktop carries over to the next. Pointer mapping is tested without a
 * window, from a layout and a position alone.
 */
#include <gtest/gtest.h>

#include "platform/window/menu.h"
#include "platform/window/translate.h"
#include "platform/window/window.h"
#include "tests/platform/window_fixture.h"

namespace {

using namespace pf;
using trk_test::message_log;
using trk_test::Received;

// The modifier state travels with each event, so a case has to state it itself: releasing Alt is
// written with mod 0 because Alt is already up by then.
SDL_Event key(Uint32 type, SDL_Scancode sc, Uint16 mod) {
    SDL_Event e{};
    e.type = type;
    e.key.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = sc;
    e.key.keysym.mod = mod;
    return e;
}

// clicks is the running click number that SDL supplies, so a test can ask for a double or triple
// click without any timing.
SDL_Event button(Uint32 type, Uint8 which, int x, int y, Uint8 clicks) {
    SDL_Event e{};
    e.type = type;
    e.button.type = type;
    e.button.button = which;
    e.button.x = x;
    e.button.y = y;
    e.button.clicks = clicks;
    return e;
}

SDL_Event motion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

// A positive y is a turn away from the user; the flipped direction tells the receiver to reverse
// the sign.
SDL_Event wheel(int y, bool flipped) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = y;
    e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    return e;
}

// The fixture's run overwrites the id with that of its window, so the value given in the tables
// does not matter.
SDL_Event window_event(Uint8 which, Uint32 id) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = which;
    e.window.windowID = id;
    return e;
}

// Where check_lparam is false, the lParam in the row is only filler.
struct Expected {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;  // compared only when check_lparam
    bool check_lparam;
};

class WindowEvents : public trk_test::WindowTest {
protected:
    HWND hwnd = nullptr;
    // The window is shown and drained before the log is cleared, so messages from creating and
    // showing it do not count towards a test.
    void SetUp() override {
        WindowTest::SetUp();
        hwnd = make_window();
        ShowWindow(hwnd, SW_SHOWNORMAL);
        drain();
        message_log().clear();
    }
    // Injects the events and returns the messages they gave, without the ones every pass gives.
    std::vector<Received> run(const std::vector<SDL_Event>& events) {
        // The copy leaves the table's events untouched. SDL_Event is a union and each kind keeps
        // its window id in its own struct, so the id is written by type; display events have none
        // and pass unchanged.
        for (SDL_Event e : events) {
            if (e.type == SDL_WINDOWEVENT) e.window.windowID = native(hwnd);
            if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) e.key.windowID = native(hwnd);
            if (e.type == SDL_MOUSEMOTION) e.motion.windowID = native(hwnd);
            if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) e.button.windowID = native(hwnd);
            if (e.type == SDL_MOUSEWHEEL) e.wheel.windowID = native(hwnd);
            fake->inject(e);
        }
        // Cleared after injecting and before draining, so the result holds only what handling
        // these events produced.
        message_log().clear();
        drain();
        std::vector<Received> out;
        for (const Received& r : message_log().all())
            if (r.message != WM_PAINT) out.push_back(r);
        return out;
    }
};

// Click numbers 1 and 3 give a plain press and 2 a double click, which replaces the press instead
// of following it. After Alt+Enter the release of Alt is a plain WM_KEYUP, while Alt tapped alone
// ends in WM_SYSKEYUP. The rows that minimise the window also restore it, so the next row starts
// from a normal one.
TEST_F(WindowEvents, TranslationTable) {
    struct Case {
        const char* name;
        std::vector<SDL_Event> events;
        std::vector<Expected> expected;
    };
    const Uint16 alt = KMOD_LALT;
    // One wheel step is 120 in the high word of wParam, so -2 gives -240, stored as the 16-bit
    // pattern 0xFF10; a flipped +1 comes out as -120. A focus gain while minimised sets that high
    // word to 1 in WM_ACTIVATE.
    const std::vector<Case> cases = {
        {"double click replaces the second press",
         {button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20, 1), button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 10, 20, 1),
          button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20, 2), button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 10, 20, 2)},
         {{WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 20), true},
          {WM_LBUTTONUP, 0, MAKELPARAM(10, 20), true},
          {WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(10, 20), true},
          {WM_LBUTTONUP, 0, MAKELPARAM(10, 20), true}}},
        {"a third click is a press again",
         {button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 5, 6, 3), button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 5, 6, 3)},
         {{WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 6), true}, {WM_RBUTTONUP, 0, MAKELPARAM(5, 6), true}}},
        {"Alt+Enter comes out as a system key release of Enter",
         {key(SDL_KEYDOWN, SDL_SCANCODE_LALT, alt), key(SDL_KEYDOWN, SDL_SCANCODE_RETURN, alt),
          key(SDL_KEYUP, SDL_SCANCODE_RETURN, alt), key(SDL_KEYUP, SDL_SCANCODE_LALT, 0)},
         {{WM_SYSKEYDOWN, VK_MENU, 0, false},
          {WM_SYSKEYDOWN, VK_RETURN, 0, false},
          {WM_SYSKEYUP, VK_RETURN, 0, false},
          {WM_KEYUP, VK_MENU, 0, false}}},
        {"a lone Alt tap is a system key",
         {key(SDL_KEYDOWN, SDL_SCANCODE_LALT, alt), key(SDL_KEYUP, SDL_SCANCODE_LALT, 0)},
         {{WM_SYSKEYDOWN, VK_MENU, 0, false}, {WM_SYSKEYUP, VK_MENU, 0, false}}},
        {"F10 is a system key, plain keys are not",
         {key(SDL_KEYDOWN, SDL_SCANCODE_F10, 0), key(SDL_KEYDOWN, SDL_SCANCODE_SPACE, 0),
          key(SDL_KEYUP, SDL_SCANCODE_SPACE, 0)},
         {{WM_SYSKEYDOWN, VK_F10, 0, false}, {WM_KEYDOWN, VK_SPACE, 0, false}, {WM_KEYUP, VK_SPACE, 0, false}}},
        {"wheel up, down, and flipped",
         {wheel(1, false), wheel(-2, false), wheel(1, true)},
         {{WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(120)), 0, false},
          {WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(SHORT(-240))), 0, false},
          {WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(SHORT(-120))), 0, false}}},
        {"focus lost",
         {window_event(SDL_WINDOWEVENT_FOCUS_LOST, 0)},
         {{WM_ACTIVATE, WA_INACTIVE, 0, false}, {WM_ACTIVATEAPP, FALSE, 0, false}}},
        {"focus gained",
         {window_event(SDL_WINDOWEVENT_FOCUS_GAINED, 0)},
         {{WM_ACTIVATEAPP, TRUE, 0, false}, {WM_ACTIVATE, WA_ACTIVE, 0, false}}},
        {"minimise and restore",
         {window_event(SDL_WINDOWEVENT_MINIMIZED, 0), window_event(SDL_WINDOWEVENT_RESTORED, 0)},
         {{WM_SIZE, SIZE_MINIMIZED, 0, false}, {WM_SIZE, SIZE_RESTORED, MAKELPARAM(640, 480), true}}},
        {"close button", {window_event(SDL_WINDOWEVENT_CLOSE, 0)}, {{WM_CLOSE, 0, 0, true}}},
        {"focus gained while minimised carries the minimised flag",
         {window_event(SDL_WINDOWEVENT_MINIMIZED, 0), window_event(SDL_WINDOWEVENT_FOCUS_GAINED, 0),
          window_event(SDL_WINDOWEVENT_RESTORED, 0)},
         {{WM_SIZE, SIZE_MINIMIZED, 0, false},
          {WM_ACTIVATEAPP, TRUE, 0, false},
          {WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 1), 0, false},
          {WM_SIZE, SIZE_RESTORED, 0, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Received> got = run(c.events);
        // Must stop the test on a mismatch, because the loop indexes both lists by the same i.
        ASSERT_EQ(got.size(), c.expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i].message, c.expected[i].message);
            EXPECT_EQ(got[i].wParam, c.expected[i].wParam);
            if (c.expected[i].check_lparam) {
                EXPECT_EQ(got[i].lParam, c.expected[i].lParam);
            }
        }
    }
}

// ShowWindow has already put the window in the minimised state, so the window system's own report
// of it afterwards must not give a second WM_SIZE.
TEST_F(WindowEvents, RepeatedMinimiseGivesOneMessage) {
    ShowWindow(hwnd, SW_MINIMIZE);
    drain();
    const auto got = run({window_event(SDL_WINDOWEVENT_MINIMIZED, 0)});
    EXPECT_TRUE(got.empty());
}

SDL_Event display_event(Uint8 which) {
    SDL_Event e{};
    e.type = SDL_DISPLAYEVENT;
    e.display.event = which;
    return e;
}

// The window system's display changes reach every top-level window as WM_DISPLAYCHANGE with the
// new depth and size; a window moved or resized without a new desktop gives none.
TEST_F(WindowEvents, DisplayChangesBecomeDisplayChangeMessages) {
    // desktop is what the fake reports from this row on, and expected says whether the event must
    // give WM_DISPLAYCHANGE.
    struct Case {
        const char* name;
        window::DesktopInfo desktop;
        SDL_Event event;
        bool expected;
    };
    // The order matters, since each row is compared with the desktop the one before left. The
    // fifth row announces 1920 x 1080, so the resize and the move after it find nothing new. A
    // display event is passed on even when the desktop is the same, as the third row shows.
    const Case cases[] = {
        {"a new mode through the full-screen window's resize", {1280, 720, 32, 60},
         window_event(SDL_WINDOWEVENT_SIZE_CHANGED, 0), true},
        {"a monitor unplugged", {1024, 768, 16, 60}, display_event(SDL_DISPLAYEVENT_DISCONNECTED), true},
        {"a monitor plugged in, same desktop", {1024, 768, 16, 60}, display_event(SDL_DISPLAYEVENT_CONNECTED), true},
        {"the display turned", {768, 1024, 16, 60}, display_event(SDL_DISPLAYEVENT_ORIENTATION), true},
        {"moved to a display of another mode", {1920, 1080, 32, 60},
         window_event(SDL_WINDOWEVENT_DISPLAY_CHANGED, 0), true},
        {"a window resized, same desktop", {1920, 1080, 32, 60}, window_event(SDL_WINDOWEVENT_SIZE_CHANGED, 0), false},
        {"a window moved", {1920, 1080, 32, 60}, window_event(SDL_WINDOWEVENT_MOVED, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the event, so that the new mode is already in place when the event is
        // handled.
        fake->set_desktop(c.desktop);
        std::vector<Received> got;
        // A resize or move may give other messages as well, so only the display changes are kept.
        for (const Received& r : run({c.event}))
            if (r.message == WM_DISPLAYCHANGE) got.push_back(r);
        ASSERT_EQ(got.size(), c.expected ? 1u : 0u);
        if (!c.expected) continue;
        EXPECT_EQ(got[0].hwnd, hwnd);
        EXPECT_EQ(got[0].wParam, WPARAM(c.desktop.bits_per_pixel));
        // Width goes in the low word and height in the high word: the turned display gives 768 low
        // and 1024 high.
        EXPECT_EQ(got[0].lParam, MAKELPARAM(c.desktop.width, c.desktop.height));
    }
}

// Mouse positions are client coordinates of the picture, whatever the window's scale.
TEST(WindowPointer, MappingUnderScalingAndFullScreen) {
    // wx and wy are positions in the window as shown; cx and cy are the expected picture
    // coordinates after scaling and offsets are taken out.
    struct Case {
        const char* name;
        window::Layout layout;
        int wx, wy;
        window::PointerArea area;
        int cx, cy;
    };
    // Window point 200, 100 halves to 100, 50 on the canvas, and taking off the 20 bar rows gives
    // 100, 30. Point 200, 30 halves to row 15, inside the bar; the client row would be -5 and is
    // held at 0.
    window::Layout windowed;  // 640 x 480 picture under a 20-row bar, shown at twice the size
    windowed.canvas_w = 640;
    windowed.canvas_h = 480 + kMenuBarHeight;
    windowed.drawable_w = 1280;
    windowed.drawable_h = 1000;
    windowed.bar_h = kMenuBarHeight;
    windowed.client_top = kMenuBarHeight;
    windowed.client_w = 640;
    windowed.client_h = 480;
    // Height sets the scale: 1080 / 480 = 2.25, less than 1920 / 640 = 3. The picture is then 1440
    // wide, which leaves 480 columns to share. Point 1679, 1079 gives 1439 / 2.25 = 639 and 1079 /
    // 2.25 = 479, rounded down, the last pixel. Point 100, 540 lies in the border, and its column
    // is held at 0.
    window::Layout full;  // full screen on 1920 x 1080: 2.25 times, 240 columns of border each side
    full.canvas_w = 640;
    full.canvas_h = 480;
    full.drawable_w = 1920;
    full.drawable_h = 1080;
    full.client_w = 640;
    full.client_h = 480;
    // client_top stays 0, so the bar covers picture rows instead of pushing them down. Window row
    // 34 is picture row 15, which now belongs to the bar but keeps its client row of 15.
    window::Layout full_bar = full;  // the bar attached over the top rows
    full_bar.bar_h = kMenuBarHeight;
    const std::vector<Case> cases = {
        {"scaled window", windowed, 200, 100, window::PointerArea::Client, 100, 30},
        {"scaled window over the bar", windowed, 200, 30, window::PointerArea::Bar, 100, 0},
        {"full screen centre", full, 960, 540, window::PointerArea::Client, 320, 240},
        {"full screen top-left pixel", full, 240, 0, window::PointerArea::Client, 0, 0},
        {"full screen left border", full, 100, 540, window::PointerArea::Outside, 0, 240},
        {"full screen bottom-right pixel", full, 1679, 1079, window::PointerArea::Client, 639, 479},
        {"full screen row 15 with the bar", full_bar, 960, 34, window::PointerArea::Bar, 320, 15},
        {"full screen row 16 without the bar", full, 960, 36, window::PointerArea::Client, 320, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const window::PointerPos p = window::map_pointer(c.layout, c.wx, c.wy);
        EXPECT_EQ(p.area, c.area);
        EXPECT_EQ(p.client_x, c.cx);
        EXPECT_EQ(p.client_y, c.cy);
    }
}

TEST_F(WindowEvents, NoClientMessagesOverTheMenuBar) {
    HMENU bar = CreateMenu();
    SetMenu(hwnd, bar);
    // The bar's height is added so that the client area below it stays 640 x 480.
    SetWindowPos(hwnd, HWND_TOP, 0, 0, 640, 480 + kMenuBarHeight, 0);
    drain();
    // The first move and the press lie in the bar and give nothing. The second move is at row 30,
    // which is client row 10. The release is also over the client area but follows its press to
    // the bar.
    const auto got = run({motion(100, 5), button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 100, 5, 1),
                          motion(100, 30), button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 100, 30, 1)});
    // The press went to the bar, and so does its release.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, WM_MOUSEMOVE);
    EXPECT_EQ(GET_Y_LPARAM(got[0].lParam), 30 - kMenuBarHeight);
    DestroyMenu(bar);
}

TEST_F(WindowEvents, ModalUiDeactivatesAndBlocksInput) {
    message_log().clear();
    window::begin_modal(hwnd);
    window::begin_modal(hwnd);  // a nested box changes nothing
    // The log is read without draining first, so the deactivation has to arrive during begin_modal
    // itself.
    const auto deactivations = message_log().of(WM_ACTIVATE);
    ASSERT_EQ(deactivations.size(), 1u);
    EXPECT_EQ(deactivations[0].wParam, WA_INACTIVE);
    const auto during = run({button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 10, 1),
                             key(SDL_KEYDOWN, SDL_SCANCODE_A, 0)});
    EXPECT_TRUE(during.empty());
    // Another application taking the focus is still an application change; the window gets no
    // activation of its own until the box closes.
    for (const auto& [event, active] : {std::pair{SDL_WINDOWEVENT_FOCUS_LOST, FALSE}, std::pair{SDL_WINDOWEVENT_FOCUS_GAINED, TRUE}}) {
        // Outside a modal box the same two events also give WM_ACTIVATE; here only the application
        // message may come through.
        const auto got = run({window_event(Uint8(event), 0)});
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].message, WM_ACTIVATEAPP);
        EXPECT_EQ(got[0].wParam, WPARAM(active));
    }
    message_log().clear();
    // Begin and end calls pair up: this one closes the nested box and must change nothing, and the
    // next closes the outer one and reactivates the window.
    window::end_modal();
    EXPECT_TRUE(message_log().of(WM_ACTIVATE).empty());
    window::end_modal();
    const auto acts = message_log().all();
    // Being the only message, it also shows that the press and key sent during the box were
    // dropped and not kept for later.
    ASSERT_EQ(acts.size(), 1u);
    EXPECT_EQ(acts[0].message, WM_ACTIVATE);
    EXPECT_EQ(acts[0].wParam, WA_ACTIVE);
    // Input must flow again once the last box is closed.
    const auto after = run({key(SDL_KEYDOWN, SDL_SCANCODE_A, 0)});
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].message, WM_KEYDOWN);
}

}  // namespace
