/*
 * Feeds messages to main_window_proc and checks what they change in the global game state, in the
 * window and in a recording set of hooks that answers for the other subsystems. The fixture
 * creates the window on a fake platform backend and catches message boxes, so a test chooses the
 * pressed button through answer. The message and command tables call the procedure directly, while
 * the cursor test injects a platform event and drains the queue. The last test makes the device
 * manager's window calls on a second thread and checks their effect after the queue is pumped.
 */
#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "app/main_window_d3d.h"
#include "core/game_threads.h"
#include "core/main_window.h"
#include "core/ui_loop.h"
#include "core/window_hooks.h"
#include "core/window_proc.h"
#include "graphics/d3d_device_window.h"
#include "input/input_glue.h"
#include "platform/os/single_instance.h"
#include "platform/window/menu.h"
#include "platform/window/message_box.h"
#include "resources/resources.h"
#include "tests/platform/window_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace pf;
using trk_test::message_log;

// Records what the procedure asks of other subsystems; the answers are set by each test.
class RecordingHooks : public cWindowHooks {
public:
    // Tests compare the whole list, so an extra call or a changed order fails as well as a lacking
    // one.
    std::vector<std::string> calls;
    // The defaults describe a program without a device; a test that needs one sets d3d first, then
    // whether it is lost or in full screen.
    bool d3d = false, d3d_ready = true, d3d_windowed = true;
    bool movie_player = false;
    u8 movie_state = 0;
    bool skip_active = false, window_hidden = false;
    u8 auto_setting = 0;

    void rec(std::string s) { calls.push_back(std::move(s)); }
    // The methods that answer a question read a field and record nothing, so calls holds only
    // actions.
    bool D3DExists() override { return d3d; }
    bool D3DIsReady() override { return d3d_ready; }
    bool D3DIsWindowed() override { return d3d_windowed; }
    void D3DReset() override { rec("D3DReset"); }
    bool MoviePlayerExists() override { return movie_player; }
    void PauseMovie(bool pause) override { rec(pause ? "PauseMovie" : "ResumeMovie"); }
    u8 MovieState() override { return movie_state; }
    void OnMovieNotify(WPARAM, LPARAM) override { rec("OnMovieNotify"); }
    void SaveFlagData() override { rec("SaveFlagData"); }
    void QuickSave() override { rec("QuickSave"); }
    void RequestQuickLoad(HWND, int entry) override { rec("RequestQuickLoad " + std::to_string(entry)); }
    void InputClear() override { rec("InputClear"); }
    void SaveModeBytes() override { rec("SaveModeBytes"); }
    void RestoreModeBytes() override { rec("RestoreModeBytes"); }
    bool IsSkipActive() override { return skip_active; }
    void SetSkipToggle(u8 on) override { rec("SetSkipToggle " + std::to_string(on)); }
    void SetSkipMode(u8 on) override { rec("SetSkipMode " + std::to_string(on)); }
    bool IsMessageWindowHidden() override { return window_hidden; }
    u8 GetAutoModeSetting() override { return auto_setting; }
    void SetAutoModeSetting(u8 v) override { rec("SetAutoModeSetting " + std::to_string(v)); }
    void SetAutoMode(u8 on) override { rec("SetAutoMode " + std::to_string(on)); }
    void ModeIconsUpdate(u8 v) override { rec("ModeIconsUpdate " + std::to_string(v)); }
    void OpenSaveLoadDialog(bool save, bool page) override {
        rec(std::string("OpenSaveLoadDialog ") + (save ? "save" : "load") + (page ? " pages" : ""));
    }
    void OpenMainConfigDialog(bool immediate) override { rec(std::string("OpenMainConfigDialog ") + (immediate ? "1" : "0")); }
    void ApplySkipSetting() override { rec("ApplySkipSetting"); }
    void OpenConfigSheet() override { rec("OpenConfigSheet"); }
    void CopySettingsToVariables() override { rec("CopySettingsToVariables"); }
    void OpenSystemInfoDialog() override { rec("OpenSystemInfoDialog"); }
    void ResetEnvSettings() override { rec("ResetEnvSettings"); }
    void ReplayBgm() override { rec("ReplayBgm"); }
};

class MainWindowProc : public trk_test::WindowTest {
protected:
    RecordingHooks hooks;
    std::vector<MessageBoxCall> boxes;
    // The button that the next message boxes report; a test may change it between two sends.
    int answer = IDOK;
    HWND hwnd = nullptr;

    void SetUp() override {
        WindowTest::SetUp();
        reset_main_window_state();
        reset_game_thread_state();
        reset_ui_loop_state();
        // Installed before Create, because messages can reach main_window_proc while the window is
        // being made and shown.
        set_window_hooks(&hooks);
        set_message_box_hook([this](const MessageBoxCall& c) {
            boxes.push_back(c);
            return answer;
        });
        HMENU menu = LoadMenuA(nullptr, MAKEINTRESOURCEA(IDR_MAIN_MENU));
        ASSERT_TRUE(cHWindow::Create("TuvaTuva-Rook-Kernel", "Moon Harbor Tale 中文版 V0.9", 1, 640, 480,
                                     SW_SHOWNORMAL, nullptr, menu, nullptr, nullptr, main_window_proc));
        // Create leaves the new window in g_main_hwnd. The copy survives reset_main_window_state,
        // and the tables use it to set the global again.
        hwnd = g_main_hwnd;
        cHWindow::Show(SW_SHOWNORMAL);
        drain_except_quit();
        // Drops what creating and showing the window recorded, so that a test sees only its own
        // calls.
        hooks.calls.clear();
    }
    void TearDown() override {
        // The window goes first, while the hooks are still installed, because its last messages
        // may still ask them. The hooks are a member of the fixture and must not stay installed
        // after it.
        cHWindow::Destroy();
        set_window_hooks(nullptr);
        reset_main_window_state();
        reset_game_thread_state();
        reset_ui_loop_state();
        WindowTest::TearDown();
    }
    // Calls the procedure without the queue, so its direct effects are complete on return. What it
    // posts stays in the queue until a test drains or reads it.
    LRESULT send(UINT message, WPARAM wp = 0, LPARAM lp = 0) { return main_window_proc(hwnd, message, wp, lp); }
    void drain_except_quit() {
        MSG msg;
        // Looks at a message before removing it, so that the loop stops in front of WM_QUIT and
        // leaves it for quit_posted.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE) && msg.message != WM_QUIT) {
            PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
            DispatchMessageA(&msg);
        }
    }
    bool quit_posted() {
        MSG msg;
        // Removes messages without dispatching them until it meets the quit. Asking uses the quit
        // up: a second call answers true only if another one was posted.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            if (msg.message == WM_QUIT) return true;
        return false;
    }
    // Puts the program in full screen as the display-mode switch leaves it.
    void go_full_screen() {
        // No switch takes place here. The device's answers, the mode globals and the menu are set
        // together so that they agree, whichever of them the procedure looks at.
        hooks.d3d = true;
        hooks.d3d_windowed = false;
        g_display_mode = 0;
        g_in_window_mode = 0;
        SetMenu(hwnd, nullptr);
        g_menu_bar_shown = 0;
    }
};

TEST_F(MainWindowProc, CreateRegistersClassAndShowsCentred) {
    EXPECT_EQ(g_window_active.load(), 1);
    RECT r;
    GetWindowRect(hwnd, &r);
    EXPECT_EQ(r.right - r.left, 640);
    // Only the menu bar separates the outer size from the 640 by 480 client area; there is no
    // border to add.
    EXPECT_EQ(r.bottom - r.top, 480 + kMenuBarHeight);
    // The fake desktop is 1920 by 1080, so the left edge is at (1920 - 640) / 2 = 640. The bar
    // counts as part of the height that is centred.
    EXPECT_EQ(r.left, (1920 - 640) / 2);
    EXPECT_EQ(r.top, (1080 - 480 - kMenuBarHeight) / 2);
    RECT c;
    GetClientRect(hwnd, &c);
    EXPECT_EQ(c.right, 640);
    EXPECT_EQ(c.bottom, 480);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_EQ(GetMenu(hwnd), g_main_menu);
}

TEST_F(MainWindowProc, MessageTable) {
    struct Case {
        const char* name;
        // Runs after the common reset and just before the message; null means that the case starts
        // from the common state.
        std::function<void()> before;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        std::function<void()> check;
    };
    const std::vector<Case> cases = {
        {"size restored resets a lost device", [&] { hooks.d3d = true; hooks.d3d_ready = false; g_window_active = 0; },
         WM_SIZE, SIZE_RESTORED, 0,
         [&] {
             EXPECT_EQ(hooks.calls, std::vector<std::string>{"D3DReset"});
             // The case starts with the flag at 0, so restoring the window both resets the lost
             // device and makes the window active again.
             EXPECT_EQ(g_window_active.load(), 1);
         }},
        {"size minimised deactivates", nullptr, WM_SIZE, SIZE_MINIMIZED, 0,
         [&] { EXPECT_EQ(g_window_active.load(), 0); }},
        {"size restored under a depth error minimises and tells", [&] { g_display_mode_error = 1; }, WM_SIZE,
         SIZE_RESTORED, 0,
         [&] {
             // The error stays set, so restoring is refused again each time until the depth is
             // right: the window goes back to minimised and the box explains why.
             EXPECT_EQ(g_display_mode_error.load(), 1);
             EXPECT_TRUE(IsIconic(hwnd));
             ASSERT_EQ(boxes.size(), 1u);
             EXPECT_EQ(boxes[0].caption, "Error");
             EXPECT_EQ(boxes[0].type, MB_ICONERROR | MB_SETFOREGROUND);
             EXPECT_EQ(boxes[0].text, "画面模式设定不对应。请设为16位或者32位否则无法正确显示。");
         }},
        {"deactivation", nullptr, WM_ACTIVATE, WA_INACTIVE, 0, [&] { EXPECT_EQ(g_window_active.load(), 0); }},
        {"activation clears the button", [&] { g_window_active = 0; g_mouse_button = 1; }, WM_ACTIVATE, WA_CLICKACTIVE, 0,
         [&] {
             EXPECT_EQ(g_window_active.load(), 1);
             // A button state left from before the activation is dropped, so it does not count as
             // a press in the newly active window.
             EXPECT_EQ(g_mouse_button.load(), 0);
         }},
        {"minimised activation changes nothing", [&] { g_window_active = 0; }, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 1), 0,
         [&] { EXPECT_EQ(g_window_active.load(), 0); }},
        {"key press closes the menu state", [&] { g_menu_active = 1; }, WM_KEYDOWN, 'A', 0,
         [&] { EXPECT_EQ(g_menu_active.load(), 0); }},
        {"menu highlight", nullptr, WM_MENUSELECT, MAKEWPARAM(40014, MF_HILITE), 0,
         [&] {
             EXPECT_EQ(hooks.calls, std::vector<std::string>{"InputClear"});
             // While a menu item is highlighted the window counts as inactive, so that mouse moves
             // over the menu do not reach the game's coordinates.
             EXPECT_EQ(g_window_active.load(), 0);
             EXPECT_EQ(g_menu_active.load(), 1);
         }},
        {"exactly 0xFFFF is the close value", nullptr, WM_MENUSELECT, 0xFFFF, 0,
         [&] {
             // These are also the starting values. A highlight would have changed them to 0 and 1,
             // so the case shows that the whole wParam 0xFFFF is not taken for one.
             EXPECT_EQ(g_window_active.load(), 1);
             EXPECT_EQ(g_menu_active.load(), 0);
         }},
        {"menu loop end", [&] { g_window_active = 0; g_menu_active = 1; }, WM_EXITMENULOOP, 0, 0,
         [&] {
             EXPECT_EQ(g_window_active.load(), 1);
             EXPECT_EQ(g_menu_active.load(), 0);
         }},
        {"menu open saves the mode bytes", nullptr, WM_INITMENU, 0, 0,
         [&] { EXPECT_EQ(hooks.calls, std::vector<std::string>{"SaveModeBytes"}); }},
        {"mouse move takes signed coordinates", nullptr, WM_MOUSEMOVE, 0, MAKELPARAM(WORD(SHORT(-5)), 300),
         [&] {
             // The packed word for -5 is 0xFFFB; read without its sign it would give 65531.
             EXPECT_EQ(g_mouse_x.load(), -5);
             EXPECT_EQ(g_mouse_y.load(), 300);
         }},
        {"mouse move while inactive is ignored", [&] { g_window_active = 0; }, WM_MOUSEMOVE, 0, MAKELPARAM(7, 8),
         [&] { EXPECT_EQ(g_mouse_x.load(), 0); }},
        {"left press", [&] { g_menu_active = 1; }, WM_LBUTTONDOWN, 0, 0,
         [&] {
             // The field holds one value and not a set of bits: 1 left, 2 middle, 3 right, 4 a
             // left double click, 0 after a release.
             EXPECT_EQ(g_mouse_button.load(), 1);
             EXPECT_EQ(g_menu_active.load(), 0);
         }},
        {"left double click", nullptr, WM_LBUTTONDBLCLK, 0, 0, [&] { EXPECT_EQ(g_mouse_button.load(), 4); }},
        {"middle press", nullptr, WM_MBUTTONDOWN, 0, 0, [&] { EXPECT_EQ(g_mouse_button.load(), 2); }},
        {"right press", nullptr, WM_RBUTTONDOWN, 0, 0, [&] { EXPECT_EQ(g_mouse_button.load(), 3); }},
        {"a release clears", [&] { g_mouse_button = 4; }, WM_LBUTTONUP, 0, 0, [&] { EXPECT_EQ(g_mouse_button.load(), 0); }},
        {"wheel keeps the whole wParam", nullptr, WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(SHORT(-240))), 0,
         [&] {
             // The distance is the signed high word: -240 is two notches of 120 towards the user.
             // The exchange takes the value and leaves 0, so a turn is read once.
             EXPECT_EQ(SHORT(HIWORD(u32(g_mouse_wheel.exchange(0)))), -240);
             EXPECT_EQ(g_mouse_wheel.load(), 0);
         }},
        {"script thread started", nullptr, WM_INIT_FINISHED, 0, 0, [&] { EXPECT_EQ(g_init_finished.load(), 1); }},
        {"movie notification", nullptr, WM_MOVIE_NOTIFY, 0, 0,
         [&] { EXPECT_EQ(hooks.calls, std::vector<std::string>{"OnMovieNotify"}); }},
        {"destroy quits", nullptr, WM_DESTROY, 0, 0, [&] { EXPECT_TRUE(quit_posted()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one window, so the globals, the hooks and the boxes go back to a known
        // state before each of them.
        reset_main_window_state();
        g_main_hwnd = hwnd;
        g_window_active = 1;
        // Assigning to the member keeps its address, so the pointer given to set_window_hooks
        // stays valid.
        hooks = RecordingHooks{};
        boxes.clear();
        // An earlier case may have minimised the window, as the one with the depth error does.
        ShowWindow(hwnd, SW_SHOWNORMAL);
        drain_except_quit();
        hooks.calls.clear();
        // Set again because showing the window and draining its messages can change the flag.
        g_window_active = 1;
        if (c.before) c.before();
        // WM_DESTROY also comes in this way: only its handler runs, and the window itself still
        // exists for TearDown to destroy.
        send(c.message, c.wParam, c.lParam);
        c.check();
    }
}

TEST_F(MainWindowProc, PrivateMessagesShowBoxesOwnedByTheWindow) {
    // These messages carry pointers to the text in wParam and to the caption in lParam. The
    // strings must live until the message is handled, which a direct call on literals ensures.
    auto wp = [](const char* s) { return reinterpret_cast<WPARAM>(s); };
    auto lp = [](const char* s) { return reinterpret_cast<LPARAM>(s); };
    answer = IDOK;
    // The procedure turns the button into 1 for OK and 0 for Cancel, so the sender does not see
    // the IDOK and IDCANCEL values.
    EXPECT_EQ(send(WM_ASK_OK_CANCEL, wp("続けますか"), lp("Information")), 1);
    answer = IDCANCEL;
    EXPECT_EQ(send(WM_ASK_OK_CANCEL, wp("続けますか"), lp("Information")), 0);
    // The caption chooses the icon by an exact match: with its two trailing spaces the box gets
    // MB_ICONERROR, without them it gets the plain type 0.
    send(WM_SHOW_ERROR, wp("読めません"), lp("错误  "));
    send(WM_SHOW_ERROR, wp("読めません"), lp("错误"));
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0].type, MB_OKCANCEL);
    EXPECT_EQ(boxes[0].owner, hwnd);
    EXPECT_EQ(boxes[2].type, MB_ICONERROR);
    EXPECT_EQ(boxes[3].type, 0u);
}

TEST_F(MainWindowProc, CloseAsksUnlessToldToQuit) {
    hooks.movie_player = true;
    message_log().clear();

    answer = IDCANCEL;
    // A wParam of 0 asks first. The movie is paused while the question is open, and Cancel resumes
    // it and leaves the script enabled.
    send(WM_CLOSE, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "结束游戏");
    EXPECT_EQ(boxes[0].text, "Moon harbor tale Version 1.0\n确定要结束吗。");
    EXPECT_EQ(boxes[0].type, MB_OKCANCEL | MB_SETFOREGROUND | MB_TOPMOST);
    EXPECT_EQ(hooks.calls, (std::vector<std::string>{"PauseMovie", "ResumeMovie"}));
    EXPECT_EQ(g_script_enabled.load(), 1);
    // This check also empties the queue, so the next quit_posted can only find a quit from the
    // send before it.
    EXPECT_FALSE(quit_posted());
    hooks.calls.clear();

    answer = IDOK;
    send(WM_CLOSE, 0);
    // After OK the movie is not resumed, and the flag data is saved before the program quits.
    EXPECT_EQ(hooks.calls, (std::vector<std::string>{"PauseMovie", "SaveFlagData"}));
    EXPECT_TRUE(quit_posted());

    hooks.movie_player = false;
    boxes.clear();
    hooks.calls.clear();
    // A wParam of 1 skips the question but not the saving. The script stays disabled, since
    // nothing returns to the game.
    send(WM_CLOSE, 1);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(g_script_enabled.load(), 0);
    EXPECT_EQ(hooks.calls, std::vector<std::string>{"SaveFlagData"});
    EXPECT_TRUE(quit_posted());
}

TEST_F(MainWindowProc, DisplayChangeHoldsOnlyItsOwnDrawingBit) {
    draw_off(DRAW_OFF_SCRIPT);  // the script side is in the middle of a change
    // The wParam is the new colour depth: 24 sets the error and minimises the window, 32 clears
    // the error.
    send(WM_DISPLAYCHANGE, 24);
    EXPECT_EQ(g_display_mode_error.load(), 1);
    EXPECT_TRUE(IsIconic(hwnd));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].type, MB_ICONERROR);
    // The handler has released its own bit but not the script's, so drawing stays off until the
    // script side is finished too.
    EXPECT_EQ(g_draw_off.load(), DRAW_OFF_SCRIPT);

    hooks.d3d = true;
    hooks.d3d_ready = false;
    send(WM_DISPLAYCHANGE, 32);
    EXPECT_EQ(g_display_mode_error.load(), 0);
    EXPECT_EQ(hooks.calls, std::vector<std::string>{"D3DReset"});
    draw_on(DRAW_OFF_SCRIPT);
    // No bit is left after the script's own release, which shows that the second message also gave
    // back what it took.
    EXPECT_TRUE(is_draw_enabled());
}

// MOUSEPOS reads the desktop pointer through the mapping of the pointer's own messages (which
// HITCODE reads): in a window, after the user moved it, and letterboxed in full screen.
TEST_F(MainWindowProc, CursorPositionFollowsThePointersMapping) {
    struct Case {
        const char* name;
        bool full_screen;
        bool moved;     // the user moved the window to (10, 20)
        int rel_x, rel_y;  // the pointer in the window's drawable area
        i32 x, y;       // the client pixel both readings give
    };
    // In a window only the menu bar is taken off the row. In full screen the 640 by 480 picture is
    // scaled by 1080 / 480 = 2.25 to 1440 columns, which leaves (1920 - 1440) / 2 = 240 on each
    // side. The centre gives (960 - 240) / 2.25 = 320 and 540 / 2.25 = 240; the last case gives 45
    // / 2.25 = 20 and 9 / 2.25 = 4.
    const Case cases[] = {
        {"window", false, false, 100, kMenuBarHeight + 50, 100, 50},
        {"moved window", false, true, 200, kMenuBarHeight + 300, 200, 300},
        {"full screen centre", true, false, 960, 540, 320, 240},
        {"full screen near the letterbox edge", true, false, 240 + 45, 9, 20, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Nothing undoes this or the move, so the cases build on each other: the plain window must
        // come first and full screen last.
        if (c.full_screen) {
            SetMenu(hwnd, nullptr);
            SetWindowLongA(hwnd, GWL_STYLE, LONG(WS_POPUP | WS_VISIBLE));
            SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 640, 480, SWP_SHOWWINDOW);
        }
        drain_except_quit();
        // The move is made in the backend and not through SetWindowPos, so the program has to
        // learn the new place from the platform.
        if (c.moved) fake->move_window(native(hwnd), 10, 20);
        int wx = 0, wy = 0;
        window::backend().window_position(native(hwnd), &wx, &wy);
        if (c.moved) {
            EXPECT_EQ(wx, 10);
        }
        // The desktop pointer is set in screen coordinates and the event below in window
        // coordinates. Both name the same spot, so both readings must agree.
        fake->set_cursor_position(wx + c.rel_x, wy + c.rel_y);
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = native(hwnd);
        e.motion.x = c.rel_x;
        e.motion.y = c.rel_y;
        fake->inject(e);
        // Draining turns the injected event into the mouse message whose handler writes g_mouse_x
        // and g_mouse_y.
        drain_except_quit();
        EXPECT_EQ(g_mouse_x.load(), c.x);
        EXPECT_EQ(g_mouse_y.load(), c.y);
        // No case expects -1, so an output that was never written fails the check.
        i32 x = -1, y = -1;
        get_cursor_client_pos(&x, &y);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
}

// A second start brings the window forward only once start-up has shown it; a minimised window
// is restored. The window itself does not listen for second starts (the program's composition
// does, once).
TEST_F(MainWindowProc, RaiseRequestWaitsUntilTheWindowIsShown) {
    struct Case {
        const char* name;
        int show;
        bool visible, iconic, foreground;
    };
    // The expected values hold after the request: the minimised window is no longer iconic, while
    // the hidden one stays hidden and does not get the foreground.
    const Case cases[] = {
        {"hidden during start-up", SW_HIDE, false, false, false},
        {"shown", SW_SHOWNORMAL, true, false, true},
        {"minimised", SW_MINIMIZE, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShowWindow(hwnd, c.show);
        drain_except_quit();
        // Takes the foreground away first; otherwise the shown window would pass without being
        // raised.
        SetForegroundWindow(nullptr);
        answer_raise_request();
        drain_except_quit();
        EXPECT_EQ(IsWindowVisible(hwnd) != FALSE, c.visible);
        EXPECT_EQ(IsIconic(hwnd) != FALSE, c.iconic);
        EXPECT_EQ(GetForegroundWindow() == hwnd, c.foreground);
    }
    trk_test::TempDir runtime;
    // The probe runs with a new temporary runtime directory, and false means that nothing answered
    // for this title.
    trk_test::ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().c_str());
    EXPECT_FALSE(probe_instance_raise("Moon Harbor Tale 中文版 V0.9"));
}

TEST_F(MainWindowProc, ActivateAppLeavesFullScreenOnlyAfterStartUp) {
    go_full_screen();
    // The conditions are met one at a time: first start-up is not finished, then a movie state of
    // 1 holds the switch back, and only the third message requests it.
    send(WM_ACTIVATEAPP, FALSE);
    EXPECT_FALSE(is_mode_switch_pending());
    g_init_finished = 1;
    hooks.movie_state = 1;
    send(WM_ACTIVATEAPP, FALSE);
    EXPECT_FALSE(is_mode_switch_pending());
    hooks.movie_state = 0;
    send(WM_ACTIVATEAPP, FALSE);
    EXPECT_TRUE(is_mode_switch_pending());
    // Target 1 is the window and 0 full screen, the same values as g_display_mode.
    EXPECT_EQ(g_mode_switch_target.load(), 1);
    // With the switch already pending the window takes the foreground back instead.
    SetForegroundWindow(nullptr);
    send(WM_ACTIVATEAPP, FALSE);
    EXPECT_EQ(GetForegroundWindow(), hwnd);
}

TEST_F(MainWindowProc, AltEnterSwitchesByTheCurrentMode) {
    send(WM_SYSKEYUP, VK_RETURN, KF_ALTDOWN_BIT);
    EXPECT_TRUE(is_mode_switch_pending());
    // The switch is only requested here; the window itself has not changed yet.
    EXPECT_EQ(g_mode_switch_target.load(), 0);

    // Clears the first request, so that the pending flag checked below can only come from the
    // second key.
    reset_game_thread_state();
    go_full_screen();
    send(WM_SYSKEYUP, VK_RETURN, KF_ALTDOWN_BIT);
    EXPECT_TRUE(is_mode_switch_pending());
    EXPECT_EQ(g_mode_switch_target.load(), 1);
}

TEST_F(MainWindowProc, FullScreenMenuBand) {
    go_full_screen();
    struct Step {
        const char* name;
        UINT message;
        WPARAM wParam;
        int y;
        bool attached;
    };
    // Each step starts from the menu state the one before left, so their order matters. The band
    // is rows 0 to 15. A bar shown by Alt survives one move outside the band, here to row 200, and
    // the next such move hides it.
    const std::vector<Step> steps = {
        {"row 100 leaves it hidden", WM_MOUSEMOVE, 0, 100, false},
        {"row 15 attaches", WM_MOUSEMOVE, 0, 15, true},
        {"row 0 keeps it", WM_MOUSEMOVE, 0, 0, true},
        {"row 16 detaches", WM_MOUSEMOVE, 0, 16, false},
        {"Alt shows it", WM_SYSKEYUP, VK_MENU, 0, true},
        {"the first move after Alt keeps it", WM_MOUSEMOVE, 0, 200, true},
        {"the next move below the band detaches", WM_MOUSEMOVE, 0, 210, false},
        {"Alt shows it again", WM_SYSKEYUP, VK_MENU, 0, true},
        {"and Alt hides it", WM_SYSKEYUP, VK_MENU, 0, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // Only the mouse steps use y; the key steps send the flag for a held Alt key instead.
        send(s.message, s.wParam, s.message == WM_MOUSEMOVE ? MAKELPARAM(320, WORD(s.y)) : KF_ALTDOWN_BIT);
        EXPECT_EQ(GetMenu(hwnd) != nullptr, s.attached);
        // The flag must agree with the menu that is really attached, because later messages decide
        // by it.
        EXPECT_EQ(g_menu_bar_shown.load() != 0, s.attached);
    }
    // In a window the band does nothing.
    hooks.d3d_windowed = true;
    // The last step left the bar detached, and row 5 lies inside the band, so only the device's
    // answer keeps the menu away.
    send(WM_MOUSEMOVE, 0, MAKELPARAM(320, 5));
    EXPECT_EQ(GetMenu(hwnd), nullptr);
}

TEST_F(MainWindowProc, CommandTable) {
    struct Case {
        const char* name;
        std::function<void()> before;
        // The low word is the command and the high word the notification code. A menu choice has
        // code 0; IDM_SAVE with code 1 must do nothing.
        WPARAM wParam;
        // The list is exact, so an empty one means that no hook was called. Cancel differs between
        // commands: returning to the title still restores the mode bytes, while resetting the
        // settings leaves them alone.
        std::vector<std::string> calls;
        std::function<void()> check;
    };
    // The quick load commands are not in entry order: 40039, 40040, 40043, 40041 and 40042 stand
    // for the entries 0 to 4, so an entry cannot be found by subtracting from the number.
    const std::vector<Case> cases = {
        {"save", nullptr, IDM_SAVE, {"OpenSaveLoadDialog save pages", "RestoreModeBytes"},
         [&] { EXPECT_EQ(g_menu_active.load(), 0); }},
        {"load", nullptr, IDM_LOAD, {"OpenSaveLoadDialog load pages", "RestoreModeBytes"}, nullptr},
        {"save while not allowed", [&] { g_save_load_allowed = 0; }, IDM_SAVE, {"RestoreModeBytes"},
         [&] { EXPECT_EQ(g_menu_active.load(), 0); }},
        {"return to title, OK", nullptr, IDM_RETURN_TO_TITLE, {"RestoreModeBytes"},
         [&] {
             ASSERT_EQ(boxes.size(), 1u);
             EXPECT_EQ(boxes[0].caption, "回到标题画面  ");
             EXPECT_EQ(boxes[0].text, "返回到标题画面吗？    ");
             // OK sets both requests and calls no hook for the title itself; other code acts on
             // the flags later.
             EXPECT_EQ(g_title_return.load(), 1);
             EXPECT_EQ(g_reset_request.load(), 1);
         }},
        {"return to title, Cancel", [&] { answer = IDCANCEL; }, IDM_RETURN_TO_TITLE, {"RestoreModeBytes"},
         [&] { EXPECT_EQ(g_reset_request.load(), 0); }},
        {"exit posts the close question", nullptr, IDM_EXIT, {},
         [&] {
             MSG msg;
             // The command posts WM_CLOSE instead of handling it at once. Its wParam of 0 makes
             // the procedure ask first. The message is removed here, so the question does not
             // open.
             ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
             EXPECT_EQ(msg.message, WM_CLOSE);
             EXPECT_EQ(msg.wParam, 0u);
         }},
        {"windowed while windowed does nothing", nullptr, IDM_WINDOWED, {},
         [&] { EXPECT_FALSE(is_mode_switch_pending()); }},
        {"full screen from a window", nullptr, IDM_FULL_SCREEN, {},
         [&] {
             // From a window the target is 0. Choosing the mode already in use makes no request,
             // and neither does a change while the depth error is set.
             EXPECT_TRUE(is_mode_switch_pending());
             EXPECT_EQ(g_mode_switch_target.load(), 0);
         }},
        {"full screen while full screen does nothing", [&] { go_full_screen(); }, IDM_FULL_SCREEN, {},
         [&] { EXPECT_FALSE(is_mode_switch_pending()); }},
        {"windowed from full screen", [&] { go_full_screen(); }, IDM_WINDOWED, {},
         [&] { EXPECT_EQ(g_mode_switch_target.load(), 1); }},
        {"no switch under a depth error", [&] { g_display_mode_error = 1; }, IDM_FULL_SCREEN, {},
         [&] { EXPECT_FALSE(is_mode_switch_pending()); }},
        {"detail settings", nullptr, IDM_DETAIL_SETTINGS, {"OpenMainConfigDialog 0", "RestoreModeBytes"}, nullptr},
        {"environment settings", nullptr, IDM_ENV_SETTINGS,
         {"ApplySkipSetting", "OpenConfigSheet", "CopySettingsToVariables", "RestoreModeBytes"}, nullptr},
        {"reset settings, Cancel", [&] { answer = IDCANCEL; }, IDM_RESET_ENV_SETTINGS, {},
         [&] { EXPECT_EQ(boxes.at(0).caption, "環境設定の初期化"); }},
        {"reset settings, OK", nullptr, IDM_RESET_ENV_SETTINGS,
         {"ResetEnvSettings", "CopySettingsToVariables", "RestoreModeBytes", "ReplayBgm"},
         [&] { EXPECT_EQ(boxes.at(0).text, "初始化环境设定吗？"); }},
        {"quick save", nullptr, IDM_QUICK_SAVE, {"QuickSave"}, nullptr},
        {"quick load 1", nullptr, 40039, {"RequestQuickLoad 0"}, nullptr},
        {"quick load 2", nullptr, 40040, {"RequestQuickLoad 1"}, nullptr},
        {"quick load 3", nullptr, 40043, {"RequestQuickLoad 2"}, nullptr},
        {"quick load 4", nullptr, 40041, {"RequestQuickLoad 3"}, nullptr},
        {"quick load 5", nullptr, 40042, {"RequestQuickLoad 4"}, nullptr},
        {"version", nullptr, IDM_VERSION_INFO, {"OpenSystemInfoDialog", "RestoreModeBytes"}, nullptr},
        {"skip on", nullptr, IDM_SKIP, {"SetSkipToggle 1", "SetSkipMode 1"}, nullptr},
        {"skip off", [&] { hooks.skip_active = true; }, IDM_SKIP, {"SetSkipToggle 0", "SetSkipMode 0"}, nullptr},
        {"auto on", nullptr, IDM_AUTO_MODE, {"SetAutoModeSetting 1", "SetAutoMode 1", "ModeIconsUpdate 1"}, nullptr},
        {"auto off from any non-zero byte", [&] { hooks.auto_setting = 2; }, IDM_AUTO_MODE,
         {"SetAutoModeSetting 0", "SetAutoMode 0", "ModeIconsUpdate 0"}, nullptr},
        {"auto while the window is hidden", [&] { hooks.window_hidden = true; }, IDM_AUTO_MODE, {}, nullptr},
        {"quit now", nullptr, IDM_QUIT_NOW, {}, [&] { EXPECT_TRUE(quit_posted()); }},
        {"history does nothing", nullptr, IDM_HISTORY, {}, nullptr},
        {"a notification code is ignored", nullptr, MAKEWPARAM(IDM_SAVE, 1), {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears a switch request, a title return or another flag left by the case before.
        reset_game_thread_state();
        reset_main_window_state();
        g_main_hwnd = hwnd;
        g_main_menu = GetMenu(hwnd);
        // Starts at 1, so that a check for 0 shows that the command itself ended the menu state.
        g_menu_active = 1;
        hooks = RecordingHooks{};
        boxes.clear();
        // Comes before the case's own setup, so that a case with Cancel can override it for itself
        // alone.
        answer = IDOK;
        drain_except_quit();
        if (c.before) c.before();
        send(WM_COMMAND, c.wParam, 0);
        EXPECT_EQ(hooks.calls, c.calls);
        if (c.check) c.check();
        drain_except_quit();
        // Called for its effect: it takes away a quit that the case posted, which the next case
        // would otherwise find.
        quit_posted();
    }
}

// The device manager's window calls, as the program installs them on its main window.
class ThreadMainWindowD3D : public MainWindowProc {
protected:
    void SetUp() override {
        MainWindowProc::SetUp();
        // The window must exist first, as the calls work on it; TearDown removes them before the
        // window is destroyed.
        install_main_window_d3d_calls();
    }
    void TearDown() override {
        remove_main_window_d3d_calls();
        MainWindowProc::TearDown();
    }
};

// The render thread switches the window to full screen through the device manager's window calls:
// none of them waits for the UI thread, which applies them at its next pump.
TEST_F(ThreadMainWindowD3D, RenderThreadSwitchesToFullScreenWithoutWaiting) {
    std::thread render([] {
        cD3DWindowCalls& w = d3d_window_calls();
        w.SetStyle(kWindowStylePopup);
        w.AttachMenu(false);
        w.SetWindowPos(true, 0, 0, 640, 480);
        w.EnableIME(false);
        w.InvalidateAll();
    });
    // This thread does not pump messages while it waits, so the join returns only if none of the
    // calls waits for the UI thread.
    render.join();
    // The requests are applied here, in one pump, and the state below is read after it.
    drain_except_quit();
    const window::NativeState s = fake->state(native(hwnd));
    EXPECT_TRUE(s.fullscreen);
    EXPECT_TRUE(s.topmost);
    const RECT client = d3d_window_calls().GetClientRect();
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 480);
    EXPECT_FALSE(d3d_window_calls().HasMenu());
    // And back to a window with the bar above the picture.
    std::thread back([] {
        cD3DWindowCalls& w = d3d_window_calls();
        w.SetStyle(kWindowStyleWindowed);
        w.AttachMenu(true);
        // This call needs its result at once, so it too must work without the UI thread. The
        // height it gives includes the menu bar, which the check of 480 + kMenuBarHeight relies
        // on.
        const RECT r = w.AdjustWindowRect(RECT{0, 0, 640, 480}, kWindowStyleWindowed, true);
        w.SetWindowPos(false, 100, 100, r.right - r.left, r.bottom - r.top);
    });
    back.join();
    drain_except_quit();
    EXPECT_FALSE(fake->state(native(hwnd)).fullscreen);
    EXPECT_EQ(fake->state(native(hwnd)).height, 480 + kMenuBarHeight);
    // The bar is outside the client area, so the picture keeps its 480 rows.
    EXPECT_EQ(d3d_window_calls().GetClientRect().bottom, 480);
}

}  // namespace
