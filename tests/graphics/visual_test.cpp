/*
 * Tests for cVisual, a picture cut into 256 x 256 tiles that each have a texture of their own. A
 * test sets the texture format if it needs a 16-bit one, creates and fills a visual, runs one
 * operation and compares single texels with values worked out by hand. The texel helper locks the
 * tile's texture itself, so the visual must be unlocked when it is used. Many operations lock the
 * tiles as well, so the failure tests finish with a plain Lock to show that nothing stayed locked.
 * Picture size and tile area differ, and several tests look at texels outside the picture to pin
 * down which of the two an operation covers.
 */
#include "graphics/visual.h"

#include <gtest/gtest.h>

#include "visual_fixture.h"

using namespace pf;
using namespace pf::gfx;

namespace {

// A8R8G8B8 and A4R4G4B4 values from channels.
constexpr u32 argb(u32 a, u32 r, u32 g, u32 b) { return a << 24 | r << 16 | g << 8 | b; }
// Nothing is masked, so each channel must be 0 to 15 or it spills into the next one.
constexpr u32 argb4(u32 a, u32 r, u32 g, u32 b) { return a << 12 | r << 8 | g << 4 | b; }

}  // namespace

TEST_F(VisualTest, TileCountsPerAxis) {
    struct Case { i32 w, h, tx, ty; };
    // An axis gets size / 256 + 1 tiles: 255 gives 1, 256 gives 2, 480 gives 2 and 640 gives 3. An
    // exact multiple of 256 therefore has a spare tile, and size 0 still has one.
    for (Case c : {Case{1, 1, 1, 1}, Case{255, 255, 1, 1}, Case{256, 256, 2, 2}, Case{640, 480, 3, 2},
                   Case{768, 512, 4, 3}, Case{0, 0, 1, 1}}) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        cVisual v;
        ASSERT_TRUE(v.Create(c.w, c.h, D3DPOOL_MANAGED));
        EXPECT_TRUE(v.IsCreated());
        EXPECT_EQ(v.TilesX(), c.tx);
        EXPECT_EQ(v.TilesY(), c.ty);
        // Tiles are numbered from 0, so 640 x 480 has tiles 0 to 5, and asking for 6 gives null.
        EXPECT_NE(v.GetTile(c.tx * c.ty - 1), nullptr);
        EXPECT_EQ(v.GetTile(c.tx * c.ty), nullptr);
    }
    cVisual v;
    EXPECT_FALSE(v.Create(-1, 10, D3DPOOL_MANAGED));
    EXPECT_FALSE(v.IsCreated());
}

TEST_F(VisualTest, FailedCreationLeavesAnEmptyVisual) {
    cVisual v;
    // Starting from a valid visual shows that a failed Create also discards the tiles that were
    // there before.
    ASSERT_TRUE(v.Create(300, 300, D3DPOOL_MANAGED));
    inject_failure(Call::CreateTexture, 1, D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_FALSE(v.Create(640, 480, D3DPOOL_MANAGED));
    EXPECT_FALSE(v.IsCreated());
    EXPECT_EQ(v.GetTile(0), nullptr);
    EXPECT_FALSE(v.Lock());
    EXPECT_EQ(v.GetPixel32Clamped(0, 0), nullptr);
    // The injected failure is used up, and the same object can be created again.
    EXPECT_TRUE(v.Create(640, 480, D3DPOOL_MANAGED));
}

TEST_F(VisualTest, FailedLockReleasesTheTilesThatLocked) {
    cVisual v;
    ASSERT_TRUE(v.Create(640, 480, D3DPOOL_MANAGED));
    D3DLOCKED_RECT held{};
    // A texture level cannot be locked twice, so holding tile 3 of the six makes the visual's own
    // Lock fail partway.
    ASSERT_EQ(v.GetTile(3)->GetTexture()->LockRect(0, &held, nullptr, 0), D3D_OK);
    EXPECT_FALSE(v.Lock());
    v.GetTile(3)->GetTexture()->UnlockRect(0);
    // No tile was left locked by the failed attempt.
    ASSERT_TRUE(v.Lock());
    EXPECT_NE(v.GetPixel32(639, 479), nullptr);
    EXPECT_EQ(v.GetPixel32(640, 0), nullptr);
    EXPECT_EQ(v.GetPixel32(0, 480), nullptr);
    // Clamping brings (5000, 5000) to the last texel, so both calls give the same address, where
    // the plain lookup gives null outside the picture.
    EXPECT_EQ(v.GetPixel32Clamped(5000, 5000), v.GetPixel32(639, 479));
    EXPECT_TRUE(v.Unlock());
    EXPECT_FALSE(v.Unlock());  // nothing is locked any more
}

TEST_F(VisualTest, SetImageConvertsIntoEveryTile) {
    struct Case { D3DFORMAT format; u32 (*expect)(u32 a, u32 r, u32 g, u32 b); };
    // The 16-bit formats keep the top bits of a channel without rounding: blue 0xD1 becomes 0xD in
    // four bits and 26 in five.
    const Case cases[] = {
        {D3DFMT_A8R8G8B8, [](u32 a, u32 r, u32 g, u32 b) { return argb(a, r, g, b); }},
        {D3DFMT_A4R4G4B4, [](u32 a, u32 r, u32 g, u32 b) { return argb4(a >> 4, r >> 4, g >> 4, b >> 4); }},
        {D3DFMT_A1R5G5B5, [](u32 a, u32 r, u32 g, u32 b) { return (a >> 7) << 15 | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3; }},
    };
    // Coordinates coded into the colour, so a texel in the wrong tile or row shows.
    auto channels = [](u32 x, u32 y, u32& a, u32& r, u32& g, u32& b) {
        // Red and green repeat every 256 texels, so the tile column and row go into the top two
        // bits of blue, which survive in each of the formats. At (299, 259) blue is 0x80 | 0x40 |
        // 0x11 = 0xD1.
        a = (x * 7 + y) & 0xFF, r = x & 0xFF, g = y & 0xFF, b = (x >> 8) << 7 | (y >> 8) << 6 | 0x11;
    };
    // 300 x 260 needs 2 x 2 tiles, with 44 columns in the right-hand ones and 4 rows in the lower
    // ones.
    const TestPicture picture(300, 260, [&](u32 x, u32 y) {
        u32 a, r, g, b;
        channels(x, y, a, r, g, b);
        return argb(a, r, g, b);
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        use_format(c.format);
        cVisual v;
        ASSERT_TRUE(v.Create(300, 260, D3DPOOL_MANAGED));
        ASSERT_TRUE(v.SetImage(&picture.info));
        for (u32 y = 0; y < 260; y += 7)
            for (u32 x = 0; x < 300; x += 3) {
                u32 a, r, g, b;
                channels(x, y, a, r, g, b);
                ASSERT_EQ(texel(v, x, y), c.expect(a, r, g, b)) << x << "," << y;
            }
        // Steps of 3 end at column 297, so the last corner is checked separately.
        EXPECT_EQ(texel(v, 299, 259), c.expect((299 * 7 + 259) & 0xFF, 299 & 0xFF, 259 & 0xFF, 0xD1));
        EXPECT_EQ(texel(v, 300, 0), 0u);  // outside the picture the new tile stays clear
        EXPECT_EQ(texel(v, 0, 260), 0u);
    }
}

TEST_F(VisualTest, SetImageReportsAFailedLock) {
    const TestPicture picture(4, 4, [](u32, u32) { return 0xFFFFFFFFu; });
    cVisual v;
    ASSERT_TRUE(v.Create(4, 4, D3DPOOL_MANAGED));
    inject_failure(Call::LockRect, 1, D3DERR_INVALIDCALL);
    EXPECT_FALSE(v.SetImage(&picture.info));
    // The one injected failure is spent by now, so this read can lock the tile.
    EXPECT_EQ(texel(v, 0, 0), 0u);
    EXPECT_FALSE(v.SetImage(nullptr));
}

TEST_F(VisualTest, CopyMatchesLayoutsOrRefuses) {
    cVisual source;
    make(source, 300, 20, [](u32 x, u32 y) { return argb(255, x & 0xFF, y, x >> 8); });
    set_texel(source, 400, 100, 0x12345678);  // outside the picture: copied with the tile

    cVisual empty;
    // An empty destination takes over the size and tile layout of the source.
    ASSERT_TRUE(empty.Copy(&source));
    EXPECT_EQ(empty.Width(), 300u);
    EXPECT_EQ(empty.TilesX(), 2);
    EXPECT_EQ(texel(empty, 299, 19), argb(255, 299 & 0xFF, 19, 1));
    EXPECT_EQ(texel(empty, 400, 100), 0x12345678u);

    cVisual smaller;
    ASSERT_TRUE(smaller.Create(200, 20, D3DPOOL_MANAGED));
    // One tile against two: the layouts differ, so nothing is copied.
    EXPECT_FALSE(smaller.Copy(&source));
    EXPECT_EQ(texel(smaller, 0, 0), 0u);

    cVisual same;
    // Another size and pool, but also 2 x 1 tiles, and the tile layout is what has to match.
    ASSERT_TRUE(same.Create(260, 100, D3DPOOL_SYSTEMMEM));
    D3DLOCKED_RECT held{};
    ASSERT_EQ(source.GetTile(1)->GetTexture()->LockRect(0, &held, nullptr, 0), D3D_OK);
    EXPECT_FALSE(same.Copy(&source));  // one tile could not be read
    source.GetTile(1)->GetTexture()->UnlockRect(0);
    // Copying goes tile by tile, so a false result can leave the destination partly overwritten.
    EXPECT_EQ(texel(same, 10, 10), argb(255, 10, 10, 0));  // the other tile was copied
    EXPECT_TRUE(same.Copy(&source));

    cVisual none;
    EXPECT_FALSE(same.Copy(&none));
    EXPECT_FALSE(same.Copy(nullptr));
}

TEST_F(VisualTest, CompositeBlendsColourAndKeepsDestinationAlpha) {
    struct Case { D3DFORMAT format; u32 dest, clear, opaque, half, blended; };
    const Case cases[] = {
        // 200 + (0 - 200) x 128 / 255 = 100 (truncated toward zero), 100 + 100 x 128 / 255 = 150, ...
        {D3DFMT_A8R8G8B8, argb(0x80, 200, 100, 0), argb(0, 1, 2, 3), argb(255, 9, 8, 7), argb(128, 0, 200, 255),
         argb(0x80, 100, 150, 128)},
        // 12 + (0 - 12) x 8 / 15 = 6, 6 + 6 x 8 / 15 = 9, 0 + 15 x 8 / 15 = 8
        {D3DFMT_A4R4G4B4, argb4(8, 12, 6, 0), argb4(0, 1, 2, 3), argb4(15, 9, 8, 7), argb4(8, 0, 12, 15),
         argb4(8, 6, 9, 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        use_format(c.format);
        const u32 alpha_mask = c.format == D3DFMT_A8R8G8B8 ? 0xFF000000u : 0xF000u;
        cVisual dest, clear, opaque, half;
        make(dest, 4, 4, [&](u32, u32) { return c.dest; });
        make(clear, 4, 4, [&](u32, u32) { return c.clear; });
        make(opaque, 4, 4, [&](u32, u32) { return c.opaque; });
        make(half, 4, 4, [&](u32, u32) { return c.half; });

        ASSERT_TRUE(dest.Composite(&clear, 0, 0, 0, 0, 4, 4));
        EXPECT_EQ(texel(dest, 2, 2), c.dest);
        // The arguments are the destination corner, the source corner, then width and height; this
        // touches the single texel (1, 1).
        ASSERT_TRUE(dest.Composite(&half, 1, 1, 0, 0, 1, 1));
        EXPECT_EQ(texel(dest, 1, 1), c.blended);
        EXPECT_EQ(texel(dest, 0, 0), c.dest);
        // A rectangle past both pictures clamps into them in either format.
        ASSERT_TRUE(dest.Composite(&opaque, 2, 2, 1, 1, 1000, 1000));
        // From (2, 2) there is room for 2 x 2 texels. They take the opaque colour but keep the
        // destination's alpha.
        EXPECT_EQ(texel(dest, 3, 3), (c.opaque & ~alpha_mask) | (c.dest & alpha_mask));
        EXPECT_EQ(texel(dest, 2, 3), (c.opaque & ~alpha_mask) | (c.dest & alpha_mask));
        EXPECT_EQ(texel(dest, 1, 3), c.dest);
        EXPECT_EQ(texel(dest, 1, 1), c.blended);
    }
}

TEST_F(VisualTest, CompositeRefusesWhatItCannotLock) {
    cVisual dest, source, none;
    make(dest, 4, 4, [](u32, u32) { return 0u; });
    make(source, 4, 4, [](u32, u32) { return 0xFFFFFFFFu; });
    EXPECT_FALSE(dest.Composite(&none, 0, 0, 0, 0, 4, 4));
    EXPECT_FALSE(dest.Composite(&dest, 0, 0, 0, 0, 4, 4));  // its own tiles are already locked
    inject_failure(Call::LockRect, 1, D3DERR_INVALIDCALL);
    EXPECT_FALSE(dest.Composite(&source, 0, 0, 0, 0, 4, 4));
    ASSERT_TRUE(dest.Lock());  // nothing stayed locked
    ASSERT_TRUE(dest.Unlock());
    ASSERT_TRUE(source.Lock());
    // The caller already holds the source, so Composite cannot lock it.
    EXPECT_FALSE(dest.Composite(&source, 0, 0, 0, 0, 4, 4));
    // That lock is still the caller's after the refusal, while the destination was released, as
    // the next Lock shows.
    ASSERT_TRUE(source.Unlock());
    ASSERT_TRUE(dest.Lock());
    ASSERT_TRUE(dest.Unlock());
}

TEST_F(VisualTest, NegateInvertsColourEverywhere) {
    struct Case { D3DFORMAT format; u32 in, out, outside; };
    for (Case c : {Case{D3DFMT_A8R8G8B8, argb(0x80, 1, 2, 3), argb(0x80, 254, 253, 252), 0x00FFFFFF},
                   Case{D3DFMT_A4R4G4B4, argb4(8, 1, 2, 3), argb4(8, 14, 13, 12), 0x0FFF}}) {
        SCOPED_TRACE(c.format);
        use_format(c.format);
        cVisual v;
        // 260 columns reach into a second tile.
        make(v, 260, 3, [&](u32, u32) { return c.in; });
        v.Negate();
        EXPECT_EQ(texel(v, 259, 2), c.out);
        // Whole tiles are inverted, not just the picture, so a clear texel outside it turns white
        // with alpha 0. A second Negate brings it back to 0.
        EXPECT_EQ(texel(v, 300, 200), c.outside);
        v.Negate();
        EXPECT_EQ(texel(v, 0, 0), c.in);
        EXPECT_EQ(texel(v, 300, 200), 0u);
    }
}

TEST_F(VisualTest, ToneMovesColourTowardTheTarget) {
    struct Case { D3DFORMAT format; u32 in; i32 level, r, g, b; u32 out; };
    // A channel moves level / 256 of the way to its target, the step cut toward zero: at level 64,
    // 0 toward 255 gains 63 and 200 toward 0 loses 50. Targets are 8-bit in both formats; for
    // 4-bit texels the result drops its low four bits, so 0x6F gives 6.
    const Case cases[] = {
        {D3DFMT_A8R8G8B8, argb(7, 255, 255, 255), 128, 0, 0, 0, argb(7, 128, 128, 128)},  // 255 - 127.5 -> 128
        {D3DFMT_A8R8G8B8, argb(7, 10, 20, 30), 0, 200, 200, 200, argb(7, 10, 20, 30)},
        {D3DFMT_A8R8G8B8, argb(7, 10, 20, 30), 256, 1, 2, 3, argb(7, 1, 2, 3)},
        {D3DFMT_A8R8G8B8, argb(7, 0, 100, 200), 64, 255, 100, 0, argb(7, 63, 100, 150)},
        {D3DFMT_A4R4G4B4, argb4(9, 15, 15, 15), 128, 0, 0, 0, argb4(9, 7, 7, 7)},  // 0xF0 -> 0x78
        {D3DFMT_A4R4G4B4, argb4(9, 1, 2, 3), 0, 255, 255, 255, argb4(9, 1, 2, 3)},
        {D3DFMT_A4R4G4B4, argb4(9, 1, 2, 3), 256, 0x50, 0x6F, 0xF0, argb4(9, 5, 6, 15)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << " level " << c.level);
        use_format(c.format);
        cVisual v;
        make(v, 2, 2, [&](u32, u32) { return c.in; });
        v.ToneColor(c.level, c.r, c.g, c.b);
        EXPECT_EQ(texel(v, 1, 1), c.out);
    }
}

TEST_F(VisualTest, BlurOfOpaque16BitTexelsShiftsThePicture) {
    use_format(D3DFMT_A4R4G4B4);
    cVisual v;
    auto w = [](u32 x, u32 y) { return argb4(15, x, y, 0); };
    make(v, 3, 3, w);
    // An amount of 0 succeeds and changes nothing.
    ASSERT_TRUE(v.Blur(0));
    EXPECT_EQ(texel(v, 1, 1), w(1, 1));
    // At full alpha each shifted copy replaces what it covers instead of mixing with it. The
    // centre ends as its upper right neighbour w(2, 0); the top left corner has no row above, so
    // it keeps w(1, 1) from below right.
    ASSERT_TRUE(v.Blur(1));
    // Each texel ends as the neighbour of the last shift that reached it.
    const u32 expect[3][3] = {{w(1, 1), w(2, 1), w(1, 1)}, {w(1, 0), w(2, 0), w(1, 0)}, {w(1, 1), w(2, 1), w(1, 1)}};
    for (u32 y = 0; y < 3; ++y)
        for (u32 x = 0; x < 3; ++x) EXPECT_EQ(texel(v, x, y), expect[y][x]) << x << "," << y;
}

TEST_F(VisualTest, BlurOf32BitTexelsBlendsAtHalfAlpha) {
    cVisual v;
    make(v, 2, 1, [](u32 x, u32) { return x ? argb(255, 200, 0, 0) : argb(255, 0, 0, 0); });
    // Each texel has one neighbour and is blended once, from unblurred values. Had the right one
    // read the new 99 instead of 0, it would end at 200 - 50 = 150.
    ASSERT_TRUE(v.Blur(1));
    EXPECT_EQ(texel(v, 0, 0), argb(255, 99, 0, 0));   // 200 x 127 / 255
    EXPECT_EQ(texel(v, 1, 0), argb(255, 101, 0, 0));  // 200 - 99
}

TEST_F(VisualTest, BlurFailuresLeaveNothingLocked) {
    cVisual v;
    make(v, 2, 1, [](u32 x, u32) { return x ? argb(255, 200, 0, 0) : argb(255, 0, 0, 0); });
    inject_failure(Call::CreateTexture, 1, D3DERR_OUTOFVIDEOMEMORY);
    // Blur needs textures of its own to work in, so running out of memory can stop it.
    EXPECT_FALSE(v.Blur(1));
    inject_failure(Call::LockRect, 1, D3DERR_INVALIDCALL);
    EXPECT_FALSE(v.Blur(2));
    // Neither failed attempt changed the picture.
    EXPECT_EQ(texel(v, 1, 0), argb(255, 200, 0, 0));
    ASSERT_TRUE(v.Lock());
    ASSERT_TRUE(v.Unlock());
}

TEST_F(VisualTest, MosaicSamplesOneTexelPerBlock) {
    auto w32 = [](u32 x, u32 y) { return argb(255, x, y, 0); };
    cVisual v;
    make(v, 4, 4, w32);
    v.Mosaic(2);
    // 32-bit blocks take the texel at their far corner, clamped into the picture.
    const u32 expect32[4][4] = {{w32(2, 2), w32(2, 2), w32(3, 2), w32(3, 2)},
                                {w32(2, 2), w32(2, 2), w32(3, 2), w32(3, 2)},
                                {w32(2, 3), w32(2, 3), w32(3, 3), w32(3, 3)},
                                {w32(2, 3), w32(2, 3), w32(3, 3), w32(3, 3)}};
    // The block at (2, 0) wants texel (4, 2), which is clamped to (3, 2).
    for (u32 y = 0; y < 4; ++y)
        for (u32 x = 0; x < 4; ++x) EXPECT_EQ(texel(v, x, y), expect32[y][x]) << x << "," << y;

    use_format(D3DFMT_A4R4G4B4);
    auto w16 = [](u32 x, u32 y) { return argb4(15, x, y, 0); };
    cVisual v16;
    make(v16, 3, 3, w16);
    v16.Mosaic(2);
    // 16-bit blocks take their near corner instead. In a 3 x 3 picture the last block is a single
    // texel, so (2, 2) keeps its own value.
    EXPECT_EQ(texel(v16, 1, 1), w16(0, 0));
    EXPECT_EQ(texel(v16, 2, 1), w16(2, 0));
    EXPECT_EQ(texel(v16, 1, 2), w16(0, 2));
    EXPECT_EQ(texel(v16, 2, 2), w16(2, 2));
    // A block size of 0 must not loop forever, and the largest one must not wrap when added to a
    // coordinate. The latter makes the whole picture one block, taken from (0, 0).
    v16.Mosaic(0);
    v16.Mosaic(0xFFFFFFFFu);
    EXPECT_EQ(texel(v16, 2, 2), w16(0, 0));
}

TEST_F(VisualTest, FadeRightEdgeStaysInsideTheTile) {
    cVisual v;
    make(v, 300, 2, [](u32, u32) { return argb(0, 1, 1, 1); });
    v.FadeRightEdge(300, 0);  // start column 224 - 44 = 180 of the right-hand tile
    // Alpha drops by 255 / 64 = 3.984375 per column over 32 columns, here 180 to 211.
    EXPECT_EQ(texel(v, 256 + 180, 0) >> 24, 255u);
    // Row 255 is far below the two-row picture: the fade runs down the tile, not just the picture.
    EXPECT_EQ(texel(v, 256 + 181, 255) >> 24, 252u);
    EXPECT_EQ(texel(v, 256 + 211, 3) >> 24, 132u);  // 255 - trunc(31 x 3.984375)
    EXPECT_EQ(texel(v, 256 + 212, 0), 0u);
    EXPECT_EQ(texel(v, 256 + 179, 0), 0u);
    // The same column of the left-hand tile is untouched.
    EXPECT_EQ(texel(v, 180, 0), argb(0, 1, 1, 1));

    cVisual edge;
    make(edge, 506, 1, [](u32, u32) { return 0u; });
    edge.FadeRightEdge(250, 0);  // start column -26: columns before the tile are left out
    // The first 26 of the 32 columns are skipped, so column 0 starts at step 26 and column 5 is
    // the last, at step 31.
    EXPECT_EQ(texel(edge, 256, 0) >> 24, 152u);  // 255 - trunc(26 x 3.984375)
    EXPECT_EQ(texel(edge, 256 + 5, 0) >> 24, 132u);
    EXPECT_EQ(texel(edge, 256 + 6, 0), 0u);
    // The skipped columns must not spill into the left-hand tile.
    EXPECT_EQ(texel(edge, 255, 0), 0u);
    edge.FadeRightEdge(-5, 0);
    edge.FadeRightEdge(507, 0);  // wider than the picture: nothing
    EXPECT_EQ(texel(edge, 256 + 6, 0), 0u);
}
