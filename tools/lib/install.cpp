/*
 * Registers a game folder by writing its archive paths under the install key. install_game first
 * checks that the folder holds each archive pair, then notes a missing movie as a warning, and
 * only then opens the key. A folder that fails the checks therefore leaves the registry untouched.
 * One table drives both the file checks and the values written, so the two cannot drift apart.
 */
#include "tools/lib/install.h"

#include <filesystem>

#include "core/config.h"
#include "platform/registry/registry.h"
#include "tools/lib/registry_key.h"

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

// The entry of `folder` named `name` in any case, as the engine finds files.
bool find_entry(const stdfs::path& folder, const std::string& name, stdfs::path& found) {
    std::error_code ec;
    // A folder that cannot be opened gives an empty iteration, and so the answer false.
    for (const auto& entry : stdfs::directory_iterator(folder, ec)) {
        if (same_ignoring_case(entry.path().filename().string(), name)) {
            found = entry.path();
            return true;
        }
    }
    return false;
}

}  // namespace

bool install_game(const std::string& game_dir, InstallResult& result) {
    result = InstallResult{};
    std::error_code ec;
    if (!stdfs::is_directory(game_dir, ec)) {
        result.error = game_dir + " is not a folder";
        return false;
    }
    stdfs::path pac;
    // The search runs first because it fills pac, with the spelling found on disk.
    if (!find_entry(game_dir, "pac", pac) || !stdfs::is_directory(pac, ec)) {
        result.error = game_dir + " has no folder pac";
        return false;
    }
    for (const InstallValue& v : INSTALL_VALUES) {
        // Each archive is a pair, such as tak.hed and tak.pac; the stored prefix ends in the dot
        // that both names share.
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

    RegistryKey key;
    if (!key.Create(INSTALL_KEY)) {
        result.error = "cannot create the install key";
        return false;
    }
    for (const InstallValue& v : INSTALL_VALUES) {
        // The prefix is stored as it stands, relative and without game_dir.
        if (!key.SetString(v.name, v.prefix)) {
            result.error = std::string("cannot set ") + v.name;
            return false;
        }
    }
    // Close can fail as well, so success is reported only after it; the message then names the
    // store that could not be written.
    if (!key.Close()) {
        result.error = "cannot write " + pf::registry::store_path();
        return false;
    }
    return true;
}

}  // namespace trk_tools
