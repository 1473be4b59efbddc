#include "core/lzs.h"

#include <cstring>

namespace {

constexpr u32 kRingStart = 0xFEE;
constexpr u8 kBlank = 0x20;
constexpr u32 kMaxBlockOutput = 8 * 18;
constexpr u32 kMaxBlockInput = 1 + 8 * 2;

// Distance back from output byte k to the byte a reference to ring position p reads; 0 means 4096.
inline u32 distance(u32 k, u32 p) {
    u32 d = (kRingStart + k - p) & 0xFFF;
    return d != 0 ? d : 4096;
}

// Exact copy of 3..18 bytes between ranges that do not overlap, in a few word moves.
inline void copy_short(u8* dst, const u8* src, u32 len) {
    if (len >= 8) {
        u64 head, mid, tail;
        std::memcpy(&head, src, 8);
        std::memcpy(&tail, src + len - 8, 8);
        if (len > 16) {
            std::memcpy(&mid, src + 8, 8);
            std::memcpy(dst + 8, &mid, 8);
        }
        std::memcpy(dst, &head, 8);
        std::memcpy(dst + len - 8, &tail, 8);
    } else if (len >= 4) {
        u32 head, tail;
        std::memcpy(&head, src, 4);
        std::memcpy(&tail, src + len - 4, 4);
        std::memcpy(dst, &head, 4);
        std::memcpy(dst + len - 4, &tail, 4);
    } else {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
    }
}

// Appends `len` bytes copied from `d` bytes back; the caller has checked that they fit.
inline void copy_reference(u8* out, u32 k, u32 d, u32 len) {
    u8* dst = out + k;
    if (d > k) {
        // The ring starts blank, so a reference may reach before the first output byte.
        u32 blanks = d - k < len ? d - k : len;
        std::memset(dst, kBlank, blanks);
        for (u32 i = blanks; i < len; ++i) dst[i] = out[k + i - d];
        return;
    }
    const u8* src = dst - d;
    if (d >= len) {
        copy_short(dst, src, len);
    } else if (d == 1) {
        std::memset(dst, *src, len);
    } else {
        // The copy overlaps what it writes: each byte must be in place before it is read again.
        for (u32 i = 0; i < len; ++i) dst[i] = src[i];
    }
}

}  // namespace

bool lzs_is_packed(const void* data, u32 size) {
    return data != nullptr && size >= 3 && std::memcmp(data, "LZS", 3) == 0;
}

u64 lzs_decoded_size(const u8* stored, u32 stored_size) {
    if (stored == nullptr || stored_size <= kLzsHeaderSize) return 0;
    u64 total = 0;
    u32 pos = kLzsHeaderSize;
    u32 flags = 0;
    for (;;) {
        flags >>= 1;
        if ((flags & 0x100) == 0) {
            if (pos >= stored_size) break;
            flags = stored[pos++] | 0xFF00u;
        }
        if (flags & 1) {
            if (pos >= stored_size) break;
            ++pos;
            ++total;
        } else {
            if (stored_size - pos < 2) break;
            total += (stored[pos + 1] & 0x0Fu) + 3;
            pos += 2;
        }
    }
    return total;
}

u32 lzs_decode(const u8* stored, u32 stored_size, u8* dest, u32 capacity, bool* overflow) {
    if (overflow != nullptr) *overflow = false;
    if (stored == nullptr || stored_size <= kLzsHeaderSize) return 0;
    if (dest == nullptr) capacity = 0;
    u32 pos = kLzsHeaderSize;
    u32 k = 0;

    // Whole blocks while both the input and the room for their largest output are there.
    while (stored_size - pos >= kMaxBlockInput && capacity - k >= kMaxBlockOutput) {
        u32 flags = stored[pos++];
        if (flags == 0xFF) {
            std::memcpy(dest + k, stored + pos, 8);
            pos += 8;
            k += 8;
            continue;
        }
        for (int item = 0; item < 8; ++item, flags >>= 1) {
            if (flags & 1) {
                dest[k++] = stored[pos++];
                continue;
            }
            u32 b0 = stored[pos];
            u32 b1 = stored[pos + 1];
            pos += 2;
            u32 len = (b1 & 0x0F) + 3;
            copy_reference(dest, k, distance(k, b0 | ((b1 & 0xF0) << 4)), len);
            k += len;
        }
    }

    // The rest, one checked item at a time.
    u32 flags = 0;
    for (;;) {
        flags >>= 1;
        if ((flags & 0x100) == 0) {
            if (pos >= stored_size) break;
            flags = stored[pos++] | 0xFF00u;
        }
        if (flags & 1) {
            if (pos >= stored_size) break;
            if (k == capacity) {
                if (overflow != nullptr) *overflow = true;
                return 0;
            }
            dest[k++] = stored[pos++];
        } else {
            if (stored_size - pos < 2) break;
            u32 b0 = stored[pos];
            u32 b1 = stored[pos + 1];
            pos += 2;
            u32 len = (b1 & 0x0F) + 3;
            if (capacity - k < len) {
                if (overflow != nullptr) *overflow = true;
                return 0;
            }
            copy_reference(dest, k, distance(k, b0 | ((b1 & 0xF0) << 4)), len);
            k += len;
        }
    }
    return k;
}
