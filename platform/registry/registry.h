#pragma once
// The current user's registry, the way the engine reads and writes it.
//
// Only HKEY_CURRENT_USER exists. Key and value names are matched without regard to ASCII case.
// Names and string data are GBK bytes in this API. Values are REG_SZ or REG_DWORD.
//
// The store is one text file, $XDG_CONFIG_HOME/trk/registry.ini (~/.config/trk/registry.ini when
// the variable is unset), read at first use. Changes are written to it, atomically, when any key
// is closed or flushed while there are unwritten changes, so that values set and closed survive a
// crash. A malformed file is reported on stderr and kept aside as registry.ini.bad; the store then
// starts empty. All calls are thread-safe.
#include <string>

#include "platform/types.h"

namespace pf {

using REGSAM = DWORD;

inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(std::uintptr_t(0x80000001u));

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// A null or empty subkey opens the key itself again. ERROR_FILE_NOT_FOUND when the key does not
// exist.
LONG RegOpenKeyExA(HKEY key, const char* subkey, DWORD options, REGSAM access, HKEY* result);
// Opens the key, creating it and its missing parents; `disposition` (may be null) tells which.
LONG RegCreateKeyExA(HKEY key, const char* subkey, DWORD reserved, char* class_name, DWORD options,
                     REGSAM access, void* security, HKEY* result, DWORD* disposition);
// `type` and `size` may be null. With `data` null, *size receives the size the data needs. A
// buffer smaller than the data gives ERROR_MORE_DATA with the needed size in *size. REG_SZ sizes
// count the terminating NUL, which is always written.
LONG RegQueryValueExA(HKEY key, const char* name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
// REG_SZ takes the bytes up to the first NUL within `size`; REG_DWORD needs `size` 4.
LONG RegSetValueExA(HKEY key, const char* name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LONG RegDeleteValueA(HKEY key, const char* name);
// Writes pending changes to the file; ERROR_WRITE_FAULT when that fails (the handle is closed
// either way).
LONG RegCloseKey(HKEY key);
LONG RegFlushKey(HKEY key);

}  // namespace pf

namespace pf::registry {

// The host path of the store file for the current environment.
std::string store_path();
// The whole store in its file form (UTF-8), as it would be written now.
std::string export_text();
// Writes pending changes; false when the file could not be written.
bool flush();
// Forgets the store in memory without writing it, so that the next call reads the file again
// (for tests: the state a new process would see).
void discard_cache();

}  // namespace pf::registry
