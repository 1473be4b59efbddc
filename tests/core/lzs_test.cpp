/*
 * Checks the LZS decoder on short hand-made streams, on random streams against a simple reference
 * decoder, and at the limit of the output buffer. Guard bytes of 0xCC behind the output reveal a
 * write past its end. The length from lzs_decoded_size has to agree with what is really decoded.
 */
#include "core/lzs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// The header is the three letters and five zero bytes whatever the body, so the decoded length has
// to be worked out from the body.
std::vector<u8> stored(const std::string& body) {
    std::vector<u8> s(8 + body.size(), 0);
    s[0] = 'L';
    s[1] = 'Z';
    s[2] = 'S';
    std::copy(body.begin(), body.end(), s.begin() + 8);
    return s;
}

std::string decode(const std::vector<u8>& s) {
    std::vector<u8> out(1024, 0xCC);
    // Starts as true, so the check below also proves that lzs_decode clears it.
    bool overflow = true;
    u32 n = lzs_decode(s.data(), static_cast<u32>(s.size()), out.data(), static_cast<u32>(out.size()), &overflow);
    EXPECT_FALSE(overflow);
    EXPECT_EQ(lzs_decoded_size(s.data(), static_cast<u32>(s.size())), n);
    // Nothing is written past the decoded length.
    for (std::size_t i = n; i < out.size(); ++i)
        if (out[i] != 0xCC) ADD_FAILURE() << "byte " << i << " written past the end";
    return std::string(out.begin(), out.begin() + n);
}

// The straightforward ring decoder of the format, as a reference.
std::vector<u8> ring_decode(const std::vector<u8>& s) {
    std::vector<u8> out;
    u8 ring[4096];
    std::fill(std::begin(ring), std::end(ring), 0x20);
    // Output starts 18 bytes before the end of the ring, 18 being the longest copy (15 + 3).
    u32 r = 0xFEE;
    std::size_t pos = 8;
    u32 flags = 0;
    for (;;) {
        flags >>= 1;
        if ((flags & 0x100) == 0) {
            if (pos >= s.size()) break;
            // The ones above the flag byte count the items: bit 8 stays set for seven shifts and
            // is clear after the eighth, when a new flag byte is due.
            flags = s[pos++] | 0xFF00;
        }
        if (flags & 1) {
            if (pos >= s.size()) break;
            out.push_back(ring[r] = s[pos++]);
            r = (r + 1) & 0xFFF;
        } else {
            if (pos + 2 > s.size()) break;
            // Twelve bits of ring position and four of length: EE F2 gives position 0xFEE and
            // length 2 + 3 = 5.
            u32 p = s[pos] | ((s[pos + 1] & 0xF0) << 4);
            u32 len = (s[pos + 1] & 0x0F) + 3;
            pos += 2;
            for (u32 i = 0; i < len; ++i) {
                u8 c = ring[(p + i) & 0xFFF];
                // Stored before the next read, so a copy can overlap itself: one A at 0xFEE
                // followed by EE F2 gives six in a row.
                out.push_back(ring[r] = c);
                r = (r + 1) & 0xFFF;
            }
        }
    }
    return out;
}

TEST(Lzs, HandMadeVectors) {
    struct Case { const char* what; std::string body; std::string out; };
    // In "AB AB AB" the reference ED F3 starts at 0xFED, the blank before A, and copies six bytes,
    // the last three of them its own output. Bodies with zero bytes need an explicit length, or
    // the string would end at the first one.
    const Case cases[] = {
        {"header alone", "", ""},
        {"never-written ring is blank", std::string("\x00\x00\x0F", 3), std::string(18, ' ')},
        {"distance 1 repeats", "\x01\x41\xEE\xF2", "AAAAAA"},
        {"reference starting before the output", "\x03\x41\x42\xED\xF3", "AB AB AB"},
        {"ring wrap", "\xFF" "ABCDEFGH" "\xFF" "IJKLMNOP" "\x0F" "QRST" "\xFF\xF0",
         "ABCDEFGHIJKLMNOPQRSTRST"},
        {"reference cut after one byte", "\x01\x41\xEE", "A"},
        {"literal flag without data", "\xFF\x41", "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decode(stored(c.body)), c.out);
    }
}

TEST(Lzs, DetectsExactlyTheThreeBytes) {
    EXPECT_TRUE(lzs_is_packed("LZS", 3));
    EXPECT_FALSE(lzs_is_packed("LZ", 2));
    EXPECT_FALSE(lzs_is_packed("LZX.....", 8));
    EXPECT_FALSE(lzs_is_packed("lzs", 3));
}

TEST(Lzs, MatchesTheRingDecoderOnRandomStreams) {
    // Random items exercise every path: blanks before the start, overlapping copies, literal runs,
    // and streams long enough for the whole-block loop.
    std::mt19937 rng(7);
    // The first 200 rounds have bodies under 64 bytes, the last 100 up to 19999. The fixed seed
    // makes a failing round repeatable.
    for (int round = 0; round < 300; ++round) {
        std::vector<u8> s = {'L', 'Z', 'S', 0, 0, 0, 0, 0};
        std::size_t body = rng() % (round < 200 ? 64 : 20000);
        int literal_bias = static_cast<int>(rng() % 4);
        for (std::size_t i = 0; i < body; ++i) {
            u8 b = static_cast<u8>(rng());
            // Flag bytes are not known here, so bias whole bytes toward all-literal flags now and then.
            if (literal_bias == 0 && rng() % 3 == 0) b = 0xFF;
            s.push_back(b);
        }
        std::vector<u8> want = ring_decode(s);
        ASSERT_EQ(lzs_decoded_size(s.data(), static_cast<u32>(s.size())), want.size()) << "round " << round;
        std::vector<u8> got(want.size() + 200, 0xCC);
        u32 n = lzs_decode(s.data(), static_cast<u32>(s.size()), got.data(), static_cast<u32>(got.size()));
        ASSERT_EQ(n, want.size()) << "round " << round;
        ASSERT_EQ(std::vector<u8>(got.begin() + n, got.end()), std::vector<u8>(200, 0xCC)) << "round " << round;
        got.resize(n);
        ASSERT_EQ(got, want) << "round " << round;
    }
}

TEST(Lzs, StopsAtTheCapacityAndReportsTheOverflow) {
    std::vector<u8> s = stored(std::string("\x00\x00\x0F\x00\x0F", 5));  // 36 blanks
    std::vector<u8> out(40, 0xCC);
    bool overflow = false;
    EXPECT_EQ(lzs_decode(s.data(), static_cast<u32>(s.size()), out.data(), 36, &overflow), 36u);
    EXPECT_FALSE(overflow);
    std::fill(out.begin(), out.end(), 0xCC);
    // One byte too few gives 0, not a partial count.
    EXPECT_EQ(lzs_decode(s.data(), static_cast<u32>(s.size()), out.data(), 35, &overflow), 0u);
    EXPECT_TRUE(overflow);
    EXPECT_EQ(out[35], 0xCC);
    EXPECT_EQ(lzs_decode(s.data(), static_cast<u32>(s.size()), nullptr, 0, &overflow), 0u);
    EXPECT_TRUE(overflow);

    // A large stream into a small buffer: the whole-block loop must respect the capacity too.
    std::vector<u8> big = stored(std::string(3000, '\xFF'));
    // The big stream holds 333 groups of eight literals and a last one of two, 2666 bytes in all,
    // against room for 1000.
    std::vector<u8> small(1000, 0);
    small.push_back(0xCC);
    EXPECT_EQ(lzs_decode(big.data(), static_cast<u32>(big.size()), small.data(), 1000, &overflow), 0u);
    EXPECT_TRUE(overflow);
    EXPECT_EQ(small[1000], 0xCC);
}

}  // namespace
