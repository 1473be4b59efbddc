#pragma once
// GetDriveTypeA, reduced to the one question the engine asks: is the game running from a CD-ROM?
// The file system holding the directory decides: ISO 9660 and UDF are a CD-ROM, anything else a
// fixed disk.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/types.h"

namespace pf {

inline constexpr UINT DRIVE_UNKNOWN = 0;
inline constexpr UINT DRIVE_NO_ROOT_DIR = 1;
inline constexpr UINT DRIVE_REMOVABLE = 2;
inline constexpr UINT DRIVE_FIXED = 3;
inline constexpr UINT DRIVE_REMOTE = 4;
inline constexpr UINT DRIVE_CDROM = 5;
inline constexpr UINT DRIVE_RAMDISK = 6;

inline constexpr std::int64_t FS_TYPE_ISO9660 = 0x9660;
inline constexpr std::int64_t FS_TYPE_UDF = 0x15013346;

// A drive root ("X:\", "X:" or null) stands for the current directory, whose file system is
// asked; any other path is asked as it stands ('\' read as '/'). DRIVE_NO_ROOT_DIR when the path
// cannot be examined.
UINT GetDriveTypeA(const char* root);

namespace drive {

// Test seam: reports the file-system type (statfs f_type) of a host path; false when it cannot.
// Null restores statfs.
using FsTypeProbe = std::function<bool(const std::string& native_path, std::int64_t& fs_type)>;
void set_fs_type_probe(FsTypeProbe probe);

}  // namespace drive
}  // namespace pf
