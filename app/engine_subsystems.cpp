/*
 * Implements core's cSubsystems interface by forwarding to global objects and free functions of
 * the graphics, input, script, save, sound and UI folders. The objects live in globals such as
 * g_config, g_input_if and g_d3d_manager, while the class itself keeps just a screen DC and the
 * last window message. An object is made by its Create method, tested through Has, used, and then
 * deleted, which sets its global back to null. Many forwarding calls use their global without a
 * null test, so callers must keep to that order. Some steps, such as ScriptAlloc, InitGraphics and
 * InitMedia, also install the hooks through which the folders reach each other.
 */
#include "app/engine_subsystems.h"

#include <new>

#include "app/main_window_d3d.h"
#include "app/movie.h"
#include "app/save_wiring.h"

#include "core/config.h"
#include "core/config_hooks.h"
#include "core/env_config.h"
#include "core/init_dialog.h"
#include "core/main_window.h"
#include "core/startup.h"
#include "core/subsystems.h"
#include "core/window_proc.h"
#include "core/message_boxes.h"
#include "core/pac_archive.h"
#include "graphics/color_map.h"
#include "graphics/d3d_device.h"
#include "input/cursor_set.h"
#include "input/dinput_manager.h"
#include "input/input_commands.h"
#include "input/input_if.h"
#include "platform/os/clock.h"
#include "platform/os/drive.h"
#include "platform/os/rand.h"
#include "platform/os/single_instance.h"
#include "platform/window/menu.h"
#include "platform/window/messages.h"
#include "platform/window/resources.h"
#include "platform/window/window.h"
#include "save/quick_save.h"
#include "save/save_data.h"
#include "scene/button_bar.h"
#include "scene/click_wait.h"
#include "scene/frame.h"
#include "scene/graphics_setup.h"
#include "scene/message_window.h"
#include "scene/script_scene.h"
#include "scene/sprite_records.h"
#include "scene/history_ring.h"
#include "scene/text_sprites.h"
#include "script/game_services.h"
#include "script/script_memory.h"
#include "script/services.h"
#include "script/text_engine.h"
#include "script/vm.h"
#include "app/settings_sound_glue.h"
#include "app/sound_glue.h"
#include "save/quick_save.h"
#include "save/save_data.h"
#include "ui/save_load_dialog.h"
#include "ui/system_dialogs.h"
#include "script/sound_ops.h"
#include "sound/media.h"
#include "sound/music.h"
#include "sound/direct_sound.h"
#include "sound/wave_out.h"
#include "ui/config_sheet.h"
#include "ui/popup_menu.h"

namespace {


// The game services reach the text engine, the text palette, the message window and the sprite
// records through their hooks; the message window reads the skip toggle and restores the mode
// bytes through its own.
void connect_game_services() {
    // Bound by reference, so the assignments below change the global hook table itself and not a
    // copy.
    cGameServiceHooks& h = g_game_service_hooks;
    h.queue_drained = text_queue_empty;
    h.set_char_colour = [](i32 entry, u8 r, u8 g, u8 b) {
        text_palette_set(entry, r, g, b);
    };
    h.msgwin_reset = msgwin_reset;
    h.reset_layers = reset_work_sprites;
    // Sprites are committed after the text step, so whatever that step changes in them goes out
    // with the same frame.
    h.frame = [] {
        text_output_step(1);
        commit_sprites();
    };
    h.clear_sprite_records = [] {
        // Held until the lambda returns, so another thread that takes the lock cannot see the
        // table half cleared. Just active and effect are zeroed; the other fields of each record
        // keep their old values.
        cSpriteTableLock lock;
        for (cSpriteRecord& r : g_sprite_records) {
            r.active = 0;
            r.effect = 0;
        }
    };
    // The flag is loaded on every call, so the message window sees the current toggle and not its
    // value at install time.
    g_window_part_hooks.skip_toggle = [] { return g_skip_toggle.load(); };
    g_window_part_hooks.restore_mode_bytes = restore_mode_bytes_saved;
    g_window_part_hooks.window_hidden = [] { return g_window_hidden.load() != 0; };
    button_bar_install();
    // The click wait shows the whole text once the right-click menu is seen open.
    g_click_wait_hooks.popup_tracking = [] { return g_shortcut_menu != nullptr && g_shortcut_menu->IsTracking(); };
}

// The engine's side of the interface. Pieces that are not part of this build yet answer as an
// empty game would: they succeed and do nothing.
class cEngineSubsystems final : public cSubsystems {
public:
    void SeedRandom(u32 seed) override { pf::srand(seed); }
    bool IsStartedFromCdRom() override {
        // There are no drive letters: a drive root names the current directory's file system.
        return pf::GetDriveTypeA("A:\\") == pf::DRIVE_CDROM;
    }
    // The last error has to be read straight after CreateMutexA, before another call can replace
    // it, since the handle alone does not tell a new mutex from an existing one.
    pf::HANDLE CreateInstanceMutex(const char* name, bool* already_exists) override {
        pf::HANDLE mutex = pf::CreateMutexA(nullptr, pf::TRUE, name);
        *already_exists = pf::GetLastError() == pf::ERROR_ALREADY_EXISTS;
        // Returned in both cases: a name already in use still yields a handle to the existing
        // mutex, so the handle has to be closed either way.
        return mutex;
    }
    // Asks the running instance to raise its window; silent when it has no window yet.
    void RaiseOtherInstance(const char* name) override { pf::request_instance_raise(name); }
    void CloseInstanceMutex(pf::HANDLE mutex) override { pf::CloseHandle(mutex); }
    // Starts a short bracket: the three screen queries below read m_screen_dc, so they belong
    // between this call and ReleaseScreenDC. Each take needs its own release, because a second
    // take overwrites the handle.
    void TakeScreenDC() override { m_screen_dc = pf::GetDC(nullptr); }
    int ScreenBitsPerPixel() override { return pf::GetDeviceCaps(m_screen_dc, pf::BITSPIXEL); }
    int ScreenWidth() override { return pf::GetDeviceCaps(m_screen_dc, pf::HORZRES); }
    int ScreenHeight() override { return pf::GetDeviceCaps(m_screen_dc, pf::VERTRES); }
    void ReleaseScreenDC() override {
        pf::ReleaseDC(nullptr, m_screen_dc);
        m_screen_dc = nullptr;
    }
    // A null window means every window on the screen, not just the game's; FALSE leaves the
    // backgrounds unerased.
    void InvalidateDesktop() override { pf::InvalidateRect(nullptr, nullptr, pf::FALSE); }

    bool HasImaAdpcmCodec() override { return has_ima_adpcm_codec(); }
    bool HasWmaRuntime() override { return check_wmvcore(); }

    // MAKEINTRESOURCEA passes the number in place of a name, so the resource is looked up by its
    // id.
    pf::HICON LoadMainIcon() override { return pf::LoadIconA(nullptr, pf::MAKEINTRESOURCEA(163)); }
    pf::HMENU LoadMainMenu() override { return pf::LoadMenuA(nullptr, pf::MAKEINTRESOURCEA(101)); }
    bool CreateMainWindow(const char* class_name, const char* title, int width, int height, int show,
                          pf::HINSTANCE instance, pf::HMENU menu, pf::HICON icon) override {
        // A failed creation returns before the Direct3D calls and the raise listener are
        // installed, so neither has to be undone.
        if (!cHWindow::Create(class_name, title, 1, width, height, show, instance, menu, icon, nullptr,
                              main_window_proc)) {
            return false;
        }
        // Installed after Create because these calls act on g_main_hwnd.
        install_main_window_d3d_calls();
        // A second start asks this one to come to the front.
        pf::serve_instance_raise(GAME_TITLE, [] { pf::window::run_on_ui(answer_raise_request); });
        return true;
    }
    void ShowMainWindow(int show) override { cHWindow::Show(show); }
    // Undoes CreateMainWindow in reverse order. The raise listener and the Direct3D calls go
    // first, so neither is still installed when the window they act on is destroyed.
    void DestroyMainWindow() override {
        pf::stop_instance_raise();
        remove_main_window_d3d_calls();
        cHWindow::Destroy();
    }
    void SetForegroundMainWindow() override { pf::SetForegroundWindow(g_main_hwnd); }
    void ShowMainWindowNormal() override { pf::ShowWindow(g_main_hwnd, pf::SW_SHOWNORMAL); }
    void SetMainWindowTitle(const char* text) override { pf::SetWindowTextA(g_main_hwnd, text); }
    // Finds the item by its command id, whereas GreyMainMenuPosition counts entries from zero; the
    // two kinds of number must not be mixed.
    void CheckMainMenuItem(u32 id, bool checked) override {
        pf::CheckMenuItem(g_main_menu, id, pf::MF_BYCOMMAND | (checked ? pf::MF_CHECKED : pf::MF_UNCHECKED));
    }
    void GreyMainMenuPosition(u32 position) override {
        pf::EnableMenuItem(g_main_menu, position, pf::MF_BYPOSITION | pf::MF_GRAYED);
    }
    // A relaxed load gives the flag's value but orders no other memory, so a caller must not
    // conclude from it that data written along with the flag is visible too.
    bool IsWindowActive() override { return g_window_active.load(std::memory_order_relaxed) != 0; }
    bool IsMenuActive() override { return g_menu_active.load(std::memory_order_relaxed) != 0; }
    // Does not wait: with an empty queue it returns false at once. PM_REMOVE takes the message off
    // the queue, so m_msg holds the one copy that DispatchMessage will use.
    bool PeekMessage(u32* message, pf::WPARAM* wparam) override {
        return taken(pf::PeekMessageA(&m_msg, nullptr, 0, 0, pf::PM_REMOVE) != 0, message, wparam);
    }
    bool GetMessage(u32* message, pf::WPARAM* wparam) override {
        // GetMessageA returns 0 for WM_QUIT and -1 on an error, so the test for > 0 makes both end
        // a caller's loop; testing for nonzero would take -1 as a message.
        return taken(pf::GetMessageA(&m_msg, nullptr, 0, 0) > 0, message, wparam);
    }
    // Works on the message left in m_msg by the last PeekMessage or GetMessage, so it must follow
    // one that returned true; otherwise an old message would be dispatched again. TranslateMessage
    // comes first because it makes character messages out of key messages.
    void DispatchMessage() override {
        pf::TranslateMessage(&m_msg);
        pf::DispatchMessageA(&m_msg);
    }
    // There are no handles to wait for, so the wait ends with new input of any kind or when the
    // time is up. No message is taken here; that is left to PeekMessage.
    void WaitForMessage(u32 milliseconds) override {
        pf::MsgWaitForMultipleObjects(0, nullptr, pf::FALSE, milliseconds, pf::QS_ALLINPUT);
    }
    void PostQuitMessage(int code) override { pf::PostQuitMessage(code); }
    // Sent, not posted: the call returns after the window procedure has handled the message.
    void SendInitFinished() override { pf::SendMessageA(g_main_hwnd, WM_INIT_FINISHED, 0, 0); }

    void CreateInitDialog(const char* title, u16 steps) override { create_init_dialog(g_main_hwnd, title, steps); }
    void SetInitDialogText(const char* text) override { set_init_dialog_text(text); }
    void StepInitDialog() override { step_init_dialog(); }
    void CloseInitDialog() override { close_init_dialog(); }

    bool CreateConfig() override {
        // The nothrow form gives null instead of an exception when memory runs out, which becomes
        // the false result; the other Create methods that allocate work the same way. The global
        // is overwritten, so an earlier object has to be deleted first.
        g_config = new (std::nothrow) cTRKConfig;
        return g_config != nullptr;
    }
    bool HasConfig() override { return g_config != nullptr; }
    // Needs a successful CreateConfig, as SaveConfig does; GetConfig and SetConfig also work
    // without a configuration.
    bool LoadConfig() override { return g_config->LoadAll(&g_env_config); }
    // Without a configuration every index reads as 0, so a caller that must tell this from a
    // stored 0 has to ask HasConfig.
    i32 GetConfig(i32 index) override { return g_config != nullptr ? g_config->Get(index) : 0; }
    void SetConfig(i32 index, i32 value) override {
        // Without a configuration the value is dropped and the caller is not told.
        if (g_config != nullptr) g_config->Set(index, value);
    }
    void SaveConfig() override { g_config->Save(); }
    void DeleteConfig() override {
        delete g_config;
        g_config = nullptr;
    }
    const char* VisPathPrefix() override { return g_config != nullptr ? g_config->GetVisPath() : ""; }
    bool JoyOn() override { return g_env_config.GetJoyOn() != 0; }

    bool CreateInputIF() override {
        g_input_if = new (std::nothrow) cTRKInputIF;
        // The commands are installed just when the object exists, so a failed allocation leaves
        // them out.
        if (g_input_if) input_commands_install();
        return g_input_if != nullptr;
    }
    bool HasInputIF() override { return g_input_if != nullptr; }
    bool AddInputBinding(int slot, u32 device_bit) override {
        // Slot 0 gets a keyboard binding, 1 a mouse and 2 a pad. For another slot, or when the
        // allocation fails, this stays null and is still passed to add, whose answer is the
        // result.
        cInputBind* binding = nullptr;
        if (slot == 0) binding = new (std::nothrow) cInputBindKeyboard;
        if (slot == 1) binding = new (std::nothrow) cInputBindMouse;
        if (slot == 2) binding = new (std::nothrow) cInputBindPad;
        return g_input_if->add(slot, device_bit, binding);
    }
    // Deleting null does nothing, so this may be called twice. Clearing the pointer is what makes
    // HasInputIF answer false afterwards.
    void DeleteInputIF() override {
        delete g_input_if;
        g_input_if = nullptr;
    }
    bool CreateCursorSet() override {
        g_cursor_set = new (std::nothrow) cCursorSet;
        return g_cursor_set != nullptr;
    }
    // Needs both CreateCursorSet and CreateMainWindow to have succeeded, since it uses the cursor
    // set and the window handle.
    bool InitCursorSet(int count) override { return g_cursor_set->Init(g_main_hwnd, count); }
    bool HasCursorSet() override { return g_cursor_set != nullptr; }
    void DeleteCursorSet() override {
        delete g_cursor_set;
        g_cursor_set = nullptr;
    }
    bool CreateDInput() override {
        g_dinput = new (std::nothrow) cDInput;
        return g_dinput != nullptr;
    }
    bool HasDInput() override { return g_dinput != nullptr; }
    bool DInputCreate() override { return g_dinput->Create(); }
    bool DInputCreateKeyboard() override { return g_dinput->CreateKeyboard(); }
    void DInputCreateJoysticks(int count) override { g_dinput->CreateJoysticks(count); }
    void DInputShowError() override {
        if (g_dinput != nullptr) g_dinput->ShowError();
    }
    // Release is called through the pointer, so the object must exist; HasDInput tells. With the
    // pointer cleared, later calls of MoveCursorByPad and DInputShowError do nothing.
    void ReleaseDInput() override {
        g_dinput->Release();
        delete g_dinput;
        g_dinput = nullptr;
    }
    void MoveCursorByPad() override {
        if (g_dinput == nullptr) return;
        // The pad type and speed are read again on each call, so a changed setting takes effect
        // with the next cursor move.
        g_dinput->SetSelectedPad(g_env_config.GetJoyType());
        g_dinput->SetCursorSpeed(g_env_config.GetJoySpeed());
        g_dinput->MoveCursorByPad();
    }

    bool CreateSaveData() override {
        g_save_data = new (std::nothrow) cTRKSaveData;
        if (g_save_data) connect_save_hooks();
        return g_save_data != nullptr;
    }
    bool HasSaveData() override { return g_save_data != nullptr; }
    void SetSaveFlagAreas() override {
        g_save_data->SetFlagArea1(g_script_read_bits, SCRIPT_READ_BIT_BYTES);
        g_save_data->SetFlagArea2(g_script_flags_b, SCRIPT_FLAG_BYTES);
    }
    bool InitSaveData(int slots, int blocks, int flags, const char* key_path) override {
        return g_save_data->Init(slots, blocks, flags, key_path);
    }
    // Kind 0: the snapshots of the last save point, which a save writes; kind 1: the live state a
    // load overwrites.
    void RegisterSaveBlocks() override {
        // The size is in bytes, two for each variable: 1000 variables would make 2000 bytes. Block
        // 0 holds the variables and block 1 the flags in both kinds, with equal sizes, so a load
        // puts back exactly what a save wrote; a change to one kind must be made to the other.
        g_save_data->RegisterBlock(0, 0, reinterpret_cast<u8*>(g_script_vars_snapshot), 0, SCRIPT_VAR_COUNT * 2);
        g_save_data->RegisterBlock(0, 1, g_script_flags_a_snapshot, 0, SCRIPT_FLAG_BYTES);
        g_save_data->RegisterBlock(1, 0, reinterpret_cast<u8*>(g_script_vars), 0, SCRIPT_VAR_COUNT * 2);
        g_save_data->RegisterBlock(1, 1, g_script_flags_a, 0, SCRIPT_FLAG_BYTES);
    }
    void SaveFlagData() override { g_save_data->SaveFlagData(); }
    void DeleteSaveData() override {
        delete g_save_data;
        g_save_data = nullptr;
    }
    void QuickSaveRingClear() override { quick_save_ring_clear(); }
    void QuickSaveRingFree() override { quick_save_ring_free(); }
    void RunLoadRequest() override { run_load_request(); }
    void RunQuickLoadRequest() override { run_quick_load_request(); }

    // The hooks are connected last, so they are the ones in force on return even if the install
    // step before them fills the same tables.
    void ScriptAlloc() override {
        script_alloc();
        game_services_install();
        connect_game_services();
    }
    void ScriptFree() override { script_free(); }
    bool ScriptLoadDefault() override { return script_load_default(); }
    void CopySettingsToVariables() override { copy_settings_to_variables(); }
    void ApplySkipSetting() override { apply_skip_setting(); }
    // A halted script idles instead of spinning.
    void ExecuteScriptCommand() override {
        // 15 ms a pass holds a halted script to about 66 passes a second (1000 / 15). The sleep
        // blocks the calling thread, so whatever else that thread does waits as well.
        if (!script_execute_command()) pf::Sleep(15);
    }
    void ResetScene() override { reset_scene(); }

    bool CreatePopup(ePopup m) override {
        // popup returns a reference to the global pointer, so this sets g_quick_load_menu or
        // g_shortcut_menu itself.
        popup(m) = new (std::nothrow) cPopupMenu;
        return popup(m) != nullptr;
    }
    bool HasPopup(ePopup m) override { return popup(m) != nullptr; }
    bool InitPopup(ePopup m, int slots) override { return popup(m)->Init(slots); }
    void PopupSetItem(ePopup m, u32 id, int position, const char* text, bool quick_load_child) override {
        // The child pointer is read now, so the quick load menu has to be created before the item
        // that opens it; otherwise the item gets null, just like an item without a child.
        popup(m)->SetItem(id, position, text, quick_load_child ? g_quick_load_menu : nullptr);
    }
    void PopupSetSeparator(ePopup m, int position) override { popup(m)->SetSeparator(position); }
    // A missing menu is ignored here and in PopupEnable, so both can be called at any time, unlike
    // InitPopup and the two methods that fill the menu.
    void PopupSetCheck(ePopup m, int position, bool on) override {
        if (popup(m)) popup(m)->SetCheck(position, on);
    }
    void PopupEnable(ePopup m, int position, bool on) override {
        if (popup(m)) popup(m)->Enable(position, on);
    }
    void DeletePopup(ePopup m) override {
        delete popup(m);
        popup(m) = nullptr;
    }

    bool CreateD3DManager() override {
        g_d3d_manager = new (std::nothrow) cD3DDevice;
        return g_d3d_manager != nullptr;
    }
    bool HasD3DManager() override { return g_d3d_manager != nullptr; }
    bool D3DCreate(int windowed, int width, int height, i32 device_type, i32 vertex_processing, int flags,
                   bool vsync) override {
        // windowed keeps just its low 8 bits, so pass 0 or 1: 256 would arrive as 0.
        return g_d3d_manager->Create(static_cast<u8>(windowed), static_cast<u32>(width), static_cast<u32>(height),
                                     static_cast<u32>(device_type), static_cast<u32>(vertex_processing),
                                     static_cast<u32>(flags), vsync ? 1 : 0);
    }
    void D3DShowError() override {
        if (g_d3d_manager != nullptr) g_d3d_manager->ShowError();
    }
    bool D3DSetTextureFormat(u32 format) override { return g_d3d_manager->SetTextureFormat(format); }
    bool D3DCanDrawTlVertex() override {
        return (g_d3d_manager->GetCaps().DevCaps & D3DDEVCAPS_DRAWPRIMTLVERTEX_BIT) != 0;
    }
    void D3DSetWindowed(u8 windowed) override {
        if (g_d3d_manager != nullptr) g_d3d_manager->SetWindowed(windowed);
    }
    // Without a manager the answer is false, so a caller that tests this before D3DReset does not
    // reach the null pointer there.
    bool D3DNeedsReset() override { return g_d3d_manager != nullptr && !g_d3d_manager->IsReady(); }
    void D3DReset() override { g_d3d_manager->Reset(); }
    void ReleaseD3DManager() override {
        g_d3d_manager->Release();
        delete g_d3d_manager;
        g_d3d_manager = nullptr;
    }
    bool BeginFrame() override { return frame_begin_if_changed(); }
    void DrawBackPass() override { frame_back_pass(); }
    void DrawTextPass() override { frame_text_pass(); }
    void DrawFrontPass() override { frame_front_pass(); }
    void EndFrame() override { frame_end(); }

    bool InitDirectSound(int channels, i32 samples_per_second, int bits) override {
        return init_direct_sound(static_cast<u16>(channels), static_cast<u32>(samples_per_second),
                                 static_cast<u16>(bits));
    }
    void ShowDirectSoundError() override { show_direct_sound_error(); }
    void ReleaseDirectSound() override { release_direct_sound(); }
    bool InitMedia() override {
        // Both sets of glue are in place before init_media runs. They stay installed when it
        // fails, and ReleaseMedia is what removes them.
        install_sound_glue();
        install_settings_sound_glue();
        return init_media();
    }
    void ReleaseMedia() override {
        // The settings glue goes first, so no settings change can come through it while the media
        // are being released; the sound glue stays until release_media has returned.
        remove_settings_sound_glue();
        release_media();
        remove_sound_glue();
    }
    // The argument is ignored: the fade is updated with 0 whatever the caller passes.
    void UpdateBgmFade(int) override { update_bgm_fade(0); }
    bool InitMoviePlayer() override { return init_movie_player(); }
    void ReleaseMoviePlayer() override { release_movie_player(); }
    // Does one step of the movie's state machine: state 1 starts playback, 2 watches for the end
    // or a skip, 3 cleans up and returns to 0. It has to be called again and again while
    // GetMovieState is not 0.
    void UpdateMovie() override { update_movie(); }
    u8 GetMovieState() override { return get_movie_state(); }

    void HistoryClear() override { history_clear(); }
    bool OpenResourceArchives() override { return open_resource_archives(); }
    void CloseResourceArchives() override { close_resource_archives(); }
    bool InitGraphics() override {
        // The scene and text parts are installed just after a success; a false result leaves them
        // as they were.
        if (!init_graphics()) return false;
        script_scene_install();
        text_palette_reset();
        text_engine_install();
        text_sprites_install();
        history_ring_install();
        return true;
    }
    void ReleaseGraphics() override { release_graphics(); }
    void Tim2FreeColorMap() override { tim2_free_color_map(); }
    void KeepCharBank() override { keep_char_bank(); }
    void RestoreVisualBank() override { restore_visual_bank(); }
    void RestoreModeBytes() override { restore_mode_bytes_saved(); }

    void OpenSaveLoadDialog(bool save, bool page_switch) override { open_save_load_dialog(save, page_switch); }
    void OpenMainConfigDialog(bool immediate) override { open_main_config_dialog(immediate); }
    void OpenConfigSheet() override { open_config_sheet(); }

private:
    // Bit 10 of the Direct3D DevCaps word, set when the device can draw vertices that are already
    // transformed and lit. Caps of 0xC00 pass the test in D3DCanDrawTlVertex, 0x800 do not.
    static constexpr pf::DWORD D3DDEVCAPS_DRAWPRIMTLVERTEX_BIT = 0x400;

    // Returns the pointer by reference so that CreatePopup and DeletePopup can change it. Any
    // value other than QuickLoad selects the shortcut menu.
    static cPopupMenu*& popup(ePopup m) { return m == ePopup::QuickLoad ? g_quick_load_menu : g_shortcut_menu; }

    // Shared end of PeekMessage and GetMessage. When GetMessageA meets WM_QUIT, took is false, yet
    // the message and its exit code are still handed out, so the caller can tell quitting from an
    // empty queue. Otherwise a false result leaves both outputs unwritten, so the caller must set
    // them beforehand.
    bool taken(bool took, u32* message, pf::WPARAM* wparam) {
        // The record keeps what it held when nothing was taken; WM_QUIT is taken but not "got".
        if (took || m_msg.message == pf::WM_QUIT) {
            *message = m_msg.message;
            *wparam = m_msg.wParam;
        }
        return took;
    }

    // Null except between TakeScreenDC and ReleaseScreenDC.
    pf::HDC m_screen_dc = nullptr;
    // Zeroed at the start, because taken looks at the message even when the first peek found
    // nothing.
    pf::MSG m_msg{};
};

// A static object that core reaches by address: it is not to be deleted, and it lives as long as
// the program.
cEngineSubsystems g_engine_subsystems;

}  // namespace

void install_engine_subsystems() {
    set_engine_subsystems(&g_engine_subsystems);
    // The first-run question's OK opens the system settings, applied to this start.
    install_open_main_config_dialog(open_main_config_dialog);
}
