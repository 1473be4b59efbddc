/*
 * Checks a reader that turns TIM2 pictures into BGRA pixels, using files built in memory by the
 * writer tool. Valid files cover 24-bit, 32-bit and indexed pictures, and overrides bend single
 * header fields to reach the refusals. A decoded picture's rows lie back to back from the start of
 * a buffer whose size is rounded up to 256-pixel tiles, and the rest stays zero. The last tests
 * feed damaged files and check freeing, reuse and the signature test.
 */
#include "graphics/tim2_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "graphics/tim2_format.h"
#include "tools/lib/tim2_writer.h"

using trk_tools::kTim2Type24;
using trk_tools::kTim2Type32;
using trk_tools::kTim2Type8;
using trk_tools::tim2_write;
using trk_tools::Tim2Overrides;
using Bytes = std::vector<u8>;

namespace {

bool decode(cTim2Reader& reader, const Bytes& file) {
    return reader.Decode(file.data(), static_cast<u32>(file.size()));
}

// B, G, R, A of decoded pixel i.
std::vector<u8> pixel(const cPictureInfo* info, u32 i) {
    // The two pointers pick the vector's range constructor, so this copies four bytes. The index
    // counts pixels at the picture's own width, not the padded one.
    return {info->pixels + i * 4, info->pixels + i * 4 + 4};
}

// The palette entry i = (i, 255 - i, i ^ 0x55, 255).
Bytes test_palette() {
    // The three colour channels follow different formulas, so a swapped channel or a wrong entry
    // shows up in a comparison.
    Bytes p;
    for (int i = 0; i < 256; ++i) {
        p.push_back(static_cast<u8>(i));
        p.push_back(static_cast<u8>(255 - i));
        p.push_back(static_cast<u8>(i ^ 0x55));
        p.push_back(255);
    }
    return p;
}

}  // namespace

TEST(Tim2Reader, ColourTableOrder) {
    struct Case { u32 index, entry; };
    // In each run of 32 entries the second and third groups of 8 trade places: 8 reads 16 and 23
    // reads 15. 232 is 7 * 32 + 8, so it reads 7 * 32 + 16 = 240.
    for (Case c : {Case{0, 0}, Case{7, 7}, Case{8, 16}, Case{16, 8}, Case{23, 15}, Case{24, 24},
                   Case{31, 31}, Case{232, 240}, Case{255, 255}}) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(tim2::clut_entry(c.index), c.entry);
    }
}

TEST(Tim2Reader, SmallPicturesOfEachTypeDecodeToBgra) {
    // 3 x 2 pictures: the same six colours in each type.
    const u8 rgba[6][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255},
                           {1, 2, 3, 255},   {200, 100, 50, 255}, {9, 8, 7, 255}};
    Bytes rgb, rgbx, index, palette;
    for (int i = 0; i < 6; ++i) {
        rgb.insert(rgb.end(), rgba[i], rgba[i] + 3);
        rgbx.insert(rgbx.end(), rgba[i], rgba[i] + 4);
        index.push_back(static_cast<u8>(5 - i));  // reversed, so index and position differ
    }
    // The table is reversed as well, so pixel i with index 5 - i ends up at colour i and the three
    // files share one expected result.
    for (int i = 5; i >= 0; --i) palette.insert(palette.end(), rgba[i], rgba[i] + 4);

    struct Case { const char* name; Bytes file; };
    const Case cases[] = {
        {"24-bit", tim2_write(kTim2Type24, 3, 2, rgb)},
        {"32-bit", tim2_write(kTim2Type32, 3, 2, rgbx)},
        {"8-bit", tim2_write(kTim2Type8, 3, 2, index, palette)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cTim2Reader reader;
        ASSERT_TRUE(reader.CanDecode(c.file.data(), static_cast<u32>(c.file.size())));
        ASSERT_TRUE(decode(reader, c.file));
        const cPictureInfo* info = reader.GetInfo();
        EXPECT_EQ(info->width, 3u);
        EXPECT_EQ(info->height, 2u);
        // Even a 3 x 2 picture gets one full 256 x 256 tile.
        EXPECT_EQ(info->padded_width, 256u);
        EXPECT_EQ(info->padded_height, 256u);
        EXPECT_STREQ(info->signature, "TIM2");
        for (u32 i = 0; i < 6; ++i)
            EXPECT_EQ(pixel(info, i), (std::vector<u8>{rgba[i][2], rgba[i][1], rgba[i][0], rgba[i][3]}))
                << "pixel " << i;
        // The seventh pixel comes right after the six real ones, which shows that rows are not
        // spaced by the padded width.
        EXPECT_EQ(pixel(info, 6), (std::vector<u8>{0, 0, 0, 0}));
    }
}

TEST(Tim2Reader, OnePixelPictures) {
    const u8 c[4] = {10, 20, 30, 40};
    for (const Bytes& file : {tim2_write(kTim2Type24, 1, 1, {10, 20, 30}),
                              tim2_write(kTim2Type32, 1, 1, {10, 20, 30, 40}),
                              tim2_write(kTim2Type8, 1, 1, {0}, Bytes(c, c + 4))}) {
        cTim2Reader reader;
        ASSERT_TRUE(decode(reader, file));
        std::vector<u8> p = pixel(reader.GetInfo(), 0);
        EXPECT_EQ(p[0], 30);
        EXPECT_EQ(p[1], 20);
        EXPECT_EQ(p[2], 10);
        // The 32-bit and indexed files keep the stored alpha of 40. The 24-bit file has none and
        // gets 255; byte 35 of the file holds the image type that tells them apart.
        EXPECT_TRUE(p[3] == 40 || (p[3] == 255 && file[35] == kTim2Type24));
    }
}

TEST(Tim2Reader, IndexedPictureUsesTheInterleavedTable) {
    Bytes index(256);
    // Each of the 256 indices appears once, so pixel b of the 16 x 16 picture shows index b.
    for (int i = 0; i < 256; ++i) index[i] = static_cast<u8>(i);
    const Bytes palette = test_palette();

    // The writer reorders the logical palette, so every index shows its own entry.
    cTim2Reader reader;
    ASSERT_TRUE(decode(reader, tim2_write(kTim2Type8, 16, 16, index, palette)));
    for (u32 b = 0; b < 256; ++b) {
        const u8* p = &palette[b * 4];
        ASSERT_EQ(pixel(reader.GetInfo(), b), (std::vector<u8>{p[2], p[1], p[0], p[3]})) << b;
    }

    // Stored in file order, index 8 reads entry 16 and 232 reads 240.
    Tim2Overrides raw;
    // Replaces the table the writer would reorder, so the reader's own reordering becomes visible.
    raw.raw_clut = palette;
    ASSERT_TRUE(decode(reader, tim2_write(kTim2Type8, 16, 16, index, {}, raw)));
    struct Case { u32 index, entry; };
    for (Case c : {Case{8, 16}, Case{16, 8}, Case{31, 31}, Case{232, 240}}) {
        const u8* p = &palette[c.entry * 4];
        EXPECT_EQ(pixel(reader.GetInfo(), c.index), (std::vector<u8>{p[2], p[1], p[0], p[3]})) << c.index;
    }
}

TEST(Tim2Reader, EntriesPastTheColourCountAreTransparentBlack) {
    Tim2Overrides o;
    o.colour_count = 8;
    cTim2Reader reader;
    // With 8 colours only entries 0 to 7 exist. Index 7 reads entry 7, index 8 reads entry 16 and
    // index 200 reads entry 208, so the last two have nothing to read.
    ASSERT_TRUE(decode(reader, tim2_write(kTim2Type8, 3, 1, {7, 8, 200}, test_palette(), o)));
    EXPECT_EQ(pixel(reader.GetInfo(), 0), (std::vector<u8>{7 ^ 0x55, 248, 7, 255}));
    EXPECT_EQ(pixel(reader.GetInfo(), 1), (std::vector<u8>{0, 0, 0, 0}));  // entry 16
    EXPECT_EQ(pixel(reader.GetInfo(), 2), (std::vector<u8>{0, 0, 0, 0}));

    // A table shorter than its colour count: only the entries present are read.
    Tim2Overrides short_table;
    // Eight bytes make two entries although the header claims 256. Index 1 is the second, (5, 6,
    // 7, 8), which reads back as 7, 6, 5, 8 once red and blue trade places.
    short_table.raw_clut = Bytes{1, 2, 3, 4, 5, 6, 7, 8};
    short_table.colour_count = 256;
    ASSERT_TRUE(decode(reader, tim2_write(kTim2Type8, 3, 1, {1, 2, 255}, {}, short_table)));
    EXPECT_EQ(pixel(reader.GetInfo(), 0), (std::vector<u8>{7, 6, 5, 8}));
    EXPECT_EQ(pixel(reader.GetInfo(), 1), (std::vector<u8>{0, 0, 0, 0}));
    EXPECT_EQ(pixel(reader.GetInfo(), 2), (std::vector<u8>{0, 0, 0, 0}));
}

TEST(Tim2Reader, FullScreen24BitFillsAPaddedBuffer) {
    const u32 w = 640, h = 480;
    Bytes rgb(w * h * 3);
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x) {
            u8* p = &rgb[(y * w + x) * 3];
            p[0] = static_cast<u8>(x);
            p[1] = static_cast<u8>(y);
            // Blue carries the high bits of x and y, because the low bytes alone repeat every 256
            // pixels: x = 256 gives 1 and y = 256 gives 0x10.
            p[2] = static_cast<u8>(x >> 8 | (y >> 8) << 4);
        }
    cTim2Reader reader;
    ASSERT_TRUE(decode(reader, tim2_write(kTim2Type24, w, h, rgb)));
    const cPictureInfo* info = reader.GetInfo();
    // 640 / 256 rounds up to 3 tiles and 480 / 256 to 2, hence 768 x 512.
    EXPECT_EQ(info->tiles_x, 3u);
    EXPECT_EQ(info->tiles_y, 2u);
    EXPECT_EQ(info->padded_width, 768u);
    EXPECT_EQ(info->padded_height, 512u);
    // The samples sit on both sides of the tile borders and on the picture's edges, where a wrong
    // row step would show first.
    for (u32 y : {0u, 1u, 255u, 256u, 479u})
        for (u32 x : {0u, 255u, 256u, 639u}) {
            const u8* s = &rgb[(y * w + x) * 3];
            EXPECT_EQ(pixel(info, y * w + x), (std::vector<u8>{s[2], s[1], s[0], 255})) << x << "," << y;
        }
    // Since rows are packed, all spare space is one run at the end: 393216 - 307200 = 86016
    // pixels, each of which must be zero.
    const u8* tail = info->pixels + w * h * 4;
    const std::size_t tail_bytes = 768 * 512 * 4 - w * h * 4;
    EXPECT_EQ(std::count(tail, tail + tail_bytes, 0), static_cast<long>(tail_bytes));
}

TEST(Tim2Reader, AlphaIsCopiedUnchanged) {
    cTim2Reader reader;
    // An alpha of 0x80 must come out as 0x80 and not be stretched to 255.
    ASSERT_TRUE(decode(reader, tim2_write(kTim2Type32, 3, 1, {1, 2, 3, 0, 4, 5, 6, 0x80, 7, 8, 9, 255})));
    EXPECT_EQ(pixel(reader.GetInfo(), 0)[3], 0);
    EXPECT_EQ(pixel(reader.GetInfo(), 1)[3], 0x80);
    EXPECT_EQ(pixel(reader.GetInfo(), 2)[3], 255);
}

TEST(Tim2Reader, UnsupportedTypesDecodeToTransparentBlack) {
    // An unknown type is not an error: Decode succeeds, reports the type and leaves the whole
    // buffer zero.
    for (u8 type : {u8{0}, tim2::kType16, tim2::kTypeIndexed4, u8{9}}) {
        SCOPED_TRACE(int(type));
        Tim2Overrides o;
        o.image_type = type;
        cTim2Reader reader;
        // The image bytes are 0xAB, so even one copied by mistake would break the count of zeros.
        ASSERT_TRUE(decode(reader, tim2_write(kTim2Type32, 4, 2, Bytes(32, 0xAB), {}, o)));
        const cPictureInfo* info = reader.GetInfo();
        EXPECT_EQ(info->image_type, type);
        EXPECT_EQ(std::count(info->pixels, info->pixels + 256 * 256 * 4, 0), 256 * 256 * 4);
    }
}

TEST(Tim2Reader, InconsistentFilesAreRefused) {
    const Bytes rgbx(4 * 4 * 4, 0x11);
    struct Case { const char* name; u8 type; Tim2Overrides o; };
    std::vector<Case> cases;
    // Each case starts from default overrides and changes just what its lambda edits, so a refusal
    // can be traced to that one field.
    auto add = [&](const char* name, u8 type, auto edit) {
        Case c{name, type, {}};
        edit(c.o);
        cases.push_back(c);
    };
    // The headers take 64 bytes and the 4 x 4 picture of 4-byte pixels another 64, of which only
    // 40 remain.
    add("truncated image", kTim2Type32, [](Tim2Overrides& o) { o.truncate_to = 64 + 40; });
    add("truncated header", kTim2Type32, [](Tim2Overrides& o) { o.truncate_to = 40; });
    // Four bytes fewer than the 64 the picture's dimensions call for.
    add("image size too small", kTim2Type32, [](Tim2Overrides& o) { o.image_size = 60; });
    // Close to the 32-bit limit: added to 64 in 32 bits it would wrap to 48 and seem to fit, so
    // the bounds check must not wrap.
    add("image size past the end", kTim2Type32, [](Tim2Overrides& o) { o.image_size = 0xFFFFFFF0u; });
    // The file holds no colour table, so the 1024 bytes claimed for it lie past the end.
    add("colour table past the end", kTim2Type32, [](Tim2Overrides& o) { o.clut_size = 1024; });
    add("24-bit data short of its size", kTim2Type24, [](Tim2Overrides&) {});  // 64 bytes < 48
    add("indexed table truncated", kTim2Type8, [](Tim2Overrides& o) { o.truncate_to = 64 + 64 + 100; });
    add("huge 16-bit picture", kTim2Type32, [](Tim2Overrides& o) { o.image_type = 1; });
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes image = rgbx;
        u16 w = 4, h = 4;
        if (c.type == kTim2Type24) w = 6;                     // needs 72 bytes, has 64
        if (c.type == kTim2Type8) { w = 8; h = 8; }           // 64 index bytes
        // 65535 pads to 65536 each way, and 65536 * 65536 is 0 in 32 bits. Unsupported types are
        // otherwise accepted, so the refusal here has to come from the size. The name is compared
        // as a string, not by pointer.
        if (std::string(c.name) == "huge 16-bit picture") w = h = 65535;
        const Bytes file = tim2_write(c.type, w, h, image, {}, c.o);
        cTim2Reader reader;
        EXPECT_FALSE(decode(reader, file));
    }
}

// Random damage to valid files of each type never reads or writes out of bounds; the sanitizer
// builds turn any stray access into a failure.
TEST(Tim2Reader, DamagedFilesNeverCrash) {
    Bytes index(8 * 5), rgb(8 * 5 * 3), rgbx(8 * 5 * 4);
    for (std::size_t i = 0; i < rgbx.size(); ++i) rgbx[i] = static_cast<u8>(i * 7);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<u8>(i * 3);
    for (std::size_t i = 0; i < index.size(); ++i) index[i] = static_cast<u8>(i * 11);
    const Bytes seeds[] = {tim2_write(kTim2Type24, 8, 5, rgb), tim2_write(kTim2Type32, 8, 5, rgbx),
                           tim2_write(kTim2Type8, 8, 5, index, test_palette())};
    // A fixed seed gives the same damage on each run, so a failure can be reproduced.
    std::mt19937 rng(12345);
    // One reader serves all rounds, so decoding after a refused or half-valid file is exercised
    // too.
    cTim2Reader reader;
    int decoded = 0;
    for (int round = 0; round < 3000; ++round) {
        Bytes file = seeds[round % 3];
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            // Header bytes are hit more often: they hold every size.
            const std::size_t at = rng() % 2 ? rng() % 64 : rng() % file.size();
            file[at] = static_cast<u8>(rng());
        }
        // About a quarter of the files are also cut, to anything from empty to one byte short.
        if (rng() % 4 == 0) file.resize(rng() % file.size());
        // An exact-size copy, so any read past the end lands outside the allocation.
        std::unique_ptr<u8[]> exact(new u8[file.size() + (file.empty() ? 1 : 0)]);
        std::memcpy(exact.get(), file.data(), file.size());
        const u32 size = static_cast<u32>(file.size());
        if (reader.CanDecode(exact.get(), size) && reader.Decode(exact.get(), size)) {
            const cPictureInfo* info = reader.GetInfo();
            ASSERT_NE(info->pixels, nullptr);
            ++decoded;
        }
    }
    // Makes sure that some damaged files still decode; otherwise the loop would exercise only the
    // refusals.
    EXPECT_GT(decoded, 0);
}

TEST(Tim2Reader, FreedPixelsReadNull) {
    cTim2Reader reader;
    ASSERT_TRUE(decode(reader, tim2_write(kTim2Type32, 1, 1, {1, 2, 3, 4})));
    EXPECT_NE(reader.GetInfo()->pixels, nullptr);
    reader.FreePixels();
    EXPECT_EQ(reader.GetInfo()->pixels, nullptr);
    reader.FreePixels();  // a second free is harmless
    // Freeing must not spoil the reader: a later Decode provides pixels again.
    ASSERT_TRUE(decode(reader, tim2_write(kTim2Type32, 1, 1, {1, 2, 3, 4})));
    EXPECT_NE(reader.GetInfo()->pixels, nullptr);
}

TEST(Tim2Reader, CanDecodeChecksTheSignature) {
    const Bytes good = tim2_write(kTim2Type32, 1, 1, {1, 2, 3, 4});
    Tim2Overrides o;
    o.signature = "TIM3";
    const Bytes bad = tim2_write(kTim2Type32, 1, 1, {1, 2, 3, 4}, {}, o);
    cTim2Reader reader;
    EXPECT_TRUE(reader.CanDecode(good.data(), static_cast<u32>(good.size())));
    EXPECT_FALSE(reader.CanDecode(bad.data(), static_cast<u32>(bad.size())));
    // Three bytes cannot hold the four-character signature, so the length has to be checked before
    // the bytes are compared; the same check keeps the null pointer with size 0 from being read.
    EXPECT_FALSE(reader.CanDecode(good.data(), 3));
    EXPECT_FALSE(reader.CanDecode(nullptr, 0));
}
