#pragma once
// Translation of the engine's Windows-style paths to host paths.
//
// The engine spells paths with '\' and relative to the current directory ("pac\tak.hed"), and
// its data was copied from a case-insensitive file system, so the case on disk is whatever the
// copy kept. A path that does not exist as spelled is resolved one component at a time without
// regard to ASCII case (an exact match wins; among several variants the first in byte order).
// Components that do not exist keep the spelling given, so a file created through the result
// lands in the existing case variant of its folders. Non-ASCII bytes are GBK and become UTF-8.
#include <string>

namespace pf::fs {

std::string native_path(const char* windows_path);

}  // namespace pf::fs
