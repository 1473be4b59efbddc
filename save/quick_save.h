#pragma once
// The quick-save ring (30 records in memory, the five most recent on the quick-load menu), and the
// load requests: asked for on the UI thread (dialog, menu) or by the script, served by the script
// thread between two commands, after which the script file of variable 23 starts from label 0.
#include <atomic>

#include "core/types.h"
#include "platform/types.h"
#include "save/save_format.h"
#include "script/script_memory.h"

inline constexpr i32 QUICK_SAVE_RECORDS = 30;
inline constexpr i32 QUICK_LOAD_POSITIONS = 5;
// The quick-load menu items by position (not in display order).
inline constexpr u32 QUICK_LOAD_MENU_IDS[QUICK_LOAD_POSITIONS] = {40039, 40040, 40043, 40041, 40042};

struct QuickSaveSlot {
    u16 variables[SCRIPT_VAR_COUNT];
    u8 flags_a[SCRIPT_FLAG_BYTES];
    u8 flags_b[SCRIPT_FLAG_BYTES];
    u8 valid;
    char title[256];
    char line[256];
    u8 thumbnail[SLOT_THUMB_BYTES];
};

extern QuickSaveSlot g_quick_save_ring[QUICK_SAVE_RECORDS];
extern i32 g_quick_save_last;
extern i32 g_quick_save_recent[QUICK_LOAD_POSITIONS];
extern i32 g_quick_save_recent_next;

// What the ring asks of the subsystems above it; a null entry is left out (no thumbnail: a blank
// one; no line: empty; no menu; no close).
struct cQuickSaveHooks {
    // An 80 x 60 thumbnail (blue, green, red, x), waited for a bounded time; false: none.
    bool (*thumbnail)(u8* out) = nullptr;
    // The current message line (GBK).
    const char* (*history_line)() = nullptr;
    void (*history_clear)() = nullptr;
    // The quick-load item `id` of the main menu shows `title` (GBK).
    void (*menu_set_text)(u32 id, const char* title) = nullptr;
    // Closes a dialog or window from the script thread.
    void (*close_window)(pf::HWND owner) = nullptr;
};
extern cQuickSaveHooks g_quick_save_hooks;

void quick_save_ring_clear();
void quick_save_ring_free();
void quick_save();
void quick_save_command(u16 n);
bool quick_save_restore(pf::HWND owner, i32 record, u8 newest);
bool confirm_quick_load(pf::HWND owner, i32 record, u8 newest);
// Always false (the callers ignore it); a confirmed load is queued.
bool request_quick_load(pf::HWND owner, i32 record, u8 newest, u8 close_owner);
void run_quick_load_request();
u8 is_quick_load_busy();
void request_load_slot(pf::HWND owner, i32 slot, u8 from_file, u8 flush_text);
void run_load_request();
// The slot of the pending load request (for tests and the dialogs); -1 with none pending.
i32 load_request_slot();
// Drops a pending load request unserved (tests start each case without one).
void load_request_reset();
// Starts the script file of variable 23 at label 0; false (after the message and a quit request,
// with the script left disabled) when it cannot be read.
bool reload_script_after_load();

// A load is queued and not yet served (read by the script thread's loop).
bool is_load_request_pending();
