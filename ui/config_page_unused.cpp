// The settings pages the sheet does not show: 4 (mouse), 8 (appearance, without a template of
// its own) and 9 (image). They work as the others do once a sheet lists them.
#include <cstdio>

#include "core/env_config.h"
#include "platform/window/window.h"
#include "resources/settings_dialogs.h"
#include "scene/text_sprites.h"
#include "ui/config_pages.h"

using namespace pf;

namespace {

// Carries mouse, appearance and image settings between g_env_config and dialog controls. Init
// binds and fills the controls, OnCommand and OnHScroll keep the display in step with the user,
// and Apply stores what the controls and members hold. The appearance page keeps eleven colours in
// m_colors and shows one of them on a sample text, whose font it owns until Release. In the groups
// of radio buttons, the position of a button in its array is the value that is stored.
bool clicked(WPARAM wParam, std::initializer_list<int> ids) {
    if (HIWORD(wParam) != BN_CLICKED) return false;
    for (int id : ids)
        if (LOWORD(wParam) == id) return true;
    return false;
}

// SM_CMOUSEBUTTONS cannot be known here; every pointer is taken to have three buttons.
constexpr int kMouseButtons = 3;

int g_preview_counter = 0;  // the appearance page's preview step (no timer starts it)

}  // namespace

// Page 4.

void cConfigPageMouse::Init(HWND page) {
    m_page = page;
    m_right[0].Bind(page, 1210);
    m_right[1].Bind(page, 1211);
    // The order of the ids decides the stored mode: 1212 is mode 0 and 1158 is mode 6. Reordering
    // them would change the meaning of saved settings.
    const int wheel[7] = {1212, 1175, 1178, 1181, 1146, 1152, 1158};
    for (int i = 0; i < 7; ++i) m_wheel[i].Bind(page, wheel[i]);
    m_wheel_on.Bind(page, 1209);
    const i32 right = g_env_config.GetRightButtonMode(), mode = g_env_config.GetWheelButtonMode();
    // A stored value outside the range checks no button, and Apply then leaves that setting as it
    // is.
    for (int i = 0; i < 2; ++i) m_right[i].SetCheck(right == i);
    for (int i = 0; i < 7; ++i) m_wheel[i].SetCheck(mode == i);
    if (kMouseButtons < 3) {
        m_wheel_on.SetCheck(false);
        m_wheel_on.Enable(false);
        for (const cDlgRadioButton& r : m_wheel) r.Enable(false);
    } else {
        m_wheel_on.SetCheck(g_env_config.GetWheelButtonOn() != 0);
    }
    // Runs last, since it reads the box set just above.
    EnableRule();
}

// The seven wheel modes can be chosen just while the wheel box is checked.
void cConfigPageMouse::EnableRule() {
    const bool on = m_wheel_on.IsChecked();
    for (const cDlgRadioButton& r : m_wheel) r.Enable(on);
}

bool cConfigPageMouse::OnCommand(WPARAM wParam) {
    // The wheel box is handled first because it changes other controls; the remaining buttons are
    // simply reported and read in Apply.
    if (clicked(wParam, {1209})) {
        EnableRule();
        return true;
    }
    return clicked(wParam, {1210, 1211, 1212, 1175, 1178, 1181, 1146, 1152, 1158});
}

void cConfigPageMouse::Apply() {
    for (int i = 0; i < 2; ++i)
        if (m_right[i].GetCheck()) g_env_config.SetRightButtonMode(i);
    for (int i = 0; i < 7; ++i)
        if (m_wheel[i].GetCheck()) g_env_config.SetWheelButtonMode(i);
    g_env_config.SetWheelButtonOn(m_wheel_on.IsChecked() ? 1 : 0);
}

// Page 8.

void cConfigPageAppearance::Init(HWND page) {
    m_page = page;
    m_keep_choice.Bind(page, 1156);
    m_keep_read.Bind(page, 1150);
    m_character.Bind(page, 1184);
    m_shadow.Bind(page, 1261);
    m_anti_alias.Bind(page, 1260);
    m_sample.Bind(page, 1244);
    m_choice_save.Bind(page, 1151);
    m_day_save.Bind(page, 1157);
    m_common.Bind(page, 1129);
    m_per_character.Bind(page, 1135);
    m_keep_choice.SetCheck(g_env_config.GetKeepChoiceColor() != 0);
    m_keep_read.SetCheck(g_env_config.GetKeepReadColor() != 0);
    m_shadow.SetCheck(g_env_config.GetTextShadowOn() != 0);
    m_anti_alias.SetCheck(g_env_config.GetTextAntiAlias() != 0);
    m_choice_save.SetCheck(g_env_config.GetChoiceAutoSave() != 0);
    m_day_save.SetCheck(g_env_config.GetDayAutoSave() != 0);
    // Takes position 0, so a list position can be used directly as an index into m_colors.
    m_character.AddString("系统设定");
    for (const char* name : kAppearanceCharacterNames) m_character.AddString(name);
    m_character.SetCurSel(0);
    // Positions 0 to 9 are for the list and 10 is the common colour. Page 10 uses entry 7 for the
    // common colour and writes the same stored colours.
    for (i32 k = 0; k < 11; ++k) {
        const cEnvColor c = g_env_config.GetCharTextColor(k);
        m_colors[std::size_t(k)] = cRgb{c.red, c.green, c.blue};
    }
    const bool common = g_env_config.GetCommonTextColor() == 1;
    m_common.SetCheck(common);
    m_per_character.SetCheck(!common);
    m_character.Enable(!common);
    m_selected = m_character.GetCurSel();
    if (HWND s = m_sample.Window()) InvalidateRect(s, nullptr, TRUE);
    // The page owns this font, and Release frees it.
    m_font = make_sample_font(sample_face(g_env_config.GetFontIndex()));
    if (HWND s = m_sample.Window()) SendMessageA(s, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), TRUE);
}

bool cConfigPageAppearance::OnCtlColor(HDC dc, HWND control) {
    if (control != m_sample.Window()) return false;
    const bool common = m_common.GetCheck() != 0;
    // The common colour wins over the selection. A selection outside 0 to 9 falls back to entry 0,
    // so the index stays valid even at -1.
    const cRgb& c = common ? m_colors[10] : m_colors[std::size_t(m_selected >= 0 && m_selected < 10 ? m_selected : 0)];
    SetTextColor(dc, RGB(c.r, c.g, c.b));
    SetBkMode(dc, TRANSPARENT);
    return true;
}

// Stores the choice where OnCtlColor looks for it: entry 10 while the common button is set,
// otherwise the selected character's entry. On cancel, or without a valid selection, m_colors
// stays unchanged.
bool cConfigPageAppearance::ChooseColor() {
    cRgb chosen{};
    if (!m_chooser.Choose(m_page, 10, &chosen)) return false;
    if (m_common.GetCheck()) m_colors[10] = chosen;
    else if (m_selected >= 0 && m_selected < 10) m_colors[std::size_t(m_selected)] = chosen;
    return true;
}

bool cConfigPageAppearance::OnCommand(WPARAM wParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == 1184 && code == CBN_SELCHANGE) {
        m_selected = m_character.GetCurSel();
        // m_selected is updated first, so the repaint asked for here already uses the new
        // character's colour.
        if (HWND s = m_sample.Window()) InvalidateRect(s, nullptr, TRUE);
        return true;
    }
    if (id == 1192) return false;
    if (id == 1193) return ChooseColor();
    if (clicked(wParam, {1129, 1135})) {
        // Reads the button's state rather than the id, so one line serves both buttons.
        m_character.Enable(!m_common.GetCheck());
        return true;
    }
    return clicked(wParam, {1141, 1150, 1151, 1156, 1157, 1260, 1261});
}

void cConfigPageAppearance::OnHScroll() {
    if (HWND s = m_sample.Window()) InvalidateRect(s, nullptr, TRUE);
}

// Counts 0 to 10 and then starts again at 0, a cycle of eleven steps. The counter is shared by all
// instances of the page.
void cConfigPageAppearance::OnTimer() { g_preview_counter = g_preview_counter >= 10 ? 0 : g_preview_counter + 1; }

void cConfigPageAppearance::Apply() {
    g_env_config.SetKeepChoiceColor(m_keep_choice.IsChecked() ? 1 : 0);
    g_env_config.SetKeepReadColor(m_keep_read.IsChecked() ? 1 : 0);
    g_env_config.SetTextShadowOn(m_shadow.IsChecked() ? 1 : 0);
    g_env_config.SetTextAntiAlias(m_anti_alias.IsChecked() ? 1 : 0);
    g_env_config.SetChoiceAutoSave(m_choice_save.IsChecked() ? 1 : 0);
    g_env_config.SetDayAutoSave(m_day_save.IsChecked() ? 1 : 0);
    for (i32 k = 0; k < 11; ++k) {
        const cRgb& c = m_colors[std::size_t(k)];
        // The eleven colours go to palette entries 16 to 26, the common one to 26. The live
        // palette and the stored settings are changed in the same pass so that they agree.
        text_palette_set(16 + k, c.r, c.g, c.b);
        g_env_config.SetCharTextColor(k, c.r, c.g, c.b);
    }
    g_env_config.SetCommonTextColor(m_common.GetCheck() ? 1 : 0);
}

void cConfigPageAppearance::Release() {
    // The sample drops the font before the handle is deleted; the null handle makes another call
    // harmless.
    if (HWND s = m_sample.Window()) SendMessageA(s, WM_SETFONT, 0, FALSE);
    if (m_font) DeleteObject(m_font);
    m_font = nullptr;
}

// Page 9.

void cConfigPageImage::Init(HWND page) {
    m_page = page;
    m_x.Bind(page, 1168);
    m_y.Bind(page, 1172);
    const int ids[3] = {1131, 1137, 1142};
    for (int i = 0; i < 3; ++i) m_filter[i].Bind(page, ids[i]);
    m_x_value.Bind(page, 1235);
    m_y_value.Bind(page, 1236);
    const cEnvTexturePos p = g_env_config.GetTexturePos();
    for (const cDlgTrackBar* t : {&m_x, &m_y}) {
        // At the step of 0.00001 used in OnHScroll, this range is shown as -0.010 to 0.010.
        t->SetRange(-1000, 1000);
        t->SetTicFreq(100);
    }
    m_x.SetPos(p.x);
    m_y.SetPos(p.y);
    for (int i = 0; i < 3; ++i) m_filter[i].SetCheck(g_env_config.GetTextureFilter() == i);
    // Writes the two numbers for the positions just set, which the user would otherwise see only
    // after moving a slider.
    OnHScroll();
}

void cConfigPageImage::OnHScroll() {
    const float step = 0.00001f;
    char text[32];
    // Three decimals are coarser than one slider step, so about a hundred positions share a text:
    // 1000 shows 0.010, and 250 shows 0.002.
    std::snprintf(text, sizeof text, "%.3f", double(m_x.GetPos()) * double(step));
    m_x_value.SetText(text);
    std::snprintf(text, sizeof text, "%.3f", double(m_y.GetPos()) * double(step));
    m_y_value.SetText(text);
}

bool cConfigPageImage::OnCommand(WPARAM wParam) { return clicked(wParam, {1131, 1137, 1142}); }

void cConfigPageImage::Apply() {
    // The raw slider positions are stored, not the scaled numbers on display, and Init puts them
    // back unchanged.
    g_env_config.SetTexturePos(m_x.GetPos(), m_y.GetPos());
    for (int i = 0; i < 3; ++i)
        if (m_filter[i].GetCheck()) g_env_config.SetTextureFilter(i);
}
