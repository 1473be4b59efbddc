/*
 * Drives the dialog, control and message box layer through its Win32-style calls and checks both
 * the return values and the messages that arrive. Dialogs are built from one in-memory template,
 * and their procedure appends what it receives to a shared message log, which the tests then
 * filter by message. Tests that look at one phase clear that log first, so window creation does
 * not count. Modal calls block the test, so an idle callback or a message box hook plays the
 * user's part.
 */
#include <gtest/gtest.h>

#include <SDL_timer.h>

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/window/message_box.h"
#include "tests/platform/window_fixture.h"

namespace {

using namespace pf;
using trk_test::message_log;

// The ids 10, 11 and IDOK are how the tests and record_dialog find the controls, so changing one
// here means changing it there. The progress bar must stay first, because a test expects its
// handle in the wParam of WM_INITDIALOG.
ui::DialogTemplate test_template() {
    ui::DialogTemplate t;
    t.caption = "设定";
    t.w = 200;
    t.h = 100;
    t.style = WS_VISIBLE;
    t.controls = {
        {10, ui::ControlKind::Progress, "", 5, 5, 100, 10, 0, ""},
        {11, ui::ControlKind::CheckBox, "效果", 5, 20, 100, 10, 0, ""},
        {IDOK, ui::ControlKind::Button, "确定", 5, 80, 40, 14, ui::BS_DEFPUSHBUTTON, ""},
    };
    return t;
}

// Logs before it acts, so the IDOK command that closes a dialog is recorded too. The 77 is unlike
// any button id, which lets the modal test tell the EndDialog value from the id of the button
// pressed.
INT_PTR record_dialog(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    message_log().add({hwnd, message, wParam, lParam});
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) EndDialog(hwnd, 77);
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

class Dialogs : public trk_test::WindowTest {};

TEST_F(Dialogs, ProgressBarMessages) {
    HWND dlg = ui::create_dialog(test_template(), nullptr, record_dialog, 5);
    ASSERT_NE(dlg, nullptr);
    struct Step {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        LRESULT result;
        int pos_after;
    };
    // The steps share one control, so each row starts from the position the row above left. The
    // setters and movers return the old value: PBM_SETPOS to 9 from position 1 returns 1 and stops
    // at 4, and a delta of -9 from 3 returns 3 and stops at 0. PBM_GETRANGE gives the low limit
    // for TRUE and the high one for FALSE.
    const std::vector<Step> steps = {
        {PBM_SETRANGE, 0, MAKELPARAM(0, 4), LRESULT(MAKELONG(0, 100)), 0},
        {PBM_SETSTEP, 1, 0, 10, 0},
        {PBM_STEPIT, 0, 0, 0, 1},
        {PBM_SETPOS, 9, 0, 1, 4},     // clamped to the range
        {PBM_STEPIT, 0, 0, 4, 1},     // past the maximum it starts over
        {PBM_DELTAPOS, 2, 0, 1, 3},
        {PBM_DELTAPOS, WPARAM(-9), 0, 3, 0},
        {PBM_GETPOS, 0, 0, 0, 0},
        {PBM_SETBARCOLOR, 0, LPARAM(RGB(64, 64, 255)), LRESULT(CLR_DEFAULT), 0},
        {PBM_GETRANGE, TRUE, 0, 0, 0},
        {PBM_GETRANGE, FALSE, 0, 4, 0},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        const Step& s = steps[i];
        EXPECT_EQ(SendDlgItemMessageA(dlg, 10, s.message, s.wParam, s.lParam), s.result);
        EXPECT_EQ(SendDlgItemMessageA(dlg, 10, PBM_GETPOS, 0, 0), s.pos_after);
    }
}

TEST_F(Dialogs, SettersNeverNotifyUserActionsAlways) {
    HWND dlg = ui::create_dialog(test_template(), nullptr, record_dialog, 5);
    auto init = message_log().of(WM_INITDIALOG);
    ASSERT_EQ(init.size(), 1u);
    EXPECT_EQ(init[0].lParam, 5);
    // The handle of the template's first control comes in wParam, and the creation argument 5 in
    // lParam.
    EXPECT_EQ(init[0].wParam, reinterpret_cast<WPARAM>(GetDlgItem(dlg, 10)));
    message_log().clear();
    SendDlgItemMessageA(dlg, 11, BM_SETCHECK, BST_CHECKED, 0);
    SetDlgItemTextA(dlg, 11, "音效");
    EXPECT_TRUE(message_log().of(WM_COMMAND).empty());
    EXPECT_EQ(SendDlgItemMessageA(dlg, 11, BM_GETCHECK, 0, 0), LRESULT(BST_CHECKED));

    // A click goes the user's way: it toggles the box set just before, so checked becomes
    // unchecked, and sends one WM_COMMAND.
    ui::user_click(GetDlgItem(dlg, 11));
    auto commands = message_log().of(WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wParam, MAKEWPARAM(11, BN_CLICKED));
    EXPECT_EQ(commands[0].lParam, reinterpret_cast<LPARAM>(GetDlgItem(dlg, 11)));
    EXPECT_EQ(SendDlgItemMessageA(dlg, 11, BM_GETCHECK, 0, 0), LRESULT(BST_UNCHECKED));
}

TEST_F(Dialogs, DeadDialogIsANoOp) {
    HWND dlg = ui::create_dialog(test_template(), nullptr, record_dialog, 0);
    // Fetched while the dialog lives, since GetDlgItem gives null once it is destroyed.
    HWND bar = GetDlgItem(dlg, 10);
    DestroyWindow(dlg);
    EXPECT_FALSE(IsWindow(bar));
    EXPECT_EQ(SendDlgItemMessageA(dlg, 10, PBM_STEPIT, 0, 0), 0);
    EXPECT_EQ(GetDlgItem(dlg, 10), nullptr);
    // Stale handles go in on purpose; returning normally is the whole check.
    ui::user_click(bar);
    ui::user_close(dlg);
}

TEST_F(Dialogs, ModalDialogDeactivatesOwnerAndReturnsEndDialogValue) {
    HWND owner = make_window();
    ShowWindow(owner, SW_SHOWNORMAL);
    drain();
    message_log().clear();
    // The user presses OK once the dialog is up.
    fake->set_idle([] {
        // The modal call has not returned yet, so the test has no dialog handle and searches the
        // window table for the OK button.
        for (HWND h : pf::window::table_all())
            if (GetDlgCtrlID(h) == IDOK) ui::user_click(h);
    });
    const INT_PTR result = ui::run_modal_dialog(test_template(), owner, record_dialog, 0);
    fake->set_idle(nullptr);
    EXPECT_EQ(result, 77);
    std::vector<WPARAM> activations;
    for (const auto& r : message_log().of(WM_ACTIVATE))
        if (r.hwnd == owner) activations.push_back(r.wParam);
    // The order matters: the owner goes inactive when the dialog opens and active again when it
    // ends.
    EXPECT_EQ(activations, (std::vector<WPARAM>{WA_INACTIVE, WA_ACTIVE}));
}

TEST_F(Dialogs, MessageBoxDefaultsWithoutDisplay) {
    EXPECT_EQ(MessageBoxA(nullptr, "a", "b", MB_OK), IDOK);
    // With no hook set, a box that offers a choice answers with the declining button.
    EXPECT_EQ(MessageBoxA(nullptr, "a", "b", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(MessageBoxA(nullptr, "a", "b", MB_YESNO | MB_ICONQUESTION), IDNO);
    std::vector<MessageBoxCall> calls;
    set_message_box_hook([&](const MessageBoxCall& c) {
        calls.push_back(c);
        return IDYES;
    });
    EXPECT_EQ(MessageBoxA(nullptr, "このまま実行しますか。", "Information", MB_YESNO), IDYES);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, "このまま実行しますか。");
    EXPECT_EQ(calls[0].caption, "Information");
    EXPECT_EQ(calls[0].type, MB_YESNO);
}

TEST_F(Dialogs, MessageBoxDeactivatesTheMainWindowWhileUp) {
    HWND main = make_window();
    drain();
    message_log().clear();
    std::vector<WPARAM> seen_during;
    // The hook runs while the box is up, so it sees the deactivation but not yet the reactivation,
    // which follows its return.
    set_message_box_hook([&](const MessageBoxCall&) {
        for (const auto& r : message_log().of(WM_ACTIVATE)) seen_during.push_back(r.wParam);
        return IDOK;
    });
    MessageBoxA(main, "t", "c", MB_OK);
    EXPECT_EQ(seen_during, std::vector<WPARAM>{WA_INACTIVE});
    const auto after = message_log().of(WM_ACTIVATE);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[1].wParam, WA_ACTIVE);
}

}  // namespace

namespace {

// Before the main window exists a box gets a small window of its own, closed with the box.
TEST_F(Dialogs, BoxBeforeTheMainWindowHasItsOwnWindow) {
    fake->set_interactive(true);
    std::uint32_t box_window = 0;
    int idle = 0;
    fake->set_idle([&] {
        SDL_Delay(17);
        // The id comes from the text after "open " in the call log; with several such lines the
        // last one wins.
        for (const std::string& line : fake->calls())
            if (line.rfind("open ", 0) == 0) box_window = std::uint32_t(std::stoul(line.substr(5)));
        // The close event waits for the fourth idle pass, when the box's window is open and its id
        // known.
        if (++idle == 4) {
            SDL_Event e{};
            e.type = SDL_WINDOWEVENT;
            e.window.event = SDL_WINDOWEVENT_CLOSE;
            e.window.windowID = box_window;
            fake->inject(e);
        }
        // Ends a box that ignores the close event: 300 passes of 17 ms are about five seconds.
        if (idle > 300) std::abort();
    });
    EXPECT_EQ(MessageBoxA(nullptr, "CD-ROMドライブからの起動はできません。", "错误  ", MB_ICONERROR), IDOK);
    fake->set_idle(nullptr);
    ASSERT_NE(box_window, 0u);
    EXPECT_FALSE(fake->is_open(box_window));
    // The box's own window must not be left registered as the main window.
    EXPECT_EQ(window::main_window(), nullptr);
}

}  // namespace
