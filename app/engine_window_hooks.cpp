/*
 * Carries out what the window procedure asks for by passing it on, partly through subsystems() and
 * partly straight to the movie, save, input and script functions. The class has no fields of its
 * own; its answers come from globals that other code changes, read at the time of the call. Since
 * many methods go through subsystems(), an implementation of that interface has to be installed
 * before they are used.
 */
#include "app/engine_window_hooks.h"

#include "app/movie.h"
#include "ui/system_dialogs.h"

#include "core/env_config.h"
#include "core/game_threads.h"
#include "core/main_window.h"
#include "core/subsystems.h"
#include "core/window_hooks.h"
#include "input/input_if.h"
#include "save/quick_save.h"
#include "scene/button_bar.h"
#include "scene/message_window.h"
#include "script/game_services.h"
#include "sound/music.h"

namespace {

// Reaches what exists today through the start-up's subsystem interface; the rest is filled in as
// those subsystems land.
class cEngineWindowHooks : public cWindowHooks {
public:
    bool D3DExists() override { return subsystems().HasD3DManager(); }
    // Also true when there is no manager, because D3DNeedsReset is false then; ask D3DExists as
    // well before using the device.
    bool D3DIsReady() override { return !subsystems().D3DNeedsReset(); }
    bool D3DIsWindowed() override { return g_display_mode.load() != 0; }
    void D3DReset() override { subsystems().D3DReset(); }

    bool MoviePlayerExists() override { return g_movie_player != nullptr; }
    void PauseMovie(bool pause) override { pause_movie(pause); }
    u8 MovieState() override { return subsystems().GetMovieState(); }
    // Both parameters are dropped because the message is just a wake-up: on_movie_notify reads the
    // events from the player itself.
    void OnMovieNotify(pf::WPARAM, pf::LPARAM) override { on_movie_notify(); }

    void SaveFlagData() override {
        // The test is needed because the forwarded call uses g_save_data without checking it.
        if (subsystems().HasSaveData()) subsystems().SaveFlagData();
    }
    void QuickSave() override { quick_save(); }
    void RequestQuickLoad(pf::HWND hwnd, int entry) override {
        // The range is tested before the array is read. An entry outside it, such as -1, becomes
        // record -1, and the request is still made.
        const i32 record = entry >= 0 && entry < QUICK_LOAD_POSITIONS ? g_quick_save_recent[entry] : -1;
        request_quick_load(hwnd, record, 0, 0);
    }

    void InputClear() override {
        // The input object is missing before CreateInputIF and after DeleteInputIF, when messages
        // may still arrive.
        if (g_input_if) g_input_if->Clear();
    }

    void SaveModeBytes() override { save_mode_bytes(); }
    void RestoreModeBytes() override { subsystems().RestoreModeBytes(); }
    bool IsSkipActive() override { return is_skip_active(); }
    // Sets the same flag that the message window reads through its skip_toggle hook.
    void SetSkipToggle(u8 on) override { g_skip_toggle = on; }
    void SetSkipMode(u8 on) override { set_skip_mode(on); }
    bool IsMessageWindowHidden() override { return g_window_hidden.load() != 0; }
    u8 GetAutoModeSetting() override { return g_env_config.GetAutoMode(); }
    void SetAutoModeSetting(u8 value) override { g_env_config.SetAutoMode(value); }
    void SetAutoMode(u8 on) override { set_auto_mode(on); }
    void ModeIconsUpdate(u8 value) override { mode_icons_update(value); }

    void OpenSaveLoadDialog(bool save, bool page_switch) override { subsystems().OpenSaveLoadDialog(save, page_switch); }
    void OpenMainConfigDialog(bool immediate) override { subsystems().OpenMainConfigDialog(immediate); }
    void ApplySkipSetting() override { subsystems().ApplySkipSetting(); }
    void OpenConfigSheet() override { subsystems().OpenConfigSheet(); }
    void CopySettingsToVariables() override { subsystems().CopySettingsToVariables(); }
    void OpenSystemInfoDialog() override { open_system_info_dialog(); }
    void ResetEnvSettings() override { g_env_config.ResetToDefaults(g_main_hwnd); }
    void ReplayBgm() override { replay_bgm(); }
};

cEngineWindowHooks g_engine_hooks;

}  // namespace

void install_engine_window_hooks() { set_engine_window_hooks(&g_engine_hooks); }
