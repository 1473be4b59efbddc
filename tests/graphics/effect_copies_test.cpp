// The effects that draw copies, blocks and particles: the recorded sub-draws with their centre,
// scale and corners, mosaic pixels through the coordinate texture, and the rain's particles.
#include <gtest/gtest.h>

#include "effect_tap.h"
#include "graphics/effects/copies.h"
#include "graphics/effects/rain.h"
#include "graphics/mesh_draw.h"

namespace {

using EffectCopies = EffectTest;

u32 alpha(const cEffectTap::Tile& t) { return t.corners[0] >> 24; }

// A 600 x 300 picture (3 x 2 tiles) of translucent texels, the tiles' alphas differing.
bool create_wide(cVisual& wide) {
    if (!wide.Create(600, 300, pf::gfx::D3DPOOL_MANAGED)) return false;
    for (i32 t = 0; t < wide.TilesX() * wide.TilesY(); ++t) {
        pf::gfx::D3DLOCKED_RECT rect{};
        wide.GetTile(t)->GetTexture()->LockRect(0, &rect, nullptr, 0);
        for (u32 k = 0; k < 256 * 256; ++k)
            static_cast<u32*>(rect.pBits)[k] = ((k * 2654435761u) & 0x7F7F7F7Fu) + 0x40000000u * u32(t % 3);
        wide.GetTile(t)->GetTexture()->UnlockRect(0);
    }
    return true;
}

TEST_F(EffectCopies, ZoomEchoesGrowAboutTheScreenCentreAndFade) {
    struct Case {
        cEffect* effect;
        i32 p0, p1;
        std::vector<i32> scales;
        std::vector<u32> alphas;
        i32 final_scale;
    };
    const Case cases[] = {
        {new cEffectZoomEcho, 3, 0, {100, 103, 109}, {255, 192, 128}, 109},
        // From the fifth copy on the copies are transparent; the scale still grows.
        {new cEffectZoomEcho, 6, 0, {100, 106, 118, 136}, {255, 192, 128, 64}, 190},
        {new cEffectZoomEcho2, 3, 3, {100, 101, 104}, {255, 192, 128}, 104},
        {new cEffectZoomEcho2, 3, 0, {}, {}, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p0 << " " << c.p1);
        renderer->SetScale(100, 100);
        renderer->SetCenter(10, 10);
        use(c.effect);
        draw(c.p0, c.p1, 0, 100, 100, 64, 64, picture.get());
        ASSERT_EQ(tap->tiles.size(), c.scales.size());
        for (size_t k = 0; k < c.scales.size(); ++k) {
            EXPECT_EQ(tap->tiles[k].scale_x, c.scales[k]);
            EXPECT_EQ(tap->tiles[k].scale_y, c.scales[k]);
            EXPECT_EQ(tap->tiles[k].centre_x, 320);
            EXPECT_EQ(alpha(tap->tiles[k]), c.alphas[k]);
        }
        // What the effect set stays set for whoever draws next.
        EXPECT_EQ(renderer->GetScaleX(), c.final_scale);
    }
}

TEST_F(EffectCopies, TrailAndBlurPlaceTheirCopies) {
    struct Case {
        cEffect* effect;
        i32 p0, p1, x;
        std::vector<float> lefts;
        std::vector<u32> alphas;
    };
    const Case cases[] = {
        {new cEffectTrail, 4, 10, 100, {100, 110, 140, 190}, {255, 96, 64, 32}},
        {new cEffectTrail, 4, 10, 600, {600, 610, 640}, {255, 96, 64}},  // a copy past 640 ends it
        {new cEffectBlurX, 4, 0, 100, {110, 90, 107, 93, 105, 95, 102, 98}, {255, 255, 192, 192, 128, 128, 64, 64}},
        {new cEffectBlurX, 0, 0, 100, {100}, {200}},  // the sprite's own corners
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << typeid(*c.effect).name() << " " << c.p0 << " " << c.x);
        for (int k = 0; k < 4; ++k) renderer->SetCornerColor(k, 100, 128, 128, 128);
        use(c.effect);
        draw(c.p0, c.p1, 0, c.x, 50, 16, 16, picture.get());
        ASSERT_EQ(tap->tiles.size(), c.lefts.size());
        for (size_t k = 0; k < c.lefts.size(); ++k) {
            EXPECT_EQ(tap->tiles[k].left(), c.lefts[k]) << k;
            EXPECT_EQ(alpha(tap->tiles[k]), c.alphas[k]) << k;
        }
    }
}

TEST_F(EffectCopies, GlowDrawsTurnedDiagonalCopies) {
    use(new cEffectGlow);
    draw(0, 0, 0, 30, 40, 16, 16, picture.get());
    ASSERT_EQ(tap->tiles.size(), 4u);
    for (const auto& t : tap->tiles) EXPECT_EQ(t.left(), 30.0f);

    use(new cEffectGlow);
    draw(1, 0, 0, 0, 0, 16, 16, picture.get());
    ASSERT_EQ(tap->tiles.size(), 16u);
    // Direction (-1, -1) turned by 0, 90, 180 and 270 degrees about the screen origin, truncated.
    const float want[4][2] = {{-1, -1}, {-1, 0}, {0, 1}, {1, 0}};
    const u32 alphas[4] = {255, 128, 84, 64};
    for (int m = 0; m < 4; ++m) {
        EXPECT_EQ(tap->tiles[m].left(), want[m][0]) << m;
        EXPECT_EQ(tap->tiles[m].top(), want[m][1]) << m;
        EXPECT_EQ(alpha(tap->tiles[m]), alphas[m]) << m;
    }
    EXPECT_EQ(alpha(tap->tiles[12]), 64u);  // direction 3, unturned: 128 / 4
}

TEST_F(EffectCopies, GridFillsTheScreenWithScaledCopies) {
    cVisual screen;
    ASSERT_TRUE(screen.Create(640, 480, pf::gfx::D3DPOOL_MANAGED));
    use(new cEffectGrid);
    draw(0, 50, 50, 0, 0, 640, 480, &screen);
    std::vector<std::pair<i32, i32>> centres;
    for (const auto& t : tap->tiles) {
        EXPECT_EQ(t.scale_x, 50);
        if (centres.empty() || centres.back() != std::make_pair(t.centre_x, t.centre_y))
            centres.emplace_back(t.centre_x, t.centre_y);
    }
    ASSERT_EQ(centres.size(), 16u);
    EXPECT_EQ(centres[0], std::make_pair(-480, -360));
    EXPECT_EQ(centres[1], std::make_pair(-480, -120));
    EXPECT_EQ(centres[15], std::make_pair(480, 360));
    EXPECT_EQ(tap->tiles[0].left(), -480.0f);

    for (i32 p : {0, 10}) {
        use(new cEffectGrid);
        draw(0, p, 50, 0, 0, 64, 48, &screen);  // a cell of no width draws nothing
        EXPECT_EQ(tap->tiles.empty(), p == 0);
    }
}

TEST_F(EffectCopies, MosaicBlocksShowTheTexelOfTheirTopLeftSourcePoint) {
    use(new cEffectMosaic);
    draw(0, 0, 0, 0, 0, 64, 64, picture.get(), 3, 5);
    EXPECT_EQ(tap->tiles.size(), 81u);  // 9 x 9 blocks of 8 pixels, one beyond each edge
    const std::vector<u32> f = frame();
    auto at = [&](int x, int y) { return f[y * 640 + x] & 0xFFFF00; };
    // Block (1, 2) at (8..15, 16..23) shows texel (3 + 8, 5 + 16); blocks touch.
    for (int y = 16; y < 24; ++y)
        for (int x = 8; x < 16; ++x) ASSERT_EQ(at(x, y), (11u << 16 | 21u << 8)) << x << "," << y;
    EXPECT_EQ(at(70, 70), (67u << 16 | 69u << 8));

    // Blocks of 32 pixels: a texel step per 16-pixel cell, so one block shows two texels a row.
    g_d3d_device->Clear(0, nullptr, pf::gfx::D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    use(new cEffectMosaic);
    draw(64, 0, 0, 0, 0, 64, 64, picture.get());
    const std::vector<u32> g = frame();
    EXPECT_EQ(g[5 * 640 + 5] & 0xFFFF00, 0u);
    EXPECT_EQ(g[5 * 640 + 20] & 0xFFFF00, 1u << 16);
    EXPECT_EQ(g[20 * 640 + 20] & 0xFFFF00, (1u << 16 | 1u << 8));
    EXPECT_EQ(g[5 * 640 + 40] & 0xFFFF00, 32u << 16);

    use(new cEffectMosaic);
    cVisual screen;
    ASSERT_TRUE(screen.Create(640, 480, pf::gfx::D3DPOOL_MANAGED));
    draw(10, 0, 0, 0, 0, 640, 480, &screen);
    EXPECT_EQ(tap->tiles.size(), 81u * 61u);
}

TEST_F(EffectCopies, MosaicBlocksDrawnTogetherGiveTheBytesOfBlocksDrawnOneByOne) {
    cVisual wide;
    ASSERT_TRUE(create_wide(wide));
    struct Case {
        i32 p0, rot, scale, x, y, w, h, sx, sy;
        bool tinted, textured;
    };
    const Case cases[] = {
        {0, 0, 100, 0, 0, 600, 300, 0, 0, false, true},     {16, 0, 100, 13, 7, 400, 290, 37, 5, true, true},
        {33, 0, 100, -20, 30, 500, 200, 250, 60, false, true}, {64, 20, 100, 50, 40, 300, 250, 0, 0, true, true},
        {20, 0, 130, 100, 50, 256, 200, 300, 100, true, true}, {0, 10, 90, 30, 30, 200, 150, 0, 0, true, false},
        {600, 0, 100, 0, 0, 600, 300, 0, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p0 << " " << c.rot << " " << c.scale);
        std::vector<u32> frames[2];
        for (int pass = 0; pass < 2; ++pass) {
            g_d3d_device->Clear(0, nullptr, pf::gfx::D3DCLEAR_TARGET, 0xFF204060, 1.0f, 0);
            // Pass 0 lets the mosaic draw its blocks together; behind a tap they go one by one.
            if (pass == 0) {
                renderer->SetEffect(kSlot, new cEffectMosaic);
            } else {
                use(new cEffectMosaic);
            }
            renderer->SetCenter(c.x + c.w / 2, c.y + c.h / 2);
            renderer->SetRotation(0, 0, c.rot);
            renderer->SetScale(c.scale, c.scale);
            for (int k = 0; k < 4; ++k) renderer->SetCornerColor(k, c.tinted ? 40 * k : 128, 128, 30 * k, 128);
            draw(c.p0, 0, 0, c.x, c.y, c.w, c.h, c.textured ? &wide : nullptr, c.sx, c.sy);
            frames[pass] = frame();
        }
        EXPECT_EQ(frames[0], frames[1]);
        EXPECT_FALSE(tap->tiles.empty());
    }
}

// Blocks `pitch` apart over the sprite, drawn together (DrawBlocks) or one by one as
// DrawTransformed draws each.
class cBlockProbe : public cEffectBase {
public:
    cBlockProbe(bool together, i32 pitch, i32 size) : m_together(together), m_pitch(pitch), m_size(size) {}
    void Draw(cSpriteRenderer* r, i32 x, i32 y, i32 w, i32 h, i32 sx, i32 sy) override {
        const i32 cols = w / m_pitch + 1, rows = h / m_pitch + 1;
        if (m_together) {
            cMeshDraw().DrawBlocks(r, x, y, m_pitch, m_size, cols, rows, sx, sy);
            return;
        }
        for (i32 row = 0; row < rows; ++row)
            for (i32 k = 0; k < cols; ++k)
                cMeshDraw().DrawTransformed(r, x + k * m_pitch, y + row * m_pitch, m_size, m_size, sx + k * m_pitch,
                                            sy + row * m_pitch, 1, 1);
    }

private:
    bool m_together;
    i32 m_pitch, m_size;
};

TEST_F(EffectCopies, BlocksOfAnyPitchDrawnTogetherGiveTheBytesOfBlocksDrawnOneByOne) {
    // Translucent texels and corners, so that blocks drawn over one another in another order
    // give other bytes; source points crossing the tiles of a 3 x 2 tile picture.
    cVisual wide;
    ASSERT_TRUE(create_wide(wide));
    struct Case {
        i32 pitch, size, rot, scale, x, y, w, h, sx, sy;
    };
    const Case cases[] = {
        {8, 7, 0, 100, 0, 0, 600, 300, 0, 0},       // side by side, as the mosaic draws them
        {8, 8, 0, 100, 3, 5, 500, 280, 37, 5},      // a pixel over the next block
        {8, 12, 0, 100, -20, 30, 500, 200, 250, 60},  // far over
        {6, 20, 0, 100, 10, 10, 300, 250, 100, 20},   // three cells a block, over two others
        {12, 7, 0, 100, 0, 0, 600, 300, 250, 250},  // gaps between
        {17, 16, 0, 100, 40, 20, 400, 260, 200, 0},  // cells that end at the block's edge
        {9, 8, 15, 100, 50, 40, 300, 250, 0, 0},    // turned
        {9, 8, 0, 130, 100, 50, 256, 200, 300, 10},  // scaled
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pitch << " " << c.size << " " << c.rot << " " << c.scale);
        std::vector<u32> frames[2];
        for (int pass = 0; pass < 2; ++pass) {
            g_d3d_device->Clear(0, nullptr, pf::gfx::D3DCLEAR_TARGET, 0xFF204060, 1.0f, 0);
            renderer->SetEffect(kSlot, new cBlockProbe(pass == 0, c.pitch, c.size));
            renderer->SetCenter(c.x + c.w / 2, c.y + c.h / 2);
            renderer->SetRotation(0, 0, c.rot);
            renderer->SetScale(c.scale, c.scale);
            for (int k = 0; k < 4; ++k) renderer->SetCornerColor(k, 100, 128, 30 * k, 128);
            draw(0, 0, 0, c.x, c.y, c.w, c.h, &wide, c.sx, c.sy);
            frames[pass] = frame();
        }
        EXPECT_EQ(frames[0], frames[1]);
        std::size_t changed = 0;
        for (u32 p : frames[0]) changed += p != 0xFF204060u;
        EXPECT_GT(changed, 20000u);
    }
}

// The rain as a fresh generator says it must stand after `steps` updates of n particles.
std::vector<cRainParticle> expected_rain(unsigned seed, int n, int steps) {
    std::vector<cRainParticle> p(RAIN_PARTICLES, cRainParticle{});
    pf::srand(seed);
    for (int s = 0; s < steps; ++s)
        for (int i = 0; i < n; ++i) {
            if (!p[i].active) {
                if (pf::rand() % 10 != 0) continue;
                p[i].active = 1;
                p[i].length = u16(pf::rand() % 64 + 128);
                p[i].x = pf::rand() % 640;
                p[i].y = -p[i].length;
                p[i].alpha = u16(pf::rand() % 128);
                p[i].speed = u16(p[i].length / 2);
            } else if (p[i].y > 480) {
                p[i].active = 0;
            } else {
                p[i].y += p[i].speed;
            }
        }
    return p;
}

TEST_F(EffectCopies, RainFallsFromTheSharedGeneratorInOrder) {
    auto* rain = new cEffectRain;
    use(rain);
    pf::srand(9);
    for (int s = 0; s < 40; ++s) draw(1000, 0, 0, 0, 0, 640, 480);  // p0 beyond 400 updates all 400
    const std::vector<cRainParticle> want = expected_rain(9, RAIN_PARTICLES, 40);
    for (int i = 0; i < RAIN_PARTICLES; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(rain->Particle(i).active, want[i].active);
        if (!want[i].active) continue;
        EXPECT_EQ(rain->Particle(i).x, want[i].x);
        EXPECT_EQ(rain->Particle(i).y, want[i].y);
        EXPECT_EQ(rain->Particle(i).length, want[i].length);
        EXPECT_EQ(rain->Particle(i).alpha, want[i].alpha);
    }
    EXPECT_GT(rain->ActiveCount(), 100);
    EXPECT_TRUE(tap->tiles.empty());  // the sprite itself is never drawn
}

TEST_F(EffectCopies, RainDrawsItsLinesAndStopsOrFreezes) {
    auto* rain = new cEffectRain;
    use(rain);
    pf::srand(3);
    // One drop, followed until it is on the screen.
    for (int s = 0; s < 300 && !(rain->Particle(0).active && rain->Particle(0).y >= 0); ++s)
        draw(1, 0, 0, 0, 0, 640, 480);
    const cRainParticle drop = rain->Particle(0);
    ASSERT_EQ(drop.active, 1);

    // Frozen: still drawn where it stands, over black, white at its alpha, rows y .. y + length.
    g_d3d_device->Clear(0, nullptr, pf::gfx::D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    draw(1, 0, 2, 0, 0, 640, 480);
    EXPECT_EQ(rain->Particle(0).y, drop.y);
    const std::vector<u32> f = frame();
    const u32 grey = (255u * drop.alpha + 127) / 255;
    const int bottom = std::min(drop.y + drop.length, 479);
    if (drop.y >= 0) {
        EXPECT_EQ(f[drop.y * 640 + drop.x] & 0xFF, grey);
        if (drop.y > 0) {
            EXPECT_EQ(f[(drop.y - 1) * 640 + drop.x] & 0xFF, 0u);
        }
    }
    EXPECT_EQ(f[bottom * 640 + drop.x] & 0xFF, grey);
    renderer->TakeAnimated();

    // p2 = 1 clears the rain at once; the next frame shows no line.
    draw(1, 0, 1, 0, 0, 640, 480);
    EXPECT_EQ(rain->ActiveCount(), 0);
    EXPECT_TRUE(renderer->TakeAnimated());  // the frame still showed the line
    g_d3d_device->Clear(0, nullptr, pf::gfx::D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    draw(1, 0, 1, 0, 0, 640, 480);
    EXPECT_FALSE(renderer->TakeAnimated());
    for (u32 p : frame()) ASSERT_EQ(p & 0xFFFFFF, 0u);
}

}  // namespace
