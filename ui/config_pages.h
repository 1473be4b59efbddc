#pragma once
// The settings pages: each binds its control wrappers to its page window in Init, shows the
// stored settings, answers commands (true: the sheet is to be marked changed) and writes the
// settings record in Apply.
#include <array>

#include "core/types.h"
#include "ui/dlg_item.h"

struct cRgb {
    u8 r, g, b;
};

// The colour chooser of the pages: one remembered colour and its own custom colours; the first
// `palette_entries` custom colours are refilled from the text palette (entries 16 on) before it
// opens. True with the colour after OK.
class cPageColorChooser {
public:
    bool Choose(pf::HWND owner, int palette_entries, cRgb* out);

private:
    pf::COLORREF m_last = 0;
    pf::COLORREF m_custom[16] = {};
};

class cConfigPageMessage {
public:
    void Init(pf::HWND page);
    void Apply();
    bool OnCommand(pf::WPARAM wParam);
    // The binding that also offers automatic skipping (1156, 1140, 1134, 1173, 1276); nothing
    // of the sheet uses it.
    void InitWithAutoSkip(pf::HWND page);

private:
    pf::HWND m_page = nullptr;
    cDlgTrackBar m_speed, m_wait;
    cDlgCheckBox m_auto;
    cDlgStatic m_wait_slow, m_wait_fast;
    cDlgRadioButton m_skip_read, m_skip_all;
    cDlgCheckBox m_skip_allowed;
    cDlgCheckBox m_auto_skip;
    cDlgRadioButton m_auto_skip_mode[3];
    cDlgStatic m_auto_skip_label;
    bool m_with_auto_skip = false;
};

class cConfigPageSound {
public:
    void Init(pf::HWND page);
    void Apply();
    bool OnCommand(pf::WPARAM wParam);
    void OnHScroll();

private:
    void EnableRule();

    pf::HWND m_page = nullptr;
    cDlgTrackBar m_bgm_volume, m_se_volume;
    cDlgCheckBox m_bgm_on, m_se_on;
    cDlgStatic m_bgm_value, m_se_value;
    cDlgStatic m_labels[4];
    u8 m_sound_available = 0;
    u8 m_voice_available = 0;
};

class cConfigPageVoice {
public:
    void Init(pf::HWND page);
    void Apply();
    bool OnCommand(pf::WPARAM wParam);
    void OnHScroll();
    void TestVoice();
    i32 CurrentSlot() const { return m_slot; }

private:
    struct cSlot {
        u8 on;
        i32 volume;
    };
    void Store(i32 slot);
    void ShowSlot(i32 slot);
    void EnableRule();
    void ShowValue();

    pf::HWND m_page = nullptr;
    cDlgTrackBar m_volume;
    cDlgCheckBox m_on;
    cDlgComboBox m_character;
    cDlgStatic m_value, m_min, m_max;
    cDlgRadioButton m_common, m_per_character;
    std::array<cSlot, 7> m_slots{};
    i32 m_slot = 6;
};

class cConfigPageMouse {
public:
    void Init(pf::HWND page);
    void Apply();
    bool OnCommand(pf::WPARAM wParam);

private:
    void EnableRule();

    pf::HWND m_page = nullptr;
    cDlgRadioButton m_right[2];
    cDlgRadioButton m_wheel[7];
    cDlgCheckBox m_wheel_on;
};

class cConfigPageFont {
public:
    ~cConfigPageFont() { Release(); }
    void Init(pf::HWND page);
    void Apply();
    bool OnCommand(pf::WPARAM wParam);
    void OnPaint();
    void Release();

private:
    void MakeSampleFont();

    pf::HWND m_page = nullptr;
    cDlgListBox m_list;
    cDlgStatic m_sample;
    pf::HFONT m_font = nullptr;
};

class cConfigPagePerformance {
public:
    void Init(pf::HWND page);
    void Apply();
    bool OnCommand(pf::WPARAM wParam);
    // The system version the page decides by; GetVersionExA's unless a test sets another.
    void SetVersion(u32 major, u32 minor);

private:
    pf::HWND m_page = nullptr;
    cDlgRadioButton m_all, m_chunked;
    cDlgCheckBox m_effects, m_async, m_no_movie;
    u32 m_major = 0, m_minor = 0;
    bool m_version_set = false;
};

class cConfigPagePad {
public:
    void Init(pf::HWND page);
    void Apply();
    bool OnCommand(pf::WPARAM wParam);

private:
    void EnableRule();

    pf::HWND m_page = nullptr;
    cDlgCheckBox m_on;
    cDlgComboBox m_pad;
    cDlgTrackBar m_speed;
    cDlgStatic m_labels[4];
};

class cConfigPageAppearance {
public:
    ~cConfigPageAppearance() { Release(); }
    void Init(pf::HWND page);
    void Apply();
    bool OnCommand(pf::WPARAM wParam);
    void OnHScroll();
    void OnTimer();
    // Only for the sample 1244: its text colour, a transparent background; the sheet gives it
    // the stock grey brush.
    bool OnCtlColor(pf::HDC dc, pf::HWND control);
    bool ChooseColor();
    void Release();

private:
    pf::HWND m_page = nullptr;
    cDlgCheckBox m_keep_choice, m_keep_read;
    cDlgComboBox m_character;
    cDlgCheckBox m_shadow, m_anti_alias;
    cDlgStatic m_sample;
    cDlgCheckBox m_choice_save, m_day_save;
    cDlgRadioButton m_common, m_per_character;
    pf::HFONT m_font = nullptr;
    std::array<cRgb, 11> m_colors{};
    i32 m_selected = 0;
    cPageColorChooser m_chooser;
};

class cConfigPageImage {
public:
    void Init(pf::HWND page);
    void Apply();
    bool OnCommand(pf::WPARAM wParam);
    void OnHScroll();

private:
    pf::HWND m_page = nullptr;
    cDlgTrackBar m_x, m_y;
    cDlgRadioButton m_filter[3];
    cDlgStatic m_x_value, m_y_value;
};

class cConfigPageWindow {
public:
    ~cConfigPageWindow() { Release(); }
    void Init(pf::HWND page);
    void Apply();
    bool OnCommand(pf::WPARAM wParam);
    void OnHScroll();
    bool IsSampleControl(pf::HDC dc, pf::HWND control);
    pf::HBRUSH GetSampleBrush(pf::HDC dc);
    bool ChooseWindowColor();
    bool ChooseNameColor();
    void Release();
    pf::COLORREF SampleBackground() const { return m_background; }
    const std::array<cRgb, 8>& Colors() const { return m_colors; }

private:
    void MakeSampleBrush();
    void Refresh();

    pf::HWND m_page = nullptr;
    cDlgTrackBar m_alpha;
    cDlgButton m_window_color, m_name_color;
    cDlgComboBox m_character;
    cDlgCheckBox m_anti_alias, m_shadow;
    cDlgStatic m_sample, m_frame, m_sample_label;
    cDlgCheckBox m_tooltips;
    cDlgRadioButton m_common, m_per_character;
    pf::HFONT m_font = nullptr;
    pf::HBRUSH m_brush = nullptr;
    pf::COLORREF m_background = 0;
    pf::COLORREF m_base = 0;
    std::array<cRgb, 8> m_colors{};
    cRgb m_window{};
    i32 m_selected = 0;
    cPageColorChooser m_window_chooser, m_name_chooser;
};

class cConfigPageOther {
public:
    void Init(pf::HWND page);
    void Apply();
    bool OnCommand(pf::WPARAM wParam);

private:
    pf::HWND m_page = nullptr;
    cDlgCheckBox m_checks[4];
};

// The sample brush's channel: the window colour over the menu colour by the opacity.
u8 mix_sample_channel(int opacity, u8 window, u8 base);
// The face for a sample: the list entry at `index`, entry 0 when the index is out of range.
const char* sample_face(i32 index);
// A sample font as the pages make it (26 pixels, GB2312, anti-aliased, variable pitch).
pf::HFONT make_sample_font(const char* face);
