#pragma once
// Whole-file replacement that a crash can never leave half done: the bytes go to a temporary
// file in the same folder, which is flushed and renamed over the old one, then the folder is flushed.
#include <cstddef>
#include <string>

namespace pf::fs {

// `native_path` is a path of the host file system. Returns false and leaves the old file as it was
// (and no temporary file behind) when any step fails.
bool replace_file_atomic(const std::string& native_path, const void* data, std::size_t size);

// Test seam: the next replacements fail after writing this many bytes; negative turns it off.
void set_replace_failure_after(long bytes);

}  // namespace pf::fs
