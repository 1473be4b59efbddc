/*
 * Checks how messages travel between callers, the queue and the window procedure, first on one
 * thread and then across threads. Tests create a window, usually drain or clear the log to drop
 * the creation messages, act, and compare the log or the fake backend's state with what is
 * expected. The creating thread plays the UI thread: sends from other threads are answered only
 * while it pumps, waits or destroys the window, so the place of each drain is part of the test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/os/event.h"
#include "platform/os/thread.h"
#include "platform/window/menu.h"
#include "platform/window/window.h"
#include "tests/platform/window_fixture.h"

namespace {

using namespace pf;
using trk_test::message_log;

class WindowQueue : public trk_test::WindowTest {};
// Cross-thread cases; they also run under ThreadSanitizer.
class ThreadWindowQueue : public trk_test::WindowTest {};

TEST_F(WindowQueue, CreateSendsCreateThenSizeAndDestroySendsDestroy) {
    HWND hwnd = make_window();
    ASSERT_NE(hwnd, nullptr);
    auto log = message_log().all();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0].message, WM_CREATE);
    EXPECT_EQ(log[1].message, WM_SIZE);
    EXPECT_EQ(log[1].wParam, SIZE_RESTORED);
    EXPECT_EQ(GET_X_LPARAM(log[1].lParam), 640);
    EXPECT_EQ(GET_Y_LPARAM(log[1].lParam), 480);

    message_log().clear();
    EXPECT_TRUE(DestroyWindow(hwnd));
    // Whole-list equality, so a message besides WM_DESTROY would also fail.
    EXPECT_EQ(message_log().messages(), std::vector<UINT>{WM_DESTROY});
    EXPECT_FALSE(IsWindow(hwnd));
    // A live window would answer 1000 + 1025 = 2025 here, so 0 shows that the procedure did not
    // run.
    EXPECT_EQ(SendMessageA(hwnd, WM_USER + 1, 0, 0), 0);
    EXPECT_FALSE(PostMessageA(hwnd, WM_USER + 1, 0, 0));
    EXPECT_EQ(SendMessageA(nullptr, WM_USER + 1, 0, 0), 0);
}

TEST_F(WindowQueue, StaleHandleNeverReachesTheWindowThatReusesItsSlot) {
    HWND first = make_window();
    DestroyWindow(first);
    HWND second = make_window();
    ASSERT_TRUE(IsWindow(second));
    // The new window must get a different handle value, or the old handle would pass IsWindow
    // again and its sends would land here.
    EXPECT_NE(first, second);
    EXPECT_FALSE(IsWindow(first));
    message_log().clear();
    EXPECT_EQ(SendMessageA(first, WM_USER, 0, 0), 0);
    EXPECT_TRUE(message_log().all().empty());
}

TEST_F(WindowQueue, PostedMessagesInOrderAndQuitLast) {
    HWND hwnd = make_window();
    drain();
    PostMessageA(hwnd, WM_USER + 1, 1, 0);
    PostMessageA(hwnd, WM_USER + 2, 2, 0);
    // Quit is posted before the third message yet must come out after it: it is held back until
    // the posted messages are gone.
    PostQuitMessage(7);
    PostMessageA(hwnd, WM_USER + 3, 3, 0);
    std::vector<UINT> order;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        order.push_back(msg.message);
        if (msg.message == WM_QUIT) {
            EXPECT_EQ(msg.wParam, 7u);
            break;
        }
    }
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_USER + 3, WM_QUIT}));
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WindowQueue, GetMessageReturnsZeroForQuitAndPeekLeavesRecordWhenEmpty) {
    make_window();
    drain();
    MSG msg{};
    // A marker value: the failed peek below must leave it in place.
    msg.message = WM_USER + 9;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 9u);
    PostQuitMessage(3);
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), FALSE);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
}

TEST_F(WindowQueue, PaintOnlyWhenQueueEmptyUntilValidated) {
    HWND hwnd = make_window();
    ShowWindow(hwnd, SW_SHOWNORMAL);
    drain();
    InvalidateRect(hwnd, nullptr, FALSE);
    // Posted after the invalidation but retrieved first, because WM_PAINT is produced only when no
    // posted message waits.
    PostMessageA(hwnd, WM_USER + 1, 0, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 1u);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_PAINT);
    // Undispatched, the paint stays due; DefWindowProcA validates it.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_PAINT);
    // record_proc hands WM_PAINT on to DefWindowProcA, so this dispatch is what stops the paint
    // from coming back.
    DispatchMessageA(&msg);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WindowQueue, AltF4ClosesThroughDefWindowProc) {
    HWND hwnd = make_window();
    message_log().clear();
    // Called directly, so the key itself is not logged; only the WM_CLOSE it causes reaches
    // record_proc, which returns 0 and keeps the window alive.
    DefWindowProcA(hwnd, WM_SYSKEYDOWN, VK_F4, KF_ALTDOWN_BIT);
    DefWindowProcA(hwnd, WM_SYSKEYDOWN, VK_F4, 0);  // F4 without Alt is nothing
    auto closes = message_log().of(WM_CLOSE);
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].wParam, 0u);
}

TEST_F(WindowQueue, WindowCallsChangeStateAndNativeWindow) {
    HWND hwnd = make_window();
    RECT r{0, 0, 640, 480};
    AdjustWindowRect(&r, 0x00CA0000, TRUE);
    // With the menu flag set, the height grows by the menu bar alone; no caption or border is
    // added.
    EXPECT_EQ(r.bottom - r.top, 480 + kMenuBarHeight);
    SetWindowPos(hwnd, HWND_TOP, 10, 20, 640, 480, SWP_SHOWWINDOW);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    RECT wr;
    GetWindowRect(hwnd, &wr);
    EXPECT_EQ(wr.left, 10);
    EXPECT_EQ(wr.top, 20);
    // Switching the style to WS_POPUP is what turns the native window fullscreen, as the state
    // read below shows.
    SetWindowLongA(hwnd, GWL_STYLE, LONG(WS_POPUP));
    EXPECT_EQ(DWORD(GetWindowLongA(hwnd, GWL_STYLE)) & WS_POPUP, WS_POPUP);
    window::NativeState s = fake->state(native(hwnd));
    EXPECT_TRUE(s.fullscreen);
    EXPECT_EQ(s.show, window::ShowState::Normal);

    message_log().clear();
    ShowWindow(hwnd, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(hwnd));
    EXPECT_EQ(fake->state(native(hwnd)).show, window::ShowState::Minimized);
    ShowWindow(hwnd, SW_SHOWNORMAL);
    auto sizes = message_log().of(WM_SIZE);
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes[0].wParam, SIZE_MINIMIZED);
    EXPECT_EQ(sizes[1].wParam, SIZE_RESTORED);
}

// The sender blocks until the UI thread has run the procedure, and gets its result.
TEST_F(ThreadWindowQueue, SendBlocksUntilDispatchedAndReturnsResult) {
    HWND hwnd = make_window();
    std::atomic<bool> returned{false};
    std::atomic<LRESULT> result{0};
    std::thread sender([&] {
        result = SendMessageA(hwnd, WM_USER + 5, 1, 2);
        returned = true;
    });
    // The UI thread does not pump during this sleep, so the send must still be pending afterwards
    // and the log empty.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(returned.load());
    EXPECT_TRUE(message_log().of(WM_USER + 5).empty());
    // The sender can finish only while this thread pumps; a plain join here would wait forever.
    while (!returned.load()) {
        drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    sender.join();
    EXPECT_EQ(result.load(), 1000 + LRESULT(WM_USER + 5));
    EXPECT_EQ(message_log().of(WM_USER + 5).size(), 1u);
}

TEST_F(ThreadWindowQueue, SendToWindowDestroyedMeanwhileAnswersZero) {
    HWND hwnd = make_window();
    std::atomic<bool> returned{false};
    // Starts at -1 so that the 0 checked below must have come from SendMessageA.
    std::atomic<LRESULT> result{-1};
    std::thread sender([&] {
        result = SendMessageA(hwnd, WM_USER + 6, 0, 0);
        returned = true;
    });
    // Gives the sender time to start waiting. If it is late, it finds a dead handle and still gets
    // 0, so the test does not depend on the timing.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    DestroyWindow(hwnd);
    // Nothing is drained before this join, so DestroyWindow itself has to release the waiting
    // sender.
    sender.join();
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(result.load(), 0);
}

// A join on the UI thread keeps serving sends, so a thread that sends before it ends is joined.
TEST_F(ThreadWindowQueue, JoinOnUiThreadServesSends) {
    HWND hwnd = make_window();
    // Static, so the thread function can read it without a capture; a capturing lambda would not
    // convert to a function pointer.
    static HWND target;
    target = hwnd;
    HANDLE thread = CreateThread(
        nullptr, 0, [](void*) -> DWORD { return DWORD(SendMessageA(target, WM_USER + 7, 0, 0)); }, nullptr, 0,
        nullptr);
    // The limit turns a deadlock into a failure after five seconds. The exit code then carries the
    // procedure's result, 1000 + 1024 + 7 = 2031.
    ASSERT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(code, 1000u + WM_USER + 7);
    CloseHandle(thread);
}

// Calls from another thread change the window at once and never wait for the UI thread.
TEST_F(ThreadWindowQueue, WindowCallsFromAnotherThreadArePosted) {
    HWND hwnd = make_window();
    drain();
    message_log().clear();
    std::thread other([&] {
        SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 640, 480 + kMenuBarHeight, SWP_SHOWWINDOW);
        ShowWindow(hwnd, SW_MINIMIZE);
    });
    // No drain runs before this join, so it returns only if neither call waits for the UI thread.
    other.join();
    EXPECT_TRUE(IsIconic(hwnd));
    EXPECT_TRUE(message_log().of(WM_SIZE).empty());
    // IsIconic already reports the new state, while the native window and WM_SIZE lag until the
    // drain below.
    EXPECT_FALSE(fake->state(native(hwnd)).topmost);
    drain();
    EXPECT_TRUE(fake->state(native(hwnd)).topmost);
    auto sizes = message_log().of(WM_SIZE);
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.back().wParam, SIZE_MINIMIZED);
}

TEST_F(ThreadWindowQueue, PostWakesBlockedGetMessage) {
    HWND hwnd = make_window();
    drain();
    std::thread poster([&] {
        // Lets the main thread block in GetMessageA on its drained queue before the post arrives.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        PostMessageA(hwnd, WM_USER + 8, 0, 0);
    });
    MSG msg;
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_USER + 8u);
    poster.join();
}

// The render and script threads change the window and its menu while the UI thread composes.
TEST_F(ThreadWindowQueue, WindowAndMenuChangesWhileComposing) {
    HWND hwnd = make_window();
    HMENU bar = CreateMenu();
    AppendMenuA(bar, MF_STRING, 1045, "窗口化(&W)");
    SetMenu(hwnd, bar);
    ShowWindow(hwnd, SW_SHOWNORMAL);
    std::atomic<bool> stop{false};
    std::thread render([&] {
        for (int i = 0; !stop.load(); ++i) {
            InvalidateRect(hwnd, nullptr, FALSE);
            CheckMenuItem(bar, 1045, MF_BYCOMMAND | ((i & 1) ? MF_CHECKED : MF_UNCHECKED));
            // Over four rounds, i = 0 and 1 attach the bar and i = 2 and 3 remove it, while the
            // check mark flips every round.
            SetMenu(hwnd, (i & 2) ? nullptr : bar);
            PostMessageA(hwnd, WM_USER + 1, 0, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // As the main loop does: at most 100 messages a pass, so a busy poster cannot hold it.
    for (int pass = 0; pass < 40; ++pass) {
        MSG msg;
        for (int n = 0; n < 100 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++n) DispatchMessageA(&msg);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The render thread must have ended before the window and menu it uses are destroyed.
    stop = true;
    render.join();
    drain();
    // Read before DestroyWindow, because native() needs the window's table entry.
    EXPECT_GT(fake->present_count(native(hwnd)), 0);
    DestroyWindow(hwnd);
    DestroyMenu(bar);
}

}  // namespace
