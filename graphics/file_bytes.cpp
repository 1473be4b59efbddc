/*
 * Reads a stream to its end in 16 KB pieces and decodes integers and floats from a byte array; a
 * decode that fails moves neither the position nor the output.
 */
#include "graphics/file_bytes.h"

#include <cstring>

bool read_rest_of_file(std::FILE* file, std::size_t limit, std::vector<u8>& out) {
    out.clear();
    if (file == nullptr) return false;
    u8 chunk[16384];
    for (;;) {
        const std::size_t got = std::fread(chunk, 1, sizeof chunk, file);
        // The size held so far never exceeds limit, so this subtraction cannot wrap. On refusal,
        // out keeps the earlier chunks.
        if (got > limit - out.size()) return false;
        out.insert(out.end(), chunk, chunk + got);
        if (got < sizeof chunk) return std::ferror(file) == 0;
    }
}

bool cByteReader::U8(u8& out) {
    if (Left() < 1) return false;
    out = m_data[m_pos++];
    return true;
}

bool cByteReader::U32(u32& out) {
    if (Left() < 4) return false;
    const u8* p = m_data + m_pos;
    out = u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24;
    m_pos += 4;
    return true;
}

bool cByteReader::F32(float& out) {
    u32 bits;
    if (!U32(bits)) return false;
    std::memcpy(&out, &bits, 4);
    return true;
}

bool cByteReader::Skip(std::size_t bytes) {
    if (Left() < bytes) return false;
    m_pos += bytes;
    return true;
}
