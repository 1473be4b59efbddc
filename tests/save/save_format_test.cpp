// The frozen byte formats: key positions and value, scrambling, sums, date words, and whole slot
// and flag files made from fixed inputs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "save/save_format.h"
#include "save_fixture.h"

namespace {

using trk_test::key_file_bytes;

// 64-bit FNV-1a: each byte is XORed in before the multiplication, which wraps modulo 2^64.
// Swapping the two steps would give a different hash and break the frozen values below.
u64 fnv1a(const u8* p, std::size_t n) {
    u64 h = 0xCBF29CE484222325ull;
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

// The key as the manager builds it from a key file held in memory.
std::vector<u8> key_from(const std::string& file) {
    std::vector<u8> key(SAVE_KEY_SIZE);
    for (u32 j = 0; j < SAVE_KEY_BLOCKS; ++j) {
        u32 pos = 0;
        // EXPECT is used because ASSERT needs a function returning void. A failure is therefore
        // reported but the copy still runs, so callers must pass a file of at least 80 bytes.
        EXPECT_TRUE(save_key_position(static_cast<u32>(file.size()), j, &pos));
        std::memcpy(key.data() + j * SAVE_KEY_BLOCK, file.data() + pos, SAVE_KEY_BLOCK);
    }
    return key;
}

// Spelled as GBK bytes because the slot stores the title in that encoding; a plain literal in this
// UTF-8 source would yield other bytes.
const char TITLE_GBK[] = "\xB2\xE2\xCA\xD4\xB4\xE6\xB5\xB5";  // 测试存档

// Eight 64-byte blocks are spread evenly between a 16-byte header and the end of the file. For
// 4096 bytes the room is 4096 - 16 - 64 = 4016, so block j starts at 16 + j * 4016 / 7, rounded
// down: block 1 at 589 and block 7 at 4032. At 80 bytes the room is zero and the blocks coincide.
// Sizes above 65552 count as 65552.
TEST(SaveFormat, KeyPositionsStayInsideTheFileAndPastItsHeader) {
    struct Case {
        u32 size;
        u32 expected[8];
    } cases[] = {
        {80, {16, 16, 16, 16, 16, 16, 16, 16}},
        {4096, {16, 589, 1163, 1737, 2310, 2884, 3458, 4032}},
        // Growth past the first 64 KiB after the header leaves the key as it was.
        {65552, {16, 9369, 18722, 28075, 37428, 46781, 56134, 65488}},
        {1u << 30, {16, 9369, 18722, 28075, 37428, 46781, 56134, 65488}},
    };
    for (const Case& c : cases) {
        for (u32 j = 0; j < 8; ++j) {
            u32 pos = 0;
            ASSERT_TRUE(save_key_position(c.size, j, &pos));
            EXPECT_EQ(pos, c.expected[j]) << c.size << " block " << j;
            EXPECT_GE(pos, 16u);
            EXPECT_LE(pos + 64, c.size);
        }
    }
    u32 pos = 0;
    // 79 bytes cannot hold the 16-byte header and one 64-byte block, and 8 is one past the last
    // block index.
    EXPECT_FALSE(save_key_position(79, 0, &pos));
    EXPECT_FALSE(save_key_position(4096, 8, &pos));
}

TEST(SaveFormat, KnownKeySlotFileAndFlagFile) {
    std::vector<u8> key = key_from(key_file_bytes(4096));
    // Block 0 starts at file offset 16, whose byte is 2103 & 0xFF = 55. Checking single bytes
    // first tells a wrong position apart from a wrong hash.
    EXPECT_EQ(key[0], (16 * 131 + 7) & 0xFF);
    EXPECT_EQ(key[64], (589 * 131 + 7) & 0xFF);
    EXPECT_EQ(fnv1a(key.data(), key.size()), 0x732371f352b51ca5ull);

    std::vector<u16> vars(2048);
    for (u32 i = 0; i < 2048; ++i) vars[i] = static_cast<u16>(i * 3);
    std::vector<u8> flags(256, 0x5A);
    std::vector<u8> thumb(SLOT_THUMB_BYTES);
    // Each pixel has four bytes: the column within an 80-pixel row times 3, plus 40 per channel.
    // The sum can reach 237 + 120 = 357, and the cast wraps it.
    for (u32 i = 0; i < thumb.size(); ++i) thumb[i] = static_cast<u8>(i / 4 % 80 * 3 + (i % 4) * 40);
    pf::SYSTEMTIME date{2024, 3, 2, 5, 14, 7, 9, 123};
    cSaveSpan blocks[2] = {{reinterpret_cast<const u8*>(vars.data()), 4096}, {flags.data(), 256}};
    std::vector<u8> slot = slot_encode(key.data(), TITLE_GBK, "comment", "first run\nsecond run", date, thumb.data(),
                                       blocks, 2);
    // The blocks begin at 19768, each behind a 4-byte sum: 19768 + 4 + 4096 + 4 + 256 = 24128.
    ASSERT_EQ(slot.size(), 24128u);
    EXPECT_EQ(fnv1a(slot.data(), slot.size()), 0x3134b6232e5ee83cull);

    std::vector<u8> area1(3750), area2(256);
    for (u32 i = 0; i < area1.size(); ++i) area1[i] = static_cast<u8>(i * 7);
    for (u32 i = 0; i < area2.size(); ++i) area2[i] = static_cast<u8>(255 - i);
    std::vector<u8> flag = flag_encode(key.data(), area1.data(), 3750, area2.data(), 256);
    // The two areas take 3750 + 256 = 4006 bytes, which leaves 4 bytes besides the data.
    ASSERT_EQ(flag.size(), 4010u);
    EXPECT_EQ(fnv1a(flag.data(), flag.size()), 0x5a4cc7ab4dc09135ull);
}

TEST(SaveFormat, ScrambleIsItsOwnInverseAndRestartsPerArea) {
    std::vector<u8> key = key_from(key_file_bytes(4096));
    std::vector<u8> plain(3750);
    for (u32 i = 0; i < plain.size(); ++i) plain[i] = static_cast<u8>(i);
    std::vector<u8> once = plain;
    save_scramble(key.data(), once.data(), 3750);
    // 58 full blocks and one of 38 bytes, key blocks 0..7 in turn.
    for (u32 i = 0; i < 3750; ++i) ASSERT_EQ(once[i], plain[i] ^ key[i % 512]) << i;
    // A second call on the same input must match the first, which shows that no key position is
    // carried over between calls.
    std::vector<u8> again = plain;
    save_scramble(key.data(), again.data(), 3750);
    EXPECT_EQ(again, once);
    // XOR with the same key twice cancels out, so one routine both scrambles and restores.
    save_scramble(key.data(), once.data(), 3750);
    EXPECT_EQ(once, plain);
}

TEST(SaveFormat, DateWordsCarryBothHalves) {
    pf::SYSTEMTIME t{2024, 3, 2, 5, 14, 7, 9, 123};
    u8 words[24];
    save_date_encode(t, words);
    // Twelve little-endian words: year, month, month, day of week, day, hour, hour, minute,
    // minute, second, second, milliseconds. Month, hour, minute and second are stored twice. 2024
    // is 0x07E8, so it starts E8 07.
    const u8 expected[24] = {0xE8, 0x07, 0x03, 0x00, 0x03, 0x00, 0x02, 0x00, 0x05, 0x00, 0x0E, 0x00,
                             0x0E, 0x00, 0x07, 0x00, 0x07, 0x00, 0x09, 0x00, 0x09, 0x00, 0x7B, 0x00};
    EXPECT_EQ(0, std::memcmp(words, expected, 24));
    pf::SYSTEMTIME back = save_date_decode(words);
    EXPECT_EQ(0, std::memcmp(&back, &t, sizeof t));
}

TEST(SaveFormat, SlotChecksFindDamage) {
    std::vector<u8> key = key_from(key_file_bytes(4096));
    std::vector<u8> a(4096, 1), b(256, 2);
    cSaveSpan blocks[2] = {{a.data(), 4096}, {b.data(), 256}};
    pf::SYSTEMTIME t{};
    // Without a thumbnail the slot keeps its full length, so the fixed offsets in the cases below
    // still hit the blocks.
    std::vector<u8> slot = slot_encode(key.data(), "t", "c", "l", t, nullptr, blocks, 2);
    const u32 sizes[2] = {4096, 256};
    struct Case {
        const char* name;
        std::vector<u8> file;
        eSlotCheck result;
        u32 bad;
    };
    auto flipped = [&](u32 at) {
        std::vector<u8> f = slot;
        f[at] ^= 0x10;
        return f;
    };
    std::vector<u8> longer = slot;
    longer.resize(slot.size() + 100, 0xEE);
    // Block 0 has its sum at 19768 and data from 19772; block 1 has its sum at 23868 and data from
    // 23872 to 24128. A cut at 24000 therefore leaves block 0 whole and block 1 short. For an
    // intact file the reported index is that of the last block, 1.
    Case cases[] = {
        {"intact", slot, eSlotCheck::Ok, 1},
        {"trailing bytes", longer, eSlotCheck::Ok, 1},
        {"bit in block 0", flipped(19772 + 100), eSlotCheck::BadSum, 0},
        {"bit in block 1", flipped(23872 + 5), eSlotCheck::BadSum, 1},
        {"sum of block 0", flipped(19768), eSlotCheck::BadSum, 0},
        {"truncated 24000", std::vector<u8>(slot.begin(), slot.begin() + 24000), eSlotCheck::Short, 1},
        {"no blocks", std::vector<u8>(slot.begin(), slot.begin() + 19768), eSlotCheck::Short, 0},
        {"empty", {}, eSlotCheck::Short, 0},
    };
    for (const Case& c : cases) {
        std::vector<u8> plain;
        // 99 is no block index, so a result that was never written would show up in the
        // comparison.
        u32 bad = 99;
        EXPECT_EQ(slot_decode_blocks(key.data(), c.file.data(), static_cast<u32>(c.file.size()), sizes, 2, plain, &bad),
                  c.result)
            << c.name;
        EXPECT_EQ(bad, c.bad) << c.name;
    }
}

TEST(SaveFormat, HeadTextsAreTerminated) {
    // The input holds no zero byte, so the lengths below come from the decoder's own terminators.
    // The title keeps 32 characters, while the other two texts stop at 255.
    std::vector<u8> file(SLOT_BLOCKS_OFFSET, 'x');
    cSlotHead head;
    slot_decode_head(file.data(), static_cast<u32>(file.size()), head);
    EXPECT_EQ(std::strlen(head.title), 32u);
    EXPECT_EQ(std::strlen(head.comment), 255u);
    EXPECT_EQ(std::strlen(head.line), 255u);
    // A short file reads as zero past its end.
    slot_decode_head(file.data(), 40, head);
    // The comment starts at offset 32, so a 40-byte file supplies 40 - 32 = 8 characters. Reusing
    // head also shows that the earlier line and date are cleared.
    EXPECT_EQ(std::strlen(head.comment), 8u);
    EXPECT_EQ(head.line[0], 0);
    EXPECT_EQ(head.date.wYear, 0);
}

}  // namespace
