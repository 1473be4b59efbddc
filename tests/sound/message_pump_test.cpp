// The music stream's wait that keeps the UI thread's window messages moving, and its sample event.
#include <gtest/gtest.h>

#include <thread>

#include "platform/os/event.h"
#include "sound/wma_stream.h"
#include "tests/platform/window_fixture.h"

namespace {

using namespace pf;

constexpr UINT kSetEvent = WM_USER + 1;
HANDLE g_event = nullptr;

LRESULT setting_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kSetEvent) SetEvent(g_event);
    return trk_test::record_proc(hwnd, message, wParam, lParam);
}

class MessagePump : public trk_test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        hwnd = make_window();
        SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&setting_proc));
        g_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    }
    void TearDown() override {
        CloseHandle(g_event);
        g_event = nullptr;
        WindowTest::TearDown();
    }
    HWND hwnd = nullptr;
};

// The wait ends only because the posted message that sets the event was dispatched inside it.
TEST_F(MessagePump, DispatchesPostedMessagesUntilTheHandleIsSignalled) {
    ASSERT_TRUE(PostMessageA(hwnd, kSetEvent, 0, 0));
    wait_with_message_pump(g_event);
    EXPECT_EQ(trk_test::message_log().of(kSetEvent).size(), 1u);
    wait_with_message_pump(nullptr);  // nothing to wait on: returns at once
}

// A quit met while waiting stays for the main loop; messages sent from another thread are served;
// a thread other than the UI thread leaves the UI thread's queue alone.
using ThreadMessagePump = MessagePump;

TEST_F(ThreadMessagePump, QuitStaysQueuedAndSentMessagesAreServed) {
    PostQuitMessage(7);
    std::thread sender([&] { SendMessageA(hwnd, kSetEvent, 0, 0); });
    wait_with_message_pump(g_event);
    sender.join();
    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, UINT(WM_QUIT));
    EXPECT_EQ(msg.wParam, WPARAM(7));

    ASSERT_TRUE(PostMessageA(hwnd, WM_USER + 2, 0, 0));
    std::thread other([] { wait_with_message_pump(g_event); });
    other.join();
    EXPECT_TRUE(trk_test::message_log().of(WM_USER + 2).empty());
    drain();
    EXPECT_EQ(trk_test::message_log().of(WM_USER + 2).size(), 1u);
}

TEST(MusicStreamEvents, SetSampleEventSignalsIt) {
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    cDSoundWMAStream stream(131072);
    ASSERT_TRUE(stream.Initialize());
    stream.SetSampleEvent(event);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    stream.SetSampleEvent(nullptr);  // no event: nothing to signal
    CloseHandle(event);
}

}  // namespace
