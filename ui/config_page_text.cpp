// Settings pages 1 to 3: text speed and skipping, music and sound-effect volumes, voices.
#include <cstdio>

#include "core/env_config.h"
#include "core/settings_sound.h"
#include "platform/window/window.h"
#include "resources/settings_dialogs.h"
#include "script/script_memory.h"
#include "ui/config_pages.h"

using namespace pf;

namespace {

// Moves the text, volume and voice settings between g_env_config and the dialog. Init converts
// stored values to slider positions, and Apply converts them back with the reverse formula, so the
// two must change together. The sound page also sends its volumes to settings_sound while the
// sliders move, before anything is stored. The voice page edits seven slots through one set of
// controls: the slot on screen lives in the controls until Store copies it to m_slots, which has
// to happen before another slot is shown.
bool clicked(WPARAM wParam, std::initializer_list<int> ids) {
    if (HIWORD(wParam) != BN_CLICKED) return false;
    for (int id : ids)
        if (LOWORD(wParam) == id) return true;
    return false;
}

// Turns a slider position of -50 to 0 into 0 to 100: -50 shows 0, -10 shows 80 and 0 shows 100.
void show_percent(const cDlgStatic& value, int position) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", 2 * position + 100);
    value.SetText(text);
    value.Update();
}

// Script variable 43: music is on.
bool music_variable_on() { return g_script_vars && g_script_vars[43] == 1; }

constexpr int kVoiceTest = 20029;

}  // namespace

// Page 1.

void cConfigPageMessage::Init(HWND page) {
    m_page = page;
    m_speed.Bind(page, 1167);
    m_wait.Bind(page, 1171);
    m_auto.Bind(page, 1153);
    m_wait_slow.Bind(page, 1222);
    m_wait_fast.Bind(page, 1223);
    m_skip_read.Bind(page, 1132);
    m_skip_all.Bind(page, 1138);
    m_skip_allowed.Bind(page, 1150);
    m_speed.SetRange(0, 15);
    // The slider runs opposite to the stored value: a stored 3 is shown at 12, and Apply turns 12
    // back into 3.
    m_speed.SetPos(15 - g_env_config.GetMesSpeed());
    m_wait.SetRange(0, 40);
    // The wait is stored in steps of 100 and also reversed: 1500 is shown at 25, and Apply
    // computes 4000 - 2500 = 1500. A value between steps, such as 1550, comes back as 1500.
    m_wait.SetPos(40 - g_env_config.GetMesWait() / 100);
    m_auto.SetCheck(g_env_config.GetAutoMode() != 0);
    // Hidden, but still filled from the settings, because Apply reads it and would otherwise
    // change the stored mode. InitWithAutoSkip shows it again.
    m_auto.Show(SW_HIDE);
    const bool all = g_env_config.GetSkipMode() != 0;
    m_skip_read.SetCheck(!all);
    m_skip_all.SetCheck(all);
    m_skip_read.Enable(true);
    m_skip_all.Enable(true);
    // Set before hiding, so Apply stores skipping as allowed although the user does not see the
    // box.
    m_skip_allowed.SetCheck(true);
    m_skip_allowed.Show(SW_HIDE);
}

void cConfigPageMessage::InitWithAutoSkip(HWND page) {
    // Init must come first: it binds m_auto and hides it, and the lines below undo the hiding.
    Init(page);
    m_with_auto_skip = true;
    m_auto.Show(SW_SHOWNORMAL);
    m_auto_skip.Bind(page, 1156);
    m_auto_skip.SetCheck(g_env_config.GetAutoSkip() != 0);
    const int ids[3] = {1140, 1134, 1173};
    for (int i = 0; i < 3; ++i) {
        m_auto_skip_mode[i].Bind(page, ids[i]);
        // The position in ids is the stored mode, 0 to 2, and Apply writes the same position back.
        m_auto_skip_mode[i].SetCheck(g_env_config.GetAutoSkipMode() == i);
        m_auto_skip_mode[i].Enable(m_auto_skip.IsChecked());
    }
    m_auto_skip_label.Bind(page, 1276);
    if (HWND hidden = GetDlgItem(page, 1160)) ShowWindow(hidden, SW_HIDE);
}

void cConfigPageMessage::Apply() {
    g_env_config.SetMesSpeed(15 - m_speed.GetPos());
    g_env_config.SetMesWait(4000 - 100 * m_wait.GetPos());
    g_env_config.SetAutoMode(m_auto.IsChecked() ? 1 : 0);
    g_env_config.SetSkipAllowed(m_skip_allowed.IsChecked() ? 1 : 0);
    // With neither button set the stored skip mode is kept.
    if (m_skip_read.GetCheck()) g_env_config.SetSkipMode(0);
    else if (m_skip_all.GetCheck()) g_env_config.SetSkipMode(1);
    // On a page opened through plain Init the auto-skip controls are not bound, so auto skip is
    // stored as off and the method ends before reading them.
    if (!m_with_auto_skip) {
        g_env_config.SetAutoSkip(0);
        return;
    }
    g_env_config.SetAutoSkip(m_auto_skip.IsChecked() ? 1 : 0);
    for (int i = 0; i < 3; ++i)
        if (m_auto_skip_mode[i].GetCheck()) g_env_config.SetAutoSkipMode(i);
}

bool cConfigPageMessage::OnCommand(WPARAM wParam) {
    // The mode buttons follow the auto-skip box. The click is then reported by the general test
    // below, which lists 1156 too.
    if (m_with_auto_skip && clicked(wParam, {1156}))
        for (const cDlgRadioButton& r : m_auto_skip_mode) r.Enable(m_auto_skip.IsChecked());
    return clicked(wParam, {1132, 1134, 1138, 1140, 1150, 1153, 1156, 1160, 1173, 1238});
}

// Page 2.

void cConfigPageSound::Init(HWND page) {
    m_page = page;
    m_bgm_volume.Bind(page, 1201);
    m_se_volume.Bind(page, 1202);
    m_bgm_on.Bind(page, 1203);
    m_se_on.Bind(page, 1204);
    m_bgm_value.Bind(page, 1188);
    m_se_value.Bind(page, 1190);
    const int labels[4] = {1224, 1225, 1226, 1227};
    for (int i = 0; i < 4; ++i) m_labels[i].Bind(page, labels[i]);
    for (const cDlgTrackBar* t : {&m_bgm_volume, &m_se_volume}) {
        // A position is a hundredth of the stored volume, so the range covers -5000 to 0.
        t->SetRange(-50, 0);
        t->SetTicFreq(5);
    }
    m_bgm_volume.SetPos(g_env_config.GetBgmVolume() / 100);
    m_se_volume.SetPos(g_env_config.GetSeVolume() / 100);
    m_bgm_on.SetCheck(g_env_config.GetBgmOn() != 0);
    m_se_on.SetCheck(g_env_config.GetSeOn() != 0);
    EnableRule();
    // Fills in the percentages and also sends both volumes to the sound object, so opening the
    // page already sets them.
    OnHScroll();
    m_sound_available = g_env_config.GetSoundAvailable();
    m_voice_available = g_env_config.GetVoiceAvailable();
    // This comes after EnableRule, which could enable the controls again. The box is cleared as
    // well, so that a later click on the other box, which runs EnableRule for both, leaves this
    // group disabled.
    if (!m_sound_available) {
        m_bgm_on.SetCheck(false);
        m_bgm_on.Enable(false);
        for (const cDlgItem* c : std::initializer_list<const cDlgItem*>{&m_bgm_value, &m_bgm_volume, &m_labels[0], &m_labels[1]})
            c->Enable(false);
    }
    if (!m_voice_available) {
        m_se_on.SetCheck(false);
        m_se_on.Enable(false);
        for (const cDlgItem* c : std::initializer_list<const cDlgItem*>{&m_se_value, &m_se_volume, &m_labels[2], &m_labels[3]})
            c->Enable(false);
    }
}

void cConfigPageSound::EnableRule() {
    const bool bgm = m_bgm_on.IsChecked(), se = m_se_on.IsChecked();
    m_bgm_volume.Enable(bgm);
    m_bgm_value.Enable(bgm);
    m_labels[0].Enable(bgm);
    m_labels[1].Enable(bgm);
    m_se_volume.Enable(se);
    m_se_value.Enable(se);
    m_labels[2].Enable(se);
    m_labels[3].Enable(se);
}

// Both sliders are handled on any scroll, whichever moved. The volume is heard at once, while
// g_env_config changes in Apply.
void cConfigPageSound::OnHScroll() {
    const int bgm = m_bgm_volume.GetPos(), se = m_se_volume.GetPos();
    show_percent(m_bgm_value, bgm);
    show_percent(m_se_value, se);
    cSettingsSound& sound = settings_sound();
    sound.BgmVolume(100 * bgm);
    sound.SeVolume(100 * se);
}

bool cConfigPageSound::OnCommand(WPARAM wParam) {
    if (!clicked(wParam, {1203, 1204})) return false;
    EnableRule();
    return true;
}

void cConfigPageSound::Apply() {
    cSettingsSound& sound = settings_sound();
    if (m_sound_available) {
        g_env_config.SetBgmVolume(100 * m_bgm_volume.GetPos());
        const bool on = m_bgm_on.IsChecked();
        g_env_config.SetBgmOn(on ? 1 : 0);
        // Read after the setting is stored and before anything is started or stopped, so one Apply
        // either starts or stops the music. Switched on, it restarts if it is silent and script
        // variable 43 is 1; switched off, it stops if it is playing.
        const bool playing = sound.IsBgmPlaying();
        if (on && !playing && music_variable_on()) sound.ReplayBgm();
        if (!on && playing) sound.StopBgmKeepFade();
    }
    // A group that is not available keeps its stored settings, although its box was cleared on the
    // page.
    if (m_voice_available) {
        g_env_config.SetSeVolume(100 * m_se_volume.GetPos());
        g_env_config.SetSeOn(m_se_on.IsChecked() ? 1 : 0);
    }
}

// Page 3.

void cConfigPageVoice::Init(HWND page) {
    m_page = page;
    m_character.Bind(page, 1205);
    for (const char* name : kVoiceCharacterNames) m_character.AddString(name);
    m_character.AddString("複合音声");
    m_character.SetCurSel(0);
    for (i32 s = 0; s < 7; ++s) {
        const cEnvVoice v = g_env_config.GetVoice(s);
        m_slots[std::size_t(s)] = cSlot{v.on, v.volume};
    }
    m_volume.Bind(page, 1206);
    m_on.Bind(page, 1207);
    m_value.Bind(page, 1191);
    m_min.Bind(page, 1228);
    m_max.Bind(page, 1229);
    m_common.Bind(page, 1130);
    m_per_character.Bind(page, 1136);
    m_volume.SetRange(-50, 0);
    m_volume.SetTicFreq(5);
    const bool per_character = g_env_config.GetVoicePerCharacter() == 1;
    m_per_character.SetCheck(per_character);
    m_common.SetCheck(!per_character);
    // Slot 6 holds the common voice settings; otherwise the page starts on the first character.
    m_slot = per_character ? 0 : 6;
    ShowSlot(m_slot);
    m_character.Enable(per_character);
    ShowValue();
    EnableRule();
    // Done last, because the calls above enable controls by their own rules.
    if (!g_env_config.GetVoiceAvailable()) {
        for (const cDlgItem* c : std::initializer_list<const cDlgItem*>{&m_character, &m_volume, &m_on, &m_value, &m_min,
                                                                         &m_max, &m_common, &m_per_character})
            c->Enable(false);
    }
}

// Copies the box and slider into a slot. Slots outside 0 to 6 are ignored, such as the -1 of a
// list without a selection.
void cConfigPageVoice::Store(i32 slot) {
    if (slot < 0 || slot >= 7) return;
    m_slots[std::size_t(slot)] = cSlot{u8(m_on.IsChecked() ? 1 : 0), 100 * m_volume.GetPos()};
}

void cConfigPageVoice::ShowSlot(i32 slot) {
    if (slot < 0 || slot >= 7) return;
    // The division drops what is below 100: a stored -1250 is shown at -12 and goes back as -1200
    // on the next Store.
    m_volume.SetPos(m_slots[std::size_t(slot)].volume / 100);
    m_on.SetCheck(m_slots[std::size_t(slot)].on != 0);
    ShowValue();
    EnableRule();
}

void cConfigPageVoice::EnableRule() {
    const bool on = m_on.IsChecked();
    m_volume.Enable(on);
    m_value.Enable(on);
    m_min.Enable(on);
    m_max.Enable(on);
}

void cConfigPageVoice::ShowValue() { show_percent(m_value, m_volume.GetPos()); }

void cConfigPageVoice::OnHScroll() { ShowValue(); }

bool cConfigPageVoice::OnCommand(WPARAM wParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == 1130 && code == BN_CLICKED) {
        // Goes on only if the buttons really stand on common.
        if (m_per_character.GetCheck()) return true;
        // Store has to use the old m_slot before it changes, or the edits would land in slot 6.
        Store(m_slot);
        m_slot = 6;
        ShowSlot(m_slot);
        m_character.Enable(false);
        return true;
    }
    if (id == 1136 && code == BN_CLICKED) {
        Store(m_slot);
        m_slot = m_character.GetCurSel();
        ShowSlot(m_slot);
        m_character.Enable(true);
        return true;
    }
    if (id == 1205 && code == CBN_DROPDOWN) {
        // When the list opens, the selection is still the character on screen, so its edits are
        // saved before a new choice is made.
        Store(m_character.GetCurSel());
        m_slot = m_character.GetCurSel();
        return false;
    }
    if (id == 1205 && code == CBN_SELCHANGE) {
        // The edits of the character shown so far are kept, however the choice was made (the
        // list opened first stores them already, the keyboard on a closed list did not).
        Store(m_slot);
        // The list already reports the new choice here; only m_slot still named the old one for
        // the Store above.
        m_slot = m_character.GetCurSel();
        ShowSlot(m_slot);
        return true;
    }
    if (id == 1207 && code == BN_CLICKED) {
        EnableRule();
        return true;
    }
    if (id == 1192) TestVoice();
    return false;
}

// Plays the test voice at the slider's current volume, stored or not: position -10 is sent as
// -1000. With the voice box off nothing is played.
void cConfigPageVoice::TestVoice() {
    if (!m_on.IsChecked()) return;
    cSettingsSound& sound = settings_sound();
    sound.SetVoiceVolume(100 * m_volume.GetPos());
    sound.PlayVoice(kVoiceTest);
}

void cConfigPageVoice::Apply() {
    if (!g_env_config.GetVoiceAvailable()) return;
    // The slot on screen may hold edits that are not in m_slots yet; without this they would be
    // lost.
    Store(m_slot);
    for (i32 s = 0; s < 7; ++s) g_env_config.SetVoice(s, cEnvVoice{m_slots[std::size_t(s)].on, m_slots[std::size_t(s)].volume});
    g_env_config.SetVoicePerCharacter(m_per_character.GetCheck() ? 1 : 0);
}
