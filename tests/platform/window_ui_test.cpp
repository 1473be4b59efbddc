// The UI drawn over the window (menu bar, message boxes), driven headlessly through the fake
// backend's injected events.
//
// The golden image is regenerated on purpose only:
//   TRK_UPDATE_GOLDEN=1 build/default/tests/test_platform --gtest_filter=WindowUi.GoldenMenuBarAndBox
#include <gtest/gtest.h>
#include <png.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

#include "platform/window/compositor.h"
#include "platform/window/menu.h"
#include "platform/window/message_box.h"
#include "platform/window/png_writer.h"
#include "platform/window/ui_layer.h"
#include "tests/platform/window_fixture.h"

namespace {

using namespace pf;
using trk_test::message_log;

SDL_Event mouse(Uint32 type, int x, int y, Uint32 window) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x;
        e.motion.y = y;
        e.motion.windowID = window;
    } else {
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
        e.button.clicks = 1;
        e.button.windowID = window;
    }
    return e;
}

SDL_Event key(Uint32 type, SDL_Scancode sc, Uint32 window) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.scancode = sc;
    e.key.windowID = window;
    return e;
}

// The width from the first to the last column of `r` that holds dark text ink (labels are drawn
// dark on the light bar and menus); 0 without ink.
int ink_span(const std::vector<std::uint32_t>& px, int w, const window::IntRect& r) {
    int first = -1, last = -1;
    for (int x = r.x; x < r.x + r.w; ++x)
        for (int y = r.y; y < r.y + r.h; ++y) {
            const std::uint32_t p = px[std::size_t(y * w + x)];
            if (((p >> 16) & 0xFF) < 110 && ((p >> 8) & 0xFF) < 110 && (p & 0xFF) < 110) {
                if (first < 0) first = x;
                last = x;
            }
        }
    return first < 0 ? 0 : last - first + 1;
}

class WindowUi : public trk_test::WindowTest {
protected:
    HWND hwnd = nullptr;
    HMENU bar = nullptr, game = nullptr, view = nullptr;

    void SetUp() override {
        WindowTest::SetUp();
        bar = CreateMenu();
        game = CreatePopupMenu();
        AppendMenuA(game, MF_STRING, 40014, "存档(&S)");
        AppendMenuA(game, MF_STRING, 40013, "读取(&L)");
        AppendMenuA(game, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(game, MF_STRING, 40004, "结束游戏(&X)");
        view = CreatePopupMenu();
        AppendMenuA(view, MF_STRING, 1045, "窗口化(&W)");
        AppendMenuA(view, MF_STRING, 1046, "全屏幕(&F)");
        AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(game), "游戏(&G)");
        AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(view), "画面(&V)");
        AppendMenuA(bar, MF_STRING, 40037, "快速保存(&S)");
        hwnd = make_window(0x00CA0000, 640, 480 + kMenuBarHeight);
        SetMenu(hwnd, bar);
        ShowWindow(hwnd, SW_SHOWNORMAL);
        ASSERT_TRUE(pump_until([&] { return top_rect(0).w > 0; }));
        message_log().clear();
    }
    void TearDown() override {
        fake->set_idle(nullptr);
        WindowTest::TearDown();
    }

    window::IntRect top_rect(int position) {
        window::IntRect r;
        if (!window::ui_menu_item_rect(hwnd, 0x10000 + UINT(position), &r)) return {};
        return r;
    }
    window::IntRect item_rect(UINT id) {
        window::IntRect r;
        if (!window::ui_menu_item_rect(hwnd, id, &r)) return {};
        return r;
    }
    // Clicks the centre of a rectangle; false while it is empty (not drawn yet).
    bool click_at(const window::IntRect& r) {
        if (r.w <= 0) return false;
        const int x = r.x + r.w / 2, y = r.y + r.h / 2;
        fake->inject(mouse(SDL_MOUSEMOTION, x, y, native(hwnd)));
        fake->inject(mouse(SDL_MOUSEBUTTONDOWN, x, y, native(hwnd)));
        fake->inject(mouse(SDL_MOUSEBUTTONUP, x, y, native(hwnd)));
        return true;
    }
    void pump_frames(int n) {
        for (int i = 0; i < n; ++i) {
            drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(17));
        }
        drain();
    }
    // Pumps and dispatches until `done`, for at most a few seconds.
    bool pump_until(const std::function<bool()>& done) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < limit) {
            drain();
            if (done()) return true;
            WaitMessage();
        }
        return false;
    }
    // Steps run one per idle wait of the modal loops, each after the frame of the one before.
    // A step returns false to be tried again at the next idle wait.
    void script(std::vector<std::function<bool()>> steps) {
        auto remaining = std::make_shared<std::vector<std::function<bool()>>>(std::move(steps));
        auto at = std::make_shared<std::size_t>(0);
        auto overrun = std::make_shared<int>(0);
        fake->set_idle([remaining, at, overrun] {
            std::this_thread::sleep_for(std::chrono::milliseconds(17));  // one frame
            if (*at < remaining->size()) {
                if ((*remaining)[*at]()) ++*at;
            } else if (++*overrun > 600) {
                // A modal loop nobody ends would hang the run; fail it instead.
                ADD_FAILURE() << "a modal loop is still running after its script";
                std::fflush(nullptr);
                std::abort();
            }
        });
    }
    // A step that waits until the window has shown `n` more frames.
    std::function<bool()> frames(int n) {
        auto start = std::make_shared<int>(-1);
        return [this, n, start] {
            const int now = fake->present_count(native(hwnd));
            if (*start < 0) *start = now;
            return now >= *start + n;
        };
    }
    bool inject_key(Uint32 type, SDL_Scancode sc) {
        fake->inject(key(type, sc, native(hwnd)));
        return true;
    }
    // The menu notifications received, in order, as (message, wParam).
    std::vector<std::pair<UINT, WPARAM>> menu_messages() {
        std::vector<std::pair<UINT, WPARAM>> out;
        for (const auto& r : message_log().all())
            if (r.message == WM_INITMENU || r.message == WM_MENUSELECT || r.message == WM_EXITMENULOOP ||
                r.message == WM_COMMAND || r.message == WM_LBUTTONDOWN || r.message == WM_LBUTTONUP)
                out.emplace_back(r.message, r.message == WM_INITMENU ? 0 : r.wParam);
        return out;
    }
};

TEST_F(WindowUi, MenuSequenceEndsWithThePostedCommand) {
    click_at(top_rect(0));
    std::vector<std::uint32_t> shot;
    int w = 0, h = 0;
    window::IntRect save{}, quit{};
    script({[&] { return item_rect(40004).w > 0; },
            frames(2),
            [&] {
                save = item_rect(40014);
                quit = item_rect(40004);
                return window::compositor_capture(hwnd, &shot, &w, &h);
            },
            [&] { return click_at(item_rect(40014)); }});
    ASSERT_TRUE(pump_until([&] { return !message_log().of(WM_COMMAND).empty(); }));
    // The open menu showed its items' labels in full: 存档(S) and 结束游戏(X), at least 10 pixels
    // of ink for each full-width glyph and for the "(X)".
    ASSERT_GT(w, 0);
    EXPECT_GE(ink_span(shot, w, save), 30);
    EXPECT_GE(ink_span(shot, w, quit), 50);
    const auto got = menu_messages();
    ASSERT_GE(got.size(), 5u);
    EXPECT_EQ(got.front().first, UINT(WM_INITMENU));
    EXPECT_EQ(got[1], std::make_pair(UINT(WM_MENUSELECT), MAKEWPARAM(0, WORD(MF_POPUP | MF_HILITE))));
    const std::size_t n = got.size();
    EXPECT_EQ(got[n - 4], std::make_pair(UINT(WM_MENUSELECT), MAKEWPARAM(40014, WORD(MF_HILITE))));
    EXPECT_EQ(got[n - 3], std::make_pair(UINT(WM_MENUSELECT), WPARAM(0xFFFF0000u)));
    EXPECT_EQ(got[n - 2], std::make_pair(UINT(WM_EXITMENULOOP), WPARAM(0)));
    EXPECT_EQ(got[n - 1], std::make_pair(UINT(WM_COMMAND), WPARAM(40014)));
    EXPECT_FALSE(window::ui_menu_open(hwnd));
}

TEST_F(WindowUi, GreyedItemGivesNothingAndTheClosingClickIsSwallowed) {
    EnableMenuItem(bar, 40004, MF_BYCOMMAND | MF_GRAYED);
    click_at(top_rect(0));
    script({[&] { return click_at(item_rect(40004)); },
            [&] { return click_at(window::IntRect{300, 300, 2, 2}); }});
    ASSERT_TRUE(pump_until([&] { return !message_log().of(WM_EXITMENULOOP).empty(); }));
    drain();
    const auto got = menu_messages();
    EXPECT_TRUE(message_log().of(WM_COMMAND).empty());
    EXPECT_TRUE(message_log().of(WM_LBUTTONDOWN).empty());
    bool greyed_hilite = false;
    for (const auto& [m, wp] : got)
        if (m == WM_MENUSELECT && LOWORD(wp) == 40004) greyed_hilite = (HIWORD(wp) & MF_GRAYED) != 0;
    EXPECT_TRUE(greyed_hilite);
    EXPECT_EQ(got.back(), std::make_pair(UINT(WM_EXITMENULOOP), WPARAM(0)));
}

TEST_F(WindowUi, GreyedTopLevelEntryDoesNotOpen) {
    EnableMenuItem(bar, 1, MF_BYPOSITION | MF_GRAYED);
    click_at(top_rect(1));
    pump_frames(10);
    EXPECT_TRUE(message_log().of(WM_INITMENU).empty());
    EXPECT_TRUE(message_log().of(WM_COMMAND).empty());
}

TEST_F(WindowUi, CommandOnTheBarGoesThroughTheWholeSequence) {
    click_at(top_rect(2));
    ASSERT_TRUE(pump_until([&] { return !message_log().of(WM_COMMAND).empty(); }));
    const auto got = menu_messages();
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0].first, UINT(WM_INITMENU));
    EXPECT_EQ(got[1], std::make_pair(UINT(WM_MENUSELECT), MAKEWPARAM(40037, WORD(MF_HILITE))));
    EXPECT_EQ(got[4], std::make_pair(UINT(WM_COMMAND), WPARAM(40037)));
}

// Reads an RGBA PNG into A8R8G8B8 words.
bool read_png(const std::string& path, std::vector<std::uint32_t>& out, int& w, int& h) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_BGRA;
    w = int(image.width);
    h = int(image.height);
    out.resize(std::size_t(w) * std::size_t(h));
    return png_image_finish_read(&image, nullptr, out.data(), 0, nullptr) != 0;
}

TEST_F(WindowUi, GoldenMenuBarAndBox) {
    fake->set_interactive(true);
    // A test frame: a gradient with a bright square.
    window::set_frame_source([](std::vector<std::uint32_t>& px, int& w, int& h) {
        w = 640;
        h = 480;
        px.resize(640 * 480);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                const bool square = x >= 40 && x < 200 && y >= 60 && y < 220;
                px[std::size_t(y * 640 + x)] =
                    square ? 0xFFE0C040u : 0xFF000000u | std::uint32_t(x * 255 / 639) << 8 | std::uint32_t(y * 255 / 479);
            }
        return true;
    });
    std::vector<std::uint32_t> shot;
    int w = 0, h = 0;
    script({frames(4),
            [&] { return window::compositor_capture(hwnd, &shot, &w, &h); },
            [&] { return inject_key(SDL_KEYDOWN, SDL_SCANCODE_RETURN); },
            [&] { return inject_key(SDL_KEYUP, SDL_SCANCODE_RETURN); }});
    const int answer = MessageBoxA(hwnd, "画面模式设定不对应。请设为16位或者32位否则无法正确显示。", "Error",
                                   MB_OKCANCEL | MB_ICONERROR);
    EXPECT_EQ(answer, IDOK);
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480 + kMenuBarHeight);

    std::string golden = TRK_TEST_DATA;
    golden = golden.substr(0, golden.rfind('/')) + "/golden/window_menu_box.png";
    if (std::getenv("TRK_UPDATE_GOLDEN")) {
        ASSERT_TRUE(window::write_png(golden.c_str(), shot.data(), w, h));
    }
    std::vector<std::uint32_t> want;
    int gw = 0, gh = 0;
    ASSERT_TRUE(read_png(golden, want, gw, gh)) << golden;
    ASSERT_EQ(gw, w);
    ASSERT_EQ(gh, h);
    // The composition is deterministic to the byte (measured over repeated runs).
    int differing = 0;
    for (std::size_t i = 0; i < shot.size(); ++i) differing += (shot[i] & 0xFFFFFFu) != (want[i] & 0xFFFFFFu);
    EXPECT_EQ(differing, 0);

    // Checks that do not come from the golden image. Each bar label is written out in full: its
    // ink spans at least 10 pixels for each full-width glyph and for its "(X)".
    const int label_glyphs[] = {3, 3, 5};  // 游戏(G), 画面(V), 快速保存(S)
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const window::IntRect r = top_rect(i);
        ASSERT_GT(r.w, 0);
        EXPECT_GE(ink_span(shot, w, window::IntRect{r.x, 0, r.w, kMenuBarHeight}), 10 * label_glyphs[i]);
    }
    // The box shows the error icon: a red disc with a white cross, left of the text.
    int red = 0, white = 0;
    for (int y = 225; y < 270; ++y)
        for (int x = 135; x < 180; ++x) {
            const std::uint32_t p = shot[std::size_t(y * w + x)] & 0xFFFFFFu;
            red += p == 0xC81E1Eu;
            white += p == 0xFFFFFFu;
        }
    EXPECT_GE(red, 400);
    EXPECT_GE(white, 50);
}

TEST_F(WindowUi, BoxAnswersAndEscapeRules) {
    fake->set_interactive(true);
    struct Case {
        UINT type;
        SDL_Scancode key;
        int answer;
    };
    const std::vector<Case> cases = {
        {MB_OKCANCEL, SDL_SCANCODE_ESCAPE, IDCANCEL},
        {MB_OKCANCEL, SDL_SCANCODE_RETURN, IDOK},
        {MB_OK, SDL_SCANCODE_ESCAPE, IDOK},
        {MB_YESNO, SDL_SCANCODE_RETURN, IDYES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Down and up together: the box ends at the press and its loop stops taking events, but
        // the release is already queued and reaches the UI with the next box.
        script({frames(4), [&] { return inject_key(SDL_KEYDOWN, c.key) && inject_key(SDL_KEYUP, c.key); }});
        EXPECT_EQ(MessageBoxA(hwnd, "问题", "Information", c.type), c.answer);
    }
    // A Yes/No box cannot be dismissed: Escape and the close request leave it up.
    bool still_up = false;
    script({frames(4),
            [&] { return inject_key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE); },
            [&] { return inject_key(SDL_KEYUP, SDL_SCANCODE_ESCAPE); },
            [&] { return window::compositor_close_request(hwnd); },
            [&] {
                still_up = window::ui_active();
                return true;
            },
            [&] { return inject_key(SDL_KEYDOWN, SDL_SCANCODE_RETURN); },
            [&] { return inject_key(SDL_KEYUP, SDL_SCANCODE_RETURN); }});
    EXPECT_EQ(MessageBoxA(hwnd, "问题", "Information", MB_YESNO), IDYES);
    EXPECT_TRUE(still_up);
}

}  // namespace
