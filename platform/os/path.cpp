#include "platform/os/path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <string_view>

#include "platform/text/codepage.h"

namespace pf::fs {

namespace {

bool is_ascii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

// The name of an entry of `folder` that equals `name` without regard to case; empty when none.
std::string find_case_variant(const std::string& folder, std::string_view name) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return {};
    std::string best;
    while (const dirent* entry = ::readdir(dir)) {
        std::string_view candidate(entry->d_name);
        if (!same_ignoring_ascii_case(candidate, name)) continue;
        if (best.empty() || candidate < best) best.assign(candidate);
    }
    ::closedir(dir);
    return best;
}

// Host spelling: GBK bytes become UTF-8, then '\' becomes '/'. The conversion comes first because
// a GBK trail byte may be 0x5C. Bytes that are not GBK are kept as they are.
std::string host_spelling(const char* windows_path) {
    std::string path(windows_path);
    if (!is_ascii(path)) {
        std::string utf8;
        if (pf::text::to_utf8(pf::text::CodePage::GBK, path, utf8)) path = std::move(utf8);
    }
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

std::string resolve_components(const std::string& path) {
    std::string out;
    std::size_t pos = 0;
    if (!path.empty() && path[0] == '/') {
        out = "/";
        pos = 1;
    }
    bool resolving = true;  // stays on while every folder so far exists
    while (pos <= path.size()) {
        std::size_t slash = path.find('/', pos);
        if (slash == std::string::npos) slash = path.size();
        std::string_view part(path.data() + pos, slash - pos);
        pos = slash + 1;
        if (part.empty()) continue;
        std::string joined = out.empty() || out.back() == '/' ? out : out + "/";
        if (resolving && !exists(joined + std::string(part))) {
            std::string variant = find_case_variant(out, part);
            if (!variant.empty()) {
                out = joined + variant;
                continue;
            }
            resolving = false;
        }
        out = joined + std::string(part);
    }
    if (!path.empty() && path.back() == '/' && (out.empty() || out.back() != '/')) out += '/';
    return out;
}

}  // namespace

std::string native_path(const char* windows_path) {
    if (windows_path == nullptr || *windows_path == '\0') return {};
    std::string path = host_spelling(windows_path);
    if (exists(path)) return path;
    return resolve_components(path);
}

}  // namespace pf::fs
