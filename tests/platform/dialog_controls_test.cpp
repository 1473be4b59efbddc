// Combo and list boxes, track bars, edits, the dialog keyboard, property sheets and the colour
// chooser, driven as the user drives them.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>

#include "platform/font/gdi.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/window/resources.h"
#include "tests/platform/window_fixture.h"

namespace {

using namespace pf;
using trk_test::message_log;
using ui::ControlKind;

// One control of each interactive kind, plus a second radio button and the two closing buttons.
// The order matters: Tab follows it, and the adjacent radios 23 and 24 act as one group.
ui::DialogTemplate controls_template() {
    ui::DialogTemplate t;
    t.caption = "控件";
    t.w = 200;
    t.h = 160;
    t.style = WS_VISIBLE;
    t.controls = {
        {20, ControlKind::ComboBox, "", 5, 5, 80, 60, CBS_DROPDOWNLIST, ""},
        {21, ControlKind::ListBox, "", 5, 20, 80, 40, LBS_NOTIFY, ""},
        {22, ControlKind::TrackBar, "", 5, 65, 100, 15, TBS_AUTOTICKS, ""},
        {23, ControlKind::Radio, "甲(&A)", 5, 85, 40, 10, 0, ""},
        {24, ControlKind::Radio, "乙(&B)", 50, 85, 40, 10, 0, ""},
        {25, ControlKind::CheckBox, "丙(&C)", 5, 100, 60, 10, 0, ""},
        {26, ControlKind::Edit, "", 5, 115, 80, 12, 0, ""},
        {IDOK, ControlKind::Button, "确定", 100, 140, 40, 14, ui::BS_DEFPUSHBUTTON, ""},
        {IDCANCEL, ControlKind::Button, "取消", 150, 140, 40, 14, 0, ""},
    };
    return t;
}

INT_PTR record_dialog(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Colour requests come from drawing and not from the user, so they are kept out of the log
    // that the tests compare.
    if (message != WM_CTLCOLORSTATIC) message_log().add({hwnd, message, wParam, lParam});
    // FALSE leaves the other messages to the dialog's default handling. No command ends the dialog
    // here, so a test can press OK or Cancel and carry on with the same window.
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

// The wParam of a WM_COMMAND holds the control id in its low word and the notification code in its
// high word, so one number names both. Comparing whole lists also checks order and catches extra
// notifications.
std::vector<WPARAM> commands() {
    std::vector<WPARAM> out;
    for (const auto& r : message_log().of(WM_COMMAND)) out.push_back(r.wParam);
    return out;
}

class DialogControls : public trk_test::WindowTest {
protected:
    HWND open() {
        HWND dlg = ui::create_dialog(controls_template(), nullptr, record_dialog, 0);
        // EXPECT and not ASSERT, since a gtest ASSERT can't be used in a function that returns a
        // value.
        EXPECT_NE(dlg, nullptr);
        // Messages from creation are dropped, so the tests see what their own actions cause.
        message_log().clear();
        return dlg;
    }
};

TEST_F(DialogControls, TrackBarRangeIsSixteenBitSignedAndClamps) {
    HWND dlg = open();
    struct Case {
        int min, max, pos, expect;
    };
    // The range travels as two 16-bit halves: -50 is sent as 0xFFCE and must be sign-extended when
    // read, or the minimum would become 65486. The first two cases clamp at the lower and upper
    // end, the others keep the position as given.
    for (const Case& c : std::vector<Case>{{-50, 0, -60, -50}, {-50, 0, 10, 0}, {1, 32, 15, 15}, {-1000, 1000, -1000, -1000}}) {
        SendDlgItemMessageA(dlg, 22, TBM_SETRANGE, 0, MAKELPARAM(WORD(c.min), WORD(c.max)));
        SendDlgItemMessageA(dlg, 22, TBM_SETPOS, TRUE, c.pos);
        EXPECT_EQ(SendDlgItemMessageA(dlg, 22, TBM_GETPOS, 0, 0), c.expect) << c.min << ".." << c.max << " " << c.pos;
        EXPECT_EQ(SendDlgItemMessageA(dlg, 22, TBM_GETRANGEMIN, 0, 0), c.min);
    }
    // Positions set by the program send no WM_HSCROLL; notifications are for the user's moves.
    EXPECT_TRUE(message_log().of(WM_HSCROLL).empty());
    // The user's moves notify, clamped to the range, thumb moves with the position.
    ui::user_track(GetDlgItem(dlg, 22), 5000, TB_THUMBTRACK);
    auto scrolls = message_log().of(WM_HSCROLL);
    ASSERT_EQ(scrolls.size(), 1u);
    EXPECT_EQ(LOWORD(scrolls[0].wParam), TB_THUMBTRACK);
    EXPECT_EQ(HIWORD(scrolls[0].wParam), 1000);
    EXPECT_EQ(scrolls[0].lParam, reinterpret_cast<LPARAM>(GetDlgItem(dlg, 22)));
}

TEST_F(DialogControls, ComboAndListSelections) {
    HWND dlg = open();
    for (const char* s : {"一", "二", "三"}) {
        SendDlgItemMessageA(dlg, 20, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        SendDlgItemMessageA(dlg, 21, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    }
    EXPECT_EQ(SendDlgItemMessageA(dlg, 20, CB_GETCURSEL, 0, 0), -1);
    // Index 5 is past the three entries. The call fails and the selection stays as it was, at
    // none.
    EXPECT_EQ(SendDlgItemMessageA(dlg, 20, CB_SETCURSEL, 5, 0), CB_ERR);
    EXPECT_EQ(SendDlgItemMessageA(dlg, 20, CB_GETCURSEL, 0, 0), -1);
    EXPECT_EQ(SendDlgItemMessageA(dlg, 20, CB_SETCURSEL, 2, 0), 2);
    // A start index of -1 searches from the first entry.
    EXPECT_EQ(SendDlgItemMessageA(dlg, 21, LB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>("二")), 1);
    EXPECT_EQ(SendDlgItemMessageA(dlg, 21, LB_GETCOUNT, 0, 0), 3);
    char text[16];
    // The length is in bytes without the terminator: this one character takes three bytes in
    // UTF-8.
    EXPECT_EQ(SendDlgItemMessageA(dlg, 20, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(text)), 3);
    EXPECT_STREQ(text, "二");
    // Filling the boxes and setting the selection by message sends no notification, so the list is
    // still empty before the user acts.
    EXPECT_TRUE(commands().empty());

    ui::user_drop_down(GetDlgItem(dlg, 20));
    ui::user_select(GetDlgItem(dlg, 20), 0);
    ui::user_select(GetDlgItem(dlg, 21), 1);
    EXPECT_EQ(commands(), (std::vector<WPARAM>{MAKEWPARAM(20, CBN_DROPDOWN), MAKEWPARAM(20, CBN_SELCHANGE),
                                               MAKEWPARAM(21, LBN_SELCHANGE)}));
    EXPECT_EQ(SendDlgItemMessageA(dlg, 20, CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(SendDlgItemMessageA(dlg, 21, LB_GETCURSEL, 0, 0), 1);

    // A disabled control takes no action.
    message_log().clear();
    // The control is looked up and driven as before; only its enabled state differs, so a missing
    // command comes from that.
    EnableWindow(GetDlgItem(dlg, 20), FALSE);
    ui::user_select(GetDlgItem(dlg, 20), 1);
    EXPECT_TRUE(commands().empty());
}

TEST_F(DialogControls, EditKeepsItsByteLimitWholeCharacters) {
    HWND dlg = open();
    SendDlgItemMessageA(dlg, 26, EM_LIMITTEXT, 4, 0);
    // The limit is in bytes: "ab" uses 2 of the 4, and the next character would make 5. It is left
    // out whole, because cutting it would leave broken UTF-8, and the text after it is dropped as
    // well.
    ui::user_type(GetDlgItem(dlg, 26), "ab中文");  // the 3-byte character would cross the limit
    char text[32];
    GetDlgItemTextA(dlg, 26, text, sizeof text);
    EXPECT_STREQ(text, "ab");
    // One call to user_type gives one EN_CHANGE, not one for each character.
    EXPECT_EQ(commands(), (std::vector<WPARAM>{MAKEWPARAM(26, EN_CHANGE)}));
}

TEST_F(DialogControls, Keyboard) {
    HWND dlg = open();
    SendDlgItemMessageA(dlg, 22, TBM_SETRANGE, 0, MAKELPARAM(0, 10));
    SendDlgItemMessageA(dlg, 20, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("一"));
    SendDlgItemMessageA(dlg, 20, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("二"));
    // The checked button decides where Tab enters the group, so this must be set before the walk
    // below, which then stops at 23 and passes over 24.
    SendDlgItemMessageA(dlg, 23, BM_SETCHECK, BST_CHECKED, 0);
    // Tab visits the controls in order; a radio group once, at its checked button.
    std::vector<int> order;
    for (int i = 0; i < 8; ++i) {
        ui::user_key(dlg, VK_TAB);
        order.push_back(GetDlgCtrlID(ui::focused_control(dlg)));
    }
    EXPECT_EQ(order, (std::vector<int>{20, 21, 22, 23, 25, 26, IDOK, IDCANCEL}));
    // The three modifiers are Shift, Alt and Ctrl in that order. Shift+Tab goes back from Cancel
    // to OK.
    ui::user_key(dlg, VK_TAB, {true, false, false});
    EXPECT_EQ(GetDlgCtrlID(ui::focused_control(dlg)), IDOK);

    struct Step {
        int focus;  // control given the focus first, 0 to keep it
        int vk;
        ui::KeyMods mods;
        std::vector<WPARAM> commands;
    };
    // The steps build on each other. The combo box has two entries and none selected, so Down
    // picks the first, then the second, then has nowhere to go. Return presses the default button
    // from the edit, but the focused button when there is one. The letters with Alt are the
    // mnemonics marked by & in the captions.
    const std::vector<Step> steps = {
        {20, VK_DOWN, {}, {MAKEWPARAM(20, CBN_SELCHANGE)}},
        {0, VK_DOWN, {}, {MAKEWPARAM(20, CBN_SELCHANGE)}},
        {0, VK_DOWN, {}, {}},  // already at the last entry
        {23, VK_RIGHT, {}, {MAKEWPARAM(24, BN_CLICKED)}},
        {25, VK_SPACE, {}, {MAKEWPARAM(25, BN_CLICKED)}},
        {26, VK_RETURN, {}, {MAKEWPARAM(IDOK, BN_CLICKED)}},
        {0, VK_ESCAPE, {}, {MAKEWPARAM(IDCANCEL, BN_CLICKED)}},
        {IDCANCEL, VK_RETURN, {}, {MAKEWPARAM(IDCANCEL, BN_CLICKED)}},  // a focused button is pressed
        {0, 'A', {false, true, false}, {MAKEWPARAM(23, BN_CLICKED)}},
        {0, 'C', {false, true, false}, {MAKEWPARAM(25, BN_CLICKED)}},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        if (steps[i].focus) ui::set_focused_control(dlg, GetDlgItem(dlg, steps[i].focus));
        // Cleared after the focus is set, so that what the focus change sends is not counted with
        // the key.
        message_log().clear();
        ui::user_key(dlg, steps[i].vk, steps[i].mods);
        EXPECT_EQ(commands(), steps[i].commands);
    }
    // Right had moved the check to 24, and Alt+A moved it back to 23; checking one button of the
    // group clears the other.
    EXPECT_EQ(SendDlgItemMessageA(dlg, 23, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendDlgItemMessageA(dlg, 24, BM_GETCHECK, 0, 0), BST_UNCHECKED);

    // Track bar keys: a line, a page, the ends; each move then the end of the track.
    ui::set_focused_control(dlg, GetDlgItem(dlg, 22));
    SendDlgItemMessageA(dlg, 22, TBM_SETPAGESIZE, 0, 3);
    std::vector<std::pair<int, int>> moves;
    // The range is 0 to 10 and the page 3, so from 0 the positions run 0 + 1 = 1, 1 + 3 = 4, 10,
    // 10 - 1 = 9 and 0.
    for (int vk : {VK_RIGHT, VK_NEXT, VK_END, VK_LEFT, VK_HOME}) {
        message_log().clear();
        ui::user_key(dlg, vk);
        auto s = message_log().of(WM_HSCROLL);
        // ASSERT, because both entries are indexed below: first the move, then TB_ENDTRACK.
        ASSERT_EQ(s.size(), 2u);
        EXPECT_EQ(LOWORD(s[1].wParam), TB_ENDTRACK);
        moves.push_back({LOWORD(s[0].wParam), int(SendDlgItemMessageA(dlg, 22, TBM_GETPOS, 0, 0))});
    }
    EXPECT_EQ(moves, (std::vector<std::pair<int, int>>{
                         {TB_LINEDOWN, 1}, {TB_PAGEDOWN, 4}, {TB_BOTTOM, 10}, {TB_LINEUP, 9}, {TB_TOP, 0}}));
}

// The colours a static asks its dialog for are kept for drawing.
TEST_F(DialogControls, StaticColoursComeFromTheDialog) {
    // Static, so that the lambda below can read it without a capture; a lambda with captures would
    // not convert to a plain dialog procedure.
    static HBRUSH brush;
    brush = CreateSolidBrush(RGB(10, 20, 30));
    ui::DialogTemplate t = controls_template();
    t.controls.push_back({30, ControlKind::Static, "示例", 5, 130, 60, 10, 0, ""});
    auto proc = [](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> INT_PTR {
        // lParam is the control that asks. The other controls get FALSE and so keep their default
        // colours.
        if (message != WM_CTLCOLORSTATIC || GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) != 30) return FALSE;
        SetTextColor(reinterpret_cast<HDC>(wParam), RGB(255, 0, 0));
        SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
        // The reply to a colour message is the background brush, passed back as the procedure's
        // result; the text colour and mode are set on the device context instead.
        return reinterpret_cast<INT_PTR>(brush);
    };
    HWND dlg = ui::create_dialog(t, nullptr, proc, 0);
    ui::prepare_statics(dlg);
    const auto c = ui::control_state(GetDlgItem(dlg, 30));
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->look.custom);
    EXPECT_EQ(c->look.text, RGB(255, 0, 0));
    EXPECT_TRUE(c->look.has_brush);
    // The look keeps the brush's colour and not its handle.
    EXPECT_EQ(c->look.brush, RGB(10, 20, 30));
    EXPECT_TRUE(c->look.transparent);
    DeleteObject(brush);
}

// Pages for the sheet tests: each records what it receives.
class Pages : public ResourceModule {
public:
    // Builds three pages named "#119" to "#121", matching the numeric ids that run() passes with
    // MAKEINTRESOURCEA. Their check boxes are 100 to 102, so a control id also tells which page it
    // is on.
    Pages() {
        for (int i = 0; i < 3; ++i) {
            ui::DialogTemplate t;
            t.caption = "页" + std::to_string(i + 1);
            t.w = 171;
            t.h = 170;
            t.controls = {{100 + i, ControlKind::CheckBox, "选项", 5, 5, 60, 10, 0, ""}};
            m_dialogs["#" + std::to_string(119 + i)] = t;
        }
    }
    const MenuResource* menu(int) const override { return nullptr; }
    const ui::DialogTemplate* dialog(std::string_view name) const override {
        // The map has std::string keys and the default comparison, so the view is copied for the
        // lookup. The returned pointer refers to the map's own entry, which stays put since the
        // map is filled once, in the constructor.
        auto it = m_dialogs.find(std::string(name));
        return it == m_dialogs.end() ? nullptr : &it->second;
    }
    const Image* bitmap(int) const override { return nullptr; }
    const Image* icon(int) const override { return nullptr; }
    const char* string(UINT) const override { return nullptr; }

private:
    std::map<std::string, ui::DialogTemplate> m_dialogs;
};

struct PageEvent {
    int page;
    UINT what;  // WM_INITDIALOG, WM_SHOWWINDOW or a PSN_ code
};
// Global because the page procedures are plain functions with no object to write to. SetUp empties
// it for each test.
std::vector<PageEvent> g_events;

// A dialog procedure gets no page number, so each page has its own instance with the number built
// in.
template <int N>
INT_PTR page_proc(HWND hwnd, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG || message == WM_SHOWWINDOW) g_events.push_back({N, message});
    if (message == WM_NOTIFY) {
        const UINT code = reinterpret_cast<const NMHDR*>(lParam)->code;
        // Other notification codes are left out, so the expected lists hold just applying and
        // cancelling.
        if (code == PSN_APPLY || code == PSN_RESET) g_events.push_back({N, code});
    }
    // A command from the page counts as a change and is reported to the sheet, the page's parent,
    // which then enables Apply.
    if (message == WM_COMMAND) SendMessageA(GetParent(hwnd), PSM_CHANGED, reinterpret_cast<WPARAM>(hwnd), 0);
    return message == WM_INITDIALOG || message == WM_NOTIFY;
}

// A scripted user: one step each time the modal loop waits; running out fails and cancels.
class ScriptedUser {
public:
    ScriptedUser(window::FakeBackend* fake, std::deque<std::function<void()>> steps) : m_fake(fake), m_steps(std::move(steps)) {
        // The callback holds a pointer to this object, so the object must stay in place until its
        // destructor removes the callback. It must also be made before the modal call, which does
        // not return until the window closes.
        m_fake->set_idle([this] {
            if (m_steps.empty()) {
                ADD_FAILURE() << "the scripted user ran out of steps";
                // Escape closes the window, so a script that is too short gives a failed test and
                // not an endless wait.
                if (HWND top = ui::innermost_modal_dialog()) ui::user_key(top, VK_ESCAPE);
                return;
            }
            auto step = std::move(m_steps.front());
            // The step is taken off the queue before it runs. If it makes the loop wait again,
            // that wait gets the next step and not the same one.
            m_steps.pop_front();
            step();
        });
    }
    ~ScriptedUser() { m_fake->set_idle(nullptr); }

private:
    window::FakeBackend* m_fake;
    std::deque<std::function<void()>> m_steps;
};

class PropertySheets : public trk_test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // The module is passed by pointer and belongs to the fixture, so TearDown clears it before
        // m_pages is destroyed.
        set_resource_module(&m_pages);
        g_events.clear();
        main = make_window();
        ShowWindow(main, SW_SHOWNORMAL);
        drain();
    }
    void TearDown() override {
        set_resource_module(nullptr);
        WindowTest::TearDown();
    }
    // Opens the three-page sheet and blocks until it closes, returning 1 for OK and 0 for cancel.
    // The page array is local, which is enough because the sheet lives only during the call.
    INT_PTR run() {
        PROPSHEETPAGEA pages[3] = {};
        DLGPROC procs[3] = {page_proc<1>, page_proc<2>, page_proc<3>};
        for (int i = 0; i < 3; ++i) {
            pages[i].dwSize = sizeof pages[i];
            pages[i].pszTemplate = MAKEINTRESOURCEA(119 + i);
            pages[i].pfnDlgProc = procs[i];
        }
        PROPSHEETHEADERA h{};
        h.dwSize = sizeof h;
        // Tells the sheet that ppsp points at page structures and not at page handles.
        h.dwFlags = PSH_PROPSHEETPAGE;
        h.hwndParent = main;
        h.pszCaption = "環境設定";
        h.nPages = 3;
        h.ppsp = pages;
        return PropertySheetA(&h);
    }
    // Looked up at the time of the call: the sheet exists only while run() is waiting, so the
    // helpers below are for use inside script steps.
    static HWND sheet() { return ui::innermost_modal_dialog(); }
    static HWND tabs() { return GetDlgItem(sheet(), IDC_SHEET_TABS); }
    // Counts the pages that have been made, not page numbers. If pages 1 and 3 were opened,
    // page(1) is page 3. The counter moves only for child windows that are dialogs, so the tabs
    // and buttons are passed over.
    static HWND page(int index) {
        int n = 0;
        for (HWND h : window::table_child_windows(sheet()))
            if (ui::is_dialog(h) && n++ == index) return h;
        return nullptr;
    }
    Pages m_pages;
    HWND main = nullptr;
};

TEST_F(PropertySheets, CancelAtOnceMakesOnlyTheFirstPage) {
    ScriptedUser user(fake, {[] { ui::user_click(GetDlgItem(sheet(), IDCANCEL)); }});
    EXPECT_EQ(run(), 0);
    // Three events and no more: pages 2 and 3 are neither made nor told of the cancel.
    EXPECT_EQ(g_events.size(), 3u);
    EXPECT_EQ(g_events[0].what, WM_INITDIALOG);
    EXPECT_EQ(g_events[1].what, WM_SHOWWINDOW);
    EXPECT_EQ(g_events[2].what, PSN_RESET);
    for (const PageEvent& e : g_events) EXPECT_EQ(e.page, 1);
}

TEST_F(PropertySheets, ApplyTellsEachMadePageOnceAndIsDisabledAgain) {
    // Both start at the opposite of the expected value, so the test fails if the step that sets
    // them does not run.
    bool apply_enabled_after_change = false, apply_enabled_after_apply = true;
    ScriptedUser user(fake, {
        [] { ui::user_select(tabs(), 2); },
        [] { ui::user_click(GetDlgItem(page(1), 102)); },  // a change on page 3 enables Apply
        [&] {
            apply_enabled_after_change = IsWindowEnabled(GetDlgItem(sheet(), ID_APPLY_NOW));
            // Drops the creation events, leaving only what Apply and OK send.
            g_events.clear();
            ui::user_click(GetDlgItem(sheet(), ID_APPLY_NOW));
            apply_enabled_after_apply = IsWindowEnabled(GetDlgItem(sheet(), ID_APPLY_NOW));
        },
        [] { ui::user_click(GetDlgItem(sheet(), ID_APPLY_NOW)); },  // disabled: nothing
        [] { ui::user_key(sheet(), VK_RETURN); },
    });
    EXPECT_EQ(run(), 1);
    EXPECT_TRUE(apply_enabled_after_change);
    EXPECT_FALSE(apply_enabled_after_apply);
    // Copied to pairs because PageEvent has no comparison operator.
    std::vector<std::pair<int, UINT>> seen;
    for (const PageEvent& e : g_events) seen.push_back({e.page, e.what});
    // Apply, then OK: pages 1 and 3 each time, page 2 never made.
    EXPECT_EQ(seen, (std::vector<std::pair<int, UINT>>{{1, PSN_APPLY}, {3, PSN_APPLY}, {1, PSN_APPLY}, {3, PSN_APPLY}}));
}

TEST_F(PropertySheets, CtrlTabStepsPagesAndDestroyEndsWithoutApplying) {
    ScriptedUser user(fake, {
        [] { ui::user_key(sheet(), VK_TAB, {false, false, true}); },
        [] { ui::user_key(sheet(), VK_TAB, {true, false, true}); },
        [] { DestroyWindow(sheet()); },
    });
    EXPECT_EQ(run(), 0);
    std::vector<std::pair<int, UINT>> seen;
    for (const PageEvent& e : g_events) seen.push_back({e.page, e.what});
    // Ctrl+Tab makes page 2, and Ctrl+Shift+Tab returns to page 1 without adding an event.
    // Destroying the sheet sends neither PSN_APPLY nor PSN_RESET.
    EXPECT_EQ(seen, (std::vector<std::pair<int, UINT>>{
                        {1, WM_INITDIALOG}, {1, WM_SHOWWINDOW}, {2, WM_INITDIALOG}, {2, WM_SHOWWINDOW}}));
    EXPECT_EQ(ui::innermost_modal_dialog(), nullptr);
}

TEST_F(PropertySheets, ColourChooserOkAndCancel) {
    COLORREF custom[16] = {RGB(1, 2, 3)};
    CHOOSECOLORA cc{};
    cc.lStructSize = sizeof cc;
    cc.hwndOwner = main;
    cc.rgbResult = RGB(9, 9, 9);
    cc.lpCustColors = custom;
    // CC_RGBINIT makes the chooser start from rgbResult; CC_FULLOPEN shows the custom colour part
    // from the start.
    cc.Flags = CC_RGBINIT | CC_FULLOPEN;
    {
        // Each user has its own block. A second one made while the first still lived would lose
        // its callback when the first was destroyed.
        ScriptedUser user(fake, {[] { ui::user_click(GetDlgItem(sheet(), IDCANCEL)); }});
        EXPECT_FALSE(ChooseColorA(&cc));
        EXPECT_EQ(cc.rgbResult, RGB(9, 9, 9));
    }
    {
        ScriptedUser user(fake, {
            [] { ui::user_click(GetDlgItem(sheet(), 3100)); },  // the first custom colour
            [] { ui::user_track(GetDlgItem(sheet(), 3212), 200, TB_THUMBPOSITION); },  // blue
            [] { ui::user_key(sheet(), VK_RETURN); },
        });
        EXPECT_TRUE(ChooseColorA(&cc));
        // Red and green come from the first custom colour, RGB(1, 2, 3); the slider then changes
        // blue from 3 to 200.
        EXPECT_EQ(cc.rgbResult, RGB(1, 2, 200));
    }
}

}  // namespace
