/*
 * Builds archive pairs in memory and reads them back. PacBuilder collects entries in their stored
 * form, and Write lays them end to end in the data file while filling one fixed-size index record
 * for each. On the reading side list_pac turns the index into listings, and extract_pac_entry
 * looks a name up in them, cuts the bytes out and unpacks them if needed. A prefix is plain text
 * put before "hed" and "pac", so it has to bring its own dot or slash.
 */
#include "tools/lib/pac.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/lzs.h"
#include "tools/lib/file_io.h"
#include "tools/lib/lzs.h"

namespace trk_tools {

namespace {

constexpr u32 kHeader = 16;
// An index entry holds the name in bytes 0 to 15, then offset, stored size and decoded length as
// u32 at 16, 20 and 24; Write leaves the last four bytes zero.
constexpr u32 kEntrySize = 32;
constexpr std::size_t kMaxEntries = 65535;
constexpr u64 kU32Limit = 0xFFFFFFFFull;

// Overwrites four bytes in place, so `at` + 3 must already lie inside `out`.
void put_u32(std::vector<u8>& out, std::size_t at, u32 value) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<u8>(value >> (8 * i));
}

u32 get_u32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }

bool ascii_name(const std::string& name) {
    // Blanks are refused too. Bytes from 0x80 up fail whether char is signed or not: they are
    // either negative or above 0x7F.
    return std::all_of(name.begin(), name.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

// A read position over a caller's vector, for the vorbisfile callbacks. It borrows the vector,
// which must outlive it, and `pos` stays at or below the vector's size.
struct MemoryStream {
    const std::vector<u8>* data;
    std::size_t pos;
};

std::size_t mem_read(void* out, std::size_t size, std::size_t count, void* source) {
    auto* s = static_cast<MemoryStream*>(source);
    std::size_t want = size * count;
    // Cannot wrap, since mem_seek refuses targets past the end and the reads here stop there.
    std::size_t left = s->data->size() - s->pos;
    std::size_t n = std::min(want, left);
    std::memcpy(out, s->data->data() + s->pos, n);
    s->pos += n;
    // Like fread, reports whole items; 0 at the end of the data tells vorbisfile that the stream
    // is over.
    return size != 0 ? n / size : 0;
}

int mem_seek(void* source, ogg_int64_t offset, int whence) {
    auto* s = static_cast<MemoryStream*>(source);
    ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? ogg_int64_t(s->pos) : ogg_int64_t(s->data->size());
    ogg_int64_t target = base + offset;
    // The end itself is a valid target; a refused seek leaves the position as it was.
    if (target < 0 || target > ogg_int64_t(s->data->size())) return -1;
    s->pos = static_cast<std::size_t>(target);
    return 0;
}

long mem_tell(void* source) { return static_cast<long>(static_cast<MemoryStream*>(source)->pos); }

bool read_prefix_file(const std::string& path, std::vector<u8>& out, std::string& error) {
    if (!read_file(path, out)) {
        error = "cannot read " + path;
        return false;
    }
    return true;
}

}  // namespace

u32 ogg_pcm_bytes(const std::vector<u8>& data) {
    // Turns away other data before vorbisfile is involved, as Add calls this for every entry.
    if (data.size() < 4 || std::memcmp(data.data(), "OggS", 4) != 0) return 0;
    MemoryStream stream{&data, 0};
    // No close callback, because the bytes belong to the caller. Seek and tell are needed for
    // ov_pcm_total, which works on seekable streams.
    ov_callbacks callbacks{mem_read, mem_seek, nullptr, mem_tell};
    OggVorbis_File file;
    if (ov_open_callbacks(&stream, &file, nullptr, 0, callbacks) != 0) return 0;
    ogg_int64_t samples = ov_pcm_total(&file, -1);
    vorbis_info* info = ov_info(&file, -1);
    // Samples are counted per channel: 44100 samples in stereo make 44100 * 2 * 2 = 176400 bytes.
    u64 bytes = samples > 0 && info != nullptr ? u64(samples) * u64(info->channels) * 2 : 0;
    ov_clear(&file);
    return bytes > kU32Limit ? 0 : static_cast<u32>(bytes);
}

// Lets a caller set the message and return in one statement. A later success does not clear the
// message, so error() has meaning just after a false result.
bool PacBuilder::Fail(const std::string& message) {
    m_error = message;
    return false;
}

bool PacBuilder::Add(const std::string& name, const std::vector<u8>& data, bool lzs) {
    if (name.empty()) return Fail("an entry needs a name");
    if (name.size() > 15) return Fail("entry name longer than 15 characters: " + name);
    if (!ascii_name(name)) return Fail("entry name is not printable ASCII: " + name);
    if (data.size() > kU32Limit) return Fail("entry larger than 4 GB: " + name);
    if (m_items.size() >= kMaxEntries) return Fail("more than 65535 entries");
    PacItem item;
    item.name = name;
    item.lzs = lzs;
    item.stored = lzs ? lzs_encode(data) : data;
    // Checked again because packing can enlarge data: eight literals cost nine bytes.
    if (item.stored.size() > kU32Limit) return Fail("packed entry larger than 4 GB: " + name);
    // Measured on the data as given, not on the packed bytes, which no longer start with "OggS".
    item.decoded_length = ogg_pcm_bytes(data);
    m_items.push_back(std::move(item));
    return true;
}

bool PacBuilder::AddFile(const std::string& path, bool lzs, const std::string& name) {
    std::vector<u8> data;
    if (!read_file(path, data)) return Fail("cannot read " + path);
    return Add(name.empty() ? std::filesystem::path(path).filename().string() : name, data, lzs);
}

bool PacBuilder::AddFolder(const std::string& folder, bool lzs) {
    std::error_code ec;
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.is_regular_file()) files.push_back(entry.path().string());
    if (ec) return Fail("cannot read the folder " + folder);
    // The directory iterator promises no order; sorting gives the same archive for the same files.
    // Should one of them fail below, those added before it stay in the builder.
    std::sort(files.begin(), files.end());
    for (const std::string& file : files)
        if (!AddFile(file, lzs)) return false;
    return true;
}

bool PacBuilder::Write(const std::string& prefix, const PacFaults& faults) {
    // Add has made these checks, but items() lets callers change the entries afterwards.
    if (m_items.size() > kMaxEntries) return Fail("more than 65535 entries");
    // Zero-filled, which supplies the empty header, the NULs after each name and the unused end of
    // each entry.
    std::vector<u8> hed(kHeader + kEntrySize * m_items.size() + faults.hed_trailing_bytes, 0);
    std::vector<u8> pac(kHeader, 0);
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        const PacItem& item = m_items[i];
        std::size_t name_limit = faults.allow_unterminated_names ? 16 : 15;
        if (item.name.size() > name_limit) return Fail("entry name longer than 15 characters: " + item.name);
        // Offsets leave out the header: entries of 100 and 40 bytes get offsets 0 and 100.
        u64 offset = pac.size() - kHeader;
        if (u64(pac.size()) + item.stored.size() > kU32Limit + 1)
            return Fail("archive data larger than 4 GB at " + item.name);
        std::size_t at = kHeader + kEntrySize * i;
        std::memcpy(hed.data() + at, item.name.data(), item.name.size());
        put_u32(hed, at + 16, static_cast<u32>(offset));
        put_u32(hed, at + 20, static_cast<u32>(item.stored.size()));
        put_u32(hed, at + 24, item.decoded_length);
        pac.insert(pac.end(), item.stored.begin(), item.stored.end());
    }
    for (u32 i = 0; i < faults.hed_trailing_bytes; ++i) hed[hed.size() - 1 - i] = 0xEE;
    // The index keeps the full sizes, so a cut makes the last entries run past the end of the
    // file.
    pac.resize(pac.size() - std::min<std::size_t>(faults.pac_cut_bytes, pac.size()));

    std::filesystem::path parent = std::filesystem::path(prefix + "hed").parent_path();
    std::error_code ec;
    // An error here is not examined, since write_file below fails if the folder is not there.
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    if (!write_file(prefix + "hed", hed.data(), hed.size())) return Fail("cannot write " + prefix + "hed");
    if (!write_file(prefix + "pac", pac.data(), pac.size())) return Fail("cannot write " + prefix + "pac");
    return true;
}

bool list_pac(const std::string& prefix, std::vector<PacListing>& out, std::string& error) {
    out.clear();
    std::vector<u8> hed, pac;
    if (!read_prefix_file(prefix + "hed", hed, error) || !read_prefix_file(prefix + "pac", pac, error)) return false;
    if (hed.size() < kHeader + kEntrySize) {
        error = prefix + "hed holds no entry";
        return false;
    }
    // The division drops a partial entry at the end: 90 bytes give (90 - 16) / 32 = 2 entries.
    std::size_t count = std::min<std::size_t>((hed.size() - kHeader) / kEntrySize, kMaxEntries);
    for (std::size_t i = 0; i < count; ++i) {
        const u8* e = hed.data() + kHeader + kEntrySize * i;
        PacListing listing;
        // Bounded at 16, as a name that fills its field has no NUL.
        listing.name.assign(reinterpret_cast<const char*>(e), strnlen(reinterpret_cast<const char*>(e), 16));
        listing.offset = get_u32(e + 16);
        listing.size = get_u32(e + 20);
        listing.decoded_length = get_u32(e + 24);
        u64 start = u64(kHeader) + listing.offset;
        // An entry lying outside the data file is still listed, just not as packed;
        // extract_pac_entry is the one to refuse it.
        listing.lzs = start + 3 <= pac.size() && listing.size >= 3 && std::memcmp(pac.data() + start, "LZS", 3) == 0;
        out.push_back(std::move(listing));
    }
    return true;
}

bool extract_pac_entry(const std::string& prefix, const std::string& name, std::vector<u8>& out,
                       std::string& error) {
    std::vector<PacListing> listings;
    if (!list_pac(prefix, listings, error)) return false;
    // Names must match in case, and the first of several equal names is taken.
    auto it = std::find_if(listings.begin(), listings.end(), [&](const PacListing& l) { return l.name == name; });
    if (it == listings.end()) {
        error = "no entry " + name + " in " + prefix + "hed";
        return false;
    }
    std::vector<u8> pac;
    if (!read_prefix_file(prefix + "pac", pac, error)) return false;
    // 64-bit sums, so a large offset and size cannot wrap past the check below.
    u64 start = u64(kHeader) + it->offset;
    if (start + it->size > pac.size()) {
        error = "entry " + name + " runs past the end of " + prefix + "pac";
        return false;
    }
    const u8* stored = pac.data() + start;
    if (!lzs_is_packed(stored, it->size)) {
        out.assign(stored, stored + it->size);
        return true;
    }
    u64 decoded = lzs_decoded_size(stored, it->size);
    if (decoded > kU32Limit) {
        error = "entry " + name + " unpacks to more than 4 GB";
        return false;
    }
    out.resize(static_cast<std::size_t>(decoded));
    lzs_decode(stored, it->size, out.data(), static_cast<u32>(decoded));
    return true;
}

}  // namespace trk_tools
