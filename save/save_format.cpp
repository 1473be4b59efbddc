/*
 * Turns save state into the bytes of the slot and flag files and back, working only on memory
 * buffers. slot_encode writes the head unscrambled, then each block as the sum of its plain bytes
 * followed by the scrambled bytes. slot_decode_head and slot_decode_blocks read those two parts
 * separately, so a damaged block does not hide the head. Encoder and decoder need the same key and
 * the same block sizes in the same order, because the file stores neither sizes nor a count.
 */
#include "save/save_format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

void put_u32(u8* p, u32 v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<u8>(v >> (8 * i));
}

// The top byte is widened before its shift; as a promoted int, 128 or more shifted by 24 would
// reach the sign bit.
u32 get_u32(const u8* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<u32>(p[3]) << 24; }

// Copies a text into a field of `field` bytes, zero after the text; `keep` bytes at most.
void put_text(u8* field, u32 field_size, const char* text, u32 keep) {
    std::memset(field, 0, field_size);
    if (!text) return;
    // strnlen stops at `keep`, so a longer text is cut there. The title may fill its whole field
    // without a zero; comment and line keep one byte less, which leaves a zero at the end.
    std::size_t n = strnlen(text, keep);
    std::memcpy(field, text, n);
}

// Reads a field the end of the file may cut short. The offset test comes first because size -
// offset would otherwise wrap. The last byte of `out` stays zero, so a full 32-byte title still
// ends inside its 33-byte buffer.
void get_text(const u8* data, u32 size, u32 offset, u32 field, char* out, u32 out_size) {
    std::memset(out, 0, out_size);
    if (offset >= size) return;
    u32 n = std::min({field, size - offset, out_size - 1});
    std::memcpy(out, data + offset, n);
}

// The SYSTEMTIME words in the order the date words lay over them.
void time_words(const pf::SYSTEMTIME& t, u16 w[8]) {
    const u16 all[8] = {t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
    std::copy(all, all + 8, w);
}

// The SYSTEMTIME word index of each date word's low half.
constexpr int DATE_WORD_AT[6] = {0, 1, 3, 4, 5, 6};

}  // namespace

// In a large file the window is 65552: block 1 starts at 16 + 65472 / 7 = 9369, and block 7 at
// 65488, ending exactly at 65552. In an 80-byte file every block starts at 16. The size test also
// keeps the subtraction below from wrapping.
bool save_key_position(u32 file_size, u32 block, u32* position) {
    if (file_size < SAVE_KEY_FILE_MIN || block >= SAVE_KEY_BLOCKS) return false;
    u32 window = std::min(file_size, SAVE_KEY_FIRST + SAVE_KEY_WINDOW);
    *position = SAVE_KEY_FIRST + (window - SAVE_KEY_FILE_MIN) * block / (SAVE_KEY_BLOCKS - 1);
    return true;
}

// The key restarts at 0 on each call, so a block must be undone from its own first byte, not as
// part of a longer run.
void save_scramble(const u8* key, u8* data, u32 size) {
    for (u32 i = 0; i < size; ++i) data[i] ^= key[i % SAVE_KEY_SIZE];
}

u32 save_byte_sum(const u8* data, u32 size) {
    u32 sum = 0;
    for (u32 i = 0; i < size; ++i) sum += data[i];
    return sum;
}

// Year 2024 with month 3 gives the first word 0x000307E8.
void save_date_encode(const pf::SYSTEMTIME& time, u8* out24) {
    u16 w[8];
    time_words(time, w);
    for (int k = 0; k < 6; ++k) {
        int at = DATE_WORD_AT[k];
        put_u32(out24 + 4 * k, w[at] | static_cast<u32>(w[at + 1]) << 16);
    }
}

pf::SYSTEMTIME save_date_decode(const u8* in24) {
    u16 w[8] = {};
    for (int k = 0; k < 6; ++k) {
        u32 v = get_u32(in24 + 4 * k);
        // In order each low half lands after the high half before it, so the low halves win; the
        // high halves of words 1 and 5 alone bring the day of week and the milliseconds.
        w[DATE_WORD_AT[k]] = static_cast<u16>(v);
        w[DATE_WORD_AT[k] + 1] = static_cast<u16>(v >> 16);
    }
    return pf::SYSTEMTIME{w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]};
}

// Each block costs 4 extra bytes for its sum: blocks of 100 and 50 bytes give 19768 + 104 + 54 =
// 19926.
u32 slot_file_size(const u32* block_sizes, u32 count) {
    u32 size = SLOT_BLOCKS_OFFSET;
    for (u32 i = 0; i < count; ++i) size += 4 + block_sizes[i];
    return size;
}

std::vector<u8> slot_encode(const u8* key, const char* title, const char* comment, const char* line,
                            const pf::SYSTEMTIME& date, const u8* thumbnail, const cSaveSpan* blocks, u32 count) {
    u32 size = SLOT_BLOCKS_OFFSET;
    for (u32 i = 0; i < count; ++i) size += 4 + blocks[i].size;
    std::vector<u8> out(size, 0);
    put_text(out.data(), SLOT_TITLE_BYTES, title, SLOT_TITLE_BYTES);
    put_text(out.data() + SLOT_COMMENT_OFFSET, SLOT_TEXT_BYTES, comment, SLOT_TEXT_BYTES - 1);
    put_text(out.data() + SLOT_LINE_OFFSET, SLOT_TEXT_BYTES, line, SLOT_TEXT_BYTES - 1);
    save_date_encode(date, out.data() + SLOT_DATE_OFFSET);
    if (thumbnail) std::memcpy(out.data() + SLOT_THUMB_OFFSET, thumbnail, SLOT_THUMB_BYTES);
    u8* p = out.data() + SLOT_BLOCKS_OFFSET;
    for (u32 i = 0; i < count; ++i) {
        put_u32(p, save_byte_sum(blocks[i].data, blocks[i].size));
        std::memcpy(p + 4, blocks[i].data, blocks[i].size);
        save_scramble(key, p + 4, blocks[i].size);
        p += 4 + blocks[i].size;
    }
    return out;
}

void slot_decode_head(const u8* data, u32 size, cSlotHead& out) {
    std::memset(&out, 0, sizeof out);
    get_text(data, size, 0, SLOT_TITLE_BYTES, out.title, sizeof out.title);
    get_text(data, size, SLOT_COMMENT_OFFSET, SLOT_TEXT_BYTES, out.comment, sizeof out.comment);
    get_text(data, size, SLOT_LINE_OFFSET, SLOT_TEXT_BYTES, out.line, sizeof out.line);
    // A date cut short stays all zero instead of half decoded, while a partial picture is kept as
    // far as it goes.
    if (size >= SLOT_DATE_OFFSET + SLOT_DATE_BYTES) out.date = save_date_decode(data + SLOT_DATE_OFFSET);
    if (size > SLOT_THUMB_OFFSET) {
        std::memcpy(out.thumbnail, data + SLOT_THUMB_OFFSET, std::min(SLOT_THUMB_BYTES, size - SLOT_THUMB_OFFSET));
    }
}

eSlotCheck slot_decode_blocks(const u8* key, const u8* data, u32 size, const u32* block_sizes, u32 count,
                              std::vector<u8>& plain, u32* bad_block) {
    plain.clear();
    u32 at = SLOT_BLOCKS_OFFSET;
    for (u32 i = 0; i < count; ++i) {
        // Set before the checks so that it names the failing block; after Ok it is merely the last
        // index.
        if (bad_block) *bad_block = i;
        // Tested in this order so that no unsigned subtraction wraps, even when the file is
        // shorter than the head.
        if (size < at || size - at < 4 || size - at - 4 < block_sizes[i]) return eSlotCheck::Short;
        u32 stored = get_u32(data + at);
        std::size_t start = plain.size();
        plain.insert(plain.end(), data + at + 4, data + at + 4 + block_sizes[i]);
        // data() is fetched after the insert, which may have moved the buffer.
        save_scramble(key, plain.data() + start, block_sizes[i]);
        if (save_byte_sum(plain.data() + start, block_sizes[i]) != stored) return eSlotCheck::BadSum;
        at += 4 + block_sizes[i];
    }
    return eSlotCheck::Ok;
}

u32 flag_file_size(u32 size1, u32 size2) { return 4 + size1 + size2; }

std::vector<u8> flag_encode(const u8* key, const u8* area1, u32 size1, const u8* area2, u32 size2) {
    std::vector<u8> out(flag_file_size(size1, size2));
    // The two sums added wrap to the same value as one sum over both areas, which is how
    // flag_decode checks it.
    put_u32(out.data(), save_byte_sum(area1, size1) + save_byte_sum(area2, size2));
    std::memcpy(out.data() + 4, area1, size1);
    std::memcpy(out.data() + 4 + size1, area2, size2);
    save_scramble(key, out.data() + 4, size1);
    save_scramble(key, out.data() + 4 + size1, size2);
    return out;
}

bool flag_decode(const u8* key, const u8* data, u32 size, u8* area1, u32 size1, u8* area2, u32 size2) {
    if (size < flag_file_size(size1, size2)) return false;
    std::vector<u8> plain(data + 4, data + 4 + size1 + size2);
    save_scramble(key, plain.data(), size1);
    save_scramble(key, plain.data() + size1, size2);
    if (save_byte_sum(plain.data(), size1 + size2) != get_u32(data)) return false;
    std::memcpy(area1, plain.data(), size1);
    std::memcpy(area2, plain.data() + size1, size2);
    return true;
}

std::string slot_windows_path(i32 slot) {
    char path[64];
    std::snprintf(path, sizeof path, "%s\\S%.5d.TRK", "sdata", slot);
    return path;
}
