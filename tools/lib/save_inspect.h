#pragma once
// trk-save: slot files and the flag file of a game folder, read through the engine's own save code.
//   list GAME_DIR                 every used slot: number, date, title, comment, line
//   show GAME_DIR SLOT            the header and the variables that differ from zero
//   thumb GAME_DIR SLOT OUT.png   the thumbnail
//   check GAME_DIR                every slot file and the flag file verified; 1 names each broken one
// The key comes from GAME_DIR/pac/vis.pac unless --key FILE names another; the files are looked for
// where the game writes them (its folder, or the user's data folder when that is not writable).
#include <string>
#include <vector>

namespace trk_tools {

// Runs one command; returns the exit status, with the report in `out` and messages in `err`.
int save_inspect(const std::vector<std::string>& args, std::string& out, std::string& err);

}  // namespace trk_tools
