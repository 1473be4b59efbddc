// The save/load dialog as the player drives it over a real save manager in a temporary folder:
// the list's selection, highlights and scrolling, saving with a comment, loads asked of the
// script thread, the quick list, and golden pictures of the list and the comment dialog.
//
// The golden images are regenerated on purpose only:
//   TRK_UPDATE_GOLDEN=1 build/default/tests/test_ui --gtest_filter=SaveLoadDialog.Golden*
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <thread>

#include "core/env_config.h"
#include "core/main_window.h"
#include "platform/os/atomic_file.h"
#include "platform/text/codepage.h"
#include "platform/ui/controls.h"
#include "platform/window/compositor.h"
#include "platform/window/display_text.h"
#include "platform/window/message_box.h"
#include "platform/window/png_writer.h"
#include "save/quick_save.h"
#include "save/save_format.h"
#include "tests/save/save_fixture.h"
#include "tests/ui/golden_png.h"
#include "tests/ui/modal_player.h"
#include "tests/ui/ui_fixture.h"
#include "ui/old_save_dialog.h"
#include "ui/save_load_dialog.h"

namespace {

using namespace pf;

using trk_test::Player;
using trk_test::act;

// Looks the control up in whichever dialog is open at the moment, so it is of use only inside a
// player's step.
HWND dlg(int id) { return GetDlgItem(g_save_load_dialog, id); }
// The global is null again once the dialog has closed, so values from the view must be copied out
// within a step.
cTRKSaveListView& view() { return *g_save_list_view; }

// The colour of the back buffer at (x, y) as 0xRRGGBB.
u32 pixel(int x, int y) {
    // Four bytes per pixel, stored blue, green, red. There is no range check: x and y have to lie
    // inside the view. With rows 100 pixels high, (300, 50) is halfway down the row at the top
    // when the scroll position is a multiple of 100.
    const u8* p = view().Bits() + (std::size_t(y) * std::size_t(view().Width()) + std::size_t(x)) * 4;
    return u32(p[2]) << 16 | u32(p[1]) << 8 | p[0];
}
constexpr u32 kNormal = 0x4040E1, kSavedLast = 0xE14040, kSelected = 0x181894;

// Fixture with a real save manager over a temporary folder. Opening a dialog blocks until it
// closes, so each test first builds a Player whose steps act on the dialog from inside its loop; a
// plain step returning false is waited for, and act() wraps one that is simply carried out.
class SaveLoadDialog : public trk_test::PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        DestroyWindow(host_dialog);
        host_dialog = nullptr;
        g_main_hwnd = main;
        // The key file has to be on disk before Init is handed its path.
        dir.write("pac/vis.pac", trk_test::key_file_bytes(4096));
        manager.SetFolder(dir.path());
        manager.SetFlagArea1(read_bits, sizeof read_bits);
        manager.SetFlagArea2(flags_b, sizeof flags_b);
        // 200 is the slot count that the tests build on: slots run from 0 to 199, and at 100
        // pixels a row the list is 20000 high.
        ASSERT_TRUE(manager.Init(200, 2, 0, dir.file("pac/vis.pac").c_str()));
        // Both groups point at the same two arrays, the variables before the flags; make_slot
        // passes its blocks in that order too.
        manager.RegisterBlock(0, 0, reinterpret_cast<u8*>(vars), 0, sizeof vars);
        manager.RegisterBlock(0, 1, flags, 0, sizeof flags);
        manager.RegisterBlock(1, 0, reinterpret_cast<u8*>(vars), 0, sizeof vars);
        manager.RegisterBlock(1, 1, flags, 0, sizeof flags);
        g_save_data = &manager;
        g_save_hooks.comment_dialog = save_comment_hook;
        // The quick save ring, the load request and the last save number are global, so what an
        // earlier test left in them is cleared here.
        quick_save_ring_clear();
        load_request_reset();
        g_env_config.SetLastSaveNo(-1);
        g_quick_save_hooks = {};
        // Posts the close instead of sending it, so the window is closed by its own message loop
        // and not in the middle of a step. A second post to the same window can then arrive late.
        g_quick_save_hooks.close_window = [](HWND w) { PostMessageA(w, WM_CLOSE, 0, 0); };
        // No box is shown: its text is recorded for saw(), and the answer comes from the queue, or
        // is the default for that box type once the queue is empty.
        set_message_box_hook([this](const MessageBoxCall& c) {
            boxes.push_back(c.text);
            return answers.empty() ? default_message_box_answer(c.type) : next_answer();
        });
    }
    void TearDown() override {
        // The manager is a member of this fixture, so the global pointer must not outlive the
        // test.
        g_save_data = nullptr;
        g_save_hooks = {};
        g_quick_save_hooks = {};
        g_main_hwnd = nullptr;
        g_env_config.SetLastSaveNo(-1);
        PageTest::TearDown();
    }
    // The queue must not be empty; the message box hook checks that before it calls.
    int next_answer() {
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    // A save in `slot` with a gradient thumbnail, as the dialog's OK makes one, dated at a fixed
    // moment so that pictures of the list do not change with the clock.
    void make_slot(int slot, const char* title, const char* comment, const char* line) {
        // Filled as 80 by 60 pixels of 4 bytes, 19200 bytes in all.
        u8 thumb[SLOT_THUMB_BYTES];
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 80; ++x) {
                u8* p = thumb + (y * 80 + x) * 4;
                // The slot number shifts the blue channel so that thumbnails differ. The cast
                // wraps: slot 2 at x = 79 gives 237 + 80 = 317, stored as 61.
                p[0] = u8(x * 3 + slot * 40);
                p[1] = u8(y * 4);
                p[2] = u8(200 - x);
                p[3] = 0;
            }
        // SYSTEMTIME holds the day of the week between month and day, so this reads December,
        // Saturday, the 19th, 09:30:15.
        const pf::SYSTEMTIME date{2026, 12, 6, 19, 9, 30, 15, 0};
        const cSaveSpan blocks[] = {{reinterpret_cast<const u8*>(vars), u32(sizeof vars)}, {flags, u32(sizeof flags)}};
        // The literals are UTF-8 while the slot file holds GBK, so each text is converted before
        // it is encoded.
        const std::vector<u8> image =
            slot_encode(manager.Key(), text::utf8_to_gbk(title).c_str(), text::utf8_to_gbk(comment).c_str(),
                        text::utf8_to_gbk(line).c_str(), date, thumb, blocks, 2);
        char windows_path[256];
        // The manager builds a Windows path; HostPath turns it into one that the file calls below
        // can use.
        manager.MakeSlotPath(slot, windows_path);
        const std::string path = manager.HostPath(windows_path);
        // The save folder may not exist yet when a test makes its first slot.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(pf::fs::replace_file_atomic(path, image.data(), image.size()));
        // The file was written without the manager, which has to scan again to learn of it.
        ASSERT_TRUE(manager.ScanSlots());
    }
    // Searches every box recorded since the test began, so an earlier box with the same words also
    // counts.
    bool saw(const std::string& text) const {
        for (const auto& b : boxes)
            if (b.find(text) != std::string::npos) return true;
        return false;
    }

    // Declared before the manager, so the folder is removed only after the manager has been
    // destroyed.
    trk_test::TempDir dir;
    u8 read_bits[3750] = {};
    u8 flags_b[256] = {};
    u16 vars[2048] = {};
    u8 flags[256] = {};
    cTRKSaveData manager;
    std::vector<std::string> boxes;
    std::deque<int> answers;
};

TEST_F(SaveLoadDialog, FirstRunLoadReportsTheMissingFileAndHighlightsNothing) {
    std::vector<std::string> captions;
    u32 row0 = 0;
    Player player(fake, {
        act([&] {
            // Kept in a local because the view is gone by the time the dialog call returns. With
            // no last save, the top row must have the plain colour.
            row0 = pixel(300, 50);
            char text[64] = {};
            GetWindowTextA(g_save_load_dialog, text, sizeof text);
            captions.push_back(text);
            EXPECT_EQ(view().ScrollY(), 0);
            EXPECT_EQ(view().GetSelection(), -1);
            ui::user_click(dlg(IDOK));
        }),
        [&] { return saw("读取的文件不存在") && g_save_load_dialog != nullptr; },
        act([] { ui::user_click(dlg(IDCANCEL)); }),
    });
    open_save_load_dialog(0, 1);
    EXPECT_EQ(row0, kNormal);
    EXPECT_EQ(captions, std::vector<std::string>{"读取"});
    EXPECT_EQ(g_save_load_dialog, nullptr);
    EXPECT_EQ(g_save_list_view, nullptr);
}

TEST_F(SaveLoadDialog, SavesInTheClickedSlotWithTheTypedComment) {
    // Row 3 starts at 300 in the list, so 340 less the scroll position is a point inside it in
    // view coordinates.
    Player player(fake, {
        act([] { ui::user_press_at(dlg(IDC_SAVE_LIST_VIEW), 100, 3 * 100 + 40 - view().ScrollY(), false); }),
        act([] {
            EXPECT_EQ(view().GetSelection(), 3);
            ui::user_click(dlg(IDOK));
        }),
        [] { return g_comment_dialog_shown != nullptr; },
        act([] { ui::user_type(GetDlgItem(g_comment_dialog_shown, IDC_COMMENT_EDIT), "第三个存档，这条注释超过三十二字节会被截断的吧"); }),
        act([] { ui::user_click(GetDlgItem(g_comment_dialog_shown, IDOK)); }),
    });
    open_save_load_dialog(1, 1);
    EXPECT_EQ(g_env_config.GetLastSaveNo(), 3);
    SaveSlotHeader h{};
    // Scans the folder again so that the header checked below is the one written to disk.
    ASSERT_TRUE(manager.ScanSlots());
    ASSERT_TRUE(manager.CopyHeader(3, h));
    EXPECT_EQ(h.empty, 0);
    EXPECT_LE(std::strlen(h.comment), 32u);
    // Six bytes are three characters in GBK, so the start of the comment survived the cut at 32
    // bytes.
    EXPECT_EQ(std::string(h.comment).substr(0, 6), text::utf8_to_gbk("第三个"));
}

TEST_F(SaveLoadDialog, OpensAtTheLastSaveAndScrollsInsideTheKindsRange) {
    make_slot(150, "标题", "注释", "台词");
    g_env_config.SetLastSaveNo(150);
    struct Seen {
        i32 open_y, height, max0, max1, after_wheel, after_small_wheel, top_clamp, bottom_clamp, quick_y, quick_max;
        u32 selected_colour;
    } s{};
    Player player(fake, {
        act([&] {
            s.open_y = view().ScrollY();
            s.height = view().Height();
            s.max0 = view().ScrollMax(0);
            s.max1 = view().ScrollMax(1);
            s.selected_colour = pixel(300, 50);
            // A negative wheel step moves the list down by one row, here from 15000 to 15100.
            ui::user_wheel(g_save_load_dialog, -120);
            s.after_wheel = view().ScrollY();
            // A delta of 1 still moves a whole row back, to 15000: the sign of the delta counts,
            // not its size.
            ui::user_wheel(g_save_load_dialog, 1);
            s.after_small_wheel = view().ScrollY();
            // 200 steps of 100 pixels would cover 20000, more than the whole list, so the position
            // has to stop at the end of the range.
            for (int i = 0; i < 200; ++i) ui::user_wheel(g_save_load_dialog, -120);
            s.bottom_clamp = view().ScrollY();
            // The thumb is put near the top first, so that the page up which follows would go
            // below 0 and must stop there.
            SendMessageA(g_save_list_window, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 5), 0);
            SendMessageA(g_save_list_window, WM_VSCROLL, SB_PAGEUP, 0);
            s.top_clamp = view().ScrollY();
            ui::user_click(dlg(IDC_SAVE_LIST_QUICK));
            s.quick_y = view().ScrollY();
            // The quick list is 30 rows or 3000 pixels high; a hundred pages run far past its end,
            // and its own limit must hold, not that of the slot list.
            for (int i = 0; i < 100; ++i) SendMessageA(g_save_list_window, WM_VSCROLL, SB_PAGEDOWN, 0);
            s.quick_max = view().ScrollY();
            EXPECT_EQ(view().GetSelection(), 0);
            EXPECT_EQ(view().GetMode(), 3);
        }),
        act([] { ui::user_click(dlg(IDCANCEL)); }),
    });
    open_save_load_dialog(0, 1);
    // Slot 150 opens at 150 * 100, which puts it at the top of the view, where the selected colour
    // was read.
    EXPECT_EQ(s.open_y, 15000);
    EXPECT_EQ(s.selected_colour, kSelected);
    EXPECT_EQ(s.max0, 20000 - s.height);
    EXPECT_EQ(s.max1, 3000 - s.height);
    EXPECT_EQ(s.after_wheel, 15100);
    EXPECT_EQ(s.after_small_wheel, 15000);
    EXPECT_EQ(s.bottom_clamp, s.max0);
    EXPECT_EQ(s.top_clamp, 0);
    EXPECT_EQ(s.quick_y, 0);
    EXPECT_EQ(s.quick_max, s.max1);
}

TEST_F(SaveLoadDialog, TheLastRowOpensWithinTheScrollRange) {
    // Row 199 begins at 19900, but the range ends at 20000 less the view's height, so a view
    // taller than one row cannot put this row at its top.
    g_env_config.SetLastSaveNo(199);
    // Should the step never run, y stays -1 and differs from the expected 0.
    i32 y = -1, max0 = 0;
    Player player(fake, {act([&] {
                              y = view().ScrollY();
                              max0 = view().ScrollMax(0);
                              ui::user_click(dlg(IDCANCEL));
                          })});
    open_save_load_dialog(0, 1);
    EXPECT_EQ(y, std::min(max0, 19700));  // the last row's top, never past the range
}

TEST_F(SaveLoadDialog, SaveModeQuickListOkDoesNothingAndSwitchGoesToLoading) {
    std::string caption_after;
    // -1 is neither TRUE nor FALSE, so a step that never ran cannot pass the check.
    int switch_enabled = -1;
    Player player(fake, {
        act([&] {
            ui::user_click(dlg(IDC_SAVE_LIST_QUICK));
            ui::user_click(dlg(IDOK));
            EXPECT_NE(g_save_load_dialog, nullptr);
            EXPECT_TRUE(boxes.empty());
            // In save mode the quick rows carry no highlight.
            EXPECT_EQ(pixel(300, 50), kNormal);
            // Switching from save to load keeps the same dialog open: the caption, the list kind
            // and the global mode all change in place.
            ui::user_click(dlg(IDC_SAVE_PAGE_SWITCH));
            char text[64] = {};
            GetWindowTextA(g_save_load_dialog, text, sizeof text);
            caption_after = text;
            switch_enabled = IsWindowEnabled(dlg(IDC_SAVE_PAGE_SWITCH));
            EXPECT_EQ(view().GetListKind(), 0);
            EXPECT_EQ(g_save_load_mode, 0);
        }),
        act([] { ui::user_click(dlg(IDCANCEL)); }),
    });
    open_save_load_dialog(1, 1);
    EXPECT_EQ(caption_after, "读取");
    // The second argument of the open call was 1, which leaves the switch usable also after it has
    // been used; FixedPageDisablesTheSwitch passes 0.
    EXPECT_EQ(switch_enabled, TRUE);
    EXPECT_EQ(manager.ScanSlots(), true);
}

TEST_F(SaveLoadDialog, FixedPageDisablesTheSwitch) {
    int enabled = -1;
    Player player(fake, {act([&] {
                              enabled = IsWindowEnabled(dlg(IDC_SAVE_PAGE_SWITCH));
                              ui::user_click(dlg(IDCANCEL));
                          })});
    open_save_load_dialog(0, 0);
    EXPECT_EQ(enabled, FALSE);
}

// A load asks the script thread, which closes the dialog; a second close from it is harmless.
TEST_F(SaveLoadDialog, DoubleClickOnAUsedSlotRequestsItsLoadAndTheCloseComesBack) {
    // The slot has to be in use; loading an empty one only brings up the message that the file is
    // missing.
    make_slot(2, "标题", "注释", "台词");
    Player player(fake, {
        act([] {
            const int y = 2 * 100 + 30 - view().ScrollY();
            ui::user_press_at(dlg(IDC_SAVE_LIST_VIEW), 50, y, false);
            // The last argument makes this press a double click. It follows a plain press on the
            // same point, as a real mouse would deliver it.
            ui::user_press_at(dlg(IDC_SAVE_LIST_VIEW), 50, y, true);
        }),
        [] { return is_load_request_pending(); },
        act([] {
            // The handle is copied so that both closes name the same window, whatever happens to
            // the global in between.
            const HWND d = g_save_load_dialog;
            g_quick_save_hooks.close_window(d);
            g_quick_save_hooks.close_window(d);
        }),
    });
    open_save_load_dialog(0, 1);
    EXPECT_EQ(g_save_load_dialog, nullptr);
    // Closing the dialog must not withdraw the request, since the script thread still has to carry
    // it out.
    EXPECT_TRUE(is_load_request_pending());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(SaveLoadDialog, RowsShowTheirTextsAndAnEmptySlotOnlyItsNumber) {
    make_slot(0, "标题", "注释", "第一行\r\n第二行");
    SaveListRow r;
    build_normal_save_row(0, r);
    EXPECT_EQ(r.used, 1u);
    EXPECT_EQ(std::string(r.title), text::utf8_to_gbk("【标题】"));
    EXPECT_EQ(std::string(r.comment), text::utf8_to_gbk("『注释』"));
    EXPECT_EQ(std::strlen(r.date), 16u);  // "yyyy/mm/dd hh:mm"
    // The same row object is used again on purpose: building an empty slot must clear the used
    // mark left by slot 0.
    build_normal_save_row(1, r);
    EXPECT_EQ(r.used, 0u);
    // Fills a ring entry by hand, so the row builder is tested without making a quick save.
    g_quick_save_ring[4].valid = 1;
    std::snprintf(g_quick_save_ring[4].title, sizeof g_quick_save_ring[4].title, "Q");
    build_quick_save_row(4, r);
    EXPECT_EQ(r.used, 1u);
    // A quick row has no date or comment of its own and gets a single space in each.
    EXPECT_STREQ(r.date, " ");
    EXPECT_STREQ(r.comment, " ");
    // The quick list has rows 0 to 29, so 30 is the first index past the end and must come back as
    // unused.
    build_quick_save_row(30, r);
    EXPECT_EQ(r.used, 0u);
}

// What the player sees: the list with three used slots, then the comment dialog over it.
TEST_F(SaveLoadDialog, GoldenListAndCommentDialog) {
    make_slot(0, "序章", "开始", "这是第一行台词。\r\n第二行。");
    make_slot(1, "第一章", "港口", "船靠岸了。");
    make_slot(2, "第二章", "", "月亮升起来了。");
    g_env_config.SetLastSaveNo(1);
    fake->set_interactive(true);
    window::set_frame_source([](std::vector<std::uint32_t>& px, int& w, int& h) {
        w = 640;
        h = 480;
        px.assign(640 * 480, 0xFF305070u);
        return true;
    });
    std::vector<std::uint32_t> shots[2];
    int sw = 0, sh = 0;
    // Makes a step that waits for n more presented frames. Counting starts at the step's first
    // call, not when the script is built, so frames from earlier steps do not count.
    auto wait_frames = [this](int n) {
        auto start = std::make_shared<int>(-1);
        return std::function<bool()>([this, start, n] {
            const int now = fake->present_count(native(main));
            if (*start < 0) *start = now;
            return now - *start >= n;
        });
    };
    Player player(fake, {
        act([] { SendMessageA(g_save_list_window, WM_VSCROLL, SB_THUMBPOSITION, 0); }),
        wait_frames(3),
        [&] { return window::compositor_capture(main, &shots[0], &sw, &sh); },
        act([] {
            // The list is scrolled to 0, so y = 250 falls in row 2, a slot already in use.
            ui::user_press_at(dlg(IDC_SAVE_LIST_VIEW), 100, 250, false);
            ui::user_click(dlg(IDOK));
        }),
        [] { return g_comment_dialog_shown != nullptr; },
        wait_frames(3),
        [&] { return window::compositor_capture(main, &shots[1], &sw, &sh); },
        act([] { ui::user_close(g_comment_dialog_shown); }),
    });
    // Taken by the first message box, which comes up when OK is pressed on the used slot. The
    // steps run only inside the call below, so it is early enough to set this here.
    answers = {IDOK};
    open_save_load_dialog(1, 1);
    window::set_frame_source(nullptr);
    ASSERT_GT(sw, 0);
    // Room for both pictures side by side, twice the width of one.
    std::vector<std::uint32_t> both(std::size_t(sw) * 2 * std::size_t(sh));
    for (int i = 0; i < 2; ++i) {
        // The row copies below read sw pixels from each picture, so both must have exactly this
        // size.
        ASSERT_EQ(shots[i].size(), std::size_t(sw) * std::size_t(sh));
        // Target rows hold two picture rows each. With sw = 640, row 1 of the second picture goes
        // to (1 * 2 + 1) * 640 = 1920, the right half of target row 1.
        for (int y = 0; y < sh; ++y)
            std::memcpy(&both[(std::size_t(y) * 2 + std::size_t(i)) * std::size_t(sw)], &shots[i][std::size_t(y) * std::size_t(sw)],
                        std::size_t(sw) * 4);
    }
    trk_test::expect_golden("save_load_dialog.png", both, sw * 2, sh);
}

// ---- the earlier dialog ----

HWND old_dlg(int id) { return g_save_list_tab ? GetDlgItem(g_save_list_tab->Dialog(), id) : nullptr; }

// The control returns text in the program's code page; it is turned into UTF-8 to match the
// literals. The tab object must exist, so this is called only from a step.
std::string item_text(int list, int row, int sub) {
    char text[256] = {};
    g_save_list_tab->List(list).GetItemText(row, sub, text, sizeof text);
    return window::display_utf8(text);
}

TEST_F(SaveLoadDialog, EarlierDialogListsEverySlotTheQuickSavesAndTheLastSave) {
    make_slot(0, "序章", "开始", "第一行。");
    make_slot(199, "终章", "最后", "最后一行。");
    g_env_config.SetLastSaveNo(199);
    // Two quick saves, so the list has an older entry in row 0 and the newest in row 1, and only
    // the newest may be marked.
    quick_save();
    quick_save();
    std::string first, last, empty, quick_new, quick_old, quick_unused, latest, date;
    int rows = 0, quick_rows = 0;
    // Starts as true, so the check for a disabled list fails if the step never runs.
    bool quick_enabled = true;
    Player player(fake, {
        act([&] {
            rows = g_save_list_tab->List(0).GetItemCount();
            // Column 0 holds the number, counted from 1, and column 1 the title, so slot 0 reads
            // "No.001 「序章」".
            first = item_text(0, 0, 0) + " " + item_text(0, 0, 1);
            last = item_text(0, 199, 0) + " " + item_text(0, 199, 1);
            empty = item_text(0, 5, 1);
            quick_rows = g_save_list_tab->List(1).GetItemCount();
            quick_new = item_text(1, 1, 1);
            quick_old = item_text(1, 0, 1);
            quick_unused = item_text(1, 2, 2);
            // The third list is about the last save alone: its row 0 shows slot 199, numbered 200.
            latest = item_text(2, 0, 0) + " " + item_text(2, 0, 1);
            quick_enabled = IsWindowEnabled(old_dlg(IDC_OLD_QUICK_LIST)) != FALSE;
            ui::user_pick_row(old_dlg(IDC_OLD_SAVE_LIST), 199, false);
            // The details follow the selection when the list paints its rows.
            UpdateWindow(old_dlg(IDC_OLD_SAVE_LIST));
            char text[256] = {};
            GetDlgItemTextA(g_save_list_tab->Dialog(), IDC_OLD_DATE, text, sizeof text);
            date = window::display_utf8(text);
        }),
        act([] { ui::user_click(old_dlg(IDCANCEL)); }),
    });
    open_old_save_load_dialog(1);
    EXPECT_EQ(g_save_list_tab, nullptr);
    EXPECT_EQ(rows, 200);  // the last slot is listed too
    EXPECT_EQ(first, "No.001 「序章」");
    EXPECT_EQ(last, "No.200 「终章」");
    EXPECT_EQ(empty, "-----未使用-----");
    EXPECT_EQ(quick_rows, 30);
    EXPECT_EQ(quick_new, "New!");
    EXPECT_EQ(quick_old, "");
    EXPECT_EQ(quick_unused, "---");
    EXPECT_EQ(latest, "No.200 「终章」");
    EXPECT_FALSE(quick_enabled);  // save mode: only the slot list
    // The date as the header holds it (four-digit year, the month as stored) and the comment.
    EXPECT_EQ(date.size() > 19 ? date.substr(4, 1) + date.substr(16) : date, "/   最后");
}

TEST_F(SaveLoadDialog, EarlierDialogOkWithoutASelectionAndLoadingTheLastSave) {
    make_slot(7, "第七", "", "台词");
    g_env_config.SetLastSaveNo(7);
    Player player(fake, {
        act([] { ui::user_click(old_dlg(IDOK)); }),  // nothing selected
        act([] {
            ui::user_pick_row(old_dlg(IDC_OLD_LATEST_LIST), 0, true);  // a double click loads
        }),
        [] { return is_load_request_pending(); },
        act([] {
            // Copied for the two closes below, because the tab object may no longer be there to
            // ask for its window.
            const HWND d = g_save_list_tab->Dialog();
            g_quick_save_hooks.close_window(d);
            g_quick_save_hooks.close_window(d);
        }),
    });
    open_old_save_load_dialog(0);
    EXPECT_TRUE(saw("没有选择数据"));
    EXPECT_TRUE(is_load_request_pending());
    // The row picked was 0, yet the request names slot 7: the last-save list has to translate its
    // row into the saved slot number.
    EXPECT_EQ(load_request_slot(), 7);
    EXPECT_EQ(g_save_list_tab, nullptr);
}

TEST_F(SaveLoadDialog, EarlierDialogSavesInTheSelectedSlotWithTheComment) {
    Player player(fake, {
        act([] {
            ui::user_pick_row(old_dlg(IDC_OLD_SAVE_LIST), 4, false);
            ui::user_click(old_dlg(IDOK));
        }),
        [] { return g_comment_dialog_shown != nullptr; },
        act([] {
            ui::user_type(GetDlgItem(g_comment_dialog_shown, IDC_COMMENT_EDIT), "旧对话框");
            ui::user_click(GetDlgItem(g_comment_dialog_shown, IDOK));
        }),
    });
    open_old_save_load_dialog(1);
    EXPECT_EQ(g_env_config.GetLastSaveNo(), 4);
    SaveSlotHeader h;
    // No new scan here, so saving through the dialog must itself have brought the manager's header
    // up to date.
    ASSERT_TRUE(manager.CopyHeader(4, h));
    EXPECT_EQ(h.empty, 0);
    EXPECT_EQ(window::display_utf8(h.comment), "旧对话框");
}

TEST_F(SaveLoadDialog, EarlierDialogRefusesASecondAtOnce) {
    bool second_ended = false;
    Player player(fake, {
        act([&] {
            // Opened from inside the first: refused with its message and ended, the first stays.
            open_old_save_load_dialog(1);
            // Still set after the nested call has returned, which shows that the refused dialog
            // did not take the first one's tab object with it.
            second_ended = g_save_list_tab != nullptr;
        }),
        act([] { ui::user_click(old_dlg(IDCANCEL)); }),
    });
    open_old_save_load_dialog(1);
    EXPECT_TRUE(second_ended);
    EXPECT_TRUE(saw("无法同时显示多个对话框"));
    EXPECT_EQ(g_save_list_tab, nullptr);
}

// What the player would see: the slot list with a used slot selected, its preview, text and date.
TEST_F(SaveLoadDialog, GoldenEarlierDialog) {
    make_slot(1, "第一章", "港口", "船靠岸了。");
    g_env_config.SetLastSaveNo(1);
    fake->set_interactive(true);
    window::set_frame_source([](std::vector<std::uint32_t>& px, int& w, int& h) {
        w = 640;
        h = 480;
        px.assign(640 * 480, 0xFF305070u);
        return true;
    });
    std::vector<std::uint32_t> shot;
    int sw = 0, sh = 0;
    // -1 marks that no frame has been counted yet; the waiting step stores its starting count here
    // on its first call.
    auto frames = std::make_shared<int>(-1);
    Player player(fake, {
        act([] { ui::user_pick_row(old_dlg(IDC_OLD_SAVE_LIST), 1, false); }),
        [this, frames] {
            const int now = fake->present_count(native(main));
            if (*frames < 0) *frames = now;
            // Three more frames must be presented after the row was picked, so that the preview
            // and the texts are in the captured picture.
            return now - *frames >= 3;
        },
        [&] { return window::compositor_capture(main, &shot, &sw, &sh); },
        act([] { ui::user_click(old_dlg(IDCANCEL)); }),
    });
    open_old_save_load_dialog(0);
    // Cleared before the ASSERT, which could otherwise end the test with the frame source still
    // set.
    window::set_frame_source(nullptr);
    ASSERT_GT(sw, 0);
    trk_test::expect_golden("old_save_dialog.png", shot, sw, sh);
}

}  // namespace
