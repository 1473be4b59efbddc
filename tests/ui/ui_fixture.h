#pragma once
// The settings pages over the real templates and routing: a host dialog stands for the sheet
// (it records PSM_CHANGED), pages are made inside it with their own page procedures, the sound
// managers are a recording stand-in, and the settings record starts at the table's defaults.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config.h"
#include "core/config_table.h"
#include "core/env_config.h"
#include "core/settings_sound.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/window/resources.h"
#include "resources/resources.h"
#include "resources/settings_dialogs.h"
#include "scene/text_sprites.h"
#include "tests/platform/window_fixture.h"
#include "ui/config_sheet.h"

namespace trk_test {

// Records every call the pages make of the sound managers, as "Name value".
class RecordingSound : public cSettingsSound {
public:
    void BgmVolume(i32 v) override { calls.push_back("BgmVolume " + std::to_string(v)); }
    void SeVolume(i32 v) override { calls.push_back("SeVolume " + std::to_string(v)); }
    bool IsBgmPlaying() override { return playing; }
    void ReplayBgm() override { calls.push_back("ReplayBgm"); }
    void StopBgmKeepFade() override { calls.push_back("StopBgmKeepFade"); }
    void SetVoiceVolume(i32 v) override { calls.push_back("SetVoiceVolume " + std::to_string(v)); }
    void PlayVoice(u16 n) override { calls.push_back("PlayVoice " + std::to_string(n)); }

    std::vector<std::string> calls;
    bool playing = false;
};

inline int g_changed_count = 0;

inline pf::INT_PTR host_proc(pf::HWND, pf::UINT message, pf::WPARAM, pf::LPARAM) {
    if (message == pf::PSM_CHANGED) ++g_changed_count;
    return message == pf::WM_INITDIALOG;
}

class PageTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        pf::set_resource_module(&trk_resources());
        reset_config_table();
        copy_entries_to_record(g_config_table, g_env_config);
        set_settings_sound(&sound);
        g_changed_count = 0;
        main = make_window();
        pf::ShowWindow(main, pf::SW_SHOWNORMAL);
        drain();
        pf::ui::DialogTemplate host;
        host.w = 200;
        host.h = 200;
        host.style = pf::WS_VISIBLE;
        host_dialog = pf::ui::create_dialog(host, main, host_proc, 0);
        g_config_sheet = new cConfigSheet;
    }
    void TearDown() override {
        if (host_dialog) pf::DestroyWindow(host_dialog);
        delete g_config_sheet;
        g_config_sheet = nullptr;
        set_settings_sound(nullptr);
        pf::set_resource_module(nullptr);
        reset_config_table();
        copy_entries_to_record(g_config_table, g_env_config);
        WindowTest::TearDown();
    }
    // Page `number` (1 to 11) from template `tmpl`, made and shown as the sheet does.
    pf::HWND open_page(int tmpl, pf::DLGPROC proc) {
        const pf::ui::DialogTemplate* t = trk_resources().dialog("#" + std::to_string(tmpl));
        EXPECT_NE(t, nullptr);
        return open_page(*t, proc);
    }
    pf::HWND open_page(const pf::ui::DialogTemplate& t, pf::DLGPROC proc) {
        page = pf::ui::create_child_dialog(t, host_dialog, 0, 0, proc, 0);
        pf::ShowWindow(page, pf::SW_SHOWNORMAL);
        return page;
    }
    pf::HWND item(int id) const { return pf::GetDlgItem(page, id); }
    bool checked(int id) const { return pf::SendMessageA(item(id), pf::BM_GETCHECK, 0, 0) != 0; }
    bool enabled(int id) const { return pf::IsWindowEnabled(item(id)) != pf::FALSE; }
    bool visible(int id) const { return pf::IsWindowVisible(item(id)) != pf::FALSE; }
    int track_pos(int id) const { return int(pf::SendMessageA(item(id), pf::TBM_GETPOS, 0, 0)); }
    int selection(int id) const {
        const auto c = pf::ui::control_state(item(id));
        return c ? c->selection : -2;
    }
    std::string text(int id) const {
        char buffer[256];
        pf::GetWindowTextA(item(id), buffer, sizeof buffer);
        return buffer;
    }
    void track(int id, int pos) { pf::ui::user_track(item(id), pos, pf::TB_THUMBPOSITION); }
    // Apply as after a change on the page (an unchanged page is not applied).
    void apply() {
        for (i32 p = 1; p <= CONFIG_PAGE_COUNT; ++p) g_config_sheet->MarkChanged(p);
        pf::PSHNOTIFY n{{host_dialog, 0, pf::PSN_APPLY}, 0};
        pf::SendMessageA(page, pf::WM_NOTIFY, 0, reinterpret_cast<pf::LPARAM>(&n));
    }

    RecordingSound sound;
    pf::HWND main = nullptr;
    pf::HWND host_dialog = nullptr;
    pf::HWND page = nullptr;
};

}  // namespace trk_test
