/*
 * Keeps quick saves in a memory ring and carries out both kinds of load. A save copies the
 * script's snapshots into the next record; a load is only noted by the asking thread, and
 * run_quick_load_request or run_load_request performs it later. A quick load restores its record
 * and then goes through the same load request as a slot file, with the file step turned off, so
 * both end in reload_script_after_load. Mutexes guard the ring and the title, while the request
 * fields are guarded by their pending flags.
 */
#include "save/quick_save.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/env_config.h"
#include "core/game_threads.h"
#include "core/main_window.h"
#include "core/message_boxes.h"
#include "core/startup.h"
#include "core/ui_loop.h"
#include "platform/window/message_box.h"
#include "save/save_data.h"
#include "script/game_services.h"
#include "script/sound_ops.h"
#include "script/sys_vars.h"
#include "script/text_engine.h"
#include "script/vm.h"

QuickSaveSlot g_quick_save_ring[QUICK_SAVE_RECORDS];
// Ring index of the newest record, -1 until the first save.
i32 g_quick_save_last = -1;
// Ring index behind each menu position, -1 for a position not yet used.
i32 g_quick_save_recent[QUICK_LOAD_POSITIONS] = {-1, -1, -1, -1, -1};
i32 g_quick_save_recent_next = 0;
cQuickSaveHooks g_quick_save_hooks;

namespace {

// The load request: written by the asking thread (UI or script) while the script is disabled,
// served by the script thread; pending is published last.
std::atomic<u8> g_load_request_pending{0};
pf::HWND g_load_request_window = nullptr;
i32 g_load_request_slot = 0;
u8 g_load_request_from_file = 0;
u8 g_load_request_flush = 0;

std::atomic<u8> g_quick_load_pending{0};
// Set before the confirmation box opens and cleared on refusal or after the load is served, so it
// covers a longer time than the pending flag, which is set only after a yes.
std::atomic<u8> g_quick_load_busy{0};
pf::HWND g_quick_load_window = nullptr;
i32 g_quick_load_index = -1;
u8 g_quick_load_newest = 0;
u8 g_quick_load_close = 0;
u8 g_quick_load_flush = 0;

// The ring is written by the UI thread (menu) and the script thread (QUICKSAVE) and read by the
// script thread (quick load).
std::mutex g_ring_mutex;

constexpr u32 QUICK_SAVE_FORBIDDEN_FLAG = 22;

// Zeroing first supplies the terminator and clears what a longer, older text left behind; a null
// source gives an empty string.
void copy_bounded(char* dest, u32 size, const char* src) {
    std::memset(dest, 0, size);
    if (src) std::memcpy(dest, src, strnlen(src, size - 1));
}

void close_owner(pf::HWND owner) {
    if (g_quick_save_hooks.close_window) g_quick_save_hooks.close_window(owner);
}

}  // namespace

void quick_save_ring_clear() {
    std::lock_guard<std::mutex> lock(g_ring_mutex);
    std::memset(g_quick_save_ring, 0, sizeof g_quick_save_ring);
    for (i32& r : g_quick_save_recent) r = -1;
    g_quick_save_last = -1;
    g_quick_save_recent_next = 0;
}

void quick_save_ring_free() { quick_save_ring_clear(); }

void quick_save() {
    // The thumbnail is asked for first, outside the lock: its wait is bounded but not short.
    u8 thumbnail[SLOT_THUMB_BYTES];
    // A missing hook ends the expression early, and the record then gets a zeroed thumbnail
    // further down.
    const bool have_thumbnail = g_quick_save_hooks.thumbnail && g_quick_save_hooks.thumbnail(thumbnail);
    std::lock_guard<std::mutex> lock(g_ring_mutex);
    // The first save turns -1 into 0; after record 29 the index wraps to 0 and the oldest record
    // is overwritten.
    g_quick_save_last = (g_quick_save_last + 1) % QUICK_SAVE_RECORDS;
    QuickSaveSlot& r = g_quick_save_ring[g_quick_save_last];
    {
        // Both copies are made under one lock so that variables and flags come from the same
        // snapshot.
        std::lock_guard<std::mutex> snapshot(script_snapshot_mutex());
        if (g_script_vars_snapshot) std::memcpy(r.variables, g_script_vars_snapshot, sizeof r.variables);
        if (g_script_flags_a_snapshot) std::memcpy(r.flags_a, g_script_flags_a_snapshot, sizeof r.flags_a);
    }
    if (g_script_flags_b) std::memcpy(r.flags_b, g_script_flags_b, sizeof r.flags_b);
    r.valid = 1;
    {
        std::lock_guard<std::mutex> title(save_title_mutex());
        copy_bounded(r.title, SAVE_TITLE_SIZE, g_save_title);
    }
    if (g_quick_save_hooks.menu_set_text) {
        // The menu item is picked by position and not by record: position 2 changes item 40043.
        g_quick_save_hooks.menu_set_text(QUICK_LOAD_MENU_IDS[g_quick_save_recent_next], r.title);
    }
    g_quick_save_recent[g_quick_save_recent_next] = g_quick_save_last;
    // Positions wrap separately from records: the sixth save goes to record 5 but takes position 0
    // again.
    g_quick_save_recent_next = (g_quick_save_recent_next + 1) % QUICK_LOAD_POSITIONS;
    copy_bounded(r.line, sizeof r.line, g_quick_save_hooks.history_line ? g_quick_save_hooks.history_line() : "");
    if (have_thumbnail) {
        std::memcpy(r.thumbnail, thumbnail, sizeof r.thumbnail);
    } else {
        std::memset(r.thumbnail, 0, sizeof r.thumbnail);
    }
}

// The flag is tested before the switch, so while it is set the command does nothing at all,
// loading included. Values 0 and 1 save only if the matching setting is on, 2 saves regardless,
// and 3 asks to load the newest record. With no save yet that index is -1, which
// confirm_quick_load answers with its error box.
void quick_save_command(u16 n) {
    if (script_flag_a(QUICK_SAVE_FORBIDDEN_FLAG)) return;
    switch (n) {
    case 0:
        if (g_env_config.GetChoiceAutoSave()) quick_save();
        return;
    case 1:
        if (g_env_config.GetDayAutoSave()) quick_save();
        return;
    case 2: quick_save(); return;
    case 3: request_quick_load(g_main_hwnd, g_quick_save_last, 1, 0); return;
    default: error_box("QUICKSAVEの値が異常です。"); return;
    }
}

// Checks only the index range; whether the record was ever filled is settled earlier by
// confirm_quick_load. The copy goes into the live variables, not the snapshots. The ring lock is
// taken before the title lock, as in quick_save, and that order must stay the same to avoid a
// deadlock.
bool quick_save_restore(pf::HWND, i32 record, u8) {
    if (record < 0 || record >= QUICK_SAVE_RECORDS) return false;
    std::lock_guard<std::mutex> lock(g_ring_mutex);
    const QuickSaveSlot& r = g_quick_save_ring[record];
    if (g_script_vars) std::memcpy(g_script_vars, r.variables, sizeof r.variables);
    if (g_script_flags_a) std::memcpy(g_script_flags_a, r.flags_a, sizeof r.flags_a);
    std::lock_guard<std::mutex> title(save_title_mutex());
    copy_bounded(g_save_title, SAVE_TITLE_SIZE, r.title);
    return true;
}

bool confirm_quick_load(pf::HWND owner, i32 record, u8 newest) {
    bool valid = false;
    if (record >= 0 && record < QUICK_SAVE_RECORDS) {
        // The lock ends with this block, so no message box is open while the ring is held.
        std::lock_guard<std::mutex> lock(g_ring_mutex);
        valid = g_quick_save_ring[record].valid != 0;
    }
    if (!valid) {
        pf::MessageBoxA(owner, "数据不存在。", "错误  ", pf::MB_ICONERROR);
        return false;
    }
    const char* question = newest ? "确定要读取最新的快速存档的数据吗？" : "确定要快速读取吗？";
    return pf::MessageBoxA(owner, question, "Information", pf::MB_OKCANCEL) == pf::IDOK;
}

bool request_quick_load(pf::HWND owner, i32 record, u8 newest, u8 close) {
    // One quick load at a time: a second request before the first is served is dropped.
    if (g_quick_load_pending.load(std::memory_order_acquire)) return false;
    g_quick_load_busy.store(1);
    if (!confirm_quick_load(owner, record, newest)) {
        g_quick_load_busy.store(0);
        return false;
    }
    // The text engine belongs to the script thread: the drain happens where the request is served.
    g_quick_load_window = owner;
    g_quick_load_close = close;
    g_quick_load_index = record;
    g_quick_load_newest = newest;
    g_quick_load_flush = 1;
    // The release store makes the fields above visible to the thread that sees the flag set, so
    // new fields must be written before it.
    g_quick_load_pending.store(1, std::memory_order_release);
    return false;
}

// The record is restored before the script restarts, because the reload reads the script file
// number from the restored variables. The flag and the busy mark are cleared last; until then a
// new request is refused and cannot change the fields in use.
void run_quick_load_request() {
    if (!g_quick_load_pending.load(std::memory_order_acquire)) return;
    if (g_quick_load_flush) text_flush();
    quick_save_restore(g_quick_load_window, g_quick_load_index, g_quick_load_newest);
    if (g_quick_load_close) close_owner(g_quick_load_window);
    set_script_enabled(0);
    g_load_request_window = g_quick_load_window;
    g_load_request_slot = g_quick_load_index;
    // The state is already in memory and the text already flushed, so run_load_request only clears
    // the history and restarts the script.
    g_load_request_from_file = 0;
    g_load_request_flush = 0;
    g_load_request_pending.store(1, std::memory_order_release);
    run_load_request();
    g_quick_load_pending.store(0);
    g_quick_load_busy.store(0);
}

u8 is_quick_load_busy() { return g_quick_load_busy.load(); }

void load_request_reset() { g_load_request_pending.store(0, std::memory_order_release); }

i32 load_request_slot() { return is_load_request_pending() ? g_load_request_slot : -1; }

bool is_load_request_pending() { return g_load_request_pending.load(std::memory_order_acquire) != 0; }

// A request made while another is pending is dropped, and the first one stands.
void request_load_slot(pf::HWND owner, i32 slot, u8 from_file, u8 flush) {
    if (is_load_request_pending()) return;
    set_script_enabled(0);
    g_load_request_window = owner;
    g_load_request_slot = slot;
    g_load_request_from_file = from_file;
    g_load_request_flush = flush;
    g_load_request_pending.store(1, std::memory_order_release);
}

void run_load_request() {
    if (!is_load_request_pending()) return;
    if (g_load_request_flush) text_flush();
    const bool from_file = g_load_request_from_file != 0;
    bool ok = true;
    // If this load fails, the reload is skipped but reloaded stays true, so the script is enabled
    // again and goes on where it was.
    if (from_file) ok = g_save_data && g_save_data->Load(g_load_request_window, 1, g_load_request_slot, g_save_title);
    set_mode_switch_enabled(0);
    bool reloaded = true;
    if (ok) {
        if (g_quick_save_hooks.history_clear) g_quick_save_hooks.history_clear();
        if (from_file) {
            g_save_data->ScanSlots(0);
            close_owner(g_load_request_window);
        }
        reloaded = reload_script_after_load();
    }
    // A failed reload keeps the script disabled until the quit it asked for ends the game.
    if (reloaded) set_script_enabled(1);
    set_mode_switch_enabled(1);
    g_load_request_pending.store(0, std::memory_order_release);
}

bool reload_script_after_load() {
    const u16 file = script_var(SV_LOAD_FILE);
    text_flush();
    sound_stop_bgm();
    sound_stop_se();
    sound_stop_voice();
    std::vector<u8> probe(SCRIPT_FILE_CAPACITY);
    // The file is read once as a trial, so a missing or empty one is caught before
    // script_load_file is called.
    if (script_read_file(file, probe.data(), SCRIPT_FILE_CAPACITY) == 0 || !script_load_file(file)) {
        char text[160];
        std::snprintf(text, sizeof text, "ロード先のスクリプトファイルの読み込みに失敗しました。[%d]", file);
        error_box(text);
        request_quit();
        return false;
    }
    // Label 0 is entered with an empty call stack, since the old entries belong to the script that
    // was running before.
    g_script_call_depth = 0;
    if (!script_goto_label(0)) {
        request_quit();
        return false;
    }
    return true;
}
