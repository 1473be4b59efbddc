#pragma once
// The "LZS" packer: output that the engine's lzs_decode unpacks to the same bytes.
//
// Matches are searched over the 4096-byte window with hash chains; distances may reach into the
// blank-filled ring before the data (so leading blanks pack too), lengths are 3 to 18. The header
// is "LZS", a zero byte and the decoded length as u32 little-endian (the engine never reads it).
#include <cstddef>
#include <vector>

#include "core/types.h"

namespace trk_tools {

enum class LzsMatching {
    Greedy,  // take the longest match at each position
    Lazy,    // give a match up for a longer one starting at the next byte
};

std::vector<u8> lzs_encode(const u8* data, std::size_t size, LzsMatching matching = LzsMatching::Lazy);
inline std::vector<u8> lzs_encode(const std::vector<u8>& data, LzsMatching matching = LzsMatching::Lazy) {
    return lzs_encode(data.data(), data.size(), matching);
}

}  // namespace trk_tools
