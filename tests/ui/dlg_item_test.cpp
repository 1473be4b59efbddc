// The control wrappers: bound to a test dialog holding one control of each kind, and unbound.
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

}  // namespace
