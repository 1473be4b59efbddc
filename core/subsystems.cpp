/*
 * Provides the default cSubsystems object and the pointer through which core reaches whichever
 * implementation is in use. The default forwards a few calls to the platform layer, such as the
 * random seed and the instance lock, and answers the rest with fixed values; its only state is
 * whether a configuration exists. LoadConfig fails here, so a start that uses this object ends at
 * that step and run_game returns 0.
 */
#include "core/subsystems.h"

#include <atomic>

#include "core/message_boxes.h"
#include "platform/os/clock.h"
#include "platform/os/drive.h"
#include "platform/os/rand.h"
#include "platform/os/single_instance.h"

namespace {

// The engine's side of the interface. Pieces that are not part of this build yet answer as an
// empty game would: they succeed and do nothing.
class cEngineSubsystems final : public cSubsystems {
public:
    void SeedRandom(u32 seed) override { pf::srand(seed); }
    bool IsStartedFromCdRom() override {
        // There are no drive letters: a drive root names the current directory's file system.
        return pf::GetDriveTypeA("A:\\") == pf::DRIVE_CDROM;
    }
    // The mutex is requested as owned by the caller. GetLastError must be read straight after
    // CreateMutexA, before another platform call can replace the value. The flag is written on
    // every call, true or false.
    pf::HANDLE CreateInstanceMutex(const char* name, bool* already_exists) override {
        pf::HANDLE mutex = pf::CreateMutexA(nullptr, pf::TRUE, name);
        *already_exists = pf::GetLastError() == pf::ERROR_ALREADY_EXISTS;
        return mutex;
    }
    // Asks the running instance to raise its window; silent when it has no window yet.
    void RaiseOtherInstance(const char* name) override { pf::request_instance_raise(name); }
    // shutdown_game calls this only for a handle that is not null.
    void CloseInstanceMutex(pf::HANDLE mutex) override { pf::CloseHandle(mutex); }
    void TakeScreenDC() override {}
    // Passes check_colour_depth, which refuses only 8 and 24.
    int ScreenBitsPerPixel() override { return 32; }
    // 1920x1080 exceeds 640x480 in both directions, so choose_display_mode would count a window as
    // fitting and leave the mode switch enabled.
    int ScreenWidth() override { return 1920; }
    int ScreenHeight() override { return 1080; }
    void ReleaseScreenDC() override {}
    void InvalidateDesktop() override {}

    // With both answers true, ask_codec_questions shows no box and m_codec_yes stays false.
    bool HasImaAdpcmCodec() override { return true; }
    bool HasWmaRuntime() override { return true; }

    pf::HICON LoadMainIcon() override { return nullptr; }
    pf::HMENU LoadMainMenu() override { return nullptr; }
    // Reports success without a window, so that start-up gets as far as the configuration.
    bool CreateMainWindow(const char*, const char*, int, int, int, pf::HINSTANCE, pf::HMENU, pf::HICON) override {
        return true;
    }
    void ShowMainWindow(int) override {}
    void DestroyMainWindow() override {}
    void SetForegroundMainWindow() override {}
    void ShowMainWindowNormal() override {}
    void SetMainWindowTitle(const char*) override {}
    void CheckMainMenuItem(u32, bool) override {}
    void GreyMainMenuPosition(u32) override {}
    bool IsWindowActive() override { return true; }
    bool IsMenuActive() override { return false; }
    // Leaves both output arguments unwritten, so a caller may read them only after a true result.
    bool PeekMessage(u32*, pf::WPARAM*) override { return false; }
    // Answers at once with the quit message instead of waiting: nothing here could ever deliver a
    // message, and a real wait would not end.
    bool GetMessage(u32* message, pf::WPARAM* wparam) override {
        *message = LOOP_WM_QUIT;
        *wparam = 0;
        return false;
    }
    void DispatchMessage() override {}
    void PostQuitMessage(int) override {}
    void SendInitFinished() override {}

    void CreateInitDialog(const char*, u16) override {}
    void SetInitDialogText(const char*) override {}
    void StepInitDialog() override {}
    void CloseInitDialog() override {}

    // Sets the flag before LoadConfig fails, so the shutdown that follows sees HasConfig true,
    // calls SaveConfig and then clears the flag through DeleteConfig.
    bool CreateConfig() override {
        m_config = true;
        return true;
    }
    bool HasConfig() override { return m_config; }
    // Shows its own box, which is why load_configuration takes the silent exit after it. Returning
    // true here would let start-up run on with settings that all read 0.
    bool LoadConfig() override {
        error_box("ゲームが正常にインストールされていません。");
        return false;
    }
    // Every setting reads 0 whatever was set before. In choose_texture_format that means the
    // automatic choice, and in choose_display_mode full screen.
    i32 GetConfig(i32) override { return 0; }
    void SetConfig(i32, i32) override {}
    void SaveConfig() override {}
    void DeleteConfig() override { m_config = false; }
    const char* VisPathPrefix() override { return ""; }
    bool JoyOn() override { return false; }

    bool CreateInputIF() override { return true; }
    // The Create calls report success but build nothing, so this and the other Has queries stay
    // false and shutdown_game skips their deletions. HasConfig is the exception, since it follows
    // m_config.
    bool HasInputIF() override { return false; }
    bool AddInputBinding(int, u32) override { return true; }
    void DeleteInputIF() override {}
    bool CreateCursorSet() override { return true; }
    bool InitCursorSet(int) override { return true; }
    bool HasCursorSet() override { return false; }
    void DeleteCursorSet() override {}
    bool CreateDInput() override { return true; }
    bool HasDInput() override { return false; }
    bool DInputCreate() override { return true; }
    bool DInputCreateKeyboard() override { return true; }
    void DInputCreateJoysticks(int) override {}
    void DInputShowError() override {}
    void ReleaseDInput() override {}
    void MoveCursorByPad() override {}

    bool CreateSaveData() override { return true; }
    bool HasSaveData() override { return false; }
    void SetSaveFlagAreas() override {}
    bool InitSaveData(int, int, int, const char*) override { return true; }
    void RegisterSaveBlocks() override {}
    void SaveFlagData() override {}
    void DeleteSaveData() override {}
    void QuickSaveRingClear() override {}
    void QuickSaveRingFree() override {}
    void RunLoadRequest() override {}
    void RunQuickLoadRequest() override {}

    void ScriptAlloc() override {}
    void ScriptFree() override {}
    bool ScriptLoadDefault() override { return true; }
    void CopySettingsToVariables() override {}
    void ApplySkipSetting() override {}
    // No script engine yet: an idle script thread.
    void ExecuteScriptCommand() override { pf::Sleep(15); }
    void ResetScene() override {}

    bool CreatePopup(ePopup) override { return true; }
    bool HasPopup(ePopup) override { return false; }
    bool InitPopup(ePopup, int) override { return true; }
    void PopupSetItem(ePopup, u32, int, const char*, bool) override {}
    void PopupSetSeparator(ePopup, int) override {}
    void PopupSetCheck(ePopup, int, bool) override {}
    void PopupEnable(ePopup, int, bool) override {}
    void DeletePopup(ePopup) override {}

    bool CreateD3DManager() override { return true; }
    bool HasD3DManager() override { return false; }
    bool D3DCreate(int, int, int, i32, i32, int, bool) override { return true; }
    void D3DShowError() override {}
    // Accepts the first format asked for, so the automatic choice settles on D3DFMT_A8R8G8B8
    // without trying the 16-bit one.
    bool D3DSetTextureFormat(u32) override { return true; }
    bool D3DCanDrawTlVertex() override { return true; }
    void D3DSetWindowed(u8) override {}
    bool D3DNeedsReset() override { return false; }
    void D3DReset() override {}
    void ReleaseD3DManager() override {}
    bool BeginFrame() override { return false; }
    void DrawBackPass() override {}
    void DrawTextPass() override {}
    void DrawFrontPass() override {}
    void EndFrame() override {}

    // Success with TRK_SNDERR reading 0 makes start_direct_sound change no setting and show no
    // error.
    bool InitDirectSound(int, i32, int) override { return true; }
    void ShowDirectSoundError() override {}
    void ReleaseDirectSound() override {}
    bool InitMedia() override { return true; }
    void ReleaseMedia() override {}
    void UpdateBgmFade(int) override {}
    bool InitMoviePlayer() override { return true; }
    void ReleaseMoviePlayer() override {}
    void UpdateMovie() override {}
    u8 GetMovieState() override { return 0; }

    void HistoryClear() override {}
    // Succeeds without opening an archive, so this part of the chain in create_game_threads does
    // not stop it.
    bool OpenResourceArchives() override { return true; }
    void CloseResourceArchives() override {}
    bool InitGraphics() override { return true; }
    void ReleaseGraphics() override {}
    void Tim2FreeColorMap() override {}
    void KeepCharBank() override {}
    void RestoreVisualBank() override {}
    void RestoreModeBytes() override {}

    void OpenSaveLoadDialog(bool, bool) override {}
    void OpenMainConfigDialog(bool) override {}
    void OpenConfigSheet() override {}

private:
    bool m_config = false;
};

cEngineSubsystems g_engine_subsystems;
// Starts at the default object and is never null, because set_subsystems replaces null with that
// object; subsystems can therefore dereference it untested.
std::atomic<cSubsystems*> g_subsystems{&g_engine_subsystems};

}  // namespace

cSubsystems& subsystems() { return *g_subsystems.load(std::memory_order_acquire); }

// The release store pairs with the acquire load above, so a thread that sees the new pointer also
// sees the object as it was built before the call. References handed out earlier are not
// redirected: cStartup keeps one for its whole run, so a replaced object must outlive such users.
void set_subsystems(cSubsystems* s) { g_subsystems.store(s != nullptr ? s : &g_engine_subsystems, std::memory_order_release); }
