// The shortcut menu: its item table, and the pop-up menu it shows through the layer, driven
// headlessly through the fake backend's injected events.
//
// The golden image is regenerated on purpose only:
//   TRK_UPDATE_GOLDEN=1 build/default/tests/test_ui --gtest_filter=PopupMenu.GoldenShortcutMenu
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

#include "core/main_window.h"
#include "platform/window/compositor.h"
#include "platform/window/messages.h"
#include "platform/window/ui_layer.h"
#include "tests/platform/window_fixture.h"
#include "tests/ui/golden_png.h"
#include "ui/popup_menu.h"

namespace {

using namespace pf;
using trk_test::message_log;

// One row of the menu table. SetUp tells separators by their missing text, not by the id, because
// the sub-menu row has id 0 as well.
struct Item {
    int position;
    u32 id;  // 0 with no text: a separator
    const char* text;
    bool child;
};

// The menus as start-up fills them.
constexpr u32 QUICK_IDS[] = {40039, 40040, 40043, 40041, 40042};
// Twenty rows for positions 0 to 19, while SetUp makes 21 slots, so slot 20 is never filled. The
// position field decides where a row lands, so 4 may stand before 3 here.
constexpr Item SHORTCUT[] = {
    {0, 40013, "读取  ", false},         {1, 40014, "保  存", false},
    {2, 0, nullptr, false},              {4, 40037, "クイックセーブ", false},
    {3, 0, "クイックロード", true},      {5, 0, nullptr, false},
    {6, 40018, "詳細設定", false},       {7, 40033, "環境設定", false},
    {8, 0, nullptr, false},              {9, 1045, "ウィンドウモード", false},
    {10, 1046, "フルスクリーンモード", false}, {11, 0, nullptr, false},
    {12, 2030, "文章履歷", false},       {13, 2031, "カレンダー", false},
    {14, 2032, "ウィンドウの開閉", false}, {15, 0, nullptr, false},
    {16, 2024, "スキップ", false},       {17, 2025, "オートモード", false},
    {18, 40035, "タイトルに戾る", false}, {19, 40004, "ゲーム終了", false},
};

// SDL_Event is a union, so motion and button events keep their coordinates and window id in
// different members. Filling the wrong one would lose the point.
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

// A failed lookup is recorded with EXPECT because ASSERT cannot be used in a function that returns
// a value. The zeroed info matters too: 0 is also the state of a plain enabled item, so only the
// recorded failure tells the two apart.
UINT state_of(const cPopupMenu& m, int index) {
    MENUITEMINFOA info{};
    EXPECT_TRUE(m.Slot(index, &info, nullptr));
    return info.fState;
}

TEST(PopupMenuTable, SlotRulesAndStates) {
    cPopupMenu m;
    ASSERT_TRUE(m.Init(21));
    EXPECT_FALSE(m.Init(0));  // refused: the 21 slots stay
    EXPECT_EQ(m.Count(), 21);
    EXPECT_TRUE(m.SetItem(1045, 9, "ウィンドウモード", nullptr));
    // With 21 slots the valid positions are 0 to 20, so 21 and -1 test the first bad value at each
    // end.
    EXPECT_FALSE(m.SetItem(1, 21, "x", nullptr));
    EXPECT_FALSE(m.SetItem(1, -1, "x", nullptr));

    MENUITEMINFOA info{};
    ASSERT_TRUE(m.Slot(9, &info, nullptr));
    EXPECT_EQ(info.cbSize, 44u);
    EXPECT_EQ(info.fMask, MIIM_STATE | MIIM_ID | MIIM_CHECKMARKS | MIIM_TYPE);
    EXPECT_EQ(info.wID, 1045u);

    m.SetCheck(9, true);
    EXPECT_EQ(state_of(m, 9), MFS_CHECKED);
    m.Enable(9, false);  // greying drops the mark
    EXPECT_EQ(state_of(m, 9), MFS_GRAYED | MFS_DISABLED);
    m.SetCheck(9, true);  // a disabled item takes no mark
    EXPECT_EQ(state_of(m, 9), MFS_GRAYED | MFS_DISABLED);
    m.Enable(9, true);  // enabled, and still without a mark
    // State 0 means enabled and unchecked. Neither the mark set before greying nor the one asked
    // for while grey comes back, so a caller has to set the mark again after enabling.
    EXPECT_EQ(state_of(m, 9), 0u);
    // Out of the table: nothing happens.
    m.SetCheck(40, true);
    // These two calls return nothing to check; the test only needs them to leave the process
    // running, once past the end and once below zero.
    m.Enable(-3, false);
    EXPECT_FALSE(m.Slot(21, &info, nullptr));
}

TEST(PopupMenuTable, DisabledSubMenuItemIsBuiltGreyedWithALiveChild) {
    // The parent is given the address of quick, so quick is declared first and is destroyed last.
    cPopupMenu quick, menu;
    ASSERT_TRUE(quick.Init(1));
    ASSERT_TRUE(menu.Init(1));
    quick.SetItem(40039, 0, "空白存档", nullptr);
    menu.SetItem(0, 0, "クイックロード", &quick);
    menu.BuildMenu();  // the child's first menu dies with this one at the next build
    menu.Enable(0, false);
    // The second build must make a new child menu, since the handle from the first build is gone.
    // The checks below read the child through the new parent to prove that it is alive.
    const HMENU built = menu.BuildMenu();
    const std::vector<window::MenuItemView> items = window::menu_items(built);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_TRUE(items[0].grayed);
    ASSERT_NE(items[0].submenu, nullptr);
    EXPECT_EQ(window::menu_items(items[0].submenu).size(), 1u);
}

// Fixture with a 640 by 480 main window and a filled shortcut menu. Track blocks in the menu's own
// loop, so a test first hands its clicks to script(), which plays them from the backend's idle
// callback, and looks at the results once Track has returned.
class PopupMenu : public trk_test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // Without an interactive backend no menu opens at all, as NobodyToChooseOpensNothing
        // checks.
        fake->set_interactive(true);
        main = make_window(0x00CA0000, 640, 480);
        g_main_hwnd = main;
        ShowWindow(main, SW_SHOWNORMAL);
        quick = std::make_unique<cPopupMenu>();
        shortcut = std::make_unique<cPopupMenu>();
        ASSERT_TRUE(quick->Init(5));
        ASSERT_TRUE(shortcut->Init(21));
        for (int i = 0; i < 5; ++i) quick->SetItem(QUICK_IDS[i], i, "空白存档            ", nullptr);
        for (const Item& it : SHORTCUT) {
            // The parent gets a plain pointer to quick and does not own it, which is why TearDown
            // resets shortcut before quick.
            if (!it.text) shortcut->SetSeparator(it.position);
            else shortcut->SetItem(it.id, it.position, it.text, it.child ? quick.get() : nullptr);
        }
        shortcut->SetCheck(9, true);
        // Waits for the window's first presented frame, so that each test starts with a window
        // already on screen. The five second limit is looked at only between messages.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (fake->present_count(native(main)) == 0 && std::chrono::steady_clock::now() < limit) {
            drain();
            WaitMessage();
        }
        // Drops the messages of the window's creation, so that the order checks see only what the
        // test itself causes.
        message_log().clear();
    }
    void TearDown() override {
        // The idle callback goes first: its steps hold references to locals of a test body that
        // has already ended, and must not run again during the teardown.
        fake->set_idle(nullptr);
        shortcut.reset();
        quick.reset();
        g_main_hwnd = nullptr;
        WindowTest::TearDown();
    }

    // Steps run one per idle wait of the menu's loop; a step returns false to be tried again.
    void script(std::vector<std::function<bool()>> steps) {
        // The state is shared through pointers because it must outlive this call and stay the same
        // for every copy of the callback that std::function makes.
        auto remaining = std::make_shared<std::vector<std::function<bool()>>>(std::move(steps));
        auto at = std::make_shared<std::size_t>(0);
        auto overrun = std::make_shared<int>(0);
        fake->set_idle([remaining, at, overrun] {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (*at < remaining->size()) {
                // The index moves on only when the step reports success, so a step such as shown()
                // polls, once per idle wait, until its item appears.
                if ((*remaining)[*at]()) ++*at;
            } else if (++*overrun > 600) {
                // Reached on the 601st idle wait after the last step, roughly three seconds at 5
                // ms each. Track would never return in that state, so the process is ended instead
                // of hanging; abort need not flush streams, hence the fflush before it.
                ADD_FAILURE() << "the pop-up menu is still open after its script";
                std::fflush(nullptr);
                std::abort();
            }
        });
    }
    // The rectangle starts zeroed, so an item that is not on screen is meant to come back with
    // width 0. Both shown() and click() rely on that.
    window::IntRect rect(UINT id) {
        window::IntRect r{};
        window::ui_menu_item_rect(main, id, &r);
        return r;
    }
    // Injects move, press and release at the middle of the rectangle; {500, 400, 2, 2} clicks at
    // (501, 401). An empty rectangle injects nothing and returns false, which makes script() try
    // the step again.
    bool click(const window::IntRect& r) {
        if (r.w <= 0) return false;
        const int x = r.x + r.w / 2, y = r.y + r.h / 2;
        fake->inject(mouse(SDL_MOUSEMOTION, x, y, native(main)));
        fake->inject(mouse(SDL_MOUSEBUTTONDOWN, x, y, native(main)));
        fake->inject(mouse(SDL_MOUSEBUTTONUP, x, y, native(main)));
        return true;
    }
    std::function<bool()> shown(UINT id) {
        return [this, id] { return rect(id).w > 0; };
    }
    // Screen point of a client point.
    POINT screen(int x, int y) {
        RECT r{};
        // The window's outer corner serves as the origin here, so (100, 80) becomes a point 100
        // right of and 80 below that corner.
        GetWindowRect(main, &r);
        return POINT{r.left + x, r.top + y};
    }
    // Drains the queue first, so that a command still waiting when Track returns is delivered and
    // logged before the log is read.
    std::vector<UINT> commands() {
        drain();
        std::vector<UINT> out;
        for (const auto& r : message_log().of(WM_COMMAND)) out.push_back(UINT(r.wParam));
        return out;
    }

    HWND main = nullptr;
    std::unique_ptr<cPopupMenu> quick, shortcut;
};

TEST_F(PopupMenu, ChosenItemArrivesAsCommandAfterTheMenuLoop) {
    const POINT p = screen(100, 80);
    bool nested = false;
    script({shown(40014), [&] {
                // A second Track while the menu is up shows nothing more.
                nested = shortcut->Track(p.x, p.y) && shortcut->IsTracking();
                return true;
            },
            [&] { return click(rect(40014)); }});
    EXPECT_TRUE(shortcut->Track(p.x, p.y));
    EXPECT_TRUE(nested);
    EXPECT_FALSE(shortcut->IsTracking());
    EXPECT_EQ(commands(), std::vector<UINT>{40014});
    std::vector<UINT> order;
    for (UINT m : message_log().messages())
        if (m == WM_ENTERMENULOOP || m == WM_INITMENUPOPUP || m == WM_EXITMENULOOP || m == WM_COMMAND) order.push_back(m);
    // Each message occurs exactly once, so the nested Track started no loop of its own, and the
    // command comes only after the loop has ended.
    EXPECT_EQ(order, (std::vector<UINT>{WM_ENTERMENULOOP, WM_INITMENUPOPUP, WM_EXITMENULOOP, WM_COMMAND}));
}

TEST_F(PopupMenu, ClickOutsideGreyedItemsAndRefusalGiveNoCommand) {
    struct Case {
        const char* name;
        int grey;           // item greyed first, -1 none
        UINT click_id;      // item clicked, 0 for a point outside the menu
    };
    const Case cases[] = {{"outside", -1, 0}, {"greyed save", 1, 40014}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        message_log().clear();
        if (c.grey >= 0) shortcut->Enable(c.grey, false);
        const POINT p = screen(100, 80);
        // A click on a greyed item leaves the menu open, so the third step closes it with a click
        // outside. In the "outside" case the second step has closed it already and the third does
        // nothing.
        script({shown(40013), [&] { return c.click_id ? click(rect(c.click_id)) : click(window::IntRect{500, 400, 2, 2}); },
                [&] { return c.click_id == 0 || click(window::IntRect{500, 400, 2, 2}); }});
        EXPECT_TRUE(shortcut->Track(p.x, p.y));
        EXPECT_TRUE(commands().empty());
        EXPECT_TRUE(message_log().of(WM_LBUTTONDOWN).empty());  // the closing click reached nobody
        if (c.grey >= 0) shortcut->Enable(c.grey, true);
    }
    // Refused while showing is not allowed: nothing opens.
    fake->set_idle(nullptr);
    message_log().clear();
    shortcut->SetEnabled(false);
    // A menu switched off answers false, unlike one that is allowed but finds nobody to choose,
    // which answers true.
    EXPECT_FALSE(shortcut->Track(10, 10));
    EXPECT_TRUE(message_log().of(WM_ENTERMENULOOP).empty());
}

TEST_F(PopupMenu, MenuStaysInsideTheWindowAndCentresForMinusOne) {
    struct Case {
        int x, y;  // client point, or (-1, -1)
    };
    // (630, 470) lies 10 pixels from the right and bottom edges of the 640 by 480 client area, so
    // the menu has no room to open down and to the right.
    for (const Case c : {Case{630, 470}, Case{-1, -1}}) {
        SCOPED_TRACE(c.x);
        window::IntRect first{}, last{};
        script({shown(40013), [&] {
                    // Measured while the menu is up, since the items have rectangles only then.
                    // The first item gives the left, right and top edges, the last one the bottom.
                    first = rect(40013);
                    last = rect(40004);
                    return click(window::IntRect{2, 2, 2, 2});
                }});
        // The pair (-1, -1) has a meaning of its own and is passed as it is; screen() would turn
        // it into an ordinary point.
        const POINT p = c.x < 0 ? POINT{-1, -1} : screen(c.x, c.y);
        EXPECT_TRUE(shortcut->Track(p.x, p.y));
        // Fails when the measuring step never ran, before the zero rectangles could pass the range
        // checks below.
        ASSERT_GT(first.w, 0);
        EXPECT_GE(first.x, 0);
        EXPECT_LE(first.x + first.w, 640);
        EXPECT_GE(first.y, 0);
        EXPECT_LE(last.y + last.h, 480);
        if (c.x < 0) {
            // Opened at the window's centre (its frame's centre, as the menu asks); too tall to
            // open below or above it, it is moved up as far as it must.
            RECT r{};
            GetWindowRect(main, &r);
            EXPECT_NEAR(first.x, (r.right - r.left) / 2, 12);
            // Together with the upper limit of 480 above, this keeps the last item's bottom edge
            // between 450 and 480.
            EXPECT_NEAR(last.y + last.h, 480, 30);  // the frame and padding below it
        } else {
            EXPECT_LT(first.x + first.w, 630);  // it opened left of and above the point
            EXPECT_LT(last.y + last.h, 480);
        }
    }
}

TEST_F(PopupMenu, NobodyToChooseOpensNothing) {
    fake->set_interactive(false);
    // The system call itself reports failure, while Track below still answers true for the same
    // situation, so Track's result does not tell whether a menu was shown.
    EXPECT_FALSE(TrackPopupMenu(shortcut->BuildMenu(), 0, 10, 10, 0, main, nullptr));
    EXPECT_TRUE(shortcut->Track(10, 10));  // the menu's own answer: it tried
    EXPECT_FALSE(shortcut->IsTracking());
    EXPECT_TRUE(message_log().of(WM_ENTERMENULOOP).empty());
}

TEST_F(PopupMenu, GoldenShortcutMenu) {
    // A flat colour stands in for the game's picture, so the golden image depends on the menu
    // alone.
    window::set_frame_source([](std::vector<std::uint32_t>& px, int& w, int& h) {
        w = 640;
        h = 480;
        px.assign(640 * 480, 0xFF204060u);
        return true;
    });
    shortcut->Enable(0, false);  // load greyed, as while no game runs
    std::vector<std::uint32_t> shot;
    int w = 0, h = 0;
    auto settled = std::make_shared<int>(0);
    // Three idle passes return false and the fourth goes on, which gives the fully shown menu time
    // to be drawn before the capture.
    script({shown(40004), [&] { return ++*settled > 3; },
            [&] { return window::compositor_capture(main, &shot, &w, &h); },
            [&] { return click(window::IntRect{600, 10, 2, 2}); }});
    const POINT p = screen(60, 20);
    EXPECT_TRUE(shortcut->Track(p.x, p.y));
    // Reset before the ASSERT below, which would leave the function and keep the frame source for
    // later tests.
    window::set_frame_source(nullptr);
    ASSERT_GT(w, 0);
    trk_test::expect_golden("popup_menu.png", shot, w, h);
}

}  // namespace
