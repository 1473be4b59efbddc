/*
 * Implements cSubsystems as a recorder: constructing it installs it as the global subsystems and
 * as the message box handler, and destroying it uninstalls both. The overrides mostly turn a call
 * into a text entry and hand it to the helpers at the end of the class: rec appends it to the log,
 * ok also looks the result up in the fail set, and create and remove keep the set of existing
 * objects. The message loop is fed from the queue through take, and boxes are answered by on_box.
 * One mutex guards the log, the boxes, the object set and the config access made by overrides.
 */
#pragma once
// A stand-in for every subsystem that start-up, shutdown, the UI loop and the game threads call.
// Calls made on the thread that created it are logged in order; calls from other threads (the
// game threads) are only counted. Named calls can be made to fail; objects exist from their
// successful creation to their deletion.
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/subsystems.h"
#include "platform/window/message_box.h"

namespace trk_test {

// Only one instance may be alive at a time: both installed pointers are global, and the destructor
// of one would clear them for the other.
class RecordingSubsystems : public cSubsystems {
public:
    // Construct it on the thread that will run the start-up. Built elsewhere, rec would drop the
    // entries of that start-up, while failures and the object set would still work.
    RecordingSubsystems() : m_owner(std::this_thread::get_id()) {
        set_subsystems(this);
        pf::set_message_box_hook([this](const pf::MessageBoxCall& call) { return on_box(call); });
    }
    // The hook lambda holds a raw this, so it is taken out here before the members go. Game
    // threads must have ended by now, as they reach this object through the global pointer.
    ~RecordingSubsystems() override {
        pf::set_message_box_hook(nullptr);
        set_subsystems(nullptr);
    }

    // Test controls (set before the code under test runs, or only atomics while threads run).
    std::set<std::string> fail;            // calls that report failure
    // The prefixes are tried in the map's sorted order and the first match wins, so if one prefix
    // begins another, the shorter one decides.
    std::map<std::string, int> box_answer;  // by box text prefix; default IDOK, IDYES for Yes/No
    // CreateConfig and LoadConfig leave these values alone, so what a test puts here is what the
    // start-up reads. Changes made by one run carry over to the next.
    std::map<i32, i32> config;
    int bits_per_pixel = 32, screen_width = 1920, screen_height = 1080;
    bool instance_exists = false, cd_rom = false;
    std::atomic<bool> window_active{true}, menu_active{false}, d3d_needs_reset{false};
    std::atomic<u8> movie_state{0};
    // Not guarded by the mutex: take and PostQuitMessage change it directly, so only the thread
    // running the loop may touch it once that has started.
    std::deque<std::pair<u32, pf::WPARAM>> queue;  // messages the loop takes, in order
    // These count calls from any thread, which makes them the way to observe the game threads,
    // whose log entries rec discards.
    std::atomic<int> script_commands{0}, frames{0}, text_passes{0}, load_requests{0}, resets{0};
    // Called from the fake's frame passes and commands, on whichever thread runs them.
    std::function<void()> on_script_command, on_frame, on_text_pass, on_mode_switch;

    // Returns a copy made under the lock, so a caller can keep or walk it while further calls are
    // recorded.
    std::vector<std::string> log() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_log;
    }
    std::vector<std::string> boxes() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_boxes;
    }
    std::set<std::string> existing() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_exists;
    }
    // Compares whole entries, arguments included: "PopupSetItem" alone finds nothing, while
    // "PopupSetCheck shortcut 9 on" finds its calls.
    int count(const std::string& name) const {
        int n = 0;
        for (const std::string& e : log()) n += e == name;
        return n;
    }
    // Prepares for another run in the same test. Clearing m_quit_given matters, since otherwise
    // the next run's loop would get "none" instead of a WM_QUIT. The fail set, config,
    // saved_config, box answers, counters and existing objects are all kept.
    void clear_log() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_log.clear();
        m_boxes.clear();
        m_quit_given = false;
        queue.clear();
    }

    // cSubsystems
    void SeedRandom(u32) override { rec("SeedRandom"); }
    // The comma operator logs first and then yields the flag; LoadMainIcon and LoadMainMenu use
    // the same form to return null.
    bool IsStartedFromCdRom() override { return rec("IsStartedFromCdRom"), cd_rom; }
    pf::HANDLE CreateInstanceMutex(const char*, bool* already_exists) override {
        rec("CreateInstanceMutex");
        *already_exists = instance_exists;
        // The address of a member serves as a handle that is not null. It is returned even when
        // already_exists is set, so the caller has to look at the flag.
        return reinterpret_cast<pf::HANDLE>(&m_mutex_token);
    }
    void RaiseOtherInstance(const char*) override { rec("RaiseOtherInstance"); }
    void CloseInstanceMutex(pf::HANDLE) override { rec("CloseInstanceMutex"); }
    void TakeScreenDC() override { rec("TakeScreenDC"); }
    int ScreenBitsPerPixel() override { return bits_per_pixel; }
    int ScreenWidth() override { return screen_width; }
    int ScreenHeight() override { return screen_height; }
    void ReleaseScreenDC() override { rec("ReleaseScreenDC"); }
    void InvalidateDesktop() override { rec("InvalidateDesktop"); }
    bool HasImaAdpcmCodec() override { return ok("HasImaAdpcmCodec"); }
    bool HasWmaRuntime() override { return ok("HasWmaRuntime"); }

    pf::HICON LoadMainIcon() override { return rec("LoadMainIcon"), nullptr; }
    pf::HMENU LoadMainMenu() override { return rec("LoadMainMenu"), nullptr; }
    bool CreateMainWindow(const char*, const char*, int, int, int, pf::HINSTANCE, pf::HMENU, pf::HICON) override {
        return create("CreateMainWindow", "window");
    }
    void ShowMainWindow(int) override { rec("ShowMainWindow"); }
    void DestroyMainWindow() override { remove("DestroyMainWindow", "window"); }
    void SetForegroundMainWindow() override { rec("SetForegroundMainWindow"); }
    void ShowMainWindowNormal() override { rec("ShowMainWindowNormal"); }
    void SetMainWindowTitle(const char* text) override { rec(std::string("SetMainWindowTitle ") + text); }
    void CheckMainMenuItem(u32 id, bool on) override { rec("CheckMainMenuItem " + std::to_string(id) + (on ? " on" : " off")); }
    void GreyMainMenuPosition(u32 position) override { rec("GreyMainMenuPosition " + std::to_string(position)); }
    bool IsWindowActive() override { return window_active.load(); }
    bool IsMenuActive() override { return menu_active.load(); }
    bool PeekMessage(u32* message, pf::WPARAM* wparam) override { return take("Peek", message, wparam); }
    bool GetMessage(u32* message, pf::WPARAM* wparam) override { return take("Get", message, wparam); }
    // The call carries no message, so the entry names the one take handed out last.
    void DispatchMessage() override { rec("Dispatch " + std::to_string(m_last_message)); }
    void PostQuitMessage(int) override {
        rec("PostQuitMessage");
        // Goes to the back of the queue, so messages already waiting are still taken before the
        // quit.
        queue.push_back({LOOP_WM_QUIT, 0});
    }
    void SendInitFinished() override { rec("SendInitFinished"); }

    void CreateInitDialog(const char*, u16 steps) override { rec("CreateInitDialog " + std::to_string(steps)); }
    void SetInitDialogText(const char* text) override { rec(std::string("InitText ") + text); }
    void StepInitDialog() override { rec("Step"); }
    void CloseInitDialog() override { rec("CloseInitDialog"); }

    bool CreateConfig() override { return create("CreateConfig", "config"); }
    bool HasConfig() override { return has("config"); }
    bool LoadConfig() override { return ok("LoadConfig"); }
    // An entry that was never set reads as 0 and is not added to the map. Reads are not logged.
    i32 GetConfig(i32 index) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = config.find(index);
        return it == config.end() ? 0 : it->second;
    }
    void SetConfig(i32 index, i32 value) override {
        // Must come before the lock below: rec takes the same mutex, which is not recursive, so
        // logging while holding it would deadlock.
        rec("SetConfig " + std::to_string(index) + "=" + std::to_string(value));
        std::lock_guard<std::mutex> lock(m_mutex);
        config[index] = value;
    }
    void SaveConfig() override {
        rec("SaveConfig");
        std::lock_guard<std::mutex> lock(m_mutex);
        // A snapshot, so a test can tell what had been set by the time of saving from what changed
        // later.
        saved_config = config;
    }
    void DeleteConfig() override { remove("DeleteConfig", "config"); }
    const char* VisPathPrefix() override { return "pac\\vis."; }
    bool JoyOn() override { return false; }

    bool CreateInputIF() override { return create("CreateInputIF", "input_if"); }
    bool HasInputIF() override { return has("input_if"); }
    // The slot is part of the entry, so a test can fail one binding ("AddInputBinding 1") or all
    // of them ("AddInputBinding").
    bool AddInputBinding(int slot, u32) override { return ok("AddInputBinding " + std::to_string(slot)); }
    void DeleteInputIF() override { remove("DeleteInputIF", "input_if"); }
    bool CreateCursorSet() override { return create("CreateCursorSet", "cursor_set"); }
    bool InitCursorSet(int) override { return ok("InitCursorSet"); }
    bool HasCursorSet() override { return has("cursor_set"); }
    void DeleteCursorSet() override { remove("DeleteCursorSet", "cursor_set"); }
    bool CreateDInput() override { return create("CreateDInput", "dinput"); }
    bool HasDInput() override { return has("dinput"); }
    bool DInputCreate() override { return ok("DInputCreate"); }
    bool DInputCreateKeyboard() override { return ok("DInputCreateKeyboard"); }
    void DInputCreateJoysticks(int) override { rec("DInputCreateJoysticks"); }
    void DInputShowError() override { rec("DInputShowError"); }
    void ReleaseDInput() override { remove("ReleaseDInput", "dinput"); }
    void MoveCursorByPad() override { rec("MoveCursorByPad"); }

    bool CreateSaveData() override { return create("CreateSaveData", "save_data"); }
    bool HasSaveData() override { return has("save_data"); }
    void SetSaveFlagAreas() override { rec("SetSaveFlagAreas"); }
    bool InitSaveData(int slots, int blocks, int flags, const char* key) override {
        return ok("InitSaveData " + std::to_string(slots) + " " + std::to_string(blocks) + " " +
                  std::to_string(flags) + " " + key);
    }
    void RegisterSaveBlocks() override { rec("RegisterSaveBlocks"); }
    void SaveFlagData() override { rec("SaveFlagData"); }
    void DeleteSaveData() override { remove("DeleteSaveData", "save_data"); }
    void QuickSaveRingClear() override { rec("QuickSaveRingClear"); }
    void QuickSaveRingFree() override { rec("QuickSaveRingFree"); }
    void RunLoadRequest() override {
        ++load_requests;
        rec("RunLoadRequest");
    }
    void RunQuickLoadRequest() override { rec("RunQuickLoadRequest"); }

    void ScriptAlloc() override { rec("ScriptAlloc"); }
    void ScriptFree() override { rec("ScriptFree"); }
    bool ScriptLoadDefault() override { return ok("ScriptLoadDefault"); }
    void CopySettingsToVariables() override { rec("CopySettingsToVariables"); }
    void ApplySkipSetting() override { rec("ApplySkipSetting"); }
    void ExecuteScriptCommand() override {
        // Counted before the callback runs, so a callback reading the counter sees its own call
        // included.
        ++script_commands;
        if (on_script_command) on_script_command();
    }
    void ResetScene() override {
        // The counter also catches a reset made on a game thread, where the log entry is dropped.
        ++resets;
        rec("ResetScene");
    }

    bool CreatePopup(ePopup m) override { return create("CreatePopup " + name(m), "popup " + name(m)); }
    bool HasPopup(ePopup m) override { return has("popup " + name(m)); }
    bool InitPopup(ePopup m, int slots) override { return ok("InitPopup " + name(m) + " " + std::to_string(slots)); }
    // The entry puts the position before the id, the reverse of the parameters; expected logs and
    // the parsing in the start-up test rely on that order.
    void PopupSetItem(ePopup m, u32 id, int pos, const char* text, bool child) override {
        rec("PopupSetItem " + name(m) + " " + std::to_string(pos) + " " + std::to_string(id) + " " + text +
            (child ? " +child" : ""));
    }
    void PopupSetSeparator(ePopup m, int pos) override { rec("PopupSetSeparator " + name(m) + " " + std::to_string(pos)); }
    void PopupSetCheck(ePopup m, int pos, bool on) override {
        rec("PopupSetCheck " + name(m) + " " + std::to_string(pos) + (on ? " on" : " off"));
    }
    void PopupEnable(ePopup m, int pos, bool on) override {
        rec("PopupEnable " + name(m) + " " + std::to_string(pos) + (on ? " on" : " off"));
    }
    void DeletePopup(ePopup m) override { remove("DeletePopup " + name(m), "popup " + name(m)); }

    bool CreateD3DManager() override { return create("CreateD3DManager", "d3d"); }
    bool HasD3DManager() override { return has("d3d"); }
    bool D3DCreate(int, int, int, i32, i32, int, bool) override { return ok("D3DCreate"); }
    void D3DShowError() override { rec("D3DShowError"); }
    bool D3DSetTextureFormat(u32 format) override { return ok("D3DSetTextureFormat " + std::to_string(format)); }
    bool D3DCanDrawTlVertex() override { return ok("D3DCanDrawTlVertex"); }
    void D3DSetWindowed(u8 windowed) override { rec("D3DSetWindowed " + std::to_string(windowed)); }
    bool D3DNeedsReset() override { return d3d_needs_reset.load(); }
    void D3DReset() override {
        // Answers the request: D3DNeedsReset reports false from here on, until a test sets the
        // flag again.
        d3d_needs_reset = false;
        rec("D3DReset");
    }
    void ReleaseD3DManager() override { remove("ReleaseD3DManager", "d3d"); }
    // Looks in the fail set directly and logs nothing, so frames show up in the counters and not
    // in the log.
    bool BeginFrame() override { return !fail.count("BeginFrame"); }
    void DrawBackPass() override {
        ++frames;
        if (on_frame) on_frame();
    }
    void DrawTextPass() override {
        ++text_passes;
        if (on_text_pass) on_text_pass();
    }
    void DrawFrontPass() override {}
    void EndFrame() override {}

    bool InitDirectSound(int, i32, int) override { return ok("InitDirectSound"); }
    void ShowDirectSoundError() override { rec("ShowDirectSoundError"); }
    void ReleaseDirectSound() override { rec("ReleaseDirectSound"); }
    bool InitMedia() override { return ok("InitMedia"); }
    void ReleaseMedia() override { rec("ReleaseMedia"); }
    void UpdateBgmFade(int) override { rec("UpdateBgmFade"); }
    bool InitMoviePlayer() override { return ok("InitMoviePlayer"); }
    void ReleaseMoviePlayer() override { rec("ReleaseMoviePlayer"); }
    void UpdateMovie() override { rec("UpdateMovie"); }
    u8 GetMovieState() override { return movie_state.load(); }

    void HistoryClear() override { rec("HistoryClear"); }
    bool OpenResourceArchives() override { return ok("OpenResourceArchives"); }
    void CloseResourceArchives() override { rec("CloseResourceArchives"); }
    bool InitGraphics() override { return ok("InitGraphics"); }
    void ReleaseGraphics() override { rec("ReleaseGraphics"); }
    void Tim2FreeColorMap() override { rec("Tim2FreeColorMap"); }
    void KeepCharBank() override {
        rec("KeepCharBank");
        // Both bank calls run the same callback, after their entry is logged, so a test can look
        // at the state in the middle of a mode switch.
        if (on_mode_switch) on_mode_switch();
    }
    void RestoreVisualBank() override {
        rec("RestoreVisualBank");
        if (on_mode_switch) on_mode_switch();
    }
    void RestoreModeBytes() override { rec("RestoreModeBytes"); }

    void OpenSaveLoadDialog(bool save, bool page_switch) override {
        rec(std::string("OpenSaveLoadDialog ") + (save ? "save" : "load") + (page_switch ? " pages" : " fixed"));
    }
    void OpenMainConfigDialog(bool immediate) override {
        rec(std::string("OpenMainConfigDialog ") + (immediate ? "immediate" : "pending"));
    }
    void OpenConfigSheet() override { rec("OpenConfigSheet"); }

    // Written by SaveConfig alone and kept by clear_log; until the first save it is empty.
    std::map<i32, i32> saved_config;

protected:
    // Any value other than QuickLoad is named "shortcut".
    static std::string name(ePopup m) { return m == ePopup::QuickLoad ? "quick" : "shortcut"; }
    bool on_owner() const { return std::this_thread::get_id() == m_owner; }
    void rec(const std::string& entry) {
        if (!on_owner()) return;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_log.push_back(entry);
    }
    // A failure can be given by the call's first word or by the full entry. For "InitPopup quick
    // 5", "InitPopup" fails both menus and the full text only this one. The entry is logged either
    // way.
    bool ok(const std::string& entry) {
        rec(entry);
        return !fail.count(entry.substr(0, entry.find(' '))) && !fail.count(entry);
    }
    bool create(const std::string& entry, const std::string& object) {
        // A failed creation leaves the set unchanged, so the matching has() stays false unless an
        // earlier run left the object there.
        if (!ok(entry)) return false;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_exists.insert(object);
        return true;
    }
    bool has(const std::string& object) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_exists.count(object) != 0;
    }
    // Logs the call even if the object does not exist, so a needless deletion shows up in the log.
    void remove(const std::string& entry, const std::string& object) {
        rec(entry);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_exists.erase(object);
    }
    // Serves both Peek and Get. With one message 15 queued, the calls log "Peek 15" and return
    // true, then "Peek 18" and return false, then "Peek none" and return false. WM_QUIT is still
    // written to the outputs, but "none" leaves them untouched.
    bool take(const char* how, u32* message, pf::WPARAM* wparam) {
        if (queue.empty()) {
            // Nothing left: end the loop, as the window being closed would.
            if (!m_quit_given) {
                m_quit_given = true;
                queue.push_back({LOOP_WM_QUIT, 0});
            } else {
                rec(std::string(how) + " none");
                return false;
            }
        }
        auto [m, w] = queue.front();
        queue.pop_front();
        *message = m;
        *wparam = w;
        m_last_message = m;
        rec(std::string(how) + " " + std::to_string(m));
        return m != LOOP_WM_QUIT;
    }
    // The log entry holds caption and text and is kept for the owner thread only, whereas m_boxes
    // takes the bare text from every thread.
    int on_box(const pf::MessageBoxCall& call) {
        std::string entry = "Box " + call.caption + "|" + call.text;
        rec(entry);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_boxes.push_back(call.text);
        }
        for (const auto& [prefix, answer] : box_answer) {
            if (call.text.rfind(prefix, 0) == 0) return answer;
        }
        // The type bits are masked out first, so icon or default-button flags do not hide a Yes/No
        // box.
        return (call.type & pf::MB_TYPEMASK) == pf::MB_YESNO ? pf::IDYES : pf::IDOK;
    }

private:
    std::thread::id m_owner;
    // Mutable because the const readers lock it too.
    mutable std::mutex m_mutex;
    std::vector<std::string> m_log;
    std::vector<std::string> m_boxes;
    std::set<std::string> m_exists;
    int m_mutex_token = 0;
    u32 m_last_message = 0;
    bool m_quit_given = false;
};

}  // namespace trk_test
