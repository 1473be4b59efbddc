#pragma once
// Builds and reads hed/pac archive pairs: PREFIX + "hed" (16 zero bytes, then 32-byte entries) and
// PREFIX + "pac" (16 zero bytes, then each entry's stored bytes back to back).
#include <string>
#include <vector>

#include "core/types.h"

namespace trk_tools {

struct PacItem {
    std::string name;         // at most 15 ASCII characters
    std::vector<u8> stored;   // the bytes as they go into the data file
    u32 decoded_length = 0;   // the index's decoded sample length (voices)
    bool lzs = false;         // `stored` is LZS packed
};

// Deliberate faults for test fixtures.
struct PacFaults {
    u32 hed_trailing_bytes = 0;      // junk after the last whole index entry (below 32)
    bool allow_unterminated_names = false;  // names of 16 characters, without a NUL
    u32 pac_cut_bytes = 0;           // bytes cut from the end of the data file
};

class PacBuilder {
public:
    // Adds an entry from its decoded bytes, LZS packed when `lzs`. Ogg Vorbis data gets its decoded
    // sample length (16-bit PCM bytes). False, with error(), for a bad name or size.
    bool Add(const std::string& name, const std::vector<u8>& data, bool lzs = false);
    // An entry named after the file (or `name` when given).
    bool AddFile(const std::string& path, bool lzs = false, const std::string& name = {});
    // Every regular file of the folder, in name order.
    bool AddFolder(const std::string& folder, bool lzs = false);

    // The entries so far, for fixtures that set fields by hand.
    std::vector<PacItem>& items() { return m_items; }
    const std::string& error() const { return m_error; }

    // Writes PREFIX + "hed" and PREFIX + "pac", creating missing folders.
    bool Write(const std::string& prefix, const PacFaults& faults = {});

private:
    bool Fail(const std::string& message);

    std::vector<PacItem> m_items;
    std::string m_error;
};

struct PacListing {
    std::string name;
    u32 offset = 0;  // from byte 16 of the data file
    u32 size = 0;
    u32 decoded_length = 0;
    bool lzs = false;
};

// Reads the index (and peeks at the data) of an archive pair.
bool list_pac(const std::string& prefix, std::vector<PacListing>& out, std::string& error);
// The entry's bytes, unpacked when LZS.
bool extract_pac_entry(const std::string& prefix, const std::string& name, std::vector<u8>& out,
                       std::string& error);

// The decoded 16-bit PCM bytes of an Ogg Vorbis stream, 0 when it is not one.
u32 ogg_pcm_bytes(const std::vector<u8>& data);

}  // namespace trk_tools
