#pragma once
// What the window procedure asks of subsystems that live elsewhere (the Direct3D manager, the
// movie player, saves, input, the skip and auto modes, the dialogs). The engine's implementation
// reaches them as they exist; tests install a recording one.
#include "core/subsystem_slots.h"
#include "core/types.h"
#include "platform/types.h"

class cWindowHooks {
public:
    virtual ~cWindowHooks() = default;

    // Direct3D manager.
    virtual bool D3DExists() = 0;
    virtual bool D3DIsReady() = 0;
    virtual bool D3DIsWindowed() = 0;
    virtual void D3DReset() = 0;

    // Movie player.
    virtual bool MoviePlayerExists() = 0;
    // Holds and resumes the playing movie (around the quit question), in either player mode.
    virtual void PauseMovie(bool pause) = 0;
    virtual u8 MovieState() = 0;
    virtual void OnMovieNotify(pf::WPARAM wParam, pf::LPARAM lParam) = 0;

    // Saves.
    virtual void SaveFlagData() = 0;
    virtual void QuickSave() = 0;
    // Loads entry 0..4 of the recent quick-save list.
    virtual void RequestQuickLoad(pf::HWND hwnd, int entry) = 0;

    // Input words.
    virtual void InputClear() = 0;

    // Skip and auto modes.
    // Remembers the skip toggle and the auto-mode byte while a menu is open.
    virtual void SaveModeBytes() = 0;
    virtual void RestoreModeBytes() = 0;
    virtual bool IsSkipActive() = 0;
    virtual void SetSkipToggle(u8 on) = 0;
    virtual void SetSkipMode(u8 on) = 0;
    virtual bool IsMessageWindowHidden() = 0;
    virtual u8 GetAutoModeSetting() = 0;
    virtual void SetAutoModeSetting(u8 value) = 0;
    virtual void SetAutoMode(u8 on) = 0;
    virtual void ModeIconsUpdate(u8 value) = 0;

    // Dialogs and settings.
    virtual void OpenSaveLoadDialog(bool save, bool page_switch) = 0;
    virtual void OpenMainConfigDialog(bool immediate) = 0;
    virtual void ApplySkipSetting() = 0;
    virtual void OpenConfigSheet() = 0;
    virtual void CopySettingsToVariables() = 0;
    virtual void OpenSystemInfoDialog() = 0;
    virtual void ResetEnvSettings() = 0;
    virtual void ReplayBgm() = 0;
};
