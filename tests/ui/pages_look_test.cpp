// Settings pages 5, 6, 7, 10 and 11, and the pages the sheet does not show (4, 8, 9).
#include <cstring>

#include "graphics/glyph_font.h"
#include "input/dinput_manager.h"
#include "platform/font/gdi.h"
#include "platform/input/input_state.h"
#include "tests/ui/ui_fixture.h"

namespace {

using namespace pf;
using trk_test::g_changed_count;

// Opens settings pages in the test host, works their controls as a user would, applies them and
// checks what reached the settings and the live objects. A page takes its starting state from the
// settings when it opens, so a test stores its values first and calls open_page after. The font,
// pad and config objects are globals that a test creates as it needs them and that the fixture
// deletes at the end. Tests that run several cases destroy the page at the end of a case, so that
// the next one opens on fresh settings.
class LookPages : public trk_test::PageTest {
protected:
    // A test creates just the globals its page needs; deleting a null pointer does nothing, so the
    // others cost nothing here. Setting them to null keeps the next test from reaching a deleted
    // object.
    void TearDown() override {
        delete g_glyph_font;
        g_glyph_font = nullptr;
        delete g_dinput;
        g_dinput = nullptr;
        delete g_config;
        g_config = nullptr;
        input::test::reset();
        PageTest::TearDown();
    }
    // A glyph font whose list holds `faces` (the faces need not exist: SetFont substitutes).
    void fonts(std::vector<const char*> faces) {
        // The old pointer is overwritten without a delete, so call this once in a test.
        g_glyph_font = new cGlyphFont;
        cFontList* list = g_glyph_font->GetList();
        list->count = u32(faces.size());
        // Names lie in slots of equal size, name i at i * SLOT. The strcpy below checks no length,
        // so a face and its closing zero must fit in one slot.
        list->names = std::make_unique<char[]>(faces.size() * cFontList::SLOT);
        for (std::size_t i = 0; i < faces.size(); ++i) std::strcpy(list->names.get() + i * cFontList::SLOT, faces[i]);
    }
    // Needs g_dinput to be null, because the pointer is overwritten. The pads are added before
    // Create and CreateJoysticks run, so that these can find them.
    void pads(std::vector<const char*> names) {
        input::test::reset();
        for (const char* n : names) input::test::add_pad(n);
        g_dinput = new cDInput;
        ASSERT_TRUE(g_dinput->Create());
        g_dinput->CreateJoysticks(2);
    }
    // A control without state gives an empty list, the same answer as a control with no entries.
    std::vector<std::string> items(int id) const {
        const auto c = ui::control_state(item(id));
        return c ? c->items : std::vector<std::string>{};
    }
};

TEST_F(LookPages, FontPageAppliesTheChosenFace) {
    fonts({"Alpha", "Beta", "Gamma"});
    g_config = new cTRKConfig;
    // The index counts from 0 in the list above, so 1 preselects "Beta" and the later choice of 2
    // is "Gamma".
    g_env_config.SetFontIndex(1);
    open_page(IDD_CONFIG_FONT, config_page_font_proc);
    EXPECT_EQ(items(1147), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(selection(1147), 1);
    EXPECT_NE(ui::control_state(item(1197))->font, nullptr);  // the sample has a font of its own
    ui::user_select(item(1147), 2);
    EXPECT_EQ(g_changed_count, 1);
    apply();
    // Apply has to reach three places: the live glyph font, the font values in g_config and the
    // index in g_env_config.
    EXPECT_EQ(g_glyph_font->GetFaceIndex(), 2u);
    EXPECT_EQ(g_glyph_font->GetHeight(), 26);
    EXPECT_EQ(g_config->Get(cfg::TRK_FONTPOS), 2);
    EXPECT_EQ(g_config->Get(cfg::TRK_FONTSIZE), 26);
    EXPECT_EQ(g_config->Get(cfg::TRK_FONTWEIGHT), 400);
    EXPECT_EQ(g_env_config.GetFontIndex(), 2);
}

TEST_F(LookPages, FontIndexOutsideTheListChangesNothing) {
    fonts({"Alpha", "Beta", "Gamma"});
    g_config = new cTRKConfig;
    // One index past the three faces and one below them. Neither selects an entry, and Apply must
    // leave the stored index as it is rather than replace it with a valid one.
    for (i32 stored : {7, -1}) {
        SCOPED_TRACE(stored);
        g_env_config.SetFontIndex(stored);
        open_page(IDD_CONFIG_FONT, config_page_font_proc);
        EXPECT_EQ(selection(1147), -1);
        EXPECT_NE(ui::control_state(item(1197))->font, nullptr);  // the first face's sample
        apply();
        EXPECT_EQ(g_env_config.GetFontIndex(), stored);
        // Applying a chosen face stores 26 here, as the test above shows; 1 means that Apply wrote
        // no font values.
        EXPECT_EQ(g_config->Get(cfg::TRK_FONTSIZE), 1);
        DestroyWindow(page);
    }
}

TEST_F(LookPages, PerformancePageOffersAsyncReadOnlyOn2000AndXp) {
    struct Case {
        u32 major, minor;
        bool offered;
    };
    // Versions 5.0 and 5.1 are Windows 2000 and XP; 4.10 and 6.1 check the neighbours on both
    // sides.
    for (const Case& c : std::vector<Case>{{4, 10, false}, {5, 0, true}, {5, 1, true}, {6, 1, false}}) {
        SCOPED_TRACE(c.major * 100 + c.minor);
        // Stored as on in each case, so that where the option is not offered the test sees Apply
        // turn it to 0.
        g_env_config.SetAsyncRead(1);
        const ui::DialogTemplate* t = trk_resources().dialog("#124");
        // The dialog procedure is a lambda without captures, which can use static locals but not
        // ordinary ones. The version is therefore copied into statics on each pass, before the
        // page opens.
        static cConfigPagePerformance* made;
        static u32 major, minor;
        major = c.major;
        minor = c.minor;
        auto proc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> INT_PTR {
            if (m == WM_INITDIALOG) {
                made = new cConfigPagePerformance;
                // The version has to be in place before Init, which sets up the controls for it.
                made->SetVersion(major, minor);
                made->Init(w);
                return TRUE;
            }
            // Any WM_NOTIFY counts as Apply here; the test on made skips one that comes before the
            // page object exists or after it is deleted.
            if (m == WM_NOTIFY && made) made->Apply();
            if (m == WM_DESTROY) {
                delete made;
                made = nullptr;
            }
            return FALSE;
        };
        open_page(*t, proc);
        EXPECT_EQ(enabled(1159), c.offered);
        EXPECT_EQ(checked(1159), c.offered);
        apply();
        EXPECT_EQ(g_env_config.GetAsyncRead(), c.offered ? 1 : 0);
        DestroyWindow(page);
    }
}

TEST_F(LookPages, PadPage) {
    struct Case {
        std::vector<const char*> pads;
        i32 stored_type;
        std::vector<std::string> listed;
        int selected;
        bool usable;
        i32 joy_type_after;
    };
    // Without a pad nothing is listed, the controls are off, and Apply stores 0 for on and -1 for
    // the type. The two-character names "XY" and "手柄" are both listed as "ゲームパット", the longer ones
    // under their own names. A stored type of 3 with one pad, or -1 with two, selects entry 0, and
    // Apply stores that 0.
    const std::vector<Case> cases = {
        {{}, 0, {}, -1, false, -1},
        {{"XY"}, 0, {"ゲームパット"}, 0, true, 0},
        {{"手柄"}, 3, {"ゲームパット"}, 0, true, 0},  // two code points; a stored pad that is gone gives the first
        {{"Pad One", "Pad Two"}, 1, {"Pad One", "Pad Two"}, 1, true, 1},
        {{"Pad One", "Pad Two"}, -1, {"Pad One", "Pad Two"}, 0, true, 0},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        pads(c.pads);
        g_env_config.SetJoyOn(1);
        g_env_config.SetJoyType(c.stored_type);
        g_env_config.SetJoySpeed(5);
        open_page(IDD_CONFIG_PAD, config_page_pad_proc);
        EXPECT_EQ(items(1218), c.listed);
        EXPECT_EQ(selection(1218), c.selected);
        for (int id : {1217, 1218, 1219, 1230, 1231, 1232, 1233}) EXPECT_EQ(enabled(id), c.usable) << id;
        // The speed is shown even when no pad is there and the bar is disabled.
        EXPECT_EQ(track_pos(1219), 5);
        apply();
        EXPECT_EQ(g_env_config.GetJoyOn(), c.usable ? 1 : 0);
        EXPECT_EQ(g_env_config.GetJoyType(), c.joy_type_after);
        DestroyWindow(page);
        // Deleted within the loop because pads() overwrites the pointer for the next case.
        delete g_dinput;
        g_dinput = nullptr;
    }
}

TEST_F(LookPages, SampleBrushMixesTheWindowColourOverTheMenuColour) {
    struct Case {
        int opacity;
        u8 window, base, expect;
    };
    // Opacity 0 gives the base unchanged, 77 over 200 staying 200. Opacity 255 gives the window
    // colour, except that rounding may cost a level: 90 over 0 stays 90, but 1 over 255 becomes 0.
    // Halfway, 128 of 255 over 0 gives 128.
    for (const Case& c : std::vector<Case>{{0, 77, 200, 200}, {0, 0, 13, 13}, {255, 1, 255, 0}, {128, 255, 0, 128}, {255, 90, 0, 90}})
        EXPECT_EQ(mix_sample_channel(c.opacity, c.window, c.base), c.expect) << c.opacity << " " << int(c.window);
    // With opacity 0 the sample must start as the plain menu colour, with nothing of the window
    // colour mixed in.
    g_env_config.SetWindowAlpha(0);
    open_page(IDD_CONFIG_WINDOW, config_page_window_proc);
    EXPECT_EQ(g_config_sheet->Window()->SampleBackground(), GetSysColor(COLOR_MENU));
    track(1165, 255);  // the sample follows the opacity at once
    const cEnvColor w = g_env_config.GetWindowColor();
    EXPECT_EQ(GetRValue(g_config_sheet->Window()->SampleBackground()), mix_sample_channel(255, w.red, 212));
    EXPECT_EQ(g_changed_count, 1);
}

TEST_F(LookPages, WindowPageColoursRadiosAndApply) {
    // Red is ten times the slot number, so a colour tells which slot it came from: 70 is slot 7,
    // the common colour, and 20 is slot 2.
    for (i32 k = 0; k < 8; ++k) g_env_config.SetCharTextColor(k, u8(10 * k), 0, 0);
    g_env_config.SetCommonTextColor(1);
    open_page(IDD_CONFIG_WINDOW, config_page_window_proc);
    EXPECT_FALSE(enabled(1262));
    EXPECT_FALSE(visible(1265));  // the window-colour button is hidden by its template
    // Eight slots are stored but seven are listed; the common colour in slot 7 is no entry of the
    // list.
    EXPECT_EQ(items(1262).size(), 7u);
    // The sample asks its page for the common colour while the common setting is chosen.
    ui::prepare_statics(page);
    auto look = ui::control_state(item(1266))->look;
    EXPECT_EQ(look.text, RGB(70, 0, 0));
    EXPECT_TRUE(look.has_brush);
    // Switching the radio buttons alone does not mark the sheet changed.
    ui::user_click(item(1289));
    EXPECT_TRUE(enabled(1262));
    EXPECT_EQ(g_changed_count, 0);
    ui::user_select(item(1262), 2);
    EXPECT_EQ(g_changed_count, 1);
    // The look is a snapshot taken when the statics are prepared, so it is prepared again after
    // the choice changed.
    ui::prepare_statics(page);
    EXPECT_EQ(ui::control_state(item(1266))->look.text, RGB(20, 0, 0));
    ui::user_click(item(1264));
    apply();
    for (i32 k = 0; k < 8; ++k) {
        // Apply copies slot k to palette entry 16 + k; entry 18, for example, gets red 20.
        const cTextColour c = text_palette_colour(u16(16 + k), false);
        EXPECT_EQ(c.r, 10 * k) << k;
    }
    // The radio switch did not mark the sheet changed, yet Apply stores it.
    EXPECT_EQ(g_env_config.GetCommonTextColor(), 0);
}

TEST_F(LookPages, OtherPageFourChecksInOrder) {
    // On and off alternate, so two neighbouring boxes bound the wrong way round would show.
    g_env_config.SetChoiceAutoSave(1);
    g_env_config.SetDayAutoSave(0);
    g_env_config.SetKeepChoiceColor(1);
    g_env_config.SetKeepReadColor(0);
    open_page(IDD_CONFIG_OTHER, config_page_other_proc);
    EXPECT_EQ((std::vector<bool>{checked(1284), checked(1285), checked(1286), checked(1287)}),
              (std::vector<bool>{true, false, true, false}));
    // Each click flips one box and marks the sheet changed once, so Apply must store the exact
    // opposite of the four starting values.
    for (int id : {1284, 1285, 1286, 1287}) ui::user_click(item(id));
    EXPECT_EQ(g_changed_count, 4);
    apply();
    EXPECT_EQ((std::vector<int>{g_env_config.GetChoiceAutoSave(), g_env_config.GetDayAutoSave(),
                                g_env_config.GetKeepChoiceColor(), g_env_config.GetKeepReadColor()}),
              (std::vector<int>{0, 1, 0, 1}));
}

TEST_F(LookPages, ImagePageValueTexts) {
    // The text is the stored value divided by 100000, with three decimals: 1000 shows as 0.010.
    g_env_config.SetTexturePos(1000, -1000);
    g_env_config.SetTextureFilter(2);
    open_page(IDD_CONFIG_IMAGE, config_page_image_proc);
    EXPECT_EQ(text(1235), "0.010");
    EXPECT_EQ(text(1236), "-0.010");
    EXPECT_TRUE(checked(1142));
    // Moving the bar rewrites its text at once; the stored x follows at Apply.
    track(1168, 0);
    EXPECT_EQ(text(1235), "0.000");
    ui::user_click(item(1131));
    apply();
    EXPECT_EQ(g_env_config.GetTexturePos().x, 0);
    EXPECT_EQ(g_env_config.GetTextureFilter(), 0);
}

TEST_F(LookPages, MousePageWheelRule) {
    g_env_config.SetWheelButtonOn(0);
    g_env_config.SetWheelButtonMode(4);
    g_env_config.SetRightButtonMode(1);
    open_page(IDD_CONFIG_MOUSE, config_page_mouse_proc);
    EXPECT_TRUE(checked(1211));
    EXPECT_TRUE(checked(1146));
    EXPECT_FALSE(enabled(1212));
    // Control 1212 is disabled while the wheel setting is off, and this click enables it before
    // anything is applied.
    ui::user_click(item(1209));
    EXPECT_TRUE(enabled(1212));
    // This choice turns the stored mode 4 into 6 at Apply.
    ui::user_click(item(1158));
    apply();
    EXPECT_EQ(g_env_config.GetWheelButtonOn(), 1);
    EXPECT_EQ(g_env_config.GetWheelButtonMode(), 6);
}

// Page 8 has no template of its own; this one holds its controls.
TEST_F(LookPages, AppearancePageAppliesElevenColours) {
    ui::DialogTemplate t;
    t.caption = "外观";
    t.w = 171;
    t.h = 170;
    t.style = WS_CHILD;
    using ui::ControlKind;
    t.controls = {
        {1156, ControlKind::CheckBox, "a", 5, 5, 60, 10, 0, ""},   {1150, ControlKind::CheckBox, "b", 5, 17, 60, 10, 0, ""},
        {1261, ControlKind::CheckBox, "c", 5, 29, 60, 10, 0, ""},  {1260, ControlKind::CheckBox, "d", 5, 41, 60, 10, 0, ""},
        {1151, ControlKind::CheckBox, "e", 5, 53, 60, 10, 0, ""},  {1157, ControlKind::CheckBox, "f", 5, 65, 60, 10, 0, ""},
        {1129, ControlKind::Radio, "g", 5, 77, 60, 10, 0, ""},     {1135, ControlKind::Radio, "h", 70, 77, 60, 10, 0, ""},
        {1184, ControlKind::ComboBox, "", 5, 90, 100, 12, 0, ""},  {1193, ControlKind::Button, "颜色", 110, 90, 40, 14, 0, ""},
        {1244, ControlKind::Static, "月港物语", 5, 110, 150, 20, 0, ""},
    };
    // Green is k + 1 and so never 0; a palette entry that Apply skipped cannot pass for slot 0.
    for (i32 k = 0; k < 11; ++k) g_env_config.SetCharTextColor(k, 0, u8(k + 1), 0);
    g_env_config.SetCommonTextColor(0);
    open_page(t, config_page_appearance_proc);
    // Ten of the eleven slots are listed. With the common setting off, the sample shows slot 0,
    // green 1.
    EXPECT_EQ(items(1184).size(), 10u);
    ui::prepare_statics(page);
    const auto look = ui::control_state(item(1244))->look;
    EXPECT_EQ(look.text, RGB(0, 1, 0));
    EXPECT_EQ(look.brush, RGB(128, 128, 128));  // the stock grey brush
    apply();
    for (i32 k = 0; k < 11; ++k) EXPECT_EQ(text_palette_colour(u16(16 + k), false).g, k + 1) << k;
}

}  // namespace
