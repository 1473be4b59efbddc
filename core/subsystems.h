#pragma once
// The calls that start-up, shutdown, the UI loop and the game threads make into the rest of the
// engine and into the window layer, gathered behind one interface. The running program uses the
// engine's own implementation (app/); tests install a recording one to check order and failures.
#include <cstdint>

#include "core/subsystem_slots.h"
#include "core/types.h"
#include "platform/os/clock.h"
#include "platform/os/handle.h"
#include "platform/types.h"

// Configuration entries read by index.
namespace cfg_index {
inline constexpr i32 TRK_NORM = 0;
inline constexpr i32 TRK_D3DDEVTYPE = 1;
inline constexpr i32 TRK_D3DVPROC = 2;
inline constexpr i32 TRK_VSYNC = 5;
inline constexpr i32 TRK_DISPMODE = 6;
inline constexpr i32 TRK_DSSAMPLE = 8;
inline constexpr i32 TRK_DSSSTMSIZE = 9;
inline constexpr i32 TRK_FRON = 10;
inline constexpr i32 TRK_SNDERR = 14;
inline constexpr i32 TRK_SNDON = 15;
inline constexpr i32 TRK_TEXFORMAT = 27;
}  // namespace cfg_index

// The two pop-up menus built at start-up.
enum class ePopup { QuickLoad, Shortcut };

// Window message numbers the loop and the script thread need.
inline constexpr u32 LOOP_WM_QUIT = 0x0012;

class cSubsystems {
public:
    virtual ~cSubsystems() = default;

    // Process and desktop.
    virtual void SeedRandom(u32 seed) = 0;
    virtual bool IsStartedFromCdRom() = 0;
    // The named instance lock; `already_exists` tells that another process holds it.
    virtual pf::HANDLE CreateInstanceMutex(const char* name, bool* already_exists) = 0;
    virtual void RaiseOtherInstance(const char* name) = 0;
    virtual void CloseInstanceMutex(pf::HANDLE mutex) = 0;
    virtual void TakeScreenDC() = 0;
    virtual int ScreenBitsPerPixel() = 0;
    virtual int ScreenWidth() = 0;
    virtual int ScreenHeight() = 0;
    virtual void ReleaseScreenDC() = 0;
    virtual void InvalidateDesktop() = 0;

    // Codec probes of the sound layer.
    virtual bool HasImaAdpcmCodec() = 0;
    virtual bool HasWmaRuntime() = 0;

    // Main window, menu 101 and the message queue.
    virtual pf::HICON LoadMainIcon() = 0;
    virtual pf::HMENU LoadMainMenu() = 0;
    virtual bool CreateMainWindow(const char* class_name, const char* title, int width, int height, int show,
                                  pf::HINSTANCE instance, pf::HMENU menu, pf::HICON icon) = 0;
    virtual void ShowMainWindow(int show) = 0;
    virtual void DestroyMainWindow() = 0;
    virtual void SetForegroundMainWindow() = 0;
    virtual void ShowMainWindowNormal() = 0;
    virtual void SetMainWindowTitle(const char* text) = 0;
    virtual void CheckMainMenuItem(u32 id, bool checked) = 0;
    virtual void GreyMainMenuPosition(u32 position) = 0;
    virtual bool IsWindowActive() = 0;
    virtual bool IsMenuActive() = 0;
    // Take one message: without blocking (peek) or waiting for one. Returns whether a message was
    // taken; `message` and `wparam` keep their previous values when none was.
    virtual bool PeekMessage(u32* message, pf::WPARAM* wparam) = 0;
    virtual bool GetMessage(u32* message, pf::WPARAM* wparam) = 0;
    // Translates and dispatches the message taken last.
    virtual void DispatchMessage() = 0;
    // Waits until a message may be waiting or `milliseconds` pass (the loop's rest when the queue
    // is empty). The default only pauses a millisecond.
    virtual void WaitForMessage(u32 milliseconds) { pf::Sleep(1); }
    virtual void PostQuitMessage(int code) = 0;
    // Sent by the script thread when it starts; returns after the UI thread has handled it.
    virtual void SendInitFinished() = 0;

    // The start-up progress dialog.
    virtual void CreateInitDialog(const char* title, u16 steps) = 0;
    virtual void SetInitDialogText(const char* text) = 0;
    virtual void StepInitDialog() = 0;
    virtual void CloseInitDialog() = 0;

    // Configuration manager and settings record.
    virtual bool CreateConfig() = 0;
    virtual bool HasConfig() = 0;
    virtual bool LoadConfig() = 0;
    virtual i32 GetConfig(i32 index) = 0;
    virtual void SetConfig(i32 index, i32 value) = 0;
    virtual void SaveConfig() = 0;
    virtual void DeleteConfig() = 0;
    // The picture archive's path prefix (VIS_PATH).
    virtual const char* VisPathPrefix() = 0;
    virtual bool JoyOn() = 0;

    // Input interface, cursor set and DirectInput.
    virtual bool CreateInputIF() = 0;
    virtual bool HasInputIF() = 0;
    virtual bool AddInputBinding(int slot, u32 device_bit) = 0;
    virtual void DeleteInputIF() = 0;
    virtual bool CreateCursorSet() = 0;
    virtual bool InitCursorSet(int count) = 0;
    virtual bool HasCursorSet() = 0;
    virtual void DeleteCursorSet() = 0;
    virtual bool CreateDInput() = 0;
    virtual bool HasDInput() = 0;
    virtual bool DInputCreate() = 0;
    virtual bool DInputCreateKeyboard() = 0;
    virtual void DInputCreateJoysticks(int count) = 0;
    virtual void DInputShowError() = 0;
    virtual void ReleaseDInput() = 0;
    // Copies the pad index and speed settings into DirectInput and moves the cursor by the pad.
    virtual void MoveCursorByPad() = 0;

    // Save manager and quick saves.
    virtual bool CreateSaveData() = 0;
    virtual bool HasSaveData() = 0;
    virtual void SetSaveFlagAreas() = 0;
    virtual bool InitSaveData(int slots, int blocks, int flags, const char* key_path) = 0;
    virtual void RegisterSaveBlocks() = 0;
    virtual void SaveFlagData() = 0;
    virtual void DeleteSaveData() = 0;
    virtual void QuickSaveRingClear() = 0;
    virtual void QuickSaveRingFree() = 0;
    virtual void RunLoadRequest() = 0;
    virtual void RunQuickLoadRequest() = 0;

    // Script engine.
    virtual void ScriptAlloc() = 0;
    virtual void ScriptFree() = 0;
    virtual bool ScriptLoadDefault() = 0;
    virtual void CopySettingsToVariables() = 0;
    virtual void ApplySkipSetting() = 0;
    // Fetches one opcode at the program counter and runs its command.
    virtual void ExecuteScriptCommand() = 0;
    virtual void ResetScene() = 0;

    // Pop-up menus.
    virtual bool CreatePopup(ePopup menu) = 0;
    virtual bool HasPopup(ePopup menu) = 0;
    virtual bool InitPopup(ePopup menu, int slots) = 0;
    // `quick_load_child` makes the item open the quick-load menu.
    virtual void PopupSetItem(ePopup menu, u32 id, int position, const char* text, bool quick_load_child) = 0;
    virtual void PopupSetSeparator(ePopup menu, int position) = 0;
    virtual void PopupSetCheck(ePopup menu, int position, bool on) = 0;
    virtual void PopupEnable(ePopup menu, int position, bool on) = 0;
    virtual void DeletePopup(ePopup menu) = 0;

    // Direct3D device manager and the render thread's frame.
    virtual bool CreateD3DManager() = 0;
    virtual bool HasD3DManager() = 0;
    virtual bool D3DCreate(int windowed, int width, int height, i32 device_type, i32 vertex_processing, int flags,
                           bool vsync) = 0;
    virtual void D3DShowError() = 0;
    virtual bool D3DSetTextureFormat(u32 format) = 0;
    virtual bool D3DCanDrawTlVertex() = 0;
    virtual void D3DSetWindowed(u8 windowed) = 0;
    // The manager exists and its device is lost.
    virtual bool D3DNeedsReset() = 0;
    virtual void D3DReset() = 0;
    virtual void ReleaseD3DManager() = 0;
    virtual bool BeginFrame() = 0;
    virtual void DrawBackPass() = 0;
    virtual void DrawTextPass() = 0;
    // Front pictures, the thumbnail capture and the benchmark overlay.
    virtual void DrawFrontPass() = 0;
    virtual void EndFrame() = 0;

    // Sound and movies.
    virtual bool InitDirectSound(int channels, i32 samples_per_second, int bits) = 0;
    virtual void ShowDirectSoundError() = 0;
    virtual void ReleaseDirectSound() = 0;
    virtual bool InitMedia() = 0;
    virtual void ReleaseMedia() = 0;
    virtual void UpdateBgmFade(int mode) = 0;
    virtual bool InitMoviePlayer() = 0;
    virtual void ReleaseMoviePlayer() = 0;
    virtual void UpdateMovie() = 0;
    virtual u8 GetMovieState() = 0;

    // Scene and graphics.
    virtual void HistoryClear() = 0;
    virtual bool OpenResourceArchives() = 0;
    virtual void CloseResourceArchives() = 0;
    virtual bool InitGraphics() = 0;
    virtual void ReleaseGraphics() = 0;
    virtual void Tim2FreeColorMap() = 0;
    virtual void KeepCharBank() = 0;
    virtual void RestoreVisualBank() = 0;
    virtual void RestoreModeBytes() = 0;

    // Dialogs the UI requests open.
    virtual void OpenSaveLoadDialog(bool save, bool page_switch) = 0;
    virtual void OpenMainConfigDialog(bool immediate) = 0;
    virtual void OpenConfigSheet() = 0;
};
