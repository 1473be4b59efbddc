/*
 * Chooses the folder for written files and reads the beginning of a file. The game folder is first
 * made absolute and normalised, then tested for write access; if that fails, a per-user path is
 * built from the data root, the folder's last component and a hash of its full path. The hash
 * depends on the normalised spelling, so changing either step would make existing saves
 * unreachable.
 */
#include "platform/os/data_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace pf::fs {

namespace {

std::string absolute_of(const std::string& folder) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(folder.empty() ? "." : folder, ec);
    if (ec) return folder;
    // Different spellings of a folder must hash alike: /games/a/../b/ becomes /games/b, and the
    // loop below drops the trailing slash.
    std::string s = p.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

std::string user_data_root() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, as the XDG base directory rules require.
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/trk";
    const char* home = std::getenv("HOME");
    return std::string(home && home[0] ? home : "/tmp") + "/.local/share/trk";
}

// FNV-1a, 64 bits: stable across runs and builds.
std::uint64_t path_hash(const std::string& s) {
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 0x100000001B3ull;
    }
    return h;
}

}  // namespace

std::string user_data_folder_for(const std::string& game_folder) {
    std::string abs = absolute_of(game_folder);
    std::string name = abs.substr(abs.find_last_of('/') + 1);
    // Only the root folder "/" leaves an empty last component.
    if (name.empty()) name = "root";
    char hash[20];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(path_hash(abs)));
    return user_data_root() + "/" + name + "-" + hash;
}

std::string writable_data_folder(const std::string& game_folder, bool create) {
    std::string abs = absolute_of(game_folder);
    // Creating a file in a folder takes search permission as well as write permission.
    if (::access(abs.c_str(), W_OK | X_OK) == 0) return abs;
    std::string user = user_data_folder_for(abs);
    if (create) {
        std::error_code ec;
        // An error is not reported here; the path is returned all the same, and a later write to
        // it will fail.
        std::filesystem::create_directories(user, ec);
    }
    return user;
}

bool read_file_prefix(const std::string& native_path, std::size_t limit, std::vector<unsigned char>& out) {
    out.clear();
    int fd = ::open(native_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st{};
    // Folders and devices are refused, so only regular files are read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    // The full limit is allocated before reading, whatever the size of the file, and cut to the
    // bytes read at the end.
    out.resize(limit);
    std::size_t done = 0;
    bool ok = true;
    while (done < limit) {
        ssize_t n = ::read(fd, out.data() + done, limit - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    out.resize(ok ? done : 0);
    return ok;
}

}  // namespace pf::fs
