/*
 * Each constructor here changes the disk or process-wide state and its destructor undoes that, so
 * nested objects must end in reverse order of their creation, as locals do.
 */
#include "tests/support/temp_dir.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace trk_test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "trk-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable copy that ends in a null
    // byte.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) std::abort();
    m_path = buffer.data();
}

TempDir::~TempDir() {
    // With an error_code, remove_all reports a failed removal without throwing a filesystem error
    // out of the destructor.
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

void TempDir::write(const std::string& relative, const std::string& bytes) const {
    fs::path p = fs::path(m_path) / relative;
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempDir::read(const std::string& relative) const {
    std::ifstream in(fs::path(m_path) / relative, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool TempDir::exists(const std::string& relative) const { return fs::exists(fs::path(m_path) / relative); }

ScopedEnv::ScopedEnv(const char* name, const char* value) : m_name(name) {
    // The old value is copied before setenv can invalidate getenv's pointer. An empty m_old means
    // the variable was unset, which differs from set but empty.
    if (const char* old = std::getenv(name)) m_old = old;
    if (value)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (m_old)
        ::setenv(m_name.c_str(), m_old->c_str(), 1);
    else
        ::unsetenv(m_name.c_str());
}

ScopedCwd::ScopedCwd(const std::string& path) : m_old(fs::current_path().string()) { fs::current_path(path); }
ScopedCwd::~ScopedCwd() { fs::current_path(m_old); }

}  // namespace trk_test
