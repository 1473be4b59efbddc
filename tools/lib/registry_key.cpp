/*
 * Wraps one registry key handle for writing. Create must succeed before values are set, and Close
 * reports whether closing worked, which the destructor cannot do.
 */
#include "tools/lib/registry_key.h"

namespace trk_tools {

RegistryKey::~RegistryKey() {
    if (m_key) pf::RegCloseKey(m_key);
}

bool RegistryKey::Create(const std::string& path) {
    return pf::RegCreateKeyExA(pf::HKEY_CURRENT_USER, path.c_str(), 0, nullptr, pf::REG_OPTION_NON_VOLATILE,
                               pf::KEY_ALL_ACCESS, nullptr, &m_key, nullptr) == pf::ERROR_SUCCESS;
}

bool RegistryKey::SetString(const std::string& name, const std::string& value) {
    // The size includes the terminating NUL, as REG_SZ data does: "ab" is stored as 3 bytes.
    return pf::RegSetValueExA(m_key, name.c_str(), 0, pf::REG_SZ, reinterpret_cast<const pf::BYTE*>(value.c_str()),
                              static_cast<pf::DWORD>(value.size() + 1)) == pf::ERROR_SUCCESS;
}

bool RegistryKey::SetDword(const std::string& name, pf::DWORD value) {
    pf::BYTE bytes[4];
    // Lowest byte first, whatever the byte order of the host.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<pf::BYTE>(value >> (8 * i));
    return pf::RegSetValueExA(m_key, name.c_str(), 0, pf::REG_DWORD, bytes, 4) == pf::ERROR_SUCCESS;
}

bool RegistryKey::Close() {
    pf::LONG result = pf::RegCloseKey(m_key);
    // Keeps the destructor from closing the key a second time.
    m_key = nullptr;
    return result == pf::ERROR_SUCCESS;
}

bool same_ignoring_case(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        // Folds A to Z by hand, independent of the locale; other bytes must be equal.
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace trk_tools
