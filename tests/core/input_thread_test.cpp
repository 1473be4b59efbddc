// The UI thread feeds key, focus and pad events, moves the pointer by the pad and clears the words
// while the script thread polls the input interface.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/input/input_state.h"
#include "tests/support/fake_backend.h"
#include "tests/core/input_fixture.h"

using namespace trk_test;

namespace {

using ThreadInput = InputFixture;

SDL_Event key_event(SDL_Scancode sc, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = sc;
    return e;
}

TEST_F(ThreadInput, PollingWhileTheUiThreadFeedsEvents) {
    pf::window::use_fake_backend();
    const int pad = attach_pad("Pad");
    pf::set_cursor_pos_hook([](int, int) {});
    std::atomic<bool> stop{false};
    std::thread ui([&] {
        for (int i = 0; !stop.load(); ++i) {
            pf::input::feed_event(key_event(SDL_SCANCODE_RETURN, i % 2 == 0));
            pf::input::test::set_pad_button(pad, 0, i % 3 == 0);
            pf::input::test::set_pad_axis(pad, 0, (i * 977) % 65536 - 32768);
            g_mouse_button = i % 4;
            g_mouse_wheel = wheel_word(i % 5 == 0 ? 120 : 0);
            g_dinput->SetSelectedPad(i % 2 ? 0 : -1);
            g_dinput->MoveCursorByPad();
            if (i % 7 == 0) g_input_if->Clear();
            if (i % 50 == 0) pf::input::test::set_foreground(i % 100 != 0);
        }
    });
    u32 seen = 0;
    for (int i = 0; i < 20000; ++i) {
        poll_input();
        seen |= g_input_held.load();
        u16 code = 0;
        poll_input_keys(&code);
    }
    stop = true;
    ui.join();
    pf::set_cursor_pos_hook(nullptr);
    // Every device had its say at some point.
    EXPECT_NE(seen & 0x8000, 0u);
}

}  // namespace
