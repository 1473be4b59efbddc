#pragma once
// The byte formats of the slot files and the flag file, apart from any file or game state: the
// scrambling key and its positions in the key file, scrambling, byte-sums, the date words, and the
// encoding and checking of whole files. Little-endian throughout.
#include <string>
#include <vector>

#include "core/types.h"
#include "platform/types.h"

inline constexpr u32 SAVE_KEY_BLOCK = 64;
inline constexpr u32 SAVE_KEY_BLOCKS = 8;
inline constexpr u32 SAVE_KEY_SIZE = SAVE_KEY_BLOCK * SAVE_KEY_BLOCKS;
// Key blocks are read past the archive's 16-byte header, within its first 64 KiB after it.
inline constexpr u32 SAVE_KEY_FIRST = 16;
inline constexpr u32 SAVE_KEY_WINDOW = 65536;
inline constexpr u32 SAVE_KEY_FILE_MIN = SAVE_KEY_FIRST + SAVE_KEY_BLOCK;

inline constexpr u32 SLOT_TITLE_BYTES = 32;
inline constexpr u32 SLOT_TEXT_BYTES = 256;
inline constexpr u32 SLOT_COMMENT_OFFSET = 32;
inline constexpr u32 SLOT_LINE_OFFSET = 288;
inline constexpr u32 SLOT_DATE_OFFSET = 544;
inline constexpr u32 SLOT_DATE_BYTES = 24;
inline constexpr u32 SLOT_THUMB_OFFSET = 568;
inline constexpr u32 SLOT_THUMB_WIDTH = 80;
inline constexpr u32 SLOT_THUMB_HEIGHT = 60;
inline constexpr u32 SLOT_THUMB_BYTES = SLOT_THUMB_WIDTH * SLOT_THUMB_HEIGHT * 4;
inline constexpr u32 SLOT_BLOCKS_OFFSET = SLOT_THUMB_OFFSET + SLOT_THUMB_BYTES;

using SaveKey = u8[SAVE_KEY_SIZE];

// The file offset of key block j (0..7) in a key file of `file_size` bytes: spread evenly over
// [16, W - 64] with W = min(size, 16 + 65536), so every read lies inside the file past its header
// and the key stays the same when the archive grows at its end. False when the file is smaller
// than 80 bytes.
bool save_key_position(u32 file_size, u32 block, u32* position);

// XORs `data` with the key, 64-byte block j with key block j mod 8, starting at key block 0.
// Scrambling is its own inverse.
void save_scramble(const u8* key, u8* data, u32 size);

// The sum of the bytes as unsigned values, wrapping at 2^32.
u32 save_byte_sum(const u8* data, u32 size);

// The six date words: word k's low half is year, month, day, hour, minute, second, its high half
// the SYSTEMTIME word after that one.
void save_date_encode(const pf::SYSTEMTIME& time, u8* out24);
pf::SYSTEMTIME save_date_decode(const u8* in24);

// The texts and picture of a slot file's head. Texts are terminated: the title at 32 bytes, the
// others at 255.
struct cSlotHead {
    char title[SLOT_TITLE_BYTES + 1];
    char comment[SLOT_TEXT_BYTES];
    char line[SLOT_TEXT_BYTES];
    pf::SYSTEMTIME date;
    u8 thumbnail[SLOT_THUMB_BYTES];
};

// One state block to write (plain bytes) or read (its size).
struct cSaveSpan {
    const u8* data;
    u32 size;
};

u32 slot_file_size(const u32* block_sizes, u32 count);

// A whole slot file. Texts may be null (empty); bytes after a text's terminator are zero; a title
// of 32 bytes or more keeps its first 32 bytes and no terminator. A null thumbnail is black.
std::vector<u8> slot_encode(const u8* key, const char* title, const char* comment, const char* line,
                            const pf::SYSTEMTIME& date, const u8* thumbnail, const cSaveSpan* blocks, u32 count);

// The head of a slot file; whatever the file lacks reads as zero. Never fails.
void slot_decode_head(const u8* data, u32 size, cSlotHead& out);

// Why a slot file was refused.
enum class eSlotCheck { Ok, Short, BadSum };

// Checks a slot file's length and every block's sum, and gives the plain blocks one after another
// in `plain`; `bad_block` is the first block that failed. Bytes past the blocks are ignored.
eSlotCheck slot_decode_blocks(const u8* key, const u8* data, u32 size, const u32* block_sizes, u32 count,
                              std::vector<u8>& plain, u32* bad_block);

// The flag file: the sum of both plain areas, then each area scrambled on its own.
u32 flag_file_size(u32 size1, u32 size2);
std::vector<u8> flag_encode(const u8* key, const u8* area1, u32 size1, const u8* area2, u32 size2);
// False when the file is short or its sum is wrong; the areas are written only on success.
bool flag_decode(const u8* key, const u8* data, u32 size, u8* area1, u32 size1, u8* area2, u32 size2);

// The n-th slot file's path as the engine spells it: "sdata\S%.5d.TRK".
std::string slot_windows_path(i32 slot);
