#pragma once
// cTRKSaveData (g_save_data): the 200 slot files in "sdata" and the flag file "ttrk.flg", with the
// slot headers the save/load dialog lists and the script's slot queries read.
//
// What a save holds is registered as two block tables: kind 0 the snapshots a save writes, kind 1
// the live state a load overwrites, the same sizes in the same order. Every file is written
// through an atomic replace, so a failed or interrupted save leaves the old file as it was. A load
// reads the whole file into scratch and checks its length, every sum and the state it carries
// before any live byte changes.
//
// Threads: Save and the flag writes run on the UI thread, Load and the queries on the script
// thread; the headers are guarded by a mutex, and readers of the snapshots take the snapshot mutex.
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/types.h"
#include "platform/types.h"
#include "save/save_format.h"

struct SaveBlock {
    u8* base;
    u32 offset;
    u32 size;
};

struct SaveSlotHeader {
    u8 empty;
    pf::SYSTEMTIME date;
    char path[256];
    char title[256];
    char comment[256];
    char line[256];
    u8 thumbnail[SLOT_THUMB_BYTES];
};

// What the manager asks of the subsystems above it; each is installed by the program, and a null
// entry is left out (no comment dialog, every loaded state accepted).
struct cSaveHooks {
    // The comment dialog, modal on the UI thread: -1 it could not open, 0 closed without OK, 1 OK
    // with the comment in `out` (terminated, `size` bytes at most).
    int (*comment_dialog)(pf::HWND owner, char* out, u32 size) = nullptr;
    // The state a load is about to commit (the plain kind-1 blocks one after another); false
    // refuses the file as damaged.
    bool (*state_acceptable)(const u8* plain, u32 size) = nullptr;
};
extern cSaveHooks g_save_hooks;

// Releases the pages the slot headers were mapped into.
struct SaveHeaderPages {
    std::size_t bytes = 0;
    void operator()(SaveSlotHeader* p) const;
};

class cTRKSaveData {
public:
    cTRKSaveData() = default;
    ~cTRKSaveData() = default;
    cTRKSaveData(const cTRKSaveData&) = delete;
    cTRKSaveData& operator=(const cTRKSaveData&) = delete;

    // The host folder that holds "sdata" and "ttrk.flg". Init chooses it (the game folder, or the
    // user's folder when that is not writable) unless it was set before.
    void SetFolder(const std::string& native_folder) { m_folder = native_folder; }
    const std::string& Folder() const { return m_folder; }

    void SetFlagArea1(u8* area, u32 size);
    void SetFlagArea2(u8* area, u32 size);
    bool Init(i32 slots, i32 blocks, i32 ignored, const char* key_file);
    bool RegisterBlock(i32 kind, i32 index, u8* base, u32 offset, u32 size);
    bool MakeKey(const char* key_file);
    bool Scramble(u8* data, u32 size) const;
    bool Unscramble(u8* data, u32 size) const { return Scramble(data, size); }

    bool WriteFlagFile();
    bool SaveFlagData() { return WriteFlagFile(); }

    void MakeSlotPath(i32 slot, char* out) const;
    bool Save(pf::HWND owner, i32 kind, i32 slot, const char* title, const char* comment, const char* line,
              const u8* thumbnail);
    bool Load(pf::HWND owner, i32 kind, i32 slot, char* title_out);
    bool ScanSlots(i32 ignored = 0);
    // Stores the date parts and returns the empty flag; a slot outside the table reads as empty.
    u8 GetSlotDate(i32 slot, i32* year, i32* month, i32* day, i32* hour, i32* minute);
    bool DeleteWithConfirm(pf::HWND owner, i32 slot);
    void ShowError(pf::HWND owner, i32 code);

    // A copy of a header taken under the lock (the dialog paints from it); false outside the table.
    bool CopyHeader(i32 slot, SaveSlotHeader& out);
    i32 SlotCount() const { return m_slot_count; }
    i32 LastSlotIndex() const { return m_last_slot_index.load(); }
    i32 LastError() const { return m_last_error; }
    const u8* Key() const { return m_key; }
    // The host path of a file under the folder, from the engine's spelling ("sdata\S00001.TRK").
    std::string HostPath(const char* windows_path) const;

private:
    bool valid_block(const SaveBlock& b) const;
    bool read_flag_file();
    bool load_failed(pf::HWND owner, i32 slot);
    // Deletes the slot's file and marks its header empty; false when the file could not be removed.
    bool remove_slot_file(i32 slot);
    std::vector<u32> block_sizes(i32 kind) const;

    u8 m_key[SAVE_KEY_SIZE]{};
    bool m_key_made = false;
    i32 m_last_error = 0;
    std::vector<u8> m_flag_copy1, m_flag_copy2;
    i32 m_blocks_per_kind = 0;
    std::vector<SaveBlock> m_blocks[2];
    i32 m_slot_count = 0;
    // The headers hold a thumbnail each and most slots stay empty: they live in a mapping of
    // zero pages that become resident only where a header is written.
    std::unique_ptr<SaveSlotHeader[], SaveHeaderPages> m_headers;
    std::atomic<i32> m_last_slot_index{0};
    u8* m_flag_area1 = nullptr;
    u32 m_flag_area1_size = 0;
    u8* m_flag_area2 = nullptr;
    u32 m_flag_area2_size = 0;
    std::string m_folder;
    std::mutex m_header_mutex;
};

extern cTRKSaveData* g_save_data;

// The save title a save and a quick save store (GBK, 64 bytes, terminated). Initially
// "タイトル未定".
inline constexpr u32 SAVE_TITLE_SIZE = 64;
extern char g_save_title[SAVE_TITLE_SIZE];
void save_title_reset();
// Held by every reader and writer of g_save_title: TITLE and loads on the script thread, quick
// saves from the menu on the UI thread.
std::mutex& save_title_mutex();
// TITLE: the text, cut to 63 bytes at a character boundary.
void save_title_set(const u8* start, const u8* end);

// Script operations on the manager (LOADSLOT, SCANSLOTS, SAVEINFO, SLOTMAX, NOP4). Without a
// manager they do nothing and report empty slots.
bool save_slot_load(u16 slot);
void save_slots_scan();
void save_slot_info(i32 slot, i32* used, i32* year, i32* month, i32* day, i32* hour, i32* minute);
void save_get_last_slot_index(i32* out);
void save_do_nothing();
