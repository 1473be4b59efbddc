#include "core/lzs.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr u32 kRingStart = 0xFEE;
constexpr u8 kBlank = 0x20;
constexpr u32 kMaxBlockOutput = 8 * 18;
constexpr u32 kMaxBlockInput = 1 + 8 * 2;
constexpr u32 kOverrun = 24 - 1;
// The last wide block may leave kOverrun bytes past its end and 3 * kMaxBlockInput bytes of input
// must remain after it, so that the checked loop writes at least 24 bytes over them.
constexpr u32 kTailInput = 4 * kMaxBlockInput;
static_assert(3 * 8 > kOverrun, "the checked tail must write over the overrun");

// Distance back from output byte k to the byte a reference to ring position p reads; 0 means 4096.
inline u32 distance(u32 k, u32 p) { return ((kRingStart + k - p - 1) & 0xFFF) + 1; }

// For a period below 8: its bytes, the multiplier that repeats them over eight bytes (the
// copies do not overlap, so nothing carries), and the smallest multiple of it that is at least 8.
constexpr u64 kPeriodMask[8] = {0, 0xFF, 0xFFFF, 0xFFFFFF, 0xFFFFFFFF, 0xFFFFFFFFFF, 0xFFFFFFFFFFFF,
                                0xFFFFFFFFFFFFFF};
constexpr u64 kPeriodRepeat[8] = {0, 0x0101010101010101ull, 0x0001000100010001ull, 0x0001000001000001ull,
                                  0x0000000100000001ull, 0x0000010000000001ull, 0x0001000000000001ull,
                                  0x0100000000000001ull};
constexpr u32 kPeriodStep[8] = {0, 8, 8, 9, 8, 10, 12, 14};

inline void copy8(u8* dst, const u8* src) {
    u64 v;
    std::memcpy(&v, src, 8);
    std::memcpy(dst, &v, 8);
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

// Appends 24 bytes of period d (1..7) that ends at dst; the caller has room for the overrun.
inline void copy_short_period(u8* dst, u32 d) {
    // One multiply repeats the period over the first eight bytes; the rest are copied from
    // whole periods back.
    u64 w;
    std::memcpy(&w, dst - d, 8);
    w = (w & kPeriodMask[d]) * kPeriodRepeat[d];
    std::memcpy(dst, &w, 8);
    const u32 step = kPeriodStep[d];
    copy8(dst + 8, dst + 8 - step);
    copy8(dst + 16, dst + 16 - step);
}

}  // namespace

bool lzs_is_packed(const void* data, u32 size) {
    return data != nullptr && size >= 3 && std::memcmp(data, "LZS", 3) == 0;
}

u64 lzs_decoded_size(const u8* stored, u32 stored_size) {
    if (stored == nullptr || stored_size <= kLzsHeaderSize) return 0;
    u64 total = 0;
    u32 pos = kLzsHeaderSize;
    // Whole blocks without a branch per item, then the rest checked item by item.
    while (stored_size - pos >= kMaxBlockInput) {
        u32 flags = stored[pos++];
        for (int item = 0; item < 8; ++item, flags >>= 1) {
            const u32 literal = flags & 1;
            total += literal | (((stored[pos + 1] & 0x0Fu) + 3) & (literal - 1));
            pos += 2 - literal;
        }
    }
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

    // Whole blocks while the input holds three more and the output has room for the largest block
    // plus the overrun of the wide copies. A wide copy may write up to kOverrun bytes past its
    // reference; the three blocks left for the checked loop below always write over them.
    while (stored_size - pos >= kTailInput && capacity - k >= kMaxBlockOutput + kOverrun) {
        u32 flags = stored[pos++];
        if (flags == 0xFF) {
            std::memcpy(dest + k, stored + pos, 8);
            pos += 8;
            k += 8;
            continue;
        }
        for (int item = 0; item < 8; ++item, flags >>= 1) {
            // Literals and references share one path: a literal is a copy of one byte from the
            // input, so the unpredictable flag bit picks a source instead of a branch.
            const u32 literal = flags & 1;
            const u32 b0 = stored[pos];
            const u32 b1 = stored[pos + 1];
            const u32 d = distance(k, b0 | ((b1 & 0xF0) << 4));
            // Masks rather than conditions, so that the compiler cannot turn them into branches.
            const u32 keep_ref = literal - 1;  // all ones for a reference
            const u32 len = (((b1 & 0x0F) + 3) & keep_ref) | literal;
            u8* dst = dest + k;
            if (keep_ref & ((d < 8) | (d > k))) {
                if (d > k)
                    copy_reference(dest, k, d, len);  // only within the first 4096 bytes
                else
                    copy_short_period(dst, d);
            } else {
                // Eight bytes at a time: each load reads only bytes already in place.
                const std::uintptr_t from_input = reinterpret_cast<std::uintptr_t>(stored + pos);
                const std::uintptr_t from_output = reinterpret_cast<std::uintptr_t>(dst) - d;
                const std::uintptr_t pick_ref = std::uintptr_t(0) - (literal ^ 1);
                const u8* src = reinterpret_cast<const u8*>(from_input ^ ((from_input ^ from_output) & pick_ref));
                copy8(dst, src);
                copy8(dst + 8, src + 8);
                copy8(dst + 16, src + 16);
            }
            k += len;
            pos += 2 - literal;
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
