/*
 * Moves the configuration between three places: the registry (or a file), the shared table
 * g_config_table and the settings record. At start-up LoadAll reads the install paths, fills the
 * table from the registry and copies the table into the record. At exit Save goes the other way:
 * record into table, pending values over it, table into the registry. Until LoadAll names a
 * record, the copies use the global g_env_config. Table values are atomic one by one, and no lock
 * covers a whole load or save.
 */
#include "core/config.h"

#include <cstring>
#include <string>

#include "core/config_hooks.h"
#include "core/file.h"
#include "core/main_window.h"
#include "core/message_boxes.h"
#include "core/trace.h"
#include "platform/os/atomic_file.h"
#include "platform/os/file.h"
#include "platform/os/path.h"
#include "platform/os/system.h"
#include "platform/registry/registry.h"
#include "platform/window/message_box.h"

cTRKConfig* g_config = nullptr;

namespace {

const char* const MSG_NOT_INSTALLED = "ゲームが正常にインストールされていません。";
const char* const MSG_WRITE_FAILED = "設定情報の書き込みに失敗しました。";
const char* const MSG_ABNORMAL_EXIT = "初回起動もしくは、前回正常終了してません。\n設定ダイアログを開きますか。";
const char* const CAPTION_ABNORMAL_EXIT = "Inforamtion";
const char* const MSG_CFG_READ_FAILED =
    "コンフィグファイルの読み出しに失敗しました。\nコンフィグファイルが破壊されている恐れがあります。";
const char* const MSG_CFG_WRITE_FAILED = "コンフィグ情報の書き出しに失敗しました。";
const char* const MOVIE_CHECK_FILE = "\\movie\\m00001.mpg";

constexpr auto RELAXED = std::memory_order_relaxed;

bool in_range(i32 index) { return index >= 0 && index < CONFIG_ENTRY_COUNT; }

// Closes a registry key on every path out of a scope.
class cRegKey {
public:
    cRegKey() = default;
    ~cRegKey() { Close(); }
    cRegKey(const cRegKey&) = delete;
    cRegKey& operator=(const cRegKey&) = delete;

    // Overwrites m_key without closing it, so an object must not hold a key when Open or Create is
    // called. Callers try Create only after Open has failed.
    bool Open(const char* path, pf::REGSAM access = pf::KEY_ALL_ACCESS) {
        return pf::RegOpenKeyExA(pf::HKEY_CURRENT_USER, path, 0, access, &m_key) == pf::ERROR_SUCCESS;
    }
    bool Create(const char* path) {
        return pf::RegCreateKeyExA(pf::HKEY_CURRENT_USER, path, 0, nullptr, pf::REG_OPTION_NON_VOLATILE,
                                   pf::KEY_ALL_ACCESS, nullptr, &m_key, nullptr) == pf::ERROR_SUCCESS;
    }
    // False when the changes made through the key could not be made durable.
    bool Close() {
        // Closing without a key counts as success, so an explicit Close followed by the destructor
        // is harmless.
        if (!m_key) return true;
        pf::LONG result = pf::RegCloseKey(m_key);
        // Cleared even when the close failed, so that the destructor doesn't close the same handle
        // again.
        m_key = nullptr;
        return result == pf::ERROR_SUCCESS;
    }
    pf::HKEY get() const { return m_key; }

private:
    pf::HKEY m_key = nullptr;
};

bool write_entry(pf::HKEY key, i32 index) {
    i32 value = g_config_table[index].value.load(RELAXED);
    pf::BYTE bytes[4];
    // The value is stored low byte first, whatever the byte order of the machine: -500 is
    // 0xFFFFFE0C and becomes 0C FE FF FF.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<pf::BYTE>(static_cast<u32>(value) >> (8 * i));
    return pf::RegSetValueExA(key, g_config_table[index].name, 0, pf::REG_DWORD, bytes, 4) == pf::ERROR_SUCCESS;
}

// Only a 4-byte REG_DWORD counts; anything else is treated as missing.
bool read_entry(pf::HKEY key, i32 index) {
    pf::BYTE bytes[4] = {};
    pf::DWORD type = 0, size = sizeof bytes;
    // size goes in as the room in the buffer and comes back as the length of the stored value,
    // which is checked below. On failure the table entry keeps its value.
    if (pf::RegQueryValueExA(key, g_config_table[index].name, nullptr, &type, bytes, &size) != pf::ERROR_SUCCESS)
        return false;
    if (type != pf::REG_DWORD || size != 4) return false;
    // Each byte is widened to u32 first, because a byte of 0x80 or more shifted by 24 would not
    // fit a signed int.
    u32 v = u32(bytes[0]) | u32(bytes[1]) << 8 | u32(bytes[2]) << 16 | u32(bytes[3]) << 24;
    g_config_table[index].value.store(static_cast<i32>(v), RELAXED);
    return true;
}

// A string value into a prefix buffer: strings only, always terminated, too long counts as missing.
bool read_path(pf::HKEY key, const char* name, char* out) {
    // Read into a local buffer so that out is untouched when the value is missing or of another
    // type.
    char buffer[INSTALL_PATH_SIZE] = {};
    pf::DWORD type = 0, size = sizeof buffer;
    if (pf::RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<pf::BYTE*>(buffer), &size) !=
        pf::ERROR_SUCCESS)
        return false;
    if (type != pf::REG_SZ && type != pf::REG_EXPAND_SZ) return false;
    // A registry string may be stored without its terminator. Shorter ones end in the zeroed rest
    // of the buffer; one that fills all 128 bytes is cut to 127 characters.
    buffer[INSTALL_PATH_SIZE - 1] = '\0';
    std::memcpy(out, buffer, INSTALL_PATH_SIZE);
    return true;
}

// The installation holds its first movie as a non-empty file.
bool movie_present() {
    // Any length: the folder may lie deeper than the 260 bytes of a Windows path.
    const pf::DWORD size = pf::GetCurrentDirectoryA(0, nullptr);
    if (size == 0) return false;
    std::string dir(size, '\0');
    const pf::DWORD length = pf::GetCurrentDirectoryA(size, dir.data());
    // The first call returned the size with the terminator, this one returns the length without
    // it. A length that isn't smaller means the directory changed to a longer one in between, and
    // counts as no movie.
    if (length == 0 || length >= size) return false;
    dir.resize(length);
    std::string path = dir + MOVIE_CHECK_FILE;
    return get_file_size(path.c_str()) > 0;
}

}  // namespace

// Only the first byte of each buffer is set, which is enough for the getters to give empty strings
// before ReadInstallPaths.
cTRKConfig::cTRKConfig() {
    m_tak_path[0] = m_vis_path[0] = m_se_path[0] = m_sound_path[0] = m_voice_path[0] = '\0';
}

cTRKEnvConfig* cTRKConfig::record() const { return m_env ? m_env : &g_env_config; }

bool cTRKConfig::LoadAll(cTRKEnvConfig* record) {
    m_env = record;
    if (!ReadInstallPaths()) {
        // The table is loaded here too, without the question, because a later Save writes all of
        // it and would otherwise replace the user's values with defaults.
        LoadQuiet();
        return false;
    }
    Load(1);
    ApplySettings();
    return true;
}

void cTRKConfig::LoadQuiet() {
    bool exists;
    {
        cRegKey key;
        // Tested before Load, which creates the key when it is missing, and with read access only.
        // The scope closes the key before Load opens it again.
        exists = key.Open(CONFIG_KEY, pf::KEY_READ);
    }
    if (!exists) {
        // With no key there is nothing to read, so the record can be filled from the table as it
        // stands. In the other branch the record has to wait until Load has read the stored
        // values.
        ApplySettings();
        Load(0);
    } else {
        Load(0);
        ApplySettings();
    }
}

bool cTRKConfig::ReadInstallPaths() {
    cRegKey key;
    // Stops at the first failure: prefixes read before it stay filled, those after it keep what
    // they held.
    bool ok = key.Open(INSTALL_KEY, pf::KEY_READ) && read_path(key.get(), "TAK_PATH", m_tak_path) &&
              read_path(key.get(), "VIS_PATH", m_vis_path) && read_path(key.get(), "SE_PATH", m_se_path) &&
              read_path(key.get(), "SOUND_PATH", m_sound_path) && read_path(key.get(), "VOICE_PATH", m_voice_path) &&
              movie_present();
    if (!ok) {
        trace("cTRKConfig::ReadInstallPaths : not installed");
        error_box(MSG_NOT_INSTALLED);
    }
    return ok;
}

void cTRKConfig::AskAbnormalExit() {
    // The dialog is reached through a hook, so OK does nothing while no dialog function is
    // installed.
    if (pf::MessageBoxA(g_main_hwnd, MSG_ABNORMAL_EXIT, CAPTION_ABNORMAL_EXIT, pf::MB_OKCANCEL) == pf::IDOK)
        call_open_main_config_dialog(1);
}

// Runs in a fixed order: fill the table, ask about the last exit, then mark this run as unfinished
// in the registry. Returns true even when the registry could not be used, since the table then
// still holds usable values.
bool cTRKConfig::Load(u8 ask) {
    {
        cRegKey key;
        if (key.Open(CONFIG_KEY)) {
            // An entry that is missing or has the wrong type keeps its value in the table, and
            // that value is written to the registry. At a first start this is the default, such as
            // 1500 for TRK_MES_WAIT.
            for (i32 i = 0; i < CONFIG_ENTRY_COUNT; ++i)
                if (!read_entry(key.get(), i)) write_entry(key.get(), i);
        } else if (key.Create(CONFIG_KEY)) {
            for (i32 i = 0; i < CONFIG_ENTRY_COUNT; ++i)
                if (!write_entry(key.get(), i)) error_box(MSG_WRITE_FAILED);
        } else {
            error_box(MSG_WRITE_FAILED);
        }
        if (!key.Close()) trace("cTRKConfig::Load : the registry store was not written");
    }

    // Has to come before the marker is rewritten below. The default of TRK_NORM is 1, so a first
    // start asks as well.
    if (ask && Get(cfg::TRK_NORM) != 0) AskAbnormalExit();

    {
        cRegKey key;
        if (key.Open(CONFIG_KEY)) {
            // write_entry takes its value from the table, so the table must hold 1 for the moment
            // of the write.
            Set(cfg::TRK_NORM, 1);
            if (!write_entry(key.get(), cfg::TRK_NORM) || !key.Close())
                trace("cTRKConfig::Load : TRK_NORM was not written");
        }
    }
    // Outside the block above, so that memory holds 0 even when the key could not be opened. Save
    // then writes this 0 as the sign of a normal exit.
    Set(cfg::TRK_NORM, 0);
    return true;
}

bool cTRKConfig::Write() {
    cRegKey key;
    if (!key.Open(CONFIG_KEY) && !key.Create(CONFIG_KEY)) {
        error_box(MSG_WRITE_FAILED);
        return false;
    }
    // Stops at the first entry that fails; the ones before it have already been set.
    for (i32 i = 0; i < CONFIG_ENTRY_COUNT; ++i) {
        if (!write_entry(key.get(), i)) {
            error_box(MSG_WRITE_FAILED);
            return false;
        }
    }
    // Closed by hand because the destructor would drop the result, and a failed close means the
    // values may not last.
    if (!key.Close()) {
        error_box(MSG_WRITE_FAILED);
        return false;
    }
    return true;
}

bool cTRKConfig::Save() {
    CollectSettings();
    return Write();
}

i32 cTRKConfig::Get(i32 index) const { return in_range(index) ? g_config_table[index].value.load(RELAXED) : 0; }

void cTRKConfig::Set(i32 index, i32 value) {
    if (in_range(index)) g_config_table[index].value.store(value, RELAXED);
}

void cTRKConfig::SetPending(i32 index, i32 value) {
    if (!in_range(index)) return;
    // Get keeps returning the old value until ApplyPending. A separate flag tells that something
    // waits, so 0 can be pending too. The flag is not cleared by ApplyPending, so each later save
    // applies the value again.
    g_config_table[index].pending.store(value, RELAXED);
    g_config_table[index].pending_flag.store(1, RELAXED);
}

void cTRKConfig::ApplyPending() {
    for (cConfigEntry& e : g_config_table)
        if (e.pending_flag.load(RELAXED)) e.value.store(e.pending.load(RELAXED), RELAXED);
}

void cTRKConfig::CollectSettings() {
    copy_record_to_entries(*record(), g_config_table);
    // Comes after the copy from the record, which would otherwise overwrite the pending values
    // with the current settings.
    ApplyPending();
}

void cTRKConfig::ApplySettings() { copy_entries_to_record(g_config_table, *record()); }

bool cTRKConfig::ReadCfgFile() {
    i32 saved[CONFIG_ENTRY_COUNT];
    // Kept so that a file that breaks off halfway can't leave a mix of old and new values in the
    // table.
    for (i32 i = 0; i < CONFIG_ENTRY_COUNT; ++i) saved[i] = Get(i);

    pf::HANDLE file =
        pf::CreateFileA(CONFIG_FILE, pf::GENERIC_READ, 0, nullptr, pf::OPEN_EXISTING, pf::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == pf::INVALID_HANDLE_VALUE) {
        WriteCfgFile();
        return true;
    }
    bool failed = false;
    for (i32 i = 0; i < CONFIG_ENTRY_COUNT && !failed; ++i) {
        pf::BYTE bytes[4];
        pf::DWORD read = 0;
        // A file shorter than 412 bytes (103 entries of 4) ends here with a short read. Bytes
        // beyond the last entry are not looked at.
        if (!pf::ReadFile(file, bytes, 4, &read, nullptr) || read != 4) {
            error_box(MSG_CFG_READ_FAILED);
            failed = true;
            break;
        }
        Set(i, static_cast<i32>(u32(bytes[0]) | u32(bytes[1]) << 8 | u32(bytes[2]) << 16 | u32(bytes[3]) << 24));
    }
    pf::CloseHandle(file);
    if (failed)
        for (i32 i = 0; i < CONFIG_ENTRY_COUNT; ++i) Set(i, saved[i]);

    if (Get(cfg::TRK_NORM) != 0) AskAbnormalExit();
    // The same marker as in Load, kept in the file: 1 while the program runs, 0 in memory for the
    // next write.
    Set(cfg::TRK_NORM, 1);
    WriteCfgFile();
    Set(cfg::TRK_NORM, 0);
    return true;
}

// The whole file is replaced at once, so a failed write leaves the previous file as it was.
bool cTRKConfig::WriteCfgFile() {
    pf::BYTE bytes[CONFIG_ENTRY_COUNT * 4];
    for (i32 i = 0; i < CONFIG_ENTRY_COUNT; ++i) {
        u32 v = static_cast<u32>(Get(i));
        // Entry i takes bytes 4 * i to 4 * i + 3, low byte first, as ReadCfgFile expects:
        // TRK_DISPMODE, index 6, lies at bytes 24 to 27.
        for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = static_cast<pf::BYTE>(v >> (8 * b));
    }
    if (!pf::fs::replace_file_atomic(pf::fs::native_path(CONFIG_FILE), bytes, sizeof bytes)) {
        error_box(MSG_CFG_WRITE_FAILED);
        return false;
    }
    return true;
}
