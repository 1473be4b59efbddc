#pragma once
// The engine's "LZS" packing: an LZSS variant over a 4096-byte ring that starts filled with blanks.
//
// Stored form: "LZS", 5 bytes that are never read, then blocks of one flag byte (least significant
// bit first; 1 = literal byte, 0 = two-byte reference) and up to eight items. A reference b0, b1
// names ring position b0 | (b1 & 0xF0) << 4 and length (b1 & 0x0F) + 3; output byte k sits at ring
// position (0xFEE + k) & 0xFFF. The decoded length is not stored.
#include "core/types.h"

inline constexpr u32 kLzsHeaderSize = 8;

// True when the block starts with the three bytes "LZS".
bool lzs_is_packed(const void* data, u32 size);

// The number of bytes lzs_decode would produce from this stored block (header included).
u64 lzs_decoded_size(const u8* stored, u32 stored_size);

// Decodes a stored block (header included). Returns the decoded length, or 0 when the result would
// not fit in `capacity`: then `*overflow` (when given) is set and `dest` holds a prefix of the result.
// Items cut off by the end of the block are dropped; nothing is read past `stored_size` and nothing
// is written past the decoded length.
u32 lzs_decode(const u8* stored, u32 stored_size, u8* dest, u32 capacity, bool* overflow = nullptr);
