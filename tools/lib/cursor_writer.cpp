/*
 * Builds cursor files in memory by appending little-endian fields to byte vectors. A picture
 * becomes a DIB, cur_write puts an icon directory before it, and ani_write wraps such cursor files
 * as frames in nested RIFF chunks. Inner parts are finished first because each size field comes
 * ahead of the data it measures.
 */
#include "tools/lib/cursor_writer.h"

namespace trk_tools {
namespace {

using Bytes = std::vector<std::uint8_t>;

void le16(Bytes& out, std::uint32_t v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}

void le32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

// Copies exactly four bytes, so a shorter id must be padded, as "seq " is.
void tag(Bytes& out, const char* four) { out.insert(out.end(), four, four + 4); }

// The DIB of one cursor picture: header (height doubled for the mask), BGRA rows bottom up, then
// the 1-bit AND mask rows bottom up, each padded to 4 bytes.
Bytes dib_of(const CursorPicture& p) {
    Bytes out;
    le32(out, 40);
    le32(out, std::uint32_t(p.width));
    le32(out, std::uint32_t(p.height * 2));
    le16(out, 1);
    le16(out, 32);
    // Six zero words bring the header from 16 to the 40 bytes announced in its first field.
    for (int i = 0; i < 6; ++i) le32(out, 0);
    for (int y = p.height - 1; y >= 0; --y) {
        for (int x = 0; x < p.width; ++x) le32(out, p.argb[std::size_t(y) * p.width + x]);
    }
    // Rounds up to whole 32-bit words: width 32 gives 4 bytes and width 33 gives 8.
    const std::size_t mask_stride = (std::size_t(p.width) + 31) / 32 * 4;
    for (int y = p.height - 1; y >= 0; --y) {
        Bytes row(mask_stride, 0);
        for (int x = 0; x < p.width; ++x) {
            // The leftmost pixel is the highest bit, so x = 10 sets 0x20 in row[1]. Partly
            // transparent pixels leave their bit clear.
            if ((p.argb[std::size_t(y) * p.width + x] >> 24) == 0) row[x / 8] |= std::uint8_t(0x80 >> (x % 8));
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// The size field leaves out the pad byte, as RIFF requires; the pad puts the next chunk at an even
// offset.
void chunk(Bytes& out, const char* id, const Bytes& data) {
    tag(out, id);
    le32(out, std::uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() % 2) out.push_back(0);
}

}  // namespace

std::vector<std::uint8_t> cur_write(const CursorPicture& picture) {
    const Bytes dib = dib_of(picture);
    Bytes out;
    le16(out, 0);
    le16(out, 2);  // cursor
    le16(out, 1);
    out.push_back(std::uint8_t(picture.width & 0xFF));  // 256 is stored as 0
    out.push_back(std::uint8_t(picture.height & 0xFF));
    out.push_back(0);
    out.push_back(0);
    le16(out, std::uint32_t(picture.hot_x));
    le16(out, std::uint32_t(picture.hot_y));
    le32(out, std::uint32_t(dib.size()));
    // The picture starts after the 6-byte directory header and its single 16-byte entry.
    le32(out, 22);
    out.insert(out.end(), dib.begin(), dib.end());
    return out;
}

std::vector<std::uint8_t> ani_write(const std::vector<CursorPicture>& frames, const std::vector<std::uint32_t>& sequence,
                                    const std::vector<std::uint32_t>& rates, std::uint32_t default_rate) {
    // Without a sequence each frame is one step.
    const std::uint32_t steps = std::uint32_t(sequence.empty() ? frames.size() : sequence.size());
    Bytes body;
    tag(body, "ACON");
    Bytes header;
    const std::uint32_t flags = 1 | (sequence.empty() ? 0 : 2);  // frames are .cur data; a sequence follows
    // Nine words make the 36 bytes that the first of them states.
    for (std::uint32_t v : {36u, std::uint32_t(frames.size()), steps, 0u, 0u, 0u, 0u, default_rate, flags}) le32(header, v);
    chunk(body, "anih", header);
    auto words = [](const std::vector<std::uint32_t>& values) {
        Bytes b;
        for (std::uint32_t v : values) le32(b, v);
        return b;
    };
    if (!rates.empty()) chunk(body, "rate", words(rates));
    if (!sequence.empty()) chunk(body, "seq ", words(sequence));
    Bytes list;
    // The list type is part of the chunk's data, so it counts towards the LIST size.
    tag(list, "fram");
    for (const CursorPicture& f : frames) chunk(list, "icon", cur_write(f));
    chunk(body, "LIST", list);
    Bytes out;
    chunk(out, "RIFF", body);
    return out;
}

}  // namespace trk_tools
