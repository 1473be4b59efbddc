/*
 * Tests the colour map that turns a screen point into an RGB565 colour. The tests build indexed
 * TIM2 files in memory, load them and ask tim2_color_at about points inside, on and beyond the
 * edges. The map is the global g_color_map and the last answered point is remembered beside it, so
 * the fixture frees the map after each test, even one that stopped at a failed ASSERT. The last
 * two tests load from an archive or a loose file and feed in damaged data.
 */
#include "graphics/color_map.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "core/pac_archive.h"
#include "tests/support/temp_dir.h"
#include "tools/lib/file_io.h"
#include "tools/lib/pac.h"
#include "tools/lib/tim2_writer.h"

using trk_tools::kTim2Type8;
using trk_tools::tim2_write;
using trk_tools::Tim2Overrides;
using Bytes = std::vector<u8>;

namespace {

// A map of w x h pixels of index 0 with one rectangle of index `index` at (rx, ry, rw, rh).
Bytes map_file(u16 w, u16 h, u8 index, u32 rx, u32 ry, u32 rw, u32 rh, const Bytes& palette,
               const Tim2Overrides& o = {}) {
    Bytes image(u32(w) * h, 0);
    for (u32 y = ry; y < ry + rh; ++y)
        for (u32 x = rx; x < rx + rw; ++x) image[y * w + x] = index;
    return tim2_write(kTim2Type8, w, h, image, palette, o);
}

bool load(const Bytes& file) { return tim2_load_color_map_data(file.data(), static_cast<u32>(file.size())); }

// Entry 0 black, 8 white, 9 (8, 4, 8), 16 (0, 255, 0); index 8 and 16 swap in the stored table,
// so a lookup that skips the reordering reads the wrong colour.
Bytes hit_palette() {
    Bytes p(256 * 4, 0);
    auto set = [&](int i, u8 r, u8 g, u8 b) {
        p[i * 4] = r;
        p[i * 4 + 1] = g;
        p[i * 4 + 2] = b;
        p[i * 4 + 3] = 255;
    };
    set(8, 255, 255, 255);
    set(9, 8, 4, 8);
    set(16, 0, 255, 0);
    return p;
}

struct ColorMapTest : ::testing::Test {
    ~ColorMapTest() override { tim2_free_color_map(); }
};

}  // namespace

TEST_F(ColorMapTest, ColoursUnderPointsAreRgb565) {
    Bytes image(640 * 480, 0);
    auto fill = [&](u32 x0, u32 y0, u32 x1, u32 y1, u8 index) {
        for (u32 y = y0; y < y1; ++y)
            for (u32 x = x0; x < x1; ++x) image[y * 640 + x] = index;
    };
    fill(100, 100, 200, 150, 8);
    fill(300, 200, 310, 480, 9);
    fill(0, 0, 10, 10, 16);
    ASSERT_TRUE(load(tim2_write(kTim2Type8, 640, 480, image, hit_palette())));
    ASSERT_NE(g_color_map, nullptr);
    struct Case { i32 x, y; u16 colour; };
    // Entry 9 has just the lowest bit that survives in each field: 8 >> 3 = 1, 4 >> 2 = 1, 8 >> 3
    // = 1, so 0x0800 + 0x0020 + 0x0001 = 0x0821. Point (640, 480) would index 480 * 640 + 640 =
    // 307840 in a map of 307200 pixels and must give zero.
    for (Case c : {Case{100, 100, 0xFFFF}, Case{199, 149, 0xFFFF}, Case{200, 149, 0},
                   Case{305, 479, 0x0821}, Case{5, 5, 0x07E0}, Case{639, 0, 0}, Case{50, 300, 0},
                   Case{640, 480, 0}, Case{641, 0, 0}, Case{-1, 0, 0}, Case{0, -1, 0}}) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(tim2_color_at(c.x, c.y), c.colour);
    }
}

TEST_F(ColorMapTest, ScreenEdgeIsInsideWhenTheMapReachesIt) {
    // The single white pixel is the map's last, number 480 * 641 + 640 = 308320 counted from 0, so
    // it proves both that 640 and 480 are accepted and that rows are stepped by the map's own
    // width.
    ASSERT_TRUE(load(map_file(641, 481, 8, 640, 480, 1, 1, hit_palette())));
    EXPECT_EQ(tim2_color_at(640, 480), 0xFFFF);
    EXPECT_EQ(tim2_color_at(641, 0), 0);
    EXPECT_EQ(tim2_color_at(0, 481), 0);
}

TEST_F(ColorMapTest, PointsOutsideASmallerMapGiveZero) {
    ASSERT_TRUE(load(map_file(20, 10, 8, 0, 0, 20, 10, hit_palette())));
    EXPECT_EQ(tim2_color_at(19, 9), 0xFFFF);
    EXPECT_EQ(tim2_color_at(20, 0), 0);  // would be the next row
    EXPECT_EQ(tim2_color_at(0, 10), 0);
    EXPECT_EQ(tim2_color_at(300, 300), 0);
}

TEST_F(ColorMapTest, RepeatedPointIsAnsweredFromTheCache) {
    ASSERT_TRUE(load(map_file(20, 10, 8, 0, 0, 20, 10, hit_palette())));
    EXPECT_EQ(tim2_color_at(5, 5), 0xFFFF);
    g_color_map[5 * 20 + 5] = 0;  // the map changes under the cached point
    EXPECT_EQ(tim2_color_at(-1, 0), 0);
    EXPECT_EQ(tim2_color_at(641, 0), 0);
    EXPECT_EQ(tim2_color_at(5, 5), 0xFFFF);  // refused points left the cache alone
    // Only one point is remembered: asking for (6, 5) displaces (5, 5), so the next line reads the
    // changed map and gets 0.
    EXPECT_EQ(tim2_color_at(6, 5), 0xFFFF);
    EXPECT_EQ(tim2_color_at(5, 5), 0);
}

TEST_F(ColorMapTest, LoadAndFreeClearTheCache) {
    ASSERT_TRUE(load(map_file(20, 10, 8, 0, 0, 20, 10, hit_palette())));
    EXPECT_EQ(tim2_color_at(5, 5), 0xFFFF);
    ASSERT_TRUE(load(map_file(20, 10, 9, 0, 0, 20, 10, hit_palette())));
    EXPECT_EQ(tim2_color_at(5, 5), 0x0821);
    tim2_free_color_map();
    EXPECT_EQ(g_color_map, nullptr);
    EXPECT_EQ(tim2_color_at(5, 5), 0);
}

TEST_F(ColorMapTest, UnusableFilesAreRefusedAndLeaveNoMap) {
    const Bytes palette = hit_palette();
    struct Case { const char* name; Bytes file; };
    auto with = [&](auto edit, u16 w = 16, u16 h = 16) {
        Tim2Overrides o;
        edit(o);
        return map_file(w, h, 8, 0, 0, 1, 1, palette, o);
    };
    // The file is 64 bytes of headers, 256 of image and 1024 of colour table, so the cut at 820
    // falls in the table, the one at 100 in the image and the one at 40 in the headers.
    std::vector<Case> cases = {
        {"no signature", with([](Tim2Overrides& o) { o.signature = "PNG\x89"; })},
        {"32-bit picture", with([](Tim2Overrides& o) { o.image_type = 3; })},
        {"colour count over 256", with([](Tim2Overrides& o) { o.colour_count = 257; })},
        {"colour table past the end", with([](Tim2Overrides& o) { o.truncate_to = 64 + 256 + 500; })},
        {"image past the end", with([](Tim2Overrides& o) { o.truncate_to = 100; })},
        {"header only", with([](Tim2Overrides& o) { o.truncate_to = 40; })},
        {"image size short of the map", with([](Tim2Overrides& o) { o.image_size = 10; })},
        {"entry over the block", map_file(600, 600, 8, 0, 0, 1, 1, palette)},
    };
    Bytes huge_map = map_file(16, 16, 8, 0, 0, 1, 1, palette);
    huge_map[36] = 0xFF;  // 65535 x 16 pixels declared in a small file
    huge_map[37] = 0xFF;
    cases.push_back({"map over the block", huge_map});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A good map is loaded first in every round, so a refusal has to drop it: if it stayed,
        // (1, 1) would give white.
        ASSERT_TRUE(load(map_file(16, 16, 8, 0, 0, 16, 16, palette)));
        EXPECT_FALSE(load(c.file));
        EXPECT_EQ(g_color_map, nullptr);
        EXPECT_EQ(tim2_color_at(1, 1), 0);
    }
}

TEST_F(ColorMapTest, LoadsFromAnArchiveEntryOrALooseFile) {
    trk_test::TempDir dir;
    trk_test::ScopedCwd cwd(dir.path());
    const Bytes white = map_file(20, 10, 8, 0, 0, 20, 10, hit_palette());
    const Bytes grey = map_file(20, 10, 9, 0, 0, 20, 10, hit_palette());
    trk_tools::PacBuilder builder;
    ASSERT_TRUE(builder.Add("V00007.EXT", white, true));  // packed entries unpack first
    ASSERT_TRUE(builder.Add("V00008.EXT", Bytes(kColorMapBytes + 1, 0)));
    ASSERT_TRUE(builder.Write(dir.file("vis.")));
    cPacInfo pac;
    ASSERT_TRUE(cPacReader::SetPacInfo(&pac, "vis."));
    ASSERT_TRUE(trk_tools::write_file(dir.file("hit.tm2"), grey.data(), grey.size()));

    ASSERT_TRUE(tim2_load_color_map(&pac, "V00007.EXT"));
    EXPECT_EQ(tim2_color_at(3, 3), 0xFFFF);
    ASSERT_TRUE(tim2_load_color_map(nullptr, "hit.tm2"));
    EXPECT_EQ(tim2_color_at(3, 3), 0x0821);
    EXPECT_FALSE(tim2_load_color_map(&pac, "V00008.EXT"));  // larger than the map's file block
    EXPECT_EQ(g_color_map, nullptr);
    EXPECT_FALSE(tim2_load_color_map(&pac, "V00009.EXT"));
    EXPECT_FALSE(tim2_load_color_map(nullptr, "missing.tm2"));
    cPacReader::FreePacInfo(&pac);
}

// Random damage to a valid map never reads past the file or the map; the sanitizer builds turn any
// stray access into a failure.
TEST_F(ColorMapTest, DamagedMapsNeverCrash) {
    const Bytes seed = map_file(24, 16, 8, 2, 2, 10, 10, hit_palette());
    std::mt19937 rng(777);
    int loaded = 0;
    for (int round = 0; round < 2000; ++round) {
        Bytes file = seed;
        // The limit is drawn again at each test, so one to four bytes are written: a second with
        // chance 3/4, a third then with 1/2, a fourth then with 1/4.
        for (int e = 0; e < 1 + int(rng() % 4); ++e) {
            // Half the writes go to the 64 header bytes, which an even spread over the file's 1472
            // bytes would hit only about once in 23.
            const std::size_t at = rng() % 2 ? rng() % 64 : rng() % file.size();
            file[at] = static_cast<u8>(rng());
        }
        if (rng() % 4 == 0) file.resize(rng() % file.size());
        // Shrinking a vector keeps its allocation, so a read past the cut could go unseen there;
        // this heap copy ends one byte after the data and is not empty even for a file cut to
        // nothing.
        std::unique_ptr<u8[]> exact(new u8[file.size() + 1]);
        std::memcpy(exact.get(), file.data(), file.size());
        if (tim2_load_color_map_data(exact.get(), static_cast<u32>(file.size()))) {
            ++loaded;
            // The grid starts at the refused -1 and reaches 639 across and 475 down, far beyond a
            // 24 x 16 map, so damaged dimensions are tried at many offsets.
            for (i32 y = -1; y <= 481; y += 7)
                for (i32 x = -1; x <= 641; x += 5) tim2_color_at(x, y);
        }
    }
    // Without a single accepted file the lookups above would never have run.
    EXPECT_GT(loaded, 0);
}
