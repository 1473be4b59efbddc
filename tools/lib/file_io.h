#pragma once
// Whole-file reads and writes of host paths for the data tools.
#include <string>
#include <vector>

namespace trk_tools {

bool read_file(const std::string& path, std::vector<unsigned char>& out);
bool write_file(const std::string& path, const void* data, std::size_t size);

}  // namespace trk_tools
