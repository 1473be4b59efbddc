#pragma once
// The install values of a game folder in the registry store, in place of an installer: the five
// archive prefixes under HKEY_CURRENT_USER\SOFTWARE\NorthQuill\Harbor, which the program reads at
// start-up with the game folder as its current directory. The store is the program's own
// ($XDG_CONFIG_HOME/trk/registry.ini).
#include <string>

namespace trk_tools {

struct InstallResult {
    std::string error;    // why nothing was written
    std::string warning;  // written, but the game will not start (no movie/m00001.mpg)
};

// Checks that `game_dir` holds the five .hed/.pac pairs in its folder pac (names in any case) and
// writes the prefixes. False with `result.error` set when the folder is incomplete or the store
// cannot be written.
bool install_game(const std::string& game_dir, InstallResult& result);

}  // namespace trk_tools
