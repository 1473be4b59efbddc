/*
 * Answers what kind of drive a path is on by asking the file system that holds it. The root is
 * turned into a host path, the type comes from statfs or an installed probe, and the two optical
 * disc types are told apart from the rest.
 */
#include "platform/os/drive.h"

#include <sys/vfs.h>

#include <algorithm>
#include <mutex>

#include "platform/text/codepage.h"

namespace pf {

namespace {

std::mutex g_probe_mutex;
drive::FsTypeProbe g_probe;  // guarded by g_probe_mutex; empty means statfs

bool statfs_type(const std::string& path, std::int64_t& fs_type) {
    struct statfs info {};
    if (statfs(path.c_str(), &info) != 0) return false;
    fs_type = static_cast<std::int64_t>(info.f_type);
    return true;
}

bool is_drive_root(const char* root) {
    if (root == nullptr || root[0] == '\0') return true;
    // Reading on is bounded by the terminator: each index is looked at only after the one before
    // it proved not to be zero.
    if (root[1] != ':') return false;
    return root[2] == '\0' || ((root[2] == '\\' || root[2] == '/') && root[3] == '\0');
}

std::string native_path_of(const char* root) {
    if (is_drive_root(root)) return ".";
    std::string path = text::gbk_to_utf8(root);
    // Backslashes are replaced only after the conversion, because the second byte of a GBK
    // character can itself be 0x5C.
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

}  // namespace

UINT GetDriveTypeA(const char* root) {
    const std::string path = native_path_of(root);
    std::int64_t fs_type = 0;
    bool known = false;
    {
        // The lock is held while the probe runs, so a probe must not call set_fs_type_probe
        // itself.
        std::lock_guard lock(g_probe_mutex);
        known = g_probe ? g_probe(path, fs_type) : statfs_type(path, fs_type);
    }
    if (!known) return DRIVE_NO_ROOT_DIR;
    if (fs_type == FS_TYPE_ISO9660 || fs_type == FS_TYPE_UDF) return DRIVE_CDROM;
    return DRIVE_FIXED;
}

namespace drive {

void set_fs_type_probe(FsTypeProbe probe) {
    std::lock_guard lock(g_probe_mutex);
    g_probe = std::move(probe);
}

}  // namespace drive
}  // namespace pf
