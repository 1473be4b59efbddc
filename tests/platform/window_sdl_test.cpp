// The SDL backend under SDL's dummy video driver: a window opens, shows the composed canvas and
// answers boxes without a person (the dummy driver has no screen to show them on).
#include <gtest/gtest.h>

#include "platform/window/compositor.h"
#include "platform/window/menu.h"
#include "platform/window/message_box.h"
#include "platform/window/sdl_backend.h"
#include "tests/platform/window_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace pf;

TEST(WindowSdl, DummyDriverWindowPresentsAndBoxesAnswerAlone) {
    // Must be set before the backend is created, since SDL picks its video driver when video
    // starts.
    trk_test::ScopedEnv driver("SDL_VIDEODRIVER", "dummy");
    window::reset();
    auto sdl = window::SdlBackend::create();
    ASSERT_NE(sdl, nullptr) << SDL_GetError();
    EXPECT_FALSE(sdl->interactive());
    EXPECT_EQ(sdl->desktop().bits_per_pixel % 8, 0);
    // Ownership moves to the window layer here, so the checks that use sdl have to come before it.
    window::set_backend(std::move(sdl));

    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = trk_test::record_proc;
    wc.lpszClassName = "SdlSmoke";
    ASSERT_TRUE(RegisterClassExA(&wc));
    HWND hwnd = CreateWindowExA(0, "SdlSmoke", "烟雾测试", 0x00CA0000, 0, 0, 640, 480 + kMenuBarHeight, nullptr,
                                nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    HMENU bar = CreateMenu();
    AppendMenuA(bar, MF_STRING, 1, "帮助(&H)");
    SetMenu(hwnd, bar);
    ShowWindow(hwnd, SW_SHOWNORMAL);
    // One solid colour makes the pixel sampled below predictable.
    window::set_frame_source([](std::vector<std::uint32_t>& px, int& w, int& h) {
        w = 640;
        h = 480;
        px.assign(640 * 480, 0xFF336699u);
        return true;
    });
    std::vector<std::uint32_t> canvas;
    int w = 0, h = 0;
    // A capture can fail until a frame has been composed, so it is retried up to 50 times with 5
    // ms pauses. If none succeeds, the size assertions below stop the test before canvas is
    // indexed.
    for (int i = 0; i < 50 && !window::compositor_capture(hwnd, &canvas, &w, &h); ++i) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        SDL_Delay(5);
    }
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480 + kMenuBarHeight);
    // Column 100 of row 300, index 300 * 640 + 100 = 192100, lies in the frame area below the menu
    // bar.
    EXPECT_EQ(canvas[std::size_t(100 + 300 * w)], 0xFF336699u);
    // The backend is not interactive, so the box returns IDCANCEL without waiting for input.
    EXPECT_EQ(MessageBoxA(hwnd, "继续吗？", "Information", MB_OKCANCEL), IDCANCEL);
    DestroyWindow(hwnd);
    DestroyMenu(bar);
    window::reset();
    window::use_fake_backend();
}

}  // namespace
