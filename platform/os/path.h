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

// A host path as the engine is given it (GetCurrentDirectoryA): GBK where GBK can spell it, else
// its own bytes. native_path takes a path that begins with the current directory spelled this way
// back to the host's current directory, whatever its name, so absolute paths made from it work for
// any folder; the rest of such a path is the engine's own and stays GBK.
std::string engine_spelling(const std::string& host_path);
// The host's current directory ("" when it cannot be read).
std::string current_host_directory();

}  // namespace pf::fs
