#pragma once
// Translation of the engine's Windows-style paths to host paths.
//
// The engine spells paths with '\' and relative to the current directory ("pac\tak.hed"), and
// its data was copied from a case-insensitive file system, so the case on disk is whatever the
// copy kept. A path that does not exist as spelled is resolved one component at a time without
// regard to ASCII case: exact spellings are tried first, then the variants in byte order, and the
// first combination that exists wins (two variants of one folder may both exist). For a path that
// does not exist, each existing folder keeps its variant and the rest keeps the spelling given, so
// a file created through the result lands in the folders already there. Non-ASCII bytes are GBK and become UTF-8.
#include <string>

namespace pf::fs {

std::string native_path(const char* windows_path);

}  // namespace pf::fs
