// The control wrappers: bound to a test dialog holding one control of each kind, and unbound.
#include <cstdint>

#include "platform/font/gdi.h"
#include "platform/ui/controls.h"
#include "platform/ui/tool_tip.h"
#include "tests/ui/ui_fixture.h"
#include "ui/dlg_item.h"

namespace {

using namespace pf;

class DlgItems : public trk_test::PageTest {};

TEST_F(DlgItems, BoundWrappersSendUnboundReadZero) {
    ui::DialogTemplate t;
    t.w = 171;
    t.h = 170;
    using ui::ControlKind;
    t.controls = {
        {1, ControlKind::CheckBox, "c", 5, 5, 50, 10, 0, ""},  {2, ControlKind::ComboBox, "", 5, 20, 80, 12, 0, ""},
        {3, ControlKind::ListBox, "", 5, 35, 80, 40, 0, ""},   {4, ControlKind::TrackBar, "", 5, 80, 100, 16, 0, ""},
        {5, ControlKind::Static, "s", 5, 100, 60, 9, 0, ""},   {6, ControlKind::Radio, "r", 5, 112, 50, 10, 0, ""},
    };
    open_page(t, trk_test::host_proc);
    cDlgCheckBox check;
    cDlgComboBox combo;
    cDlgListBox list;
    cDlgTrackBar bar;
    cDlgStatic text;
    cDlgRadioButton radio;
    // Unbound: nothing is sent and every read is 0 (so a page stores "off" for a control its
    // template lacks).
    EXPECT_FALSE(check.IsChecked());
    EXPECT_EQ(combo.GetCurSel(), 0);
    EXPECT_EQ(bar.GetPos(), 0);
    char buffer[256] = "x";
    EXPECT_EQ(text.GetText(buffer), 0);
    EXPECT_STREQ(buffer, "");
    check.SetCheck(true);
    bar.SetPos(5);

    check.Bind(page, 1);
    combo.Bind(page, 2);
    list.Bind(page, 3);
    bar.Bind(page, 4);
    text.Bind(page, 5);
    radio.Bind(page, 6);
    check.SetCheck(true);
    EXPECT_TRUE(check.IsChecked());
    EXPECT_EQ(combo.GetCurSel(), -1);
    combo.AddString("一");
    combo.AddString("二");
    combo.SetCurSel(1);
    EXPECT_EQ(combo.GetCurSel(), 1);
    list.AddString("甲");
    list.AddString("乙");
    EXPECT_EQ(list.FindStringExact(-1, "乙"), 1);
    list.DeleteString(0);
    EXPECT_EQ(list.FindStringExact(-1, "乙"), 0);
    bar.SetRange(-50, 0);
    bar.SetPos(-60);
    EXPECT_EQ(bar.GetPos(), -50);
    text.SetText("文字");
    EXPECT_EQ(text.GetText(buffer), 6);
    EXPECT_STREQ(buffer, "文字");
    radio.SetCheck(true);
    EXPECT_EQ(radio.GetCheck(), BST_CHECKED);
    check.Enable(false);
    EXPECT_FALSE(IsWindowEnabled(check.Window()));
    text.Show(SW_HIDE);
    EXPECT_FALSE(IsWindowVisible(text.Window()));
    // Setters never notify.
    EXPECT_EQ(trk_test::g_changed_count, 0);
}

// Cut to a column with "...": whole GBK characters only, as many as fit.
TEST(FitText, EllipsisNeverSplitsACharacter) {
    // Width: 6 pixels a byte, "..." 9 pixels.
    auto measure = [](std::string_view s) {
        const bool dots = s.size() >= 3 && s.substr(s.size() - 3) == "...";
        return dots ? 9 + 6 * int(s.size() - 3) : 6 * int(s.size());
    };
    const std::string hanzi = "\xD6\xD0\xCE\xC4";  // two GBK characters, 24 pixels
    struct Case {
        std::string text;
        int width;
        std::string expect;
    };
    const std::vector<Case> cases = {
        {"abc", 18, "abc"},
        {"abcd", 18, "a..."},  // 6 + 9 fits, 12 + 9 does not
        {"a" + hanzi, 28, "a\xD6\xD0..."},
        {"a" + hanzi, 26, "a..."},  // the second byte of a character is never left alone
        {hanzi + "b", 21, "\xD6\xD0..."},
        {hanzi, 5, "..."},
    };
    for (const Case& c : cases) EXPECT_EQ(fit_text_with_ellipsis(c.text, c.width, measure), c.expect) << c.width;
}

// ---- report list views ----

cDlgListView* g_list = nullptr;

INT_PTR list_host_proc(HWND, UINT message, WPARAM, LPARAM lParam) {
    if (message != WM_DRAWITEM || !g_list) return FALSE;
    g_list->DrawItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    return TRUE;
}

constexpr std::uint32_t kWhitePixel = 0xFFFFFFFFu;
constexpr std::uint32_t kSelectedPixel = 0xFF6464FFu;  // R 100, G 100, B 255
constexpr std::uint32_t kGreenPixel = 0xFF00FF00u;

// A 180 x 120 pixel owner-drawn list (no border): "No" 40 pixels wide, "Name" 100, centred.
class DlgListView : public trk_test::PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        ui::DialogTemplate t;
        t.w = 171;
        t.h = 170;
        t.controls = {{10, ui::ControlKind::ListView, "", 0, 0, 120, 80, LVS_REPORT | LVS_SINGLESEL | LVS_OWNERDRAWFIXED, ""}};
        open_page(t, list_host_proc);
        list.Bind(page, 10);
        g_list = &list;
        list.InsertColumn(0, "No", 40, LVCFMT_LEFT);
        list.InsertColumn(1, "Name", 100, LVCFMT_CENTER);
    }
    void TearDown() override {
        g_list = nullptr;
        PageTest::TearDown();
    }
    void add(int row, const char* number, const char* name, LPARAM param = 0) {
        LVITEMA item{};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = row;
        item.pszText = const_cast<char*>(number);
        item.lParam = param;
        list.InsertItem(item);
        list.SetItemText(row, 1, name);
    }
    void select(int row) { list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED); }
    // The list's pixels after it painted what changed.
    Image painted() {
        UpdateWindow(list.Window());
        Image im;
        const std::optional<ui::Control> c = ui::control_state(list.Window());
        EXPECT_TRUE(c && c->list_view.canvas && dib_section_image(c->list_view.canvas->Pixels(), &im));
        return im;
    }
    static int row_top(int row) { return ui::kListHeaderHeight + row * ui::kListRowHeight; }
    // A pixel of the row's background: right in the name column, away from its centred text.
    static std::uint32_t back(const Image& im, int row) {
        return im.pixels[std::size_t(row_top(row) + 2) * std::size_t(im.width) + 132];
    }

    cDlgListView list;
};

TEST_F(DlgListView, RowsArePaintedThroughDrawItemInTheirColours) {
    add(0, "No.001", "ab");
    add(1, "No.002", "ab");
    add(2, "No.003", "ab");
    // A highlight before the list was ever painted draws on the list's own pixels too.
    list.SetOwnerDraw(true);
    list.DrawHighlight(0);
    list.ClearHighlight();
    list.SetOwnerDraw(false);
    select(1);
    list.SetOwnerDraw(true);
    Image im = painted();
    ASSERT_EQ(im.width, 180);
    EXPECT_EQ(back(im, 0), kWhitePixel);
    EXPECT_EQ(back(im, 1), kSelectedPixel);
    EXPECT_EQ(list.GetSel(), 1);  // a painted selected row is remembered

    // A list without owner drawing (not the active one) does not show its selection.
    list.SetOwnerDraw(false);
    InvalidateRect(list.Window(), nullptr, FALSE);
    EXPECT_EQ(back(painted(), 1), kWhitePixel);

    // The highlight needs owner drawing; it paints its row green at once on the list's DC...
    list.DrawHighlight(2);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 1);
    list.SetOwnerDraw(true);
    list.DrawHighlight(2);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 2);
    const std::optional<ui::Control> c = ui::control_state(list.Window());
    ASSERT_TRUE(c && dib_section_image(c->list_view.canvas->Pixels(), &im));
    EXPECT_EQ(back(im, 2), kGreenPixel);
    // ...and a highlighted row is painted as a selected one, even after the selection moved.
    im = painted();
    EXPECT_EQ(back(im, 2), kSelectedPixel);
    select(0);
    im = painted();
    EXPECT_EQ(back(im, 0), kSelectedPixel);
    EXPECT_EQ(back(im, 2), kSelectedPixel);
    list.ClearHighlight();
    InvalidateRect(list.Window(), nullptr, FALSE);
    EXPECT_EQ(back(painted(), 2), kWhitePixel);
}

// A text wider than its column less 2 pixels is drawn cut with "...", from the column's left
// edge + 1, as the text fitting shows it.
TEST_F(DlgListView, ATooWideColumnTextEndsInDots) {
    const std::string wide = "abcdefghijklmnopqrstuvwxyz0123456789";
    add(0, "No.001", wide.c_str());
    list.SetOwnerDraw(true);
    const Image im = painted();
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(list.Window(), WM_GETFONT, 0, 0)));
    auto measure = [dc](std::string_view t) {
        SIZE size{0, 0};
        GetTextExtentPoint32A(dc, t.data(), int(t.size()), &size);
        return int(size.cx);
    };
    ASSERT_GT(measure(wide), 98);
    const std::string cut = fit_text_with_ellipsis(wide, 98, measure);
    ASSERT_LT(cut.size(), wide.size());
    EXPECT_EQ(cut.substr(cut.size() - 3), "...");
    // The expected column: white, the cut text in black.
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 100, -ui::kListRowHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    HBITMAP expect = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
    SelectObject(dc, expect);
    const RECT all{0, 0, 100, ui::kListRowHeight};
    FillRect(dc, &all, GetStockObject(WHITE_BRUSH));
    SetBkMode(dc, TRANSPARENT);
    RECT text{1, 0, 100, ui::kListRowHeight};
    DrawTextA(dc, cut.c_str(), int(cut.size()), &text, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    Image want;
    ASSERT_TRUE(dib_section_image(expect, &want));
    int differ = 0;
    for (int y = 0; y < ui::kListRowHeight; ++y)
        for (int x = 0; x < 100; ++x)
            differ += want.pixels[std::size_t(y * 100 + x)] != im.pixels[std::size_t((row_top(0) + y) * im.width + 40 + x)];
    EXPECT_EQ(differ, 0);
    DeleteDC(dc);
    DeleteObject(expect);
}

TEST_F(DlgListView, WrapperCallsAnswerFromTheList) {
    const char* names[8] = {"c", "a", "h", "b", "g", "d", "f", "e"};
    for (int i = 0; i < 8; ++i) add(i, "n", names[i], LPARAM(names[i][0]));
    select(1);
    EXPECT_EQ(list.GetItemState(1, LVIS_SELECTED), LVIS_SELECTED);
    EXPECT_EQ(list.GetItemState(0, LVIS_SELECTED), 0u);
    RECT r{};
    ASSERT_TRUE(list.GetItemRect(1, &r, LVIR_BOUNDS));
    EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}), (std::vector<LONG>{0, 38, 140, 56}));
    EXPECT_FALSE(list.GetItemRect(8, &r, LVIR_BOUNDS));
    LVCOLUMNA column{};
    column.mask = LVCF_FMT | LVCF_WIDTH;
    ASSERT_TRUE(list.GetColumn(1, &column));
    EXPECT_EQ(column.cx, 100);
    EXPECT_EQ(column.fmt, LVCFMT_CENTER);
    EXPECT_FALSE(list.GetColumn(2, &column));
    EXPECT_STREQ(list.GetItemTextStatic(2, 1), "h");
    EXPECT_GT(list.GetStringWidth(" "), 0);
    EXPECT_GT(list.GetStringWidth("ab"), list.GetStringWidth("a"));
    const HWND header = list.GetHeader();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0), 2);

    // Sorted by the rows' lParam, last first; the selection stays on its row.
    ASSERT_TRUE(list.SortItems([](LPARAM a, LPARAM b, LPARAM order) { return int(order * (a - b)); }, -1));
    std::string sorted;
    for (int i = 0; i < 8; ++i) sorted += list.GetItemTextStatic(i, 1);
    EXPECT_EQ(sorted, "hgfedcba");
    EXPECT_STREQ(list.GetItemTextStatic(list.GetNextItem(-1, LVNI_SELECTED), 1), "a");

    // Hit tests and rectangles follow the scroll: 5 rows show under the header.
    LVHITTESTINFO hit{};
    hit.pt = POINT{50, 25};
    EXPECT_EQ(list.HitTest(&hit), 0);
    EXPECT_EQ(hit.iSubItem, 1);
    ui::set_list_view_scroll(list.Window(), 9, 0);
    EXPECT_EQ(SendMessageA(list.Window(), LVM_GETTOPINDEX, 0, 0), 3);  // kept inside the rows
    EXPECT_EQ(list.HitTest(&hit), 3);
    hit.pt = POINT{150, 25};  // right of the columns
    EXPECT_EQ(list.HitTest(&hit), -1);
    ASSERT_TRUE(list.GetItemRect(3, &r, LVIR_BOUNDS));
    EXPECT_EQ(r.top, ui::kListHeaderHeight);

    cDlgListView unbound;
    EXPECT_EQ(unbound.GetNextItem(-1, LVNI_SELECTED), -1);
    EXPECT_EQ(unbound.HitTest(&hit), -1);
    EXPECT_EQ(unbound.GetHeader(), nullptr);
    EXPECT_FALSE(unbound.GetItemRect(0, &r, LVIR_BOUNDS));
}

TEST_F(DlgItems, ToolTipKeepsTheTextsOfItsTools) {
    ui::DialogTemplate t;
    t.w = 100;
    t.h = 60;
    t.controls = {{1, ui::ControlKind::Button, "b", 5, 5, 50, 14, 0, ""}};
    open_page(t, trk_test::host_proc);
    cDlgToolTip tip;
    EXPECT_FALSE(tip.AddTool(item(1), "x"));  // no window yet
    ASSERT_TRUE(tip.Create(page));
    EXPECT_EQ(GetParent(tip.Window()), page);
    EXPECT_FALSE(IsWindowVisible(tip.Window()));
    EXPECT_TRUE(tip.AddTool(item(1), "按钮"));
    EXPECT_TRUE(tip.AddTool(item(1), "提示"));  // the same tool again replaces its text
    EXPECT_EQ(SendMessageA(tip.Window(), TTM_GETTOOLCOUNT, 0, 0), 1);
    bool always = false;
    EXPECT_EQ(ui::tool_tip_text(item(1), &always), "提示");
    EXPECT_TRUE(always);
    EXPECT_EQ(ui::tool_tip_text(page), "");
    const HWND window = tip.Window();
    tip.Destroy();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(ui::tool_tip_text(item(1)), "");
}

}  // namespace
