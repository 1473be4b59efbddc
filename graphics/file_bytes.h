#pragma once
// The bytes of a model or mesh file and a bounded little-endian reader over them: every read
// checks what is left, so a count larger than the data is refused where it is read.
#include <cstddef>
#include <cstdio>
#include <vector>

#include "core/types.h"

// The rest of an open file, at most `limit` bytes; false when it is longer or cannot be read.
bool read_rest_of_file(std::FILE* file, std::size_t limit, std::vector<u8>& out);

class cByteReader {
public:
    cByteReader(const u8* data, std::size_t size) : m_data(data), m_size(size) {}

    bool U8(u8& out);
    bool U32(u32& out);
    bool F32(float& out);
    // True when `count` items of `item_size` bytes are left to read.
    bool Has(u64 count, u64 item_size) const { return item_size == 0 || count <= Left() / item_size; }
    bool Skip(std::size_t bytes);

    std::size_t Left() const { return m_size - m_pos; }
    std::size_t Position() const { return m_pos; }
    const u8* At() const { return m_data + m_pos; }

private:
    const u8* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};
