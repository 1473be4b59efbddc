/*
 * Writes the content to a hidden temporary file beside the target, then renames it over the
 * target, so the path names either the old bytes or the new. The data is flushed before the
 * rename, or a crash could leave the name on data not yet on disk. The folder is flushed last, to
 * make the rename itself durable.
 */
#include "platform/os/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace pf::fs {

namespace {

// Set by tests only.
std::atomic<long> g_fail_after{-1};

std::string folder_of(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool write_all(int fd, const char* data, std::size_t size) {
    long limit = g_fail_after.load(std::memory_order_relaxed);
    std::size_t allowed = size;
    // With a limit of 10 and 100 bytes to write, 10 bytes go out and the result is false; a limit
    // of 100 or more changes nothing.
    if (limit >= 0 && static_cast<std::size_t>(limit) < size) allowed = static_cast<std::size_t>(limit);
    std::size_t done = 0;
    while (done < allowed) {
        ssize_t n = ::write(fd, data + done, allowed - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return allowed == size;
}

void sync_folder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

bool replace_file_atomic(const std::string& native_path, const void* data, std::size_t size) {
    std::string folder = folder_of(native_path);
    std::string name = native_path.substr(native_path.find_last_of('/') + 1);
    // Rename works only within one file system, hence the same folder: saves/a.dat gives
    // saves/.a.dat.XXXXXX.
    std::string pattern = folder + "/." + name + ".XXXXXX";
    std::vector<char> temp(pattern.begin(), pattern.end());
    temp.push_back('\0');
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    bool ok = write_all(fd, static_cast<const char*>(data), size) && ::fsync(fd) == 0;
    // Keep the permissions an ordinary file of the user's would have.
    ok = ::fchmod(fd, 0644) == 0 && ok;
    // The call stands left of ok so that the descriptor is closed even after an earlier failure.
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = ::rename(temp.data(), native_path.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.data());
        return false;
    }
    sync_folder(folder);
    return true;
}

void set_replace_failure_after(long bytes) { g_fail_after.store(bytes, std::memory_order_relaxed); }

}  // namespace pf::fs
