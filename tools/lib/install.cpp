#include "tools/lib/install.h"

#include <filesystem>

#include "core/config.h"
#include "platform/registry/registry.h"

namespace trk_tools {

namespace {

namespace stdfs = std::filesystem;

struct InstallValue {
    const char* name;
    const char* prefix;  // as the engine reads it
    const char* base;    // the archive's base name in the folder pac
};
const InstallValue INSTALL_VALUES[] = {
    {"TAK_PATH", "pac\\tak.", "tak"},     {"VIS_PATH", "pac\\vis.", "vis"},
    {"SE_PATH", "pac\\se.", "se"},        {"SOUND_PATH", "pac\\snd.", "snd"},
    {"VOICE_PATH", "pac\\voice.", "voice"},
};

bool same_ignoring_case(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The entry of `folder` named `name` in any case, as the engine finds files.
bool find_entry(const stdfs::path& folder, const std::string& name, stdfs::path& found) {
    std::error_code ec;
    for (const auto& entry : stdfs::directory_iterator(folder, ec)) {
        if (same_ignoring_case(entry.path().filename().string(), name)) {
            found = entry.path();
            return true;
        }
    }
    return false;
}

class Key {
public:
    ~Key() {
        if (m_key) pf::RegCloseKey(m_key);
    }
    bool Create(const std::string& path) {
        return pf::RegCreateKeyExA(pf::HKEY_CURRENT_USER, path.c_str(), 0, nullptr, pf::REG_OPTION_NON_VOLATILE,
                                   pf::KEY_ALL_ACCESS, nullptr, &m_key, nullptr) == pf::ERROR_SUCCESS;
    }
    bool SetString(const std::string& name, const std::string& value) {
        return pf::RegSetValueExA(m_key, name.c_str(), 0, pf::REG_SZ, reinterpret_cast<const pf::BYTE*>(value.c_str()),
                                  static_cast<pf::DWORD>(value.size() + 1)) == pf::ERROR_SUCCESS;
    }
    // Closing writes the store; false when that failed.
    bool Close() {
        pf::LONG result = pf::RegCloseKey(m_key);
        m_key = nullptr;
        return result == pf::ERROR_SUCCESS;
    }

private:
    pf::HKEY m_key = nullptr;
};

}  // namespace

bool install_game(const std::string& game_dir, InstallResult& result) {
    result = InstallResult{};
    std::error_code ec;
    if (!stdfs::is_directory(game_dir, ec)) {
        result.error = game_dir + " is not a folder";
        return false;
    }
    stdfs::path pac;
    if (!find_entry(game_dir, "pac", pac) || !stdfs::is_directory(pac, ec)) {
        result.error = game_dir + " has no folder pac";
        return false;
    }
    for (const InstallValue& v : INSTALL_VALUES) {
        for (const char* ext : {"hed", "pac"}) {
            stdfs::path file;
            std::string name = std::string(v.base) + "." + ext;
            if (!find_entry(pac, name, file) || !stdfs::is_regular_file(file, ec)) {
                result.error = game_dir + " has no archive file pac/" + name;
                return false;
            }
        }
    }
    stdfs::path movie, first;
    if (!find_entry(game_dir, "movie", movie) || !find_entry(movie, "m00001.mpg", first))
        result.warning = game_dir + " has no movie/m00001.mpg; the game will not start without it";

    Key key;
    if (!key.Create(INSTALL_KEY)) {
        result.error = "cannot create the install key";
        return false;
    }
    for (const InstallValue& v : INSTALL_VALUES) {
        if (!key.SetString(v.name, v.prefix)) {
            result.error = std::string("cannot set ") + v.name;
            return false;
        }
    }
    if (!key.Close()) {
        result.error = "cannot write " + pf::registry::store_path();
        return false;
    }
    return true;
}

}  // namespace trk_tools
