// Settings pages 5, 6, 7, 10 and 11: the message font, file reading and effects, the game pad,
// the message window's colours, and the automatic saves.
#include <algorithm>
#include <cmath>

#include "core/config.h"
#include "core/env_config.h"
#include "graphics/glyph_font.h"
#include "input/dinput_manager.h"
#include "platform/os/system.h"
#include "platform/window/window.h"
#include "resources/settings_dialogs.h"
#include "scene/text_sprites.h"
#include "ui/config_pages.h"
#include "ui/config_sheet.h"

using namespace pf;

namespace {

// Loads stored settings into dialog controls and writes the user's choices back. On each page Init
// binds the controls by id and fills them from g_env_config, OnCommand answers clicks and list
// changes, and Apply reads the controls and stores the result, so Init has to run first. The font
// and window pages also show a sample text: one swaps the sample's font, the other also blends its
// colours into a background brush. Both own these GDI objects until Release, while colours being
// edited wait in members for Apply.
bool clicked(WPARAM wParam, std::initializer_list<int> ids) {
    if (HIWORD(wParam) != BN_CLICKED) return false;
    for (int id : ids)
        if (LOWORD(wParam) == id) return true;
    return false;
}

const cFontList* font_list() { return g_glyph_font ? g_glyph_font->GetList() : nullptr; }

// Code points of a UTF-8 name (pad names come from SDL in UTF-8).
std::size_t code_points(const char* s) {
    // Bytes of the form 10xxxxxx continue a character and are not counted. "ア" is the three bytes
    // E3 82 A2 and counts as 1. The string must not be null.
    std::size_t n = 0;
    for (; *s; ++s)
        if ((static_cast<unsigned char>(*s) & 0xC0) != 0x80) ++n;
    return n;
}

cRgb rgb_of(COLORREF c) { return cRgb{GetRValue(c), GetGValue(c), GetBValue(c)}; }
COLORREF colorref(const cRgb& c) { return RGB(c.r, c.g, c.b); }

}  // namespace

// An index outside the list gives the first face, including the -1 of a list box without a
// selection. The sign is tested before the cast, since -1 as u32 would be a huge index.
const char* sample_face(i32 index) {
    const cFontList* list = font_list();
    if (!list || list->count == 0) return "";
    return list->Name(index >= 0 && u32(index) < list->count ? u32(index) : 0);
}

// The height of 26 matches the size cConfigPageFont::Apply sets for the game's font. The caller
// owns the handle and has to free it with DeleteObject.
HFONT make_sample_font(const char* face) {
    return CreateFontA(26, 0, 0, 0, 0, 0, 0, 0, GB2312_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       ANTIALIASED_QUALITY, 2 /* VARIABLE_PITCH */, face);
}

u8 mix_sample_channel(int opacity, u8 window, u8 base) {
    // The factor is kept in single precision: at 255 it lies just above 1, so a dark window
    // channel over a light base can come out one lower.
    const float f = float(double(opacity) * 0.003921569);
    // With opacity 128, window 100 and base 240 the sum is about 169.7 and gives 169. With opacity
    // 255, window 10 and base 200 it is just under 10 and gives 9. The clamp keeps the value in
    // byte range before the cast.
    return u8(std::clamp(std::trunc(double(window) * double(f) + double(base) * (1.0 - double(f))), 0.0, 255.0));
}

bool cPageColorChooser::Choose(HWND owner, int palette_entries, cRgb* out) {
    // The text palette's entries from 16 on become the dialog's custom colours. The limit of 16 is
    // the size ChooseColor expects of this array; slots past palette_entries keep what they held.
    for (int i = 0; i < palette_entries && i < 16; ++i) {
        const cTextColour c = text_palette_colour(u16(16 + i), false);
        m_custom[i] = RGB(c.r, c.g, c.b);
    }
    CHOOSECOLORA cc{};
    cc.lStructSize = sizeof cc;
    cc.hwndOwner = owner;
    cc.rgbResult = m_last;
    cc.lpCustColors = m_custom;
    cc.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ENABLEHOOK;
    cc.lpfnHook = choose_color_hook;
    // ChooseColorA also returns false when the user cancels. Then m_last and *out stay as they
    // were, so callers can leave their own colour alone.
    if (!ChooseColorA(&cc)) return false;
    // Kept in the member so that the next call opens on the colour chosen last.
    m_last = cc.rgbResult;
    if (out) *out = rgb_of(m_last);
    return true;
}

// Page 5.

void cConfigPageFont::Init(HWND page) {
    m_page = page;
    g_env_config.SetFontList(g_glyph_font ? g_glyph_font->GetList() : nullptr);
    m_list.Bind(page, 1147);
    m_sample.Bind(page, 1197);
    if (const cFontList* list = font_list())
        for (u32 i = 0; i < list->count; ++i) m_list.AddString(list->Name(i));
    // The list was filled in font order, so the stored font index serves directly as the list
    // position.
    m_list.SetCurSel(g_env_config.GetFontIndex());
    MakeSampleFont();
}

void cConfigPageFont::MakeSampleFont() {
    // The old font goes first, or each change of selection would leak one handle.
    Release();
    // With no selection (a stored index outside the list) the sample shows the first face.
    m_font = make_sample_font(sample_face(m_list.GetCurSel()));
    if (HWND w = m_sample.Window()) SendMessageA(w, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), TRUE);
}

bool cConfigPageFont::OnCommand(WPARAM wParam) {
    if (LOWORD(wParam) != 1147 || HIWORD(wParam) != LBN_SELCHANGE) return false;
    MakeSampleFont();
    return true;
}

void cConfigPageFont::OnPaint() {
    if (HWND w = m_sample.Window()) SendMessageA(w, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), TRUE);
}

void cConfigPageFont::Apply() {
    const int s = m_list.GetCurSel();
    // Nothing chosen leaves the font and its entries as they are.
    if (s < 0) return;
    // Size 26 and weight 400 go both to the live font and to the config entries below, so the two
    // must be changed together.
    if (g_glyph_font) g_glyph_font->SetFont(u32(s), 26, 400);
    if (g_config) {
        g_config->Set(cfg::TRK_FONTPOS, s);
        g_config->Set(cfg::TRK_FONTSIZE, 26);
        g_config->Set(cfg::TRK_FONTWEIGHT, 400);
    }
    g_env_config.SetFontIndex(s);
}

void cConfigPageFont::Release() {
    // The control is told to drop the font before the handle is deleted, because WM_SETFONT does
    // not hand over ownership. Clearing m_font makes a second Release harmless, which
    // MakeSampleFont relies on.
    if (HWND w = m_sample.Window()) SendMessageA(w, WM_SETFONT, 0, FALSE);
    if (m_font) DeleteObject(m_font);
    m_font = nullptr;
}

// Page 6.

void cConfigPagePerformance::SetVersion(u32 major, u32 minor) {
    m_major = major;
    m_minor = minor;
    // A version set before Init wins: Init then skips the system query.
    m_version_set = true;
}

void cConfigPagePerformance::Init(HWND page) {
    m_page = page;
    m_all.Bind(page, 1213);
    m_chunked.Bind(page, 1214);
    m_effects.Bind(page, 1215);
    m_async.Bind(page, 1159);
    m_no_movie.Bind(page, 1216);
    const bool chunked = g_env_config.GetChunkedRead() != 0;
    m_chunked.SetCheck(chunked);
    m_all.SetCheck(!chunked);
    m_effects.SetCheck(g_env_config.GetEffectOn() != 0);
    m_no_movie.SetCheck(g_env_config.GetMovieOff() != 0);
    if (!m_version_set) {
        OSVERSIONINFOA v{};
        v.dwOSVersionInfoSize = sizeof v;
        if (GetVersionExA(&v)) SetVersion(v.dwMajorVersion, v.dwMinorVersion);
    }
    // Reading at the same time is offered only where the original offered it (2000 and XP).
    if (m_major == 5 && (m_minor == 0 || m_minor == 1)) {
        m_async.SetCheck(g_env_config.GetAsyncRead() != 0);
    } else {
        // The box is cleared as well as disabled because Apply reads it either way. On version
        // 6.1, for instance, Apply therefore stores 0 even if 1 was stored before.
        m_async.SetCheck(false);
        m_async.Enable(false);
    }
}

bool cConfigPagePerformance::OnCommand(WPARAM wParam) { return clicked(wParam, {1150, 1156, 1159, 1213, 1214, 1215, 1216}); }

void cConfigPagePerformance::Apply() {
    // If neither radio button is set, the stored read mode stays.
    if (m_all.GetCheck()) g_env_config.SetChunkedRead(0);
    else if (m_chunked.GetCheck()) g_env_config.SetChunkedRead(1);
    g_env_config.SetEffectOn(m_effects.IsChecked() ? 1 : 0);
    g_env_config.SetAsyncRead(m_async.IsChecked() ? 1 : 0);
    g_env_config.SetMovieOff(m_no_movie.IsChecked() ? 1 : 0);
}

// Page 7.

void cConfigPagePad::Init(HWND page) {
    m_page = page;
    m_on.Bind(page, 1217);
    m_pad.Bind(page, 1218);
    m_speed.Bind(page, 1219);
    const int labels[4] = {1230, 1231, 1232, 1233};
    for (int i = 0; i < 4; ++i) m_labels[i].Bind(page, labels[i]);
    m_on.SetCheck(g_env_config.GetJoyOn() != 0);
    m_speed.SetRange(1, 32);
    m_speed.SetTic(15);
    m_speed.SetPos(g_env_config.GetJoySpeed());
    // Without an input manager the count is 0 and the page takes the same path as with no pad
    // connected.
    const i32 count = g_dinput ? g_dinput->GetPadCount() : 0;
    for (i32 n = 0; n < count; ++n) {
        const char* name = g_dinput->GetPadName(n);
        // Names under three characters are replaced by a fixed label. The test counts characters,
        // not bytes: two katakana take six bytes but still count as 2.
        m_pad.AddString(code_points(name) < 3 ? "ゲームパット" : name);
    }
    if (count == 0) {
        // The box is cleared too, so Apply stores the pad as off when none is connected.
        m_on.SetCheck(false);
        m_on.Enable(false);
        m_pad.Enable(false);
        m_speed.Enable(false);
        for (const cDlgStatic& s : m_labels) s.Enable(false);
        return;
    }
    // A stored pad that is not there (or -1, none) selects the first pad.
    const i32 stored = g_env_config.GetJoyType();
    // With two pads, a stored 1 selects the second, while a stored 2 falls back to the first.
    m_pad.SetCurSel(stored >= 0 && stored < count ? stored : 0);
    EnableRule();
}

void cConfigPagePad::EnableRule() {
    // Pad list, speed and labels follow the on box. Init calls this after setting the box,
    // OnCommand after each click on it.
    const bool on = m_on.IsChecked();
    m_pad.Enable(on);
    m_speed.Enable(on);
    for (const cDlgStatic& s : m_labels) s.Enable(on);
}

bool cConfigPagePad::OnCommand(WPARAM wParam) {
    if (clicked(wParam, {1217})) {
        EnableRule();
        return true;
    }
    return LOWORD(wParam) == 1218 && HIWORD(wParam) == CBN_SELCHANGE;
}

void cConfigPagePad::Apply() {
    g_env_config.SetJoyOn(m_on.IsChecked() ? 1 : 0);
    g_env_config.SetJoySpeed(m_speed.GetPos());
    g_env_config.SetJoyType(m_pad.GetCurSel());
}

// Page 10.

void cConfigPageWindow::Init(HWND page) {
    m_page = page;
    // The menu colour stands for what lies behind the message window; the sample is blended over
    // it.
    m_base = GetSysColor(COLOR_MENU);
    m_alpha.Bind(page, 1165);
    m_window_color.Bind(page, 1265);
    m_name_color.Bind(page, 1192);
    m_character.Bind(page, 1262);
    m_anti_alias.Bind(page, 1263);
    m_shadow.Bind(page, 1264);
    m_sample.Bind(page, 1266);
    m_frame.Bind(page, 1267);
    m_sample_label.Bind(page, 1268);
    m_tooltips.Bind(page, 1277);
    m_common.Bind(page, 1288);
    m_per_character.Bind(page, 1289);
    m_alpha.SetRange(0, 255);
    m_alpha.SetPos(g_env_config.GetWindowAlpha());
    const cEnvColor w = g_env_config.GetWindowColor();
    m_window = cRgb{w.red, w.green, w.blue};
    // Needs the slider position, m_window and m_base, all set above.
    MakeSampleBrush();
    // This entry takes position 0 and the names follow, and the position is used directly as the
    // index into m_colors. Entry 7 also serves as the common colour.
    m_character.AddString("系统设定");
    for (const char* name : kWindowCharacterNames) m_character.AddString(name);
    for (i32 k = 0; k < 8; ++k) {
        const cEnvColor c = g_env_config.GetCharTextColor(k);
        m_colors[std::size_t(k)] = cRgb{c.red, c.green, c.blue};
    }
    m_character.SetCurSel(0);
    m_anti_alias.SetCheck(g_env_config.GetTextAntiAlias() != 0);
    m_shadow.SetCheck(g_env_config.GetTextShadowOn() != 0);
    const bool common = g_env_config.GetCommonTextColor() == 1;
    m_common.SetCheck(common);
    m_per_character.SetCheck(!common);
    if (common) m_character.Enable(false);
    m_tooltips.SetCheck(g_env_config.GetTooltipsOn() != 0);
    m_font = make_sample_font(sample_face(g_env_config.GetFontIndex()));
    if (HWND s = m_sample.Window()) SendMessageA(s, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), TRUE);
    m_selected = m_character.GetCurSel();
    Refresh();
}

// Blends m_window over m_base channel by channel with the slider as opacity, then replaces the
// brush. The old brush is deleted first, since this runs on every slider move.
void cConfigPageWindow::MakeSampleBrush() {
    const int p = m_alpha.GetPos();
    const COLORREF base = m_base;
    m_background = RGB(mix_sample_channel(p, m_window.r, GetRValue(base)), mix_sample_channel(p, m_window.g, GetGValue(base)),
                       mix_sample_channel(p, m_window.b, GetBValue(base)));
    if (m_brush) DeleteObject(m_brush);
    m_brush = CreateSolidBrush(m_background);
}

void cConfigPageWindow::Refresh() {
    // The brush is rebuilt before the repaint is requested, so the sample is painted with the new
    // colour.
    MakeSampleBrush();
    if (HWND s = m_sample.Window()) InvalidateRect(s, nullptr, TRUE);
    InvalidateRect(m_page, nullptr, FALSE);
}

// Besides the test, this sets the text colour and a transparent text background on the DC. The
// common colour wins over the selection, and a selection outside 0 to 7 also shows entry 7.
bool cConfigPageWindow::IsSampleControl(HDC dc, HWND control) {
    if (control != m_sample.Window()) return false;
    const cRgb& c = m_common.GetCheck() ? m_colors[7]
                    : m_selected >= 0 && m_selected < 8 ? m_colors[std::size_t(m_selected)] : m_colors[7];
    SetTextColor(dc, colorref(c));
    SetBkMode(dc, TRANSPARENT);
    return true;
}

// The page keeps ownership of the brush; the next MakeSampleBrush or Release deletes it, so
// callers must not.
HBRUSH cConfigPageWindow::GetSampleBrush(HDC dc) {
    SetBkColor(dc, m_background);
    return m_brush;
}

void cConfigPageWindow::OnHScroll() { Refresh(); }

bool cConfigPageWindow::ChooseWindowColor() {
    cRgb chosen{};
    // On cancel the window colour and brush stay unchanged.
    if (!m_window_chooser.Choose(m_page, 9, &chosen)) return false;
    m_window = chosen;
    MakeSampleBrush();
    return true;
}

bool cConfigPageWindow::ChooseNameColor() {
    cRgb chosen{};
    if (!m_name_chooser.Choose(m_page, 9, &chosen)) return false;
    // Writes to the entry the sample is showing. With separate colours and no valid selection
    // nothing is stored.
    if (m_common.GetCheck()) m_colors[7] = chosen;
    else if (m_selected >= 0 && m_selected < 8) m_colors[std::size_t(m_selected)] = chosen;
    Refresh();
    return true;
}

bool cConfigPageWindow::OnCommand(WPARAM wParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == 1265) return ChooseWindowColor();
    if (id == 1192) return ChooseNameColor();
    if (id == 1262 && code == CBN_SELCHANGE) {
        m_selected = m_character.GetCurSel();
        Refresh();
        return true;
    }
    if (clicked(wParam, {1263, 1264, 1277})) return true;
    if (id == 1288 || id == 1289) {
        // The character list is usable just while the colours are separate.
        m_character.Enable(!m_common.GetCheck());
        return false;
    }
    return false;
}

void cConfigPageWindow::Apply() {
    g_env_config.SetWindowAlpha(m_alpha.GetPos());
    g_env_config.SetTextAntiAlias(m_anti_alias.IsChecked() ? 1 : 0);
    g_env_config.SetTextShadowOn(m_shadow.IsChecked() ? 1 : 0);
    g_env_config.SetWindowColor(m_window.r, m_window.g, m_window.b);
    for (i32 k = 0; k < 8; ++k) {
        const cRgb& c = m_colors[std::size_t(k)];
        // Colours 0 to 7 go to palette entries 16 to 23, the same base the colour chooser reads
        // from. The live palette changes here together with the stored settings.
        text_palette_set(16 + k, c.r, c.g, c.b);
        g_env_config.SetCharTextColor(k, c.r, c.g, c.b);
    }
    g_env_config.SetTooltipsOn(m_tooltips.IsChecked() ? 1 : 0);
    g_env_config.SetCommonTextColor(m_common.GetCheck() ? 1 : 0);
}

void cConfigPageWindow::Release() {
    // The sample lets go of the font before it is deleted. Null handles afterwards allow repeated
    // calls.
    if (HWND s = m_sample.Window()) SendMessageA(s, WM_SETFONT, 0, FALSE);
    if (m_font) DeleteObject(m_font);
    if (m_brush) DeleteObject(m_brush);
    m_font = nullptr;
    m_brush = nullptr;
}

// Page 11.

void cConfigPageOther::Init(HWND page) {
    m_page = page;
    // The order of these ids ties each box to its setting; Init and Apply both address the boxes
    // by position.
    const int ids[4] = {1284, 1285, 1286, 1287};
    for (int i = 0; i < 4; ++i) m_checks[i].Bind(page, ids[i]);
    m_checks[0].SetCheck(g_env_config.GetChoiceAutoSave() != 0);
    m_checks[1].SetCheck(g_env_config.GetDayAutoSave() != 0);
    m_checks[2].SetCheck(g_env_config.GetKeepChoiceColor() != 0);
    m_checks[3].SetCheck(g_env_config.GetKeepReadColor() != 0);
}

bool cConfigPageOther::OnCommand(WPARAM wParam) { return clicked(wParam, {1284, 1285, 1286, 1287}); }

void cConfigPageOther::Apply() {
    g_env_config.SetChoiceAutoSave(m_checks[0].IsChecked() ? 1 : 0);
    g_env_config.SetDayAutoSave(m_checks[1].IsChecked() ? 1 : 0);
    g_env_config.SetKeepChoiceColor(m_checks[2].IsChecked() ? 1 : 0);
    g_env_config.SetKeepReadColor(m_checks[3].IsChecked() ? 1 : 0);
}
