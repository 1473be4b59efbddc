/*
 * Checks the Win32-style menu calls against the menu model that the window code reads for drawing.
 * The fixture builds a bar with two popups and one direct command; the tests change it through the
 * API and look at the result through window::menu_items, which returns the entries of one menu
 * level. Further tests cover text conversion, access keys, destruction, and several threads using
 * one menu at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/window/menu.h"
#include "platform/text/codepage.h"
#include "tests/platform/window_fixture.h"

namespace {

using namespace pf;

class Menus : public trk_test::WindowTest {
protected:
    // A bar like menu 101's first two entries.
    HMENU bar = nullptr, game = nullptr, view = nullptr;
    // Positions in the tests come from this order: in game 0 is the save entry, 1 the separator
    // and 2 the exit entry; in the bar 0 and 1 are the popups and 2 is a plain command. With
    // MF_POPUP the id argument carries the popup's handle.
    void SetUp() override {
        WindowTest::SetUp();
        bar = CreateMenu();
        game = CreatePopupMenu();
        AppendMenuA(game, MF_STRING, 40014, "存档(&S)");
        AppendMenuA(game, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(game, MF_STRING, 40004, "结束游戏(&X)");
        view = CreatePopupMenu();
        AppendMenuA(view, MF_STRING, 1045, "窗口化(&W)");
        AppendMenuA(view, MF_STRING, 1046, "全屏幕(&F)");
        AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(game), "游戏(&G)");
        AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(view), "画面(&V)");
        AppendMenuA(bar, MF_STRING, 40037, "快速保存(&S)");
    }
};

TEST_F(Menus, StatesByCommandAndByPosition) {
    // The return value is the state before the call, so the second call reports the check mark the
    // first one set. Command 1045 lives in a popup, so a search by command started at the bar has
    // to go down into submenus.
    EXPECT_EQ(CheckMenuItem(bar, 1045, MF_BYCOMMAND | MF_CHECKED), DWORD(MF_UNCHECKED));
    EXPECT_EQ(CheckMenuItem(bar, 1045, MF_BYCOMMAND | MF_UNCHECKED), DWORD(MF_CHECKED));
    CheckMenuItem(bar, 1046, MF_BYCOMMAND | MF_CHECKED);
    EXPECT_EQ(EnableMenuItem(bar, 1, MF_BYPOSITION | MF_GRAYED), DWORD(MF_ENABLED));
    EXPECT_EQ(EnableMenuItem(bar, 40004, MF_BYCOMMAND | MF_GRAYED | MF_DISABLED), DWORD(MF_ENABLED));
    // An unknown command, or a position past the last entry, gives all bits set instead of an
    // earlier state.
    EXPECT_EQ(EnableMenuItem(bar, 99999, MF_BYCOMMAND | MF_GRAYED), 0xFFFFFFFFu);
    EXPECT_EQ(CheckMenuItem(bar, 7, MF_BYPOSITION | MF_CHECKED), 0xFFFFFFFFu);

    const auto top = window::menu_items(bar);
    ASSERT_EQ(top.size(), 3u);
    EXPECT_TRUE(top[1].grayed);
    EXPECT_EQ(top[1].submenu, view);
    const auto items = window::menu_items(view);
    EXPECT_FALSE(items[0].checked);
    EXPECT_TRUE(items[1].checked);
    EXPECT_TRUE(window::menu_items(game)[2].grayed);
    EXPECT_TRUE(window::menu_items(game)[1].separator);
    EXPECT_EQ(GetMenuState(bar, 1046, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
}

TEST_F(Menus, ItemInfoTextsAndInsert) {
    // Save titles arrive as GBK bytes and are drawn as UTF-8.
    const std::string gbk = text::utf8_to_gbk("第一章 港口");
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_TYPE;
    info.fType = MFT_STRING;
    info.dwTypeData = const_cast<char*>(gbk.c_str());
    EXPECT_TRUE(SetMenuItemInfoA(bar, 40014, FALSE, &info));
    EXPECT_EQ(window::menu_items(game)[0].text, "第一章 港口");

    char buffer[64];
    MENUITEMINFOA get{};
    get.cbSize = sizeof get;
    get.fMask = MIIM_TYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU;
    get.dwTypeData = buffer;
    get.cch = sizeof buffer;
    EXPECT_TRUE(GetMenuItemInfoA(bar, 40014, FALSE, &get));
    EXPECT_EQ(std::string(buffer), gbk);
    // On input cch is the size of the buffer, on return the length of the text without its
    // terminator. It therefore has to be set again before the structure is reused for another
    // text.
    EXPECT_EQ(get.cch, gbk.size());
    EXPECT_EQ(get.wID, 40014u);
    EXPECT_TRUE(GetMenuItemInfoA(bar, 0, TRUE, &get));
    EXPECT_EQ(get.hSubMenu, game);
    get.cch = 4;  // a short buffer gets what fits, ended
    EXPECT_TRUE(GetMenuItemInfoA(bar, 40004, FALSE, &get));
    // The limit counts bytes and includes the terminator, so 4 leaves room for three bytes of
    // text, not three characters.
    EXPECT_EQ(std::strlen(buffer), 3u);

    MENUITEMINFOA add{};
    add.cbSize = sizeof add;
    add.fMask = MIIM_TYPE | MIIM_ID | MIIM_STATE;
    add.wID = 40020;
    add.fState = MFS_GRAYED;
    add.dwTypeData = const_cast<char*>("版本情报(&V)");
    // TRUE makes the 1 a position: the new entry goes in before the separator, and the menu grows
    // from three entries to four.
    EXPECT_TRUE(InsertMenuItemA(game, 1, TRUE, &add));
    const auto items = window::menu_items(game);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[1].id, 40020u);
    EXPECT_TRUE(items[1].grayed);
}

// A marked letter already in parentheses only loses its ampersand, one inside a word is repeated
// in parentheses at the end, and a doubled ampersand stands for a literal one.
TEST_F(Menus, AccessKeysShowInParentheses) {
    EXPECT_EQ(window::menu_display_text("游戏(&G)"), "游戏(G)");
    EXPECT_EQ(window::menu_display_text("&File"), "File(F)");
    EXPECT_EQ(window::menu_display_text("A && B"), "A & B");
    EXPECT_EQ(window::menu_display_text("空白存档"), "空白存档");
}

// Destroying the bar also destroys the popups attached to it. The stale handle must then be
// refused by every call tried here, including attaching it to a window.
TEST_F(Menus, DestroyedMenuIsDeadAndTakesItsPopups) {
    EXPECT_TRUE(DestroyMenu(bar));
    EXPECT_FALSE(window::menu_alive(bar));
    EXPECT_FALSE(window::menu_alive(game));
    EXPECT_FALSE(DestroyMenu(bar));
    EXPECT_EQ(CheckMenuItem(bar, 1045, MF_CHECKED), 0xFFFFFFFFu);
    HWND hwnd = make_window();
    EXPECT_FALSE(SetMenu(hwnd, bar));
}

class ThreadMenus : public Menus {};

// The model is written by the script and render threads while the UI thread reads it. Two
// writers change different flags of the same items at once, in rounds: after each round every
// item holds both writers' flags, so an update lost between them shows.
TEST_F(ThreadMenus, ConcurrentWritersAndReader) {
    constexpr UINT kFirst = 5000;
    constexpr int kItems = 200, kRounds = 400;
    HMENU m = CreatePopupMenu();
    for (int i = 0; i < kItems; ++i) AppendMenuA(m, MF_STRING, kFirst + UINT(i), "项目");
    // Both writers and the main thread meet here twice a round. The first meeting means all writes
    // of the round are done; the second lets the writers go on once the main thread has compared
    // the items. The reader takes no part, so it overlaps with the writes freely.
    std::barrier round_end(3);
    std::atomic<bool> stop{false};
    std::thread checker([&] {
        for (int r = 0; r < kRounds; ++r) {
            for (int i = 0; i < kItems; ++i) CheckMenuItem(m, kFirst + UINT(i), MF_BYCOMMAND | (r % 2 ? 0 : MF_CHECKED));
            round_end.arrive_and_wait();
            round_end.arrive_and_wait();
        }
    });
    std::thread greyer([&] {
        for (int r = 0; r < kRounds; ++r) {
            for (int i = 0; i < kItems; ++i) EnableMenuItem(m, kFirst + UINT(i), MF_BYCOMMAND | (r % 2 ? 0 : MF_GRAYED));
            round_end.arrive_and_wait();
            round_end.arrive_and_wait();
        }
    });
    // A plain int is enough: only the reader thread changes it, and it is looked at after that
    // thread has been joined.
    int bad_reads = 0;
    std::thread reader([&] {
        while (!stop.load()) {
            const auto items = window::menu_items(m);
            bad_reads += items.size() != std::size_t(kItems) || items[0].text != "项目";
            std::this_thread::sleep_for(std::chrono::microseconds(200));  // as often as frames come, or more
        }
    });
    // Failures are counted and checked after the joins. An ASSERT leaving the loop early would
    // strand the writers at the barrier and destroy threads that are still joinable, which ends
    // the program.
    int lost = 0;
    for (int r = 0; r < kRounds; ++r) {
        round_end.arrive_and_wait();
        // Even rounds set both flags and odd rounds clear them, matching the writers, so every
        // round changes every item.
        const bool on = r % 2 == 0;
        for (const window::MenuItemView& v : window::menu_items(m)) lost += v.checked != on || v.grayed != on;
        round_end.arrive_and_wait();
    }
    checker.join();
    greyer.join();
    // Set only after the writers have finished, so the reader keeps taking snapshots through all
    // the rounds.
    stop = true;
    reader.join();
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(bad_reads, 0);
    DestroyMenu(m);
}

}  // namespace
