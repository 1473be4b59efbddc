/*
 * Stores game state in numbered slot files and global flags in a separate file, both encoded with
 * a key taken from a key file. The flag areas must be set before Init, and blocks registered after
 * it, because Init rebuilds the block tables. Save copies the registered blocks, encodes them in
 * memory and replaces the file in one step; Load decodes and checks everything before it touches
 * live memory. A header per slot, guarded by a mutex, lets lists be shown without reading the
 * files again.
 */
#include "save/save_data.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/file.h"
#include "core/main_window.h"
#include "core/message_boxes.h"
#include "platform/os/atomic_file.h"
#include "platform/os/data_folder.h"
#include "platform/os/file.h"
#include "platform/os/system.h"
#include "platform/window/message_box.h"
#include "script/script_memory.h"

cSaveHooks g_save_hooks;
cTRKSaveData* g_save_data = nullptr;
// "タイトル未定" in GBK.
char g_save_title[SAVE_TITLE_SIZE] = {'\xA5', '\xBF', '\xA5', '\xA4', '\xA5', '\xC8', '\xA5', '\xEB', '\xCE', '\xB4', '\xB6', '\xA8'};

namespace {

constexpr const char* FLAG_FILE = "ttrk.flg";
constexpr const char* SLOT_FOLDER = "sdata";

// ShowError picks a text by its position, so the order is fixed by the codes passed to it.
const char* const ERROR_TEXTS[8] = {
    "セーブデータ情報の作成に失敗しました。メモリ不足のためゲーム中セーブができません。(P1)",
    "ゲームデータが破壊されています。",
    "ゲームフラグの保存に失敗しました。",
    "セーブデータを選択してください。",
    "セーブデータの作成に失敗しました。",
    "セーブデータの読み込みに失敗しました。セーブデータが破壊されているおそれがあります。",
    "セーブデータ情報の作成に失敗しました。メモリ不足のためゲーム中セーブができません。(P2)",
    "現在のゲーム状況を確保しておくためのメモリが足りません。ロード失敗時に動作に異常がでる場合があります。",
};

constexpr const char* FLAG_RESET_QUESTION =
    "フラグデータの読み込みに失敗しました。フラグデータを初期化しますか。\n初期化しない場合は、ゲームを再インストールしてください。";

// Twelve bytes with no terminator; save_title_reset zeroes the buffer before copying them.
constexpr u8 DEFAULT_TITLE[] = {0xA5, 0xBF, 0xA5, 0xA4, 0xA5, 0xC8, 0xA5, 0xEB, 0xCE, 0xB4, 0xB6, 0xA8};

// At most size - 1 bytes are copied into a zeroed buffer, so the result is terminated even when
// the source is not.
void copy_terminated(char* dest, u32 size, const char* src) {
    std::memset(dest, 0, size);
    if (src) std::memcpy(dest, src, strnlen(src, size - 1));
}

// Sets neither path nor empty; the caller looks after both.
void fill_header_from_head(SaveSlotHeader& h, const cSlotHead& head) {
    copy_terminated(h.title, sizeof h.title, head.title);
    copy_terminated(h.comment, sizeof h.comment, head.comment);
    copy_terminated(h.line, sizeof h.line, head.line);
    h.date = head.date;
    std::memcpy(h.thumbnail, head.thumbnail, SLOT_THUMB_BYTES);
}

// The error_code overload keeps a failure from throwing. A file that was not there also gives
// false.
bool remove_host_file(const std::string& path) {
    std::error_code ec;
    return std::filesystem::remove(path, ec) && !ec;
}

}  // namespace

// A null area counts as size 0, which Init refuses. The copy gets the same size because the flag
// file is decoded into it before the live area changes.
void cTRKSaveData::SetFlagArea1(u8* area, u32 size) {
    m_flag_area1 = area;
    m_flag_area1_size = area ? size : 0;
    m_flag_copy1.assign(m_flag_area1_size, 0);
}

void cTRKSaveData::SetFlagArea2(u8* area, u32 size) {
    m_flag_area2 = area;
    m_flag_area2_size = area ? size : 0;
    m_flag_copy2.assign(m_flag_area2_size, 0);
}

// munmap needs the mapped length, so the deleter carries it along with the pointer.
void SaveHeaderPages::operator()(SaveSlotHeader* p) const { ::munmap(p, bytes); }

bool cTRKSaveData::Init(i32 slots, i32 blocks, i32, const char* key_file) {
    if (slots < 0 || blocks < 0) {
        error_box("存档数据生成失败。");
        return false;
    }
    m_blocks_per_kind = blocks;
    // This drops every registered block, so RegisterBlock has to be called again after each Init.
    for (auto& table : m_blocks) table.assign(static_cast<std::size_t>(blocks), SaveBlock{nullptr, 0, 0});
    // Every slot starts empty until a scan finds its file.
    m_headers.reset();
    // One header more than there are slots: ten slots map eleven headers, and the loop below fills
    // index 10 too, though slot numbers are checked against 10. Anonymous pages start zeroed and
    // take up memory only once touched.
    const std::size_t bytes = (static_cast<std::size_t>(slots) + 1) * sizeof(SaveSlotHeader);
    void* pages = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages != MAP_FAILED) m_headers = {static_cast<SaveSlotHeader*>(pages), SaveHeaderPages{bytes}};
    if (!m_headers) {
        m_slot_count = 0;
        error_box("存档数据生成失败。");
        return false;
    }
    m_slot_count = slots;
    for (i32 i = 0; i <= slots; ++i) {
        m_headers[i].empty = 1;
        MakeSlotPath(i, m_headers[i].path);
    }
    m_last_slot_index = slots - 1;
    // A folder that is already set is kept.
    if (m_folder.empty()) m_folder = pf::fs::writable_data_folder(".", true);

    // Tested before the areas are cleared, so a failure here leaves the flags as they were.
    if (!MakeKey(key_file) || m_flag_area1_size == 0 || m_flag_area2_size == 0) {
        ShowError(g_main_hwnd, 1);
        return false;
    }
    // Clearing first means that a missing flag file, or one the player agrees to reset, leaves all
    // flags at zero.
    std::memset(m_flag_area1, 0, m_flag_area1_size);
    std::memset(m_flag_area2, 0, m_flag_area2_size);
    return read_flag_file();
}

// A missing file is the normal first start and counts as success. False means that the file was
// bad and the player declined the reset, which makes Init fail as well.
bool cTRKSaveData::read_flag_file() {
    std::string path = HostPath(FLAG_FILE);
    if (!std::filesystem::exists(path)) return true;
    std::vector<u8> bytes;
    const u32 size = flag_file_size(m_flag_area1_size, m_flag_area2_size);
    // Decoding goes into the copies, so a damaged file never leaves the live areas half filled.
    bool ok = pf::fs::read_file_prefix(path, size, bytes) &&
              flag_decode(m_key, bytes.data(), static_cast<u32>(bytes.size()), m_flag_copy1.data(), m_flag_area1_size,
                          m_flag_copy2.data(), m_flag_area2_size);
    if (ok) {
        std::memcpy(m_flag_area1, m_flag_copy1.data(), m_flag_area1_size);
        std::memcpy(m_flag_area2, m_flag_copy2.data(), m_flag_area2_size);
        return true;
    }
    if (info_box(FLAG_RESET_QUESTION) != pf::IDOK) return false;
    remove_host_file(path);
    std::fill(m_flag_copy1.begin(), m_flag_copy1.end(), 0);
    std::fill(m_flag_copy2.begin(), m_flag_copy2.end(), 0);
    return true;
}

// The index also sets the block's place in the slot file, since Save and Load both walk the table
// in order. Changing an index changes the file layout, and slots written before no longer match.
bool cTRKSaveData::RegisterBlock(i32 kind, i32 index, u8* base, u32 offset, u32 size) {
    if (kind < 0 || kind > 1 || index < 0 || index >= m_blocks_per_kind) {
        error_box("初期化時に作成された容量を超えています");
        return false;
    }
    m_blocks[kind][index] = SaveBlock{base, offset, size};
    return true;
}

// Reads SAVE_KEY_BLOCKS pieces of the key file, each at a position worked out from the file's size
// and the piece's number. A key file with other contents or another size can therefore give
// another key, under which existing saves no longer decode. m_key_made stays false until the last
// piece is in, so a half-filled key is not used by Save, Load or WriteFlagFile.
bool cTRKSaveData::MakeKey(const char* key_file) {
    m_key_made = false;
    if (!key_file) return false;
    const u32 size = get_file_size(key_file);
    if (size == 0) return false;
    cOwnedHandle file(pf::CreateFileA(key_file, pf::GENERIC_READ, 0, nullptr, pf::OPEN_EXISTING, 0, nullptr));
    if (!pf::is_valid_handle(file.get())) return false;
    for (u32 j = 0; j < SAVE_KEY_BLOCKS; ++j) {
        u32 position = 0;
        if (!save_key_position(size, j, &position)) return false;
        // The call returns the new position, so one comparison catches both a failed and a
        // misplaced seek.
        if (pf::SetFilePointer(file.get(), static_cast<pf::LONG>(position), nullptr, pf::FILE_BEGIN) != position) {
            return false;
        }
        pf::DWORD read = 0;
        if (!pf::ReadFile(file.get(), m_key + j * SAVE_KEY_BLOCK, SAVE_KEY_BLOCK, &read, nullptr) ||
            read != SAVE_KEY_BLOCK) {
            return false;
        }
    }
    m_key_made = true;
    return true;
}

bool cTRKSaveData::Scramble(u8* data, u32 size) const {
    if (!data || size == 0) return false;
    save_scramble(m_key, data, size);
    return true;
}

bool cTRKSaveData::WriteFlagFile() {
    if (!m_flag_area1 || !m_flag_area2 || !m_key_made) {
        ShowError(g_main_hwnd, 2);
        return false;
    }
    // Encodes the live areas directly and leaves the copies alone.
    std::vector<u8> bytes = flag_encode(m_key, m_flag_area1, m_flag_area1_size, m_flag_area2, m_flag_area2_size);
    if (!pf::fs::replace_file_atomic(HostPath(FLAG_FILE), bytes.data(), bytes.size())) {
        ShowError(g_main_hwnd, 2);
        return false;
    }
    return true;
}

// The buffer behind out must hold 256 bytes.
void cTRKSaveData::MakeSlotPath(i32 slot, char* out) const {
    std::snprintf(out, 256, "%s", slot_windows_path(slot).c_str());
}

// Turns the stored Windows form into a host path: a\b in folder data becomes data/a/b. With no
// folder set, the path starts at the current directory.
std::string cTRKSaveData::HostPath(const char* windows_path) const {
    std::string rel(windows_path);
    std::replace(rel.begin(), rel.end(), '\\', '/');
    return (m_folder.empty() ? std::string(".") : m_folder) + "/" + rel;
}

bool cTRKSaveData::valid_block(const SaveBlock& b) const { return b.base != nullptr && b.size > 0 && b.offset < b.size; }

std::vector<u32> cTRKSaveData::block_sizes(i32 kind) const {
    std::vector<u32> sizes;
    for (const SaveBlock& b : m_blocks[kind]) sizes.push_back(b.size);
    return sizes;
}

// Returns false without an error box when the player declines to overwrite or cancels the comment;
// bad arguments, a missing key or a failed write show one.
bool cTRKSaveData::Save(pf::HWND owner, i32 kind, i32 slot, const char* title, const char* comment, const char* line,
                        const u8* thumbnail) {
    if (slot < 0 || slot >= m_slot_count || kind < 0 || kind > 1 || !m_key_made) {
        ShowError(owner, 3);
        return false;
    }
    std::error_code ec;
    // The result is ignored because the folder usually exists already; a real failure shows up
    // when the file is written.
    std::filesystem::create_directory(HostPath(SLOT_FOLDER), ec);
    char windows_path[256];
    MakeSlotPath(slot, windows_path);
    const std::string path = HostPath(windows_path);
    if (std::filesystem::exists(path) &&
        pf::MessageBoxA(owner, "すでにファイルが存在していいますが、上書きしてもよろしいいですか？", "Information",
                        pf::MB_OKCANCEL | pf::MB_ICONQUESTION) != pf::IDOK) {
        return false;
    }
    char dialog_comment[SLOT_TEXT_BYTES] = {};
    if (g_save_hooks.comment_dialog) {
        // A negative answer cancels the save, zero stores an empty comment and a positive one
        // stores the typed text. With the hook set, the comment argument is not used.
        int answer = g_save_hooks.comment_dialog(owner, dialog_comment, sizeof dialog_comment);
        if (answer < 0) return false;
        comment = answer > 0 ? dialog_comment : "";
    }

    // The image is made in memory, so a failure at any step leaves the old file untouched.
    bool blocks_ok = true;
    std::vector<std::vector<u8>> copies;
    std::vector<cSaveSpan> spans;
    {
        // The lock is held only while the blocks are copied, so all of them come from one moment
        // and the script does not wait for encoding or the disk.
        std::lock_guard<std::mutex> lock(script_snapshot_mutex());
        for (const SaveBlock& b : m_blocks[kind]) {
            if (!valid_block(b)) {
                blocks_ok = false;
                break;
            }
            copies.emplace_back(b.base + b.offset, b.base + b.offset + b.size);
        }
    }
    // The spans point into copies, which must stay unchanged until slot_encode is done.
    for (const auto& c : copies) spans.push_back(cSaveSpan{c.data(), static_cast<u32>(c.size())});
    pf::SYSTEMTIME now{};
    pf::GetLocalTime(&now);
    bool written = false;
    if (blocks_ok) {
        std::vector<u8> image =
            slot_encode(m_key, title, comment, line, now, thumbnail, spans.data(), static_cast<u32>(spans.size()));
        written = pf::fs::replace_file_atomic(path, image.data(), image.size());
        if (written) {
            cSlotHead head;
            // The header is read back from the image just written, so the list shows what a later
            // scan would find, apart from the title set below.
            slot_decode_head(image.data(), static_cast<u32>(image.size()), head);
            std::lock_guard<std::mutex> lock(m_header_mutex);
            SaveSlotHeader& h = m_headers[slot];
            fill_header_from_head(h, head);
            // The header keeps the whole title; the file keeps its first 32 bytes.
            copy_terminated(h.title, sizeof h.title, title);
            h.empty = 0;
        }
    }
    if (!written) ShowError(owner, 4);
    // Runs whether or not the slot was written; the return value speaks for the slot alone.
    SaveFlagData();
    return written;
}

// The header is cleared only after the file is gone, so a failed removal leaves the slot listed as
// used. Resetting the header wipes its path too, which is why the path is made again.
bool cTRKSaveData::remove_slot_file(i32 slot) {
    char windows_path[256];
    MakeSlotPath(slot, windows_path);
    if (!remove_host_file(HostPath(windows_path))) return false;
    std::lock_guard<std::mutex> lock(m_header_mutex);
    SaveSlotHeader& h = m_headers[slot];
    h = SaveSlotHeader{};
    h.empty = 1;
    MakeSlotPath(slot, h.path);
    return true;
}

// Returns false in every case, so that Load can report, offer the deletion and leave in one
// statement.
bool cTRKSaveData::load_failed(pf::HWND owner, i32 slot) {
    ShowError(owner, 5);
    if (pf::MessageBoxA(owner, "データを削除してもよろしいですか。", "Error", pf::MB_OKCANCEL) == pf::IDOK) {
        remove_slot_file(slot);
    }
    return false;
}

// The header decides whether a slot is empty, not the disk, so a file added since the last scan is
// refused until ScanSlots runs.
bool cTRKSaveData::Load(pf::HWND owner, i32 kind, i32 slot, char* title_out) {
    bool empty = true;
    if (slot >= 0 && slot < m_slot_count && kind >= 0 && kind <= 1) {
        std::lock_guard<std::mutex> lock(m_header_mutex);
        empty = m_headers[slot].empty != 0;
    }
    if (empty) {
        ShowError(owner, 3);
        return false;
    }
    if (m_blocks_per_kind == 0 || !m_key_made) {
        ShowError(owner, 1);
        return false;
    }
    for (const SaveBlock& b : m_blocks[kind]) {
        if (!valid_block(b)) return load_failed(owner, slot);
    }
    const std::vector<u32> sizes = block_sizes(kind);
    // The expected length follows from the sizes of the blocks registered now, so a file written
    // with another set of blocks does not fit this layout.
    const u32 expected = slot_file_size(sizes.data(), static_cast<u32>(sizes.size()));
    char windows_path[256];
    MakeSlotPath(slot, windows_path);
    std::vector<u8> file;
    if (!pf::fs::read_file_prefix(HostPath(windows_path), expected, file)) return load_failed(owner, slot);
    std::vector<u8> plain;
    if (slot_decode_blocks(m_key, file.data(), static_cast<u32>(file.size()), sizes.data(),
                           static_cast<u32>(sizes.size()), plain, nullptr) != eSlotCheck::Ok) {
        return load_failed(owner, slot);
    }
    if (g_save_hooks.state_acceptable && !g_save_hooks.state_acceptable(plain.data(), static_cast<u32>(plain.size()))) {
        return load_failed(owner, slot);
    }
    // Verified: only now does the live state change.
    const u8* p = plain.data();
    // The decoded blocks lie back to back: with sizes 4096 and 512, the second is taken from
    // offset 4096.
    for (const SaveBlock& b : m_blocks[kind]) {
        std::memcpy(b.base + b.offset, p, b.size);
        p += b.size;
    }
    if (title_out) {
        std::lock_guard<std::mutex> lock(save_title_mutex());
        std::memset(title_out, 0, SAVE_TITLE_SIZE);
        // The title is the start of the file and fills only part of the cleared buffer, so the
        // zeros after it end the string. A title that was longer when saved comes back shortened.
        std::memcpy(title_out, file.data(), SLOT_TITLE_BYTES);
    }
    return true;
}

namespace {

// `to` = `from`, leaving the thumbnail's pages untouched when it does not change (an empty slot's
// zero thumbnail over a zero one).
void store_header(SaveSlotHeader& to, const SaveSlotHeader& from) {
    to.empty = from.empty;
    to.date = from.date;
    std::memcpy(to.path, from.path, sizeof to.path);
    std::memcpy(to.title, from.title, sizeof to.title);
    std::memcpy(to.comment, from.comment, sizeof to.comment);
    std::memcpy(to.line, from.line, sizeof to.line);
    if (std::memcmp(to.thumbnail, from.thumbnail, sizeof to.thumbnail) != 0)
        std::memcpy(to.thumbnail, from.thumbnail, sizeof to.thumbnail);
}

}  // namespace

// Each header is built without the lock, which is then held just for the copy, so other threads
// can read headers while the files are being read.
bool cTRKSaveData::ScanSlots(i32) {
    for (i32 slot = 0; slot < m_slot_count; ++slot) {
        SaveSlotHeader fresh{};
        MakeSlotPath(slot, fresh.path);
        const std::string path = HostPath(fresh.path);
        fresh.empty = 1;
        std::error_code ec;
        if (std::filesystem::exists(path, ec)) {
            fresh.empty = 0;
            std::vector<u8> bytes;
            // A file that cannot be read or is short still lists as used; its load fails.
            pf::fs::read_file_prefix(path, SLOT_BLOCKS_OFFSET, bytes);
            cSlotHead head;
            slot_decode_head(bytes.data(), static_cast<u32>(bytes.size()), head);
            fill_header_from_head(fresh, head);
        }
        std::lock_guard<std::mutex> lock(m_header_mutex);
        store_header(m_headers[slot], fresh);
    }
    m_last_slot_index = m_slot_count - 1;
    return true;
}

// Returns nonzero for an empty slot and also for a number out of range, with zeros as the date in
// the latter case. Null may be passed for any part that is not wanted.
u8 cTRKSaveData::GetSlotDate(i32 slot, i32* year, i32* month, i32* day, i32* hour, i32* minute) {
    pf::SYSTEMTIME date{};
    u8 empty = 1;
    if (slot >= 0 && slot < m_slot_count) {
        std::lock_guard<std::mutex> lock(m_header_mutex);
        date = m_headers[slot].date;
        empty = m_headers[slot].empty;
    }
    if (year) *year = date.wYear;
    if (month) *month = date.wMonth;
    if (day) *day = date.wDay;
    if (hour) *hour = date.wHour;
    if (minute) *minute = date.wMinute;
    return empty;
}

// False means only that the removal failed; an empty slot and a declined question both return
// true.
bool cTRKSaveData::DeleteWithConfirm(pf::HWND owner, i32 slot) {
    if (GetSlotDate(slot, nullptr, nullptr, nullptr, nullptr, nullptr) != 0) return true;
    if (pf::MessageBoxA(owner, "このデータを削除してもよろしいですか", "Information", pf::MB_YESNO) != pf::IDYES) {
        return true;
    }
    if (!remove_slot_file(slot)) {
        pf::MessageBoxA(owner, "セーブデータの削除に失敗しました。", "Error", pf::MB_ICONERROR);
        return false;
    }
    return true;
}

void cTRKSaveData::ShowError(pf::HWND, i32 code) {
    if (code >= 0 && code < 8) error_box(ERROR_TEXTS[code]);
}

// Hands out a copy, so no reference into the headers outlives the lock.
bool cTRKSaveData::CopyHeader(i32 slot, SaveSlotHeader& out) {
    if (slot < 0 || slot >= m_slot_count) return false;
    std::lock_guard<std::mutex> lock(m_header_mutex);
    out = m_headers[slot];
    return true;
}

// A local static is created on first use, in a thread-safe way, so callers do not depend on the
// order in which globals are set up.
std::mutex& save_title_mutex() {
    static std::mutex mutex;
    return mutex;
}

void save_title_reset() {
    std::lock_guard<std::mutex> lock(save_title_mutex());
    std::memset(g_save_title, 0, sizeof g_save_title);
    std::memcpy(g_save_title, DEFAULT_TITLE, sizeof DEFAULT_TITLE);
}

// Takes the bytes from start up to but not including end. A null or empty range leaves the title
// empty.
void save_title_set(const u8* start, const u8* end) {
    std::lock_guard<std::mutex> lock(save_title_mutex());
    std::memset(g_save_title, 0, sizeof g_save_title);
    if (!start || end <= start) return;
    const u32 size = static_cast<u32>(end - start);
    // Stop at the text's own terminator, then keep whole GBK characters within 63 bytes.
    u32 n = 0;
    while (n < size && start[n] != 0) {
        // A byte from 0x81 to 0xFE leads a two-byte character. After 31 such characters n is 62,
        // and the next would need 64 bytes, over the limit of 63, so the copy stops there instead
        // of splitting it. A lead byte at the very end of the range is dropped likewise.
        const u32 width = start[n] >= 0x81 && start[n] != 0xFF ? 2 : 1;
        if (n + width > SAVE_TITLE_SIZE - 1 || n + width > size) break;
        n += width;
    }
    std::memcpy(g_save_title, start, n);
}

bool save_slot_load(u16 slot) { return g_save_data && g_save_data->Load(g_main_hwnd, 1, slot, g_save_title); }

void save_slots_scan() {
    if (g_save_data) g_save_data->ScanSlots(0);
}

// All the pointers must be valid, unlike those of GetSlotDate. An empty slot, or no save data at
// all, gives used 0 and a date of zeros.
void save_slot_info(i32 slot, i32* used, i32* year, i32* month, i32* day, i32* hour, i32* minute) {
    i32 parts[5] = {};
    u8 empty = g_save_data ? g_save_data->GetSlotDate(slot, &parts[0], &parts[1], &parts[2], &parts[3], &parts[4]) : 1;
    if (empty) std::fill(parts, parts + 5, 0);
    *used = empty ? 0 : 1;
    *year = parts[0];
    *month = parts[1];
    *day = parts[2];
    *hour = parts[3];
    *minute = parts[4];
}

void save_get_last_slot_index(i32* out) { *out = g_save_data ? g_save_data->LastSlotIndex() : 0; }

void save_do_nothing() {}
