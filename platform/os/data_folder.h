#pragma once
// Where the game keeps the files it writes (slot files, the flag file): its own folder, as the
// engine expects, or, when that folder is not writable, a folder of the user's own under
// $XDG_DATA_HOME/trk/ (default ~/.local/share/trk/), one per game folder.
#include <cstddef>
#include <string>
#include <vector>

namespace pf::fs {

// The user's folder for the game folder `game_folder` (a host path; made absolute): its last
// component and a hash of the whole path, so two copies of a game never share their saves.
std::string user_data_folder_for(const std::string& game_folder);

// The folder writes go to for `game_folder`: the game folder itself when it is writable, else
// user_data_folder_for (created when `create` is set). Returns a host path without a trailing '/'.
std::string writable_data_folder(const std::string& game_folder, bool create);

// Reads at most `limit` bytes of the host file `native_path` into `out`. False when the file cannot
// be opened or read; a shorter file is not an error (out holds what it has).
bool read_file_prefix(const std::string& native_path, std::size_t limit, std::vector<unsigned char>& out);

}  // namespace pf::fs
