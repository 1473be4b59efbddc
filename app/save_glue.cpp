/*
 * Manages the lifetime of g_save_data and ties it to the script's memory. create_save_data must
 * succeed first: without the manager the setters return silently and init_save_data answers false.
 * The manager is given addresses of the script's arrays, and delete_save_data takes the hooks away
 * before freeing it.
 */
#include "app/save_glue.h"

#include <new>

#include "platform/window/messages.h"
#include "platform/window/window.h"
#include "save/quick_save.h"
#include "save/save_data.h"
#include "save/script_save.h"
#include "script/script_memory.h"
#include "ui/save_load_dialog.h"

namespace {

// The script thread closes the dialog that asked for a load; a dialog already gone ignores it.
void close_window(pf::HWND owner) {
    // Posted, so the calling thread does not wait for the window to handle it.
    if (owner && pf::IsWindow(owner)) pf::PostMessageA(owner, pf::WM_CLOSE, 0, 0);
}

}  // namespace

bool create_save_data() {
    // A second call keeps the existing manager; a failed allocation leaves null, which becomes the
    // false answer.
    if (!g_save_data) g_save_data = new (std::nothrow) cTRKSaveData;
    return g_save_data != nullptr;
}

bool has_save_data() { return g_save_data != nullptr; }

void set_save_flag_areas() {
    if (!g_save_data) return;
    g_save_data->SetFlagArea1(g_script_read_bits, SCRIPT_READ_BIT_BYTES);
    g_save_data->SetFlagArea2(g_script_flags_b, SCRIPT_FLAG_BYTES);
}

bool init_save_data(int slots, int blocks, int flags, const char* key_path) {
    return g_save_data && g_save_data->Init(slots, blocks, flags, key_path);
}

void register_save_blocks() {
    if (!g_save_data) return;
    // First argument 0 takes the snapshots, 1 the live arrays; the variables are passed as bytes,
    // hence the doubled count.
    g_save_data->RegisterBlock(0, 0, reinterpret_cast<u8*>(g_script_vars_snapshot), 0, SCRIPT_VAR_COUNT * 2);
    g_save_data->RegisterBlock(0, 1, g_script_flags_a_snapshot, 0, SCRIPT_FLAG_BYTES);
    g_save_data->RegisterBlock(1, 0, reinterpret_cast<u8*>(g_script_vars), 0, SCRIPT_VAR_COUNT * 2);
    g_save_data->RegisterBlock(1, 1, g_script_flags_a, 0, SCRIPT_FLAG_BYTES);
    g_save_hooks.comment_dialog = save_comment_hook;
    g_quick_save_hooks.close_window = close_window;
    script_save_install();
}

void delete_save_data() {
    // Empties all the save hooks, state_acceptable included, but only close_window of the
    // quick-save ones.
    g_save_hooks = {};
    g_quick_save_hooks.close_window = nullptr;
    delete g_save_data;
    g_save_data = nullptr;
}
