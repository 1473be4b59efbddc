#include "platform/os/path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <string_view>
#include <vector>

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

// The entries of `folder` that equal `name` without regard to case, exact spelling first, then
// in byte order.
std::vector<std::string> case_variants(const std::string& folder, std::string_view name) {
    std::vector<std::string> found;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return found;
    while (const dirent* entry = ::readdir(dir)) {
        std::string_view candidate(entry->d_name);
        if (candidate != name && same_ignoring_ascii_case(candidate, name)) found.emplace_back(candidate);
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end());
    return found;
}

std::string join(const std::string& folder, std::string_view name) {
    std::string out = folder;
    if (!out.empty() && out.back() != '/') out += '/';
    out += name;
    return out;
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

// Finds an existing path whose components equal `parts[index..]` without regard to case. Two case
// variants of one folder may both exist (copies merged from different media), so every variant
// is tried before giving up.
bool resolve_existing(const std::string& folder, const std::vector<std::string_view>& parts, std::size_t index,
                      std::string& out) {
    if (index == parts.size()) {
        out = folder;
        return true;
    }
    std::string exact = join(folder, parts[index]);
    if (exists(exact) && resolve_existing(exact, parts, index + 1, out)) return true;
    for (const std::string& variant : case_variants(folder, parts[index]))
        if (resolve_existing(join(folder, variant), parts, index + 1, out)) return true;
    return false;
}

// For a path that does not exist: the first variant of each folder that exists, then the rest as
// spelled, so that a new file goes into the folders already there.
std::string resolve_for_creation(const std::string& root, const std::vector<std::string_view>& parts) {
    std::string out = root;
    bool resolving = true;
    for (std::string_view part : parts) {
        std::string exact = join(out, part);
        if (resolving && !exists(exact)) {
            std::vector<std::string> variants = case_variants(out, part);
            if (!variants.empty()) {
                out = join(out, variants.front());
                continue;
            }
            resolving = false;
        }
        out = exact;
    }
    return out;
}

std::string resolve_components(const std::string& path) {
    std::string root = !path.empty() && path[0] == '/' ? "/" : "";
    std::vector<std::string_view> parts;
    std::size_t pos = root.size();
    while (pos <= path.size()) {
        std::size_t slash = path.find('/', pos);
        if (slash == std::string::npos) slash = path.size();
        if (slash > pos) parts.emplace_back(path.data() + pos, slash - pos);
        pos = slash + 1;
    }
    std::string out;
    if (!resolve_existing(root, parts, 0, out)) out = resolve_for_creation(root, parts);
    if (!path.empty() && path.back() == '/' && (out.empty() || out.back() != '/')) out += '/';
    return out;
}

// An absolute path that starts with the current directory as the engine spells it: the host's
// current directory, then the rest in host spelling.
bool from_current_directory(const char* windows_path, std::string& out) {
    if (windows_path[0] != '/') return false;
    const std::string cwd = current_host_directory();
    if (cwd.empty()) return false;
    const std::string spelled = engine_spelling(cwd);
    const std::size_t n = spelled.size();
    if (std::strncmp(windows_path, spelled.c_str(), n) != 0) return false;
    if (windows_path[n] != '\0' && windows_path[n] != '\\' && windows_path[n] != '/') return false;
    out = cwd + host_spelling(windows_path + n);
    return true;
}

}  // namespace

std::string engine_spelling(const std::string& host_path) {
    std::string gbk;
    if (is_ascii(host_path) || !pf::text::from_utf8(pf::text::CodePage::GBK, host_path, gbk)) return host_path;
    return gbk;
}

std::string current_host_directory() {
    std::vector<char> buffer(256);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE || buffer.size() > (1u << 20)) return {};
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

std::string native_path(const char* windows_path) {
    if (windows_path == nullptr || *windows_path == '\0') return {};
    std::string path;
    if (!from_current_directory(windows_path, path)) path = host_spelling(windows_path);
    if (exists(path)) return path;
    return resolve_components(path);
}

}  // namespace pf::fs
