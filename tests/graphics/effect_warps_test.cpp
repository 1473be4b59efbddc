// The effects that warp the tile mesh: vertex positions against values worked out by hand (f32
// vertices, double trigonometry), phases, and the noise effect's use of the shared generator.
#include <gtest/gtest.h>

#include <cmath>

#include "effect_tap.h"
#include "graphics/effects/warps.h"

namespace {

using EffectWarps = EffectTest;
// Takes the base class as it is, which gives the blending test an unwarped sprite next to the
// warped ones.
struct cEffectPlainForTest : cEffectBase {};

// Floats near 720 are about 0.00006 apart, so this leaves room for rounding but not for a wrong
// angle.
constexpr float kTol = 1e-3f;

// The moved position of the vertex that stood at (x, y) in the tap's first tile.
std::pair<float, float> moved(const cEffectTap& tap, float x, float y, size_t tile = 0) {
    const auto& t = tap.tiles.at(tile);
    // Exact float comparison works because the untransformed vertices stand on whole pixels, 16
    // apart.
    for (size_t k = 0; k < t.before.size(); ++k)
        if (t.before[k].x == x && t.before[k].y == y) return {t.after[k].x, t.after[k].y};
    ADD_FAILURE() << "no vertex at " << x << ", " << y;
    // NAN fails a following EXPECT_NEAR as well, so a missing vertex cannot pass for a correct
    // one.
    return {NAN, NAN};
}

TEST_F(EffectWarps, VerticesMoveByTheirFormulas) {
    // The effects are created with the table and handed to use() once each, which passes them on
    // to the renderer; a case must not be run twice.
    struct Case {
        const char* name;
        cEffect* effect;
        i32 p0, p1, p2, x, y, w, h;
        int advances;  // phase steps before the draw
        float vx, vy, want_x, want_y;
    };
    // The wave's angle is 10 degrees per vertex plus the phase: the vertex (16, 32) is column 1,
    // row 2, so it moves by 10 * sin 10 = 1.73648 and 10 * sin 20 = 3.42020. At phase 5 the angles
    // are 15 and 25. The twirl turns in proportion to the distance from (320, 240), reaching p0 at
    // 400: at 208 it is 0.52 * 90 = 46.8 degrees.
    const Case cases[] = {
        {"wave", new cEffectWave, 10, 0, 0, 0, 0, 64, 64, 0, 16, 32, 17.73648f, 35.42020f},
        {"wave edge", new cEffectWave, 10, 0, 0, 0, 0, 64, 64, 0, 64, 64, 70.42787f, 70.42787f},
        {"wave at phase 5", new cEffectWave, 10, 0, 0, 0, 0, 64, 64, 5, 16, 32, 18.58819f, 36.22618f},
        {"wave x", new cEffectWaveX, 8, 30, 0, 0, 0, 64, 64, 0, 32, 48, 40.0f, 48.0f},
        {"ripple", new cEffectRipple, 2, 10, 0, 0, 0, 64, 64, 0, 0, 0, -9.99960f, -9.99960f},
        {"ripple centre", new cEffectRipple, 2, 10, 0, 0, 0, 64, 64, 0, 32, 32, 32.0f, 32.0f},
        {"ripple without p0", new cEffectRipple, 0, 100, 0, 0, 0, 64, 64, 0, 64, 64, 65.74524f, 65.74524f},
        {"ripple without p1", new cEffectRipple, 5, 0, 0, 0, 0, 64, 64, 0, 16, 48, 16.0f, 48.0f},
        {"stretch corner", new cEffectStretch, 1200, 1000, 0, 0, 0, 640, 480, 0, 0, 0, 100.0f, 0.0f},
        {"swirl", new cEffectSwirl, 100, 100, 5, 0, 0, 64, 64, 0, 64, 64, 62.20576f, 75.31296f},
        {"twirl far", new cEffectTwirl, 90, 0, 0, 464, 240, 256, 16, 0, 720, 240, 320.00053f, -160.0f},
        {"twirl half", new cEffectTwirl, 90, 0, 0, 464, 240, 256, 16, 0, 528, 240, 462.38591f, 88.37462f},
        {"twirl centre", new cEffectTwirl, 90, 0, 0, 320, 240, 16, 16, 0, 320, 240, 320.0f, 240.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use(c.effect);
        cDrawBlock block{};
        // Steps the effect directly, past the tap, so that the phase is in place before the only
        // draw.
        for (int k = 0; k < c.advances; ++k) c.effect->Advance(&block);
        draw(c.p0, c.p1, c.p2, c.x, c.y, c.w, c.h, picture.get());
        const auto [x, y] = moved(*tap, c.vx, c.vy);
        EXPECT_NEAR(x, c.want_x, kTol);
        EXPECT_NEAR(y, c.want_y, kTol);
    }
}

TEST_F(EffectWarps, StretchKeepsTheCentre) {
    cVisual screen;
    ASSERT_TRUE(screen.Create(640, 480, pf::gfx::D3DPOOL_MANAGED));
    use(new cEffectStretch);
    draw(1200, 1000, 0, 0, 0, 640, 480, &screen);
    // The screen is drawn as 256 pixel tiles, three across, so the vertex (320, 240) is in tile 1,
    // which starts at x = 256.
    const auto [x, y] = moved(*tap, 320, 240, 1);
    EXPECT_EQ(x, 320.0f);
    EXPECT_EQ(y, 240.0f);
}

TEST_F(EffectWarps, WaveYKeepsTheTopAndBottomRowsOfAFullScreenSprite) {
    cVisual screen;
    ASSERT_TRUE(screen.Create(640, 480, pf::gfx::D3DPOOL_MANAGED));
    use(new cEffectWaveY);
    draw(20, 45, 0, 0, 0, 640, 480, &screen);
    ASSERT_EQ(tap->tiles.size(), 6u);
    for (const auto& t : tap->tiles)
        for (size_t k = 0; k < t.before.size(); ++k) {
            EXPECT_EQ(t.after[k].x, t.before[k].x);
            // Moving either of these rows would uncover a gap at the edge of the screen, so they
            // are compared exactly.
            if (t.before[k].y == 0.0f || t.before[k].y == 480.0f) {
                EXPECT_EQ(t.after[k].y, t.before[k].y);
            }
        }
    // Row 1 moves by 20 * sin 45 degrees, from 16 to about 30.142. The factor is 3.14159 / 180,
    // with pi cut to five decimals.
    EXPECT_NEAR(moved(*tap, 0, 16).second, 16.0f + 20.0f * std::sin(45 * 0.01745327777777778), kTol);
}

TEST_F(EffectWarps, SwirlAboutTheSpritesCornerStaysFinite) {
    use(new cEffectSwirl);
    // The swirl's centre (p0, p1) is the sprite's own top left vertex, so the distance there is 0
    // and dividing by it would give NaN or infinity.
    draw(10, 20, 30, 10, 20, 64, 64, picture.get());
    for (const cVertexScreen& v : tap->tiles.at(0).after) {
        EXPECT_TRUE(std::isfinite(v.x));
        EXPECT_TRUE(std::isfinite(v.y));
    }
}

TEST_F(EffectWarps, TwirlDrawsNineCopiesInOrder) {
    use(new cEffectTwirl);
    draw(0, 0, 0, 100, 50, 64, 32, picture.get());
    // The sprite itself comes first, then its copies one screen away: left, right, up, down and
    // the four diagonals. moved() looks at tile 0 by default and relies on the sprite being first.
    const float want[9][2] = {{100, 50},   {-540, 50},  {740, 50},  {100, -430}, {100, 530},
                              {-540, -430}, {740, -430}, {-540, 530}, {740, 530}};
    ASSERT_EQ(tap->tiles.size(), 9u);
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(tap->tiles[k].left(), want[k][0]) << k;
        EXPECT_EQ(tap->tiles[k].top(), want[k][1]) << k;
    }
}

TEST_F(EffectWarps, PhasesStepPerDrawnSpriteAndWrap) {
    auto* wave = new cEffectWave;
    use(wave);
    // The wave steps by 1 a draw, so 359 draws reach 359 and the next one wraps to 0.
    for (int k = 0; k < 359; ++k) draw(1, 0, 0, 0, 0, 16, 16);
    EXPECT_EQ(wave->Phase(), 359.0f);
    draw(1, 0, 0, 0, 0, 16, 16);
    EXPECT_EQ(wave->Phase(), 0.0f);
    EXPECT_EQ(tap->advances, 360);

    auto* ripple = new cEffectRipple;
    cDrawBlock block{};
    for (int k = 0; k < 1799; ++k) ripple->Advance(&block);
    EXPECT_NEAR(ripple->Phase(), 359.8f, 0.01f);
    // At 0.2 a step, 1800 steps add up to 360 only within rounding and may stop just short of it.
    // One more step makes the wrap certain either way.
    for (int k = 0; k < 2; ++k) ripple->Advance(&block);
    EXPECT_LT(ripple->Phase(), 1.0f);
    // This object never went through use(), so no renderer owns it.
    delete ripple;

    // The swirl wraps too, so its phase never stops growing in float.
    cEffectSwirl swirl;
    for (int k = 0; k < 1440; ++k) swirl.Advance(&block);
    EXPECT_LT(swirl.Phase(), 1.0f);
}

TEST_F(EffectWarps, NoiseDrawsItsGhostsFromTheSharedGeneratorInOrder) {
    use(new cEffectNoise);
    white_corners();
    // Seeded after the effect is made, so that only values taken by the two draws are counted.
    pf::srand(77);
    draw(0, 0, 3, 200, 100, 64, 32, picture.get());  // the first draw makes one ghost
    draw(0, 0, 3, 200, 100, 64, 32, picture.get());
    // The value that follows the draws; the replay below must arrive at the same one, which shows
    // that it took just as many.
    const int next_drawn = pf::rand();

    pf::srand(77);
    std::vector<std::pair<int, int>> want;  // sprite and ghost positions, in order
    for (int d = 0; d < 2; ++d) {
        const int ghosts = d == 0 ? 1 : 3;
        // On the first pass the remainder by 1 is 0 whatever comes, yet the value is still taken
        // and has to be replayed.
        const int count = pf::rand() % ghosts + 1;
        want.emplace_back(200, 100);
        // The effect takes one value between the sprite and its ghosts; the result is not checked,
        // but skipping it would shift all later positions.
        pf::rand();
        for (int k = 0; k < count; ++k) {
            // The range widens every second ghost: k = 0 gives offsets from -2 to 1, k = 2 from -3
            // to 1. The x offset takes its value before the y offset.
            const int half = k / 2, m = half + 4;
            const int ox = pf::rand() % m - half - 2;
            const int oy = pf::rand() % m - half - 2;
            want.emplace_back(200 + ox, 100 + oy);
        }
        pf::rand();  // Advance: the next phase
    }
    ASSERT_EQ(tap->tiles.size(), want.size());
    for (size_t k = 0; k < want.size(); ++k) {
        EXPECT_EQ(tap->tiles[k].left(), float(want[k].first)) << k;
        EXPECT_EQ(tap->tiles[k].top(), float(want[k].second)) << k;
    }
    // Ghosts are white, more opaque at the top.
    EXPECT_EQ(tap->tiles.back().corners[0], 0x80FFFFFFu);
    EXPECT_EQ(tap->tiles.back().corners[3], 0x20FFFFFFu);
    // The draws took no other values.
    EXPECT_EQ(pf::rand(), next_drawn);
}

TEST_F(EffectWarps, NoiseWithoutGhostsStillMakesOne) {
    use(new cEffectNoise);
    // p2 = 0 asks for no ghosts, and a remainder by 0 would be undefined. Three draws of the
    // sprite and one ghost give 6 tiles.
    for (int k = 0; k < 3; ++k) draw(5, 10, 0, 0, 0, 64, 32, picture.get());
    EXPECT_EQ(tap->tiles.size(), 6u);
}

TEST_F(EffectWarps, AWarpedTranslucentSpriteBlendsEachPixelOnce) {
    // A half-transparent grey sprite over black, warped without folding: every pixel is either
    // untouched or blended exactly once, also where cells and tiles meet.
    cVisual grey;
    ASSERT_TRUE(grey.Create(256, 256, pf::gfx::D3DPOOL_MANAGED));
    for (int t = 0; t < 1; ++t) {
        pf::gfx::D3DLOCKED_RECT rect{};
        grey.GetTile(0)->GetTexture()->LockRect(0, &rect, nullptr, 0);
        for (int k = 0; k < 256 * 256; ++k) static_cast<u32*>(rect.pBits)[k] = 0x80C8C8C8u;
        grey.GetTile(0)->GetTexture()->UnlockRect(0);
    }
    struct Case {
        cEffect* effect;
        i32 p0, p1, p2;
    };
    const Case cases[] = {{new cEffectPlainForTest, 0, 0, 0}, {new cEffectWave, 24, 0, 0}, {new cEffectWaveX, 30, 200, 0}, {new cEffectRipple, 7, 3, 0},
                          {new cEffectSwirl, 300, 200, 2}, {new cEffectTwirl, 200, 0, 0}};
    // 200 * 128 / 255 rounds to 100. A pixel blended twice would come to about 150, so it cannot
    // be mistaken for either allowed value.
    const u32 once = (0xC8u * 0x80 + 127) / 255;
    for (const Case& c : cases) {
        g_d3d_device->Clear(0, nullptr, pf::gfx::D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        use(c.effect);
        for (int k = 0; k < 4; ++k) renderer->SetCornerColor(k, 128, 128, 128, 128);
        draw(c.p0, c.p1, c.p2, 200, 100, 256, 256, &grey);
        int blended = 0;
        for (u32 p : frame()) {
            const u32 g = p & 0xFF;
            ASSERT_TRUE(g == 0 || g == once) << typeid(*c.effect).name() << " " << g;
            blended += g == once;
        }
        // Guards against passing on an empty frame, since untouched pixels are allowed above; the
        // unwarped sprite covers 65536 pixels.
        EXPECT_GT(blended, 10000);
    }
}

}  // namespace
