// The developer's debug tool over the real templates: its windows opened from the main window's
// switches, the flag and variable lists, the numbered log files and the stored window positions.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "platform/registry/registry.h"
#include "platform/ui/dialog.h"
#include "platform/ui/list_view.h"
#include "platform/window/message_box.h"
#include "platform/window/resources.h"
#include "resources/resources.h"
#include "tests/platform/window_fixture.h"
#include "tests/support/temp_dir.h"
#include "ui/debug_tool.h"
#include "ui/dlg_item.h"

namespace {

using namespace pf;

// Gives each test its own registry store, working folder and main window, and records the message
// boxes. Tests start the tool themselves, because its arguments differ; TearDown closes it.
class DebugTool : public trk_test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        registry::discard_cache();
        set_resource_module(&trk_resources());
        previous = std::filesystem::current_path();
        // The tool writes its logs under relative names such as log_000.txt, so the working folder
        // must be the temporary one before it starts.
        std::filesystem::current_path(dir.path());
        main = make_window();
        ShowWindow(main, SW_SHOWNORMAL);
        // No box waits for a user: the text is kept for the tests, yes/no questions get Yes and
        // all others OK.
        set_message_box_hook([this](const MessageBoxCall& c) {
            boxes.push_back(c.text);
            return c.type == MB_YESNO ? IDYES : IDOK;
        });
        // Distinct values that differ from their row numbers, so a list showing the index instead
        // of the value is noticed. The largest, 2047 * 3 = 6141, fits a u16.
        for (int i = 0; i < 2048; ++i) vars[i] = u16(i * 3);
        flags[0] = 0x05;  // flags 0 and 2
    }
    void TearDown() override {
        // Comes first because closing the tool stores its window positions, which needs the
        // registry and the windows still in place.
        debug_tool_exit();
        std::filesystem::current_path(previous);
        set_resource_module(nullptr);
        registry::discard_cache();
        WindowTest::TearDown();
    }
    // Imitates a click. BM_SETCHECK changes the box without notifying its parent, so the
    // WM_COMMAND is sent separately; the high word of its WPARAM is 0, which is BN_CLICKED. Both
    // sends are synchronous, so the result can be checked at once.
    void toggle(int id, bool on) {
        HWND box = GetDlgItem(debug_tool_main_window(), id);
        SendMessageA(box, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
        SendMessageA(debug_tool_main_window(), WM_COMMAND, WPARAM(id), reinterpret_cast<LPARAM>(box));
    }
    std::string cell(HWND window, int list, int row, int sub) {
        cDlgListView l;
        l.Bind(window, list);
        char text[64] = {};
        l.GetItemText(row, sub, text, sizeof text);
        return text;
    }
    int rows(HWND window, int list) { return int(SendDlgItemMessageA(window, list, LVM_GETITEMCOUNT, 0, 0)); }
    // A missing file gives an empty string, which then fails the caller's comparison.
    static std::string read(const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    trk_test::TempDir dir;
    // Must follow `dir`, whose path it uses.
    trk_test::ScopedEnv env{"XDG_CONFIG_HOME", dir.path().c_str()};
    std::filesystem::path previous;
    HWND main = nullptr;
    std::vector<std::string> boxes;
    // 2048 values of two bytes make the 4096-byte block passed to the tool; the 256 bytes of flags
    // hold one flag per bit, 2048 in all.
    u16 vars[2048] = {};
    u8 flags[256] = {};
};

TEST_F(DebugTool, ListsShowTheVariablesAndOnlyTheFlagsGiven) {
    // A 4096-byte variable block gives rows 000 to 2047; 20 flags give 20 rows, not 2048.
    ASSERT_TRUE(debug_tool_init(main, nullptr, vars, 4096, flags, 20));
    ASSERT_NE(debug_tool_main_window(), nullptr);
    toggle(IDC_DEBUG_SHOW_VARS, true);
    toggle(IDC_DEBUG_SHOW_FLAGS, true);
    HWND v = debug_tool_var_window(), f = debug_tool_flag_window();
    ASSERT_NE(v, nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(rows(v, IDC_DEBUG_VAR_LIST), 2048);
    EXPECT_EQ(cell(v, IDC_DEBUG_VAR_LIST, 2047, 0), "2047");
    EXPECT_EQ(cell(v, IDC_DEBUG_VAR_LIST, 5, 1), "15");
    EXPECT_EQ(rows(f, IDC_DEBUG_FLAG_LIST), 20);
    EXPECT_EQ(cell(f, IDC_DEBUG_FLAG_LIST, 2, 0) + cell(f, IDC_DEBUG_FLAG_LIST, 2, 1), "002ON");
    EXPECT_EQ(cell(f, IDC_DEBUG_FLAG_LIST, 1, 1), "OFF");

    vars[5] = 77;
    // Only the index is passed, so the array must be changed first for the tool to pick up the new
    // value.
    debug_tool_on_var_changed(5);
    debug_tool_on_var_changed(4096);  // outside: nothing read, nothing changed
    // The test leaves flags[0] at 0x05, where flag 1 is off, so the ON expected below comes from
    // this call.
    debug_tool_on_flag_set(1);
    debug_tool_on_flag_reset(-1);
    // With 20 flags the valid numbers are 0 to 19; this call and the one with -1 fall just outside
    // on either side and must be ignored.
    debug_tool_on_flag_set(20);
    EXPECT_EQ(cell(v, IDC_DEBUG_VAR_LIST, 5, 1), "77");
    EXPECT_EQ(cell(f, IDC_DEBUG_FLAG_LIST, 1, 1), "ON");

    // Closing the message log leaves the flag window as it was.
    toggle(IDC_DEBUG_SHOW_LOG, true);
    toggle(IDC_DEBUG_SHOW_LOG, false);
    EXPECT_EQ(debug_tool_log_window(), nullptr);
    // The handle must be the same one, not that of a window closed and opened again, and the
    // update after it shows that the list still works.
    EXPECT_EQ(debug_tool_flag_window(), f);
    debug_tool_on_flag_reset(1);
    EXPECT_EQ(cell(f, IDC_DEBUG_FLAG_LIST, 1, 1), "OFF");
}

TEST_F(DebugTool, LogWritesEveryTenThousandLinesAndWrapsItsFileNumber) {
    ASSERT_TRUE(debug_tool_init(main, nullptr, vars, 4096, flags, 2048));
    toggle(IDC_DEBUG_SHOW_LOG, true);
    HWND log = debug_tool_log_window();
    ASSERT_NE(log, nullptr);
    for (int i = 1; i <= 10000; ++i) debug_tool_log(("line " + std::to_string(i)).c_str());
    // The 10000th line wrote the file and emptied the list; the next one starts the new list.
    EXPECT_EQ(SendDlgItemMessageA(log, IDC_DEBUG_LOG_LIST, LB_GETCOUNT, 0, 0), 0);
    const std::string first = read("log_000.txt");
    // Two lines of seven characters each, newline included, make the 14.
    EXPECT_EQ(first.substr(0, 14), "line 1\nline 2\n");
    EXPECT_NE(first.find("line 10000\n"), std::string::npos);
    debug_tool_log("line 10001");
    char text[32] = {};
    // LB_GETTEXT takes no buffer size, so the array must be large enough: the text needs 11 bytes
    // with its terminator.
    SendDlgItemMessageA(log, IDC_DEBUG_LOG_LIST, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "line 10001");
    // Names the file to be written next; 0 has been used.
    EXPECT_EQ(debug_tool_message_log()->FileNumber(), 1u);
}

TEST_F(DebugTool, FileNumberWrapsAfter998WithOneMessage) {
    ASSERT_TRUE(debug_tool_init(main, nullptr, vars, 4096, flags, 2048));
    toggle(IDC_DEBUG_SHOW_LOG, true);
    HWND log = debug_tool_log_window();
    // File 998 is written, then the number starts again at 0, announced once.
    cDebugMessageLog counter;
    // Starting at 997 avoids writing almost a thousand files first. This separate log borrows only
    // the list window and leaves the tool's own counter alone.
    counter.SetFileNumber(997);
    // Two full files of lines: the first round writes number 997, the second 998, after which the
    // counter returns to 0.
    for (u32 file = 997; file <= 998; ++file)
        for (u32 i = 0; i < DEBUG_LOG_LINES_PER_FILE; ++i) counter.Add(log, "x");
    EXPECT_TRUE(std::filesystem::exists("log_998.txt"));
    EXPECT_FALSE(std::filesystem::exists("log_999.txt"));
    EXPECT_EQ(counter.FileNumber(), 0u);
    int announced = 0;
    // Counts every match, so a repeated announcement fails too. The text has to be checked because
    // `boxes` also holds the question asked when the tool first started.
    for (const std::string& b : boxes) announced += b.find("ログファイル番号が最大になりました") != std::string::npos;
    EXPECT_EQ(announced, 1);
}

TEST_F(DebugTool, PositionsAreAskedForStoredAndReadBack) {
    ASSERT_TRUE(debug_tool_init(main, nullptr, vars, 4096, flags, 2048));
    EXPECT_NE(boxes.at(0).find("新規に作成しますか"), std::string::npos);  // no key yet: Yes makes it
    // SWP_NOSIZE makes the call ignore the two zeros given as size, so only the position changes.
    SetWindowPos(debug_tool_main_window(), HWND_NOTOPMOST, 140, 90, 0, 0, SWP_NOSIZE);
    // The position is stored on closing, so the registry is read only after this.
    debug_tool_exit();
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\WENK_DEB_TOOL", 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD x = 0, size = 4, type = 0;
    EXPECT_EQ(RegQueryValueExA(key, "TalkMain_wx", nullptr, &type, reinterpret_cast<BYTE*>(&x), &size), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(x, 140u);
    // Emptied so that the check after the second start sees new boxes only: with the key present,
    // nothing may be asked.
    boxes.clear();
    ASSERT_TRUE(debug_tool_init(main, nullptr, vars, 4096, flags, 2048));
    EXPECT_TRUE(boxes.empty());
    RECT r{};
    GetWindowRect(debug_tool_main_window(), &r);
    EXPECT_EQ(r.left, 140);
    EXPECT_EQ(r.top, 90);
}

}  // namespace
