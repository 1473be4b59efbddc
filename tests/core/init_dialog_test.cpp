/*
 * Checks the start-up progress dialog and how message boxes treat it: an error box closes it, an
 * information box only hides it. The tests share the global g_init_dialog, which
 * create_init_dialog fills and closing sets back to null. A hook stands in for real boxes, giving
 * the answer and noting the dialog's state at that moment. Most checks need no message loop; only
 * the box raised from a second thread depends on this thread draining its messages.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core/init_dialog.h"
#include "core/main_window.h"
#include "core/message_boxes.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/window/menu.h"
#include "platform/window/message_box.h"
#include "resources/resources.h"
#include "tests/platform/window_fixture.h"

namespace {

using namespace pf;

class InitDialog : public trk_test::WindowTest {
protected:
    std::vector<MessageBoxCall> boxes;
    // Whether the progress dialog still existed when each box came up.
    std::vector<bool> dialog_open;
    void SetUp() override {
        WindowTest::SetUp();
        reset_main_window_state();
        set_message_box_hook([this](const MessageBoxCall& c) {
            boxes.push_back(c);
            // Both tests are needed: the handle may be null, or it may still be set while its
            // window is already gone.
            dialog_open.push_back(g_init_dialog != nullptr && IsWindow(g_init_dialog));
            return IDOK;
        });
    }
    void TearDown() override {
        // The dialog's own close path also frees its picture.
        close_init_dialog();
        // Cleared here too, so the next test cannot start with a handle from this one.
        g_init_dialog = nullptr;
        WindowTest::TearDown();
    }
    // Asks the control itself, so the result is what the bar really holds and not a count kept
    // beside it.
    int progress_pos() { return int(SendDlgItemMessageA(g_init_dialog, IDC_INIT_PROGRESS, PBM_GETPOS, 0, 0)); }
};

TEST_F(InitDialog, TwentyStepsFillTheBar) {
    create_init_dialog(nullptr, "只今、システムの初期化中です...", 20);
    ASSERT_NE(g_init_dialog, nullptr);
    char title[128];
    GetWindowTextA(g_init_dialog, title, sizeof title);
    EXPECT_STREQ(title, "只今、システムの初期化中です...");
    EXPECT_TRUE(IsWindowVisible(g_init_dialog));
    auto picture = ui::control_state(GetDlgItem(g_init_dialog, IDC_INIT_PICTURE));
    ASSERT_TRUE(picture.has_value());
    ASSERT_NE(bitmap_image(picture->image), nullptr);
    EXPECT_EQ(bitmap_image(picture->image)->width, 352);
    auto bar = ui::control_state(GetDlgItem(g_init_dialog, IDC_INIT_PROGRESS));
    ASSERT_TRUE(bar.has_value());
    EXPECT_EQ(bar->progress.bar, RGB(64, 64, 255));
    // The step count given at creation becomes the bar's upper end, so one step moves it by one.
    EXPECT_EQ(bar->progress.high, 20);

    // Stops one short of the end, so that the text change can be seen to leave the position alone
    // before the twentieth step fills the bar.
    for (int i = 0; i < 19; ++i) step_init_dialog();
    EXPECT_EQ(progress_pos(), 19);
    set_init_dialog_text("Direct3D");
    char text[64];
    GetDlgItemTextA(g_init_dialog, IDC_INIT_TEXT, text, sizeof text);
    EXPECT_STREQ(text, "Direct3D");
    step_init_dialog();
    EXPECT_EQ(progress_pos(), 20);
    // The dialog shows each change at once, with no loop running.
    EXPECT_GE(fake->present_count(native(g_init_dialog)), 20);
}

TEST_F(InitDialog, ErrorBoxClosesTheDialogFirst) {
    create_init_dialog(nullptr, "title", 20);
    // The global is null after the box, so a copy is needed to ask whether the old window is gone.
    HWND dialog = g_init_dialog;
    EXPECT_EQ(error_box("Direct3Dの初期化 : メモリが足りません。"), 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_FALSE(dialog_open[0]);
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(g_init_dialog, nullptr);
    EXPECT_EQ(boxes[0].caption, "错误  ");
    // Only the icon bits are compared here; the information box below is compared with its
    // complete flags.
    EXPECT_EQ(boxes[0].type & MB_ICONMASK, MB_ICONERROR);
    // Later calls find no dialog: nothing to step, hide or show.
    step_init_dialog();
    set_init_dialog_text("x");
    EXPECT_EQ(info_box("続けますか"), IDOK);
    EXPECT_EQ(boxes.back().caption, "Information");
    EXPECT_EQ(boxes.back().type, MB_OKCANCEL | MB_SETFOREGROUND);
}

TEST_F(InitDialog, InfoBoxHidesAndShowsTheDialog) {
    create_init_dialog(nullptr, "title", 20);
    // Starts as true, so the test also fails if the hook is never called.
    bool visible_during = true;
    set_message_box_hook([&](const MessageBoxCall&) {
        // Has to be sampled inside the hook, because the dialog is visible again by the time
        // info_box returns.
        visible_during = IsWindowVisible(g_init_dialog) != FALSE;
        return IDCANCEL;
    });
    EXPECT_EQ(info_box("question"), IDCANCEL);
    EXPECT_FALSE(visible_during);
    EXPECT_TRUE(IsWindowVisible(g_init_dialog));
}

TEST_F(InitDialog, SecondCreateReplacesTheFirst) {
    create_init_dialog(nullptr, "one", 20);
    HWND first = g_init_dialog;
    // Moves the first bar to 1, so the 0 checked below can only come from a new bar.
    step_init_dialog();
    create_init_dialog(nullptr, "two", 5);
    EXPECT_FALSE(IsWindow(first));
    ASSERT_TRUE(IsWindow(g_init_dialog));
    EXPECT_EQ(progress_pos(), 0);
}

TEST_F(InitDialog, CenterDialogWithoutMainWindowUsesTheScreen) {
    fake->set_desktop({1000, 800, 32, 60});
    create_init_dialog(nullptr, "t", 20);
    center_dialog(g_init_dialog);
    RECT r;
    GetWindowRect(g_init_dialog, &r);
    // The factor is 1.5 both ways: 184 gives 276, and 235 gives 352.5, of which the half pixel is
    // dropped. Centred on 1000 x 800, the corner lies at 324, 262.
    const int w = 352, h = 276;  // 235 x 184 dialog units
    EXPECT_EQ(r.right - r.left, w);
    EXPECT_EQ(r.bottom - r.top, h);
    EXPECT_EQ(r.left, (1000 - w) / 2);
    EXPECT_EQ(r.top, (800 - h) / 2);
}

// Adds nothing to the fixture; it only gives the threaded test a suite name of its own.
class ThreadInitDialog : public InitDialog {};

// From another thread the box is served by the UI thread.
TEST_F(ThreadInitDialog, ErrorBoxFromAnotherThreadIsServedByTheUiThread) {
    HMENU menu = LoadMenuA(nullptr, MAKEINTRESOURCEA(IDR_MAIN_MENU));
    // The box needs a main window as its owner, and this thread, which creates it, becomes the one
    // that serves the request.
    ASSERT_TRUE(cHWindow::Create("TuvaTuva-Rook-Kernel", "t", 1, 640, 480, SW_SHOWNORMAL, nullptr, menu, nullptr,
                                 nullptr, trk_test::record_proc));
    create_init_dialog(nullptr, "title", 20);
    // Taken before the second thread starts, so the hook can test the window without reading the
    // global.
    const HWND dialog = g_init_dialog;
    std::thread::id hook_thread;
    set_message_box_hook([&](const MessageBoxCall& c) {
        hook_thread = std::this_thread::get_id();
        boxes.push_back(c);
        dialog_open.push_back(IsWindow(dialog) != FALSE);
        return IDOK;
    });
    // Atomic because one thread sets it while the other polls it. Joining without draining first
    // would leave the box request unserved, and the script thread waiting for its answer.
    std::atomic<bool> done{false};
    std::thread script([&] {
        error_box("スクリプトエラー");
        done = true;
    });
    while (!done.load()) drain();
    script.join();
    // The hook's plain variables are read only after the join, so no lock is needed.
    EXPECT_EQ(hook_thread, std::this_thread::get_id());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].owner, g_main_hwnd);
    // The script thread's box closed the start-up dialog before it came up.
    EXPECT_EQ(dialog_open, std::vector<bool>{false});
    EXPECT_EQ(g_init_dialog.load(), nullptr);
    cHWindow::Destroy();
}

}  // namespace
