#pragma once
// A key of the registry store opened for writing by the data tools; closed when it goes out of scope.
#include <string>

#include "platform/registry/registry.h"

namespace trk_tools {

class RegistryKey {
public:
    RegistryKey() = default;
    ~RegistryKey();
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    // Opens or creates the key `path` below HKEY_CURRENT_USER.
    bool Create(const std::string& path);
    bool SetString(const std::string& name, const std::string& value);
    bool SetDword(const std::string& name, pf::DWORD value);
    // Closing writes the store; false when that failed.
    bool Close();

private:
    pf::HKEY m_key = nullptr;
};

// ASCII letters compared without regard to case, as registry names and game files are matched.
bool same_ignoring_case(const std::string& a, const std::string& b);

}  // namespace trk_tools
