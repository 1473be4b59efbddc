// The effect numbers, and the effects that mask or wipe a sprite.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <typeinfo>

#include "effect_tap.h"
#include "graphics/effects/copies.h"
#include "graphics/effects/effect_table.h"
#include "graphics/effects/masks.h"
#include "graphics/effects/rain.h"
#include "graphics/effects/warps.h"

namespace {

using EffectMasks = EffectTest;

// Checks the registration from both sides: the listed numbers hold an object of exactly the listed
// class, and the remaining slots are empty. A new effect therefore needs a line in the table and a
// new object count.
TEST_F(EffectMasks, RegistrationFillsTheListedNumbersWithObjectsOfTheirOwn) {
    cSpriteRenderer r;
    register_effects(&r);
    struct Case {
        i32 number;
        const std::type_info& type;
    };
    const Case cases[] = {
        {0, typeid(cEffectPlain)},      {1, typeid(cEffectFill)},       {2, typeid(cEffectMosaic)},
        {3, typeid(cEffectZoomEcho)},   {4, typeid(cEffectZoomEcho2)},  {5, typeid(cEffectTrail)},
        {6, typeid(cEffectEdgeFade)},   {7, typeid(cEffectStretch)},    {8, typeid(cEffectGlow)},
        {9, typeid(cEffectGrid)},       {11, typeid(cEffectTwirl)},     {12, typeid(cEffectIris)},
        {15, typeid(cEffectIris)},      {16, typeid(cEffectIris)},      {17, typeid(cEffectSwirl)},
        {21, typeid(cEffectAlphaRamp)}, {22, typeid(cEffectWaveY)},     {23, typeid(cEffectWave)},
        {24, typeid(cEffectWaveX)},     {25, typeid(cEffectRipple)},    {26, typeid(cEffectBlurX)},
        {27, typeid(cEffectZoomEcho2)}, {28, typeid(cEffectBlindV)},    {29, typeid(cEffectBlindH)},
        {30, typeid(cEffectNoise)},     {52, typeid(cEffectRain)},
    };
    // A set of pointers drops repeats, so one object registered under two numbers would make it
    // smaller than the table. Sharing would also make the two numbers share their phase.
    std::set<const cEffect*> objects;
    std::set<i32> numbers;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        const cEffect* e = r.GetEffect(c.number);
        // Has to stop the test, since typeid of a dereferenced null pointer throws.
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(typeid(*e), c.type);
        objects.insert(e);
        numbers.insert(c.number);
    }
    EXPECT_EQ(objects.size(), 26u);  // 12, 15, 16 and 4, 27 are objects of their own
    // Comparing as sets ignores the order of the array, so the next two lines pin two positions.
    // In ascending order index 3 would hold 3 and index 16 would hold 22.
    EXPECT_EQ(std::set<i32>(g_registered_effects, g_registered_effects + REGISTERED_EFFECT_COUNT), numbers);
    EXPECT_EQ(g_registered_effects[3], 7);
    EXPECT_EQ(g_registered_effects[16], 27);
    for (i32 n = 0; n < EFFECT_SLOT_COUNT; ++n)
        if (!numbers.count(n)) {
            EXPECT_EQ(r.GetEffect(n), nullptr) << n;
        }
}

TEST_F(EffectMasks, EmptyNumbersAndThePlainEffectDrawTheSameBytes) {
    register_effects(renderer);
    std::vector<std::vector<u32>> frames;
    // 0 is the registered plain effect; the other four numbers have no effect registered.
    for (i32 number : {0, 10, 53, 99, 250}) {
        g_d3d_device->Clear(0, nullptr, pf::gfx::D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0);
        // The rotation and the source offset (10, 20) make the comparison cover transformed
        // vertices and texture coordinates, not just an upright copy.
        renderer->SetRotation(0, 0, 10);
        const i32 p[DRAW_BLOCK_PARAMS] = {1, 2, 3};
        renderer->SetDrawBlock(number, p);
        renderer->Draw(picture.get(), 30, 40, 200, 150, 10, 20);
        frames.push_back(frame());
    }
    for (size_t k = 1; k < frames.size(); ++k) EXPECT_EQ(frames[k], frames[0]) << k;
}

TEST_F(EffectMasks, FillDrawsTheRectangleInTheCornerColoursWithoutTexture) {
    use(new cEffectFill);
    for (int k = 0; k < 4; ++k) renderer->SetCornerColor(k, 128, 64, 0, 32);
    draw(0, 0, 0, 10, 10, 20, 20, picture.get());
    // Corner values are alpha, red, green, blue at half scale: 64, 0, 32 come out as 0x80, 0x00,
    // 0x40. Had the texture been used, its texel (5, 5) would have darkened the pixel.
    EXPECT_EQ(frame()[15 * 640 + 15] & 0xFFFFFF, 0x800040u);
    EXPECT_EQ(renderer->GetCurrentVisual(), nullptr);
}

TEST_F(EffectMasks, AlphaRampRisesFromTopToBottomAndHoldsBeyondTheEdges) {
    use(new cEffectAlphaRamp);
    // A tinted corner, so that the white expected below shows that the ramp replaces the corner
    // colours.
    renderer->SetCornerColor(0, 128, 10, 20, 30);
    draw(0, 0, 0, 0, 100, 64, 64, picture.get());
    ASSERT_EQ(tap->tiles.size(), 1u);
    const auto& v = tap->tiles[0].after;
    // Rows 0, 16, 32, 48, 64 of 5 x 5 vertices: 0, 25, 50, 75, 100 percent.
    const u32 alphas[5] = {0, 63, 127, 191, 255};
    // Index j * 5 + 2 is the middle vertex of row j. Alpha is cut off, not rounded: 25 percent of
    // 255 is 63.75 and gives 63.
    for (int j = 0; j < 5; ++j) EXPECT_EQ(v[j * 5 + 2].diffuse, alphas[j] << 24 | 0xFFFFFF) << j;

    // At 120 % about the sprite's centre the top row lies above the top edge and the bottom row
    // below the bottom: they stay clear and opaque instead of wrapping.
    tap->tiles.clear();
    // The sprite's middle is (32, 132), so at 120 percent its rows reach from 93.6 to 170.4 while
    // the ramp still runs from 100 to 164.
    renderer->SetCenter(32, 132);
    renderer->SetScale(120, 120);
    draw(0, 0, 0, 0, 100, 64, 64, picture.get());
    const auto& s = tap->tiles[0].after;
    EXPECT_EQ(s[2].diffuse, 0x00FFFFFFu);
    EXPECT_EQ(s[22].diffuse, 0xFFFFFFFFu);
}

TEST_F(EffectMasks, EdgeFadeDrawsTheBodyAndAFadingStrip) {
    struct Case {
        i32 p0, w, h;
        std::vector<std::array<float, 4>> rects;  // left, top, right, bottom of each sub-draw
    };
    // The strip is 32 pixels, at the bottom when p0 is set and at the right otherwise: 100 high
    // gives a body of 68 and a strip of 32. At 32 or less there is no body, and the strip takes
    // the whole size.
    const Case cases[] = {
        {1, 64, 100, {{0, 0, 64, 68}, {0, 68, 64, 100}}},
        {1, 64, 20, {{0, 0, 64, 20}}},
        {1, 64, 32, {{0, 0, 64, 32}}},
        {0, 100, 48, {{0, 0, 68, 48}, {68, 0, 100, 48}}},
        {0, 20, 48, {{0, 0, 20, 48}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p0 << " " << c.w << "x" << c.h);
        use(new cEffectEdgeFade);
        renderer->SetCornerColor(0, 100, 50, 50, 50);
        draw(c.p0, 0, 0, 0, 0, c.w, c.h, picture.get());
        // Works as a count of sub-draws because each of them stays inside the picture's single
        // texture and makes one tile.
        ASSERT_EQ(tap->tiles.size(), c.rects.size());
        for (size_t k = 0; k < c.rects.size(); ++k) {
            const auto& t = tap->tiles[k];
            EXPECT_EQ(t.left(), c.rects[k][0]);
            EXPECT_EQ(t.top(), c.rects[k][1]);
            EXPECT_EQ(t.right(), c.rects[k][2]);
            EXPECT_EQ(t.bottom(), c.rects[k][3]);
        }
        // The strip fades to alpha 0 at the far edge, opaque white at the near one.
        const auto& strip = tap->tiles.back();
        const bool bottom = c.p0 != 0;
        EXPECT_EQ(strip.corners[0], 0xFFFFFFFFu);
        // Corners run top left, top right, bottom left, bottom right. The near edge is thus
        // corners 0 and 1 for a bottom strip, and 0 and 2 for a right one.
        EXPECT_EQ(strip.corners[bottom ? 1 : 2], 0xFFFFFFFFu);
        EXPECT_EQ(strip.corners[3], 0x00FFFFFFu);
        EXPECT_EQ(strip.after.back().diffuse >> 24, 0u);
        EXPECT_EQ(strip.after.front().diffuse, 0xFFFFFFFFu);
    }
}

TEST_F(EffectMasks, IrisKeepsTheInsideFadesTheEdgeAndClearsTheRest) {
    use(new cEffectIris);
    // Tinted corners, alpha 200: inside keeps the tint, the soft edge turns white.
    for (int k = 0; k < 4; ++k) renderer->SetCornerColor(k, 100, 64, 32, 16);
    const u32 tint = 200u << 24 | 128u << 16 | 64u << 8 | 32u;
    // p0 = 25: radius 100 about (320, 240); a soft edge of 40 pixels.
    draw(25, 40, 0, 320, 240, 256, 16, picture.get());
    ASSERT_EQ(tap->tiles.size(), 1u);
    // Vertices stand 16 pixels apart, so v[k] of the top row lies 16 * k to the right of the
    // screen centre.
    const auto& v = tap->tiles[0].after;
    EXPECT_EQ(v[0].diffuse, tint);      // (320, 240): distance 0
    EXPECT_EQ(v[6].diffuse, tint);      // 96
    // 12 * 100 / 40 takes 30 percent off, and the remaining 70 percent of alpha 200 is 140.
    EXPECT_EQ(v[7].diffuse, (100u - 12 * 100 / 40) * 200 / 100 << 24 | 0xFFFFFF);  // 112: 12 into the edge
    EXPECT_EQ(v[8].diffuse, (100u - 28 * 100 / 40) * 200 / 100 << 24 | 0xFFFFFF);  // 128
    EXPECT_EQ(v[9].diffuse, 0u);        // 144: beyond the edge

    // The two columns are vertices 0 and 9 of the top row, at x = 320 and 320 + 9 * 16 = 464.
    // About (0, 0), for example, x = 320 is already 400 away, far outside a radius of 80.
    struct Case {
        i32 p0, p1, p2;
        u32 at_320, at_464;
    };
    const Case cases[] = {
        {0, 0, 0, tint, tint},                           // p0 = 0 shows everything
        {25, 0, 0, tint, 0},                             // hard edge
        {100, 0, 0, tint, tint},                         // radius 400 reaches the screen corners
        {25, 0, 7, tint, 0},                             // an unknown centre is the screen centre
        {10, 0, 1, 0, 0},                                // about (0, 0), radius 80
        {90, 0, 2, tint, tint},                          // about (0, 240), radius 576
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p0 << " " << c.p1 << " " << c.p2);
        tap->tiles.clear();
        draw(c.p0, c.p1, c.p2, 320, 240, 256, 16, picture.get());
        EXPECT_EQ(tap->tiles[0].after[0].diffuse, c.at_320);
        EXPECT_EQ(tap->tiles[0].after[9].diffuse, c.at_464);
    }
}

TEST_F(EffectMasks, IrisDistancesOfFarVerticesDoNotOverflow) {
    use(new cEffectIris);
    renderer->SetCenter(0, 0);
    // The square of 256000 is about 6.6e10, beyond 32 bits; a wrapped distance could come out
    // small and leave the far vertex visible.
    renderer->SetScale(100000, 100000);  // vertices up to 256000 px away
    draw(100, 10, 0, 0, 0, 256, 256, picture.get());
    EXPECT_EQ(tap->tiles[0].after.back().diffuse, 0u);
    // Scaling about (0, 0) leaves vertex 0 in place, 400 from the screen centre. That equals the
    // full radius and still counts as inside.
    EXPECT_EQ(tap->tiles[0].after[0].diffuse, 0xFFFFFFFFu);
}

// Left edge and width of each sub-draw, in order.
std::vector<std::pair<float, float>> columns(const cEffectTap& tap) {
    std::vector<std::pair<float, float>> out;
    for (const auto& t : tap.tiles) out.emplace_back(t.left(), t.right() - t.left());
    return out;
}

TEST_F(EffectMasks, VerticalBlindsGrowLeftwardRightmostFirst) {
    cVisual wide;
    ASSERT_TRUE(wide.Create(1024, 16, pf::gfx::D3DPOOL_MANAGED));
    use(new cEffectBlindV);
    // 13 strips of 48 cover only 624 of the 640 pixels, so a 14th is needed and the strips end at
    // 14 * 48 = 672.
    draw(50, 48, 0, 0, 0, 640, 16, &wide);
    // n = 14; a strip that crosses a texture edge is drawn as two tiles.
    const auto cols = columns(*tap);
    ASSERT_GE(cols.size(), 14u);
    // At p0 = 50 each 10 of d takes 5 percent off, so d = 3 leaves 48 percent of 48 pixels, 23
    // whole ones. The right edge stays put: 649 + 23 = 672.
    EXPECT_EQ(cols.front(), std::make_pair(649.0f, 23.0f));  // strip 1: d = 3, ends at x + 672
    EXPECT_EQ(cols.back(), std::make_pair(36.0f, 12.0f));    // strip 14: d = 49, ends at x + 48
}

TEST_F(EffectMasks, HorizontalBlindsGrowDownwardTopFirst) {
    use(new cEffectBlindH);
    draw(50, 40, 0, 0, 0, 64, 200);
    // n = 5, stagger 10: d = 0, 10, 20, 30, 40 -> 50, 45, 40, 35, 30 percent of 40 pixels.
    const float heights[5] = {20, 18, 16, 14, 12};
    ASSERT_EQ(tap->tiles.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        // The top edges stay at multiples of 40 whatever the height, which is what makes the
        // strips grow downward.
        EXPECT_EQ(tap->tiles[i].top(), 40.0f * i) << i;
        EXPECT_EQ(tap->tiles[i].bottom() - tap->tiles[i].top(), heights[i]) << i;
    }
}

TEST_F(EffectMasks, BlindsAtTheEndsAndWithoutAStripWidth) {
    struct Case {
        i32 p0, p1;
        size_t draws;
    };
    // At 0 nothing is drawn, and from 100 on the sprite is drawn once as a whole. A strip width of
    // 0 must not be divided by: below 100 it draws nothing.
    const Case cases[] = {{0, 48, 0}, {100, 48, 1}, {50, 0, 0}, {100, 0, 1}, {150, 0, 1}};
    for (const Case& c : cases) {
        for (bool vertical : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.p0 << " " << c.p1 << " " << vertical);
            // The two classes are unrelated pointer types to the conditional operator, so one side
            // is cast to the base for the other to convert to.
            use(vertical ? static_cast<cEffect*>(new cEffectBlindV) : new cEffectBlindH);
            draw(c.p0, c.p1, 0, 0, 0, 100, 100);
            EXPECT_EQ(tap->tiles.size(), c.draws);
        }
    }
}

}  // namespace
