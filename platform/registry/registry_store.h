#pragma once
// The registry store in memory and its text form.
//
// Keys are named by their path below HKEY_CURRENT_USER ("SOFTWARE\A\B"; the root is ""). Names
// and string data are held as UTF-8; keys and values are matched without regard to ASCII case and
// keep the spelling they were created with. The text form is one section per key:
//
//   [HKEY_CURRENT_USER\SOFTWARE\A\B]
//   "Name"="text with \\ and \" escaped"
//   "Count"=dword:0000002a
//
// Blank lines and lines starting with ';' or '#' are ignored.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace pf::registry {

struct StoredValue {
    std::string name;  // UTF-8
    std::string folded;  // fold_name(name), filled in by StoredKey::set
    DWORD type = 0;    // REG_SZ or REG_DWORD
    std::string text;  // REG_SZ: UTF-8
    DWORD number = 0;  // REG_DWORD
};

struct StoredKey {
    std::string path;  // UTF-8, components joined by '\'
    std::vector<StoredValue> values;

    StoredValue* find(std::string_view name);
    const StoredValue* find(std::string_view name) const;
    // Replaces a value of the same name (keeping its spelling and place) or appends it.
    void set(StoredValue value);
    bool erase(std::string_view name);
};

// ASCII upper-casing, the comparison form of key paths and value names. UTF-8 bytes of other
// characters are never letters, so they are left alone.
std::string fold_name(std::string_view name);

// Drops empty components: "A\\B\" and "\A\B" both name "A\B". False for a component holding a
// control character (it could not be written as one section line).
bool normalize_key_path(std::string_view path, std::string& out);

class Store {
public:
    StoredKey* find(std::string_view path);
    const StoredKey* find(std::string_view path) const;
    // Creates the key and its missing ancestors; `created` tells whether the key itself was new.
    StoredKey& create(std::string_view path, bool* created);
    void clear() { m_keys.clear(); }
    bool empty() const { return m_keys.empty(); }

    // Replaces the contents with the parsed text. On failure the store is left empty and `error`
    // names the line and the reason.
    bool parse(std::string_view text, std::string& error);
    std::string serialize() const;

private:
    std::map<std::string, StoredKey> m_keys;  // by folded path, so parents come before children
};

}  // namespace pf::registry
