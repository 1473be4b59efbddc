// The effects that no number uses, each installed into a free slot by the test: their state over
// pinned clocks and seeded random numbers, the vertices they move, the 3-D calls of the glass
// effect, and all of them drawn into one contact sheet. To regenerate the picture on purpose:
//   TRK_UPDATE_GOLDEN=1 build/default/tests/test_graphics --gtest_filter='UnregisteredEffects.ContactSheet*'
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "../scene/golden.h"
#include "effect_tap.h"
#include "graphics/effects/unregistered.h"
#include "platform/gfx/adapter.h"
#include "platform/os/clock.h"
#include "platform/os/rand.h"

using namespace pf::gfx;

namespace {

class UnregisteredEffects : public EffectTest {
protected:
    // Returns the concrete type so that a test can call getters such as GetCurrent or GetLevel. No
    // test deletes the pointer.
    template <class E>
    E* install() {
        auto* e = new E;
        use(e);
        return e;
    }
    // The tests move time through Set and Advance, so elapsed times are exact. Set takes an
    // absolute time, which is why a test must add this base of 10000.
    pf::clock::ManualClock clock{10000};
};

float x_of(const cEffectTap::Tile& t, size_t k) { return t.after[k].x; }

}  // namespace

TEST_F(UnregisteredEffects, ColorFadeRunsFromWhiteToItsTargetOverItsDuration) {
    struct Step {
        pf::DWORD at;
        i32 value;
    };
    auto* fade = install<cEffectColorFade>();
    const i32 black[5] = {0, 0, 0, 1000, 0};
    renderer->SetEffectParam(kSlot, black);
    // The expected values fit a change truncated to whole numbers: 255 * 500 / 1000 gives 127 and
    // leaves 128, and 255 * 999 / 1000 gives 254 and leaves 1. Past the duration the target holds.
    for (const Step& s : {Step{0, 255}, Step{500, 128}, Step{999, 1}, Step{1000, 0}, Step{5000, 0}}) {
        SCOPED_TRACE(s.at);
        clock.Set(10000 + s.at);
        fade->Advance(nullptr);
        for (int c = 0; c < 3; ++c) EXPECT_EQ(fade->GetCurrent(c), s.value);
    }
    // A red that needs no change, or no duration: the target at once.
    const i32 red_done[5] = {255, 10, 20, 1000, 0}, no_time[5] = {5, 10, 20, 0, 0};
    for (const i32* p : {red_done, no_time}) {
        renderer->SetEffectParam(kSlot, p);
        fade->Advance(nullptr);
        EXPECT_EQ(fade->GetCurrent(0), p[0]);
        EXPECT_EQ(fade->GetCurrent(2), 20);
    }
    // The draw writes the channels as they are, with the corners' stored alpha: 128 stays 128.
    renderer->SetEffectParam(kSlot, black);
    // Only one Advance follows this step, and it must already show the half-way value, so the fade
    // is timed from SetEffectParam and not from the first Advance.
    clock.Advance(500);
    fade->Advance(nullptr);
    white_corners();
    renderer->SetCornerColor(2, 40, 128, 128, 128);
    draw(0, 0, 0, 0, 0, 64, 64, picture.get());
    ASSERT_FALSE(tap->tiles.empty());
    EXPECT_EQ(tap->tiles[0].corners[0], 0xFF808080u);
    // Corner 2 was stored with alpha 40, which comes out doubled as 80 (0x50), while the colour
    // 128 (0x80) is not doubled.
    EXPECT_EQ(tap->tiles[0].corners[2], 0x50808080u);
}

TEST_F(UnregisteredEffects, RainbowStepsEverySecondAndWavesItsRows) {
    auto* rainbow = install<cEffectRainbow>();
    cDrawBlock block{};
    rainbow->Advance(&block);  // the first call starts the clock
    EXPECT_EQ(rainbow->GetIndexA(), 0);
    clock.Advance(500);
    rainbow->Advance(&block);  // white half way to yellow
    EXPECT_EQ(rainbow->GetCurrent(0), 255);
    EXPECT_EQ(rainbow->GetCurrent(2), 128);
    // Each step is 1001, just over the second a colour lasts, so every Advance must move the index
    // by exactly one. The seventh wraps it to 0.
    for (int step = 1; step <= 7; ++step) {
        clock.Advance(1001);
        rainbow->Advance(&block);
        EXPECT_EQ(rainbow->GetIndexA(), step % 7);
    }
    EXPECT_EQ(rainbow->GetCurrent(0), 255);  // back at white
    EXPECT_EQ(rainbow->GetCurrent(1), 255);

    draw(0, 0, 0, 0, 0, 64, 64, picture.get());
    const cEffectTap::Tile& t = tap->tiles.at(0);
    // The wave may move y only, and the top and bottom rows must stay put so that the picture
    // keeps its outline.
    for (size_t k = 0; k < t.after.size(); ++k) {
        const float y = t.before[k].y;
        if (y == 0.0f || y == 64.0f) {
            EXPECT_EQ(t.after[k].y, y);
        }
        EXPECT_EQ(t.after[k].x, t.before[k].x);
    }
    // A 64 x 64 block has 5 vertices in a row, 16 apart, so this index is row 2, column 2: the
    // centre at (32, 32).
    EXPECT_NE(t.after.at(2 * 5 + 2).y, t.before[2 * 5 + 2].y);  // an inner row moved
}

TEST_F(UnregisteredEffects, JitterTakesAmplitudeThenFrequencyFromTheGenerator) {
    install<cEffectJitter>();
    // The same seed is set twice: once to read the two numbers here, once so that the effect draws
    // the same pair. Both sides must take amplitude first, or the values change places.
    pf::srand(7);
    const int amplitude = pf::rand() % 32, frequency = pf::rand() % 32;
    pf::srand(7);
    draw(0, 0, 0, 0, 0, 640, 32, picture.get());  // drawn with the initial wave, then advanced
    // Drops the tiles of the first draw, so that tile 0 below comes from the draw that uses the
    // random wave.
    tap->tiles.clear();
    draw(0, 0, 0, 0, 0, 640, 32, picture.get());
    const cEffectTap::Tile& t = tap->tiles.at(0);
    for (size_t k = 0; k < t.after.size(); ++k) {
        const float x = t.before[k].x, y = t.before[k].y;
        if (x == 0.0f || x == 640.0f) {
            EXPECT_EQ(x_of(t, k), x);
            continue;
        }
        // The shift depends on y alone, so a whole row moves together. At y = 16 the angle is
        // frequency + 32 degrees.
        const double want = x + amplitude * std::sin((y / 16.0f * float(frequency) + 32.0f) * kEffectDegToRad);
        EXPECT_NEAR(x_of(t, k), want, 1e-3);
    }
}

TEST_F(UnregisteredEffects, TileNoiseCoversTheScreenWithOneRandomBlock) {
    auto* noise = install<cEffectTileNoise>();
    pf::srand(3);
    // Each coordinate is 0, 64, 128 or 192, the corner of one 64 x 64 block of the picture.
    const int sx = pf::rand() % 4 * 64, sy = pf::rand() % 4 * 64;
    pf::srand(3);
    noise->Advance(nullptr);
    EXPECT_EQ(noise->GetSourceX(), sx);
    EXPECT_EQ(noise->GetSourceY(), sy);
    renderer->SetCurrentVisual(picture.get());
    // The position and size of 10 are not what gets covered: the checks below reach the last pixel
    // of the 640 x 480 screen.
    noise->Draw(renderer, 0, 0, 10, 10, 0, 0);
    const std::vector<u32> f = frame();
    // Every 64 x 64 tile shows texel (sx + dx, sy + dy) at alpha 155 over black.
    auto shown = [&](u32 texel) {
        // Adding 127 before dividing by 255 rounds to nearest: a channel of 100 gives 15500 / 255
        // = 60.8, shown as 61.
        const u32 r = (texel >> 16 & 255) * 155, g = (texel >> 8 & 255) * 155;
        return ((r + 127) / 255) << 16 | ((g + 127) / 255) << 8;
    };
    // The picture's texels carry their own x in red and y in green, so a colour tells which texel
    // was drawn. Pixel (330, 212) lies 10 and 20 into its tile and must show texel (sx + 10, sy +
    // 20).
    for (auto [x, y] : {std::pair{0, 0}, {63, 63}, {64 * 5 + 10, 64 * 3 + 20}, {639, 479}})
        EXPECT_EQ(f[y * 640 + x] & 0xFFFFFF, shown(u32(sx + x % 64) << 16 | u32(sy + y % 64) << 8)) << x << "," << y;
    renderer->SetCurrentVisual(nullptr);
    noise->Draw(renderer, 0, 0, 10, 10, 0, 0);  // no picture: untextured, no crash
}

TEST_F(UnregisteredEffects, PulseClimbsFallsAndClimbsAgain) {
    auto* pulse = install<cEffectPulse>();
    cDrawBlock block{};
    std::vector<i32> levels;
    for (int i = 0; i < 160; ++i) {
        pulse->Advance(&block);
        levels.push_back(pulse->GetLevel());
    }
    // The level moves by one for each Advance and turns one past its limits: up to 101 at index
    // 100, down to 49 at index 152, then up again.
    EXPECT_EQ(levels[0], 1);
    EXPECT_EQ(levels[100], 101);
    EXPECT_EQ(levels[101], 100);
    // The search starts at index 101 because the first climb begins at 1, below the lower turning
    // point.
    EXPECT_EQ(*std::min_element(levels.begin() + 101, levels.end()), 49);
    EXPECT_EQ(*std::max_element(levels.begin(), levels.end()), 101);
    EXPECT_EQ(levels[152], 49);
    EXPECT_EQ(levels[153], 50);
    block.p[0] = 2;  // other values hold it
    pulse->Advance(&block);
    EXPECT_EQ(pulse->GetLevel(), levels.back());
    block.p[0] = 1;  // restarts
    pulse->Advance(&block);
    EXPECT_EQ(pulse->GetLevel(), 0);
    EXPECT_FALSE(pulse->Animates(&block));
}

TEST_F(UnregisteredEffects, BendBulgesAboutTheCentreAndLeavesTinyBlocks) {
    install<cEffectBend>();
    draw(0, 10, 20, 100, 100, 64, 64, picture.get());
    const cEffectTap::Tile& t = tap->tiles.at(0);
    // Five vertices to a row, so this is row 2, column 1.
    const size_t k = 5 * 2 + 1;  // grid vertex (16, 32): screen (116, 132)
    ASSERT_FLOAT_EQ(t.before[k].x, 116);
    ASSERT_FLOAT_EQ(t.before[k].y, 132);
    // Here 132 / 32 * 10 is 41.25 degrees with a tangent near 0.877, so a vertex 16 left of the
    // centre at 132 moves to about 30 left, x = 102. Its y lies on the centre line and stays.
    const double t1 = std::tan(132.0f / 32.0f * 10.0f * kEffectDegToRad);
    const double t2 = std::tan(std::fabs(132.0f - 132.0f) / 32.0f * 20.0f * kEffectDegToRad);
    EXPECT_NEAR(t.after[k].x, (t1 + 1) * (116 - 132) + 132, 1e-3);
    EXPECT_NEAR(t.after[k].y, (t2 + 1) * (132 - 132) + 132, 1e-3);
    tap->tiles.clear();
    draw(0, 10, 20, 100, 100, 1, 64, picture.get());  // half of 1 is 0: unchanged
    for (size_t i = 0; i < tap->tiles.at(0).after.size(); ++i) {
        EXPECT_EQ(tap->tiles[0].after[i].x, tap->tiles[0].before[i].x);
        EXPECT_EQ(tap->tiles[0].after[i].y, tap->tiles[0].before[i].y);
    }
}

TEST_F(UnregisteredEffects, GlassSetsTheLightAndTransformsAndDrawsNoTriangle) {
    auto* glass = install<cEffectGlass>();
    ASSERT_NE(glass->GetBuffer(), nullptr);
    draw(0, 0, 0, 0, 0, 640, 480, picture.get());
    draw(0, 0, 0, 0, 0, 640, 480, picture.get());
    // Each draw uses the angle first and then adds one degree, so after two draws the angle is 2
    // but the world matrix still holds 1.
    EXPECT_FLOAT_EQ(glass->GetAngle(), 2.0f);
    cVBuffer* b = glass->GetBuffer();
    EXPECT_EQ(b->GetVertexCount(), 3u);
    EXPECT_EQ(b->GetIndexCount(), 1u);
    EXPECT_EQ(b->GetVerticesModel()[1].diffuse, 0x00FF0000u);
    EXPECT_FLOAT_EQ(std::fabs(b->GetVerticesModel()[2].nz), 1.0f);
    D3DMATRIX m;
    g_d3d_device->GetTransform(D3DTS_PROJECTION, &m);
    // The angle is in radians and just over pi, so its half passes a right angle and the scale is
    // negative, about -0.096.
    EXPECT_NEAR(m.m[0][0], 1.0 / std::tan(3.333f * 0.5f), 1e-5);
    EXPECT_FLOAT_EQ(m.m[2][3], 1.0f);
    g_d3d_device->GetTransform(D3DTS_VIEW, &m);
    EXPECT_FLOAT_EQ(m.m[3][2], 500.0f);   // the eye 500 in front of the origin
    EXPECT_FLOAT_EQ(m.m[1][1], -1.0f);    // upside down
    g_d3d_device->GetTransform(D3DTS_WORLD, &m);
    // The cosines of 0, 1 and 2 degrees differ by more than 1e-4, so this tolerance still tells
    // the draws apart.
    EXPECT_NEAR(m.m[1][1], std::cos(1.0 * 3.14159 / 180), 1e-6);  // the second draw's angle
    for (u32 p : frame()) ASSERT_EQ(p & 0xFFFFFF, 0u);  // no sprite, no triangle
    EXPECT_TRUE(tap->tiles.empty());

    // Must come before the construction below, since the constructor creates the vertex buffer. It
    // reports the failure in one message box and leaves the buffer null, and Draw has to cope with
    // that.
    inject_failure(Call::CreateVertexBuffer, 1, D3DERR_OUTOFVIDEOMEMORY);
    cEffectGlass broken;
    EXPECT_EQ(broken.GetBuffer(), nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "cEffectGlass::cEffectGlass : メモリが足りません。");
    broken.Draw(renderer, 0, 0, 10, 10, 0, 0);
}

TEST_F(UnregisteredEffects, ContactSheetOfEveryClass) {
    // TileNoise under everything; then each other class in a cell of 160 x 240, 40 steps on.
    pf::srand(11);
    white_corners();
    cEffectTileNoise noise;
    noise.Advance(nullptr);
    renderer->SetCurrentVisual(picture.get());
    noise.Draw(renderer, 0, 0, 0, 0, 0, 0);
    const i32 fade_to[5] = {40, 200, 90, 1000, 0};
    struct Cell {
        cEffect* effect;
        i32 p0, p1, p2;
    };
    auto* fade = new cEffectColorFade;
    // The effect is not in the slot yet, so its target is set directly.
    fade->SetParam(fade_to);
    // The order matters to the picture. Each cell moves the clock by 40 * 20 = 800, so the fade
    // must come first to be caught at 800 of 1000, near (83, 211, 123); one cell later it would be
    // over. The random numbers also run on from cell to cell.
    const Cell cells[] = {{fade, 0, 0, 0},           {new cEffectRainbow, 0, 0, 0}, {new cEffectGlass, 0, 0, 0},
                          {new cEffectJitter, 0, 0, 0}, {new cEffectPlainB, 0, 0, 0}, {new cEffectPulse, 0, 0, 0},
                          {new cEffectBend, 0, 2, 8}};
    for (size_t i = 0; i < std::size(cells); ++i) {
        renderer->SetEffect(kSlot, cells[i].effect);
        // Four cells to a row: cell 5 lands at x = 170, y = 250.
        const i32 x = 10 + i32(i % 4) * 160, y = 10 + i32(i / 4) * 240;
        cDrawBlock block{};
        block.p[0] = cells[i].p0;
        for (int step = 0; step < 40; ++step) {
            clock.Advance(20);
            cells[i].effect->Advance(&block);
        }
        // Resets the corner colours, so that a cell does not inherit those of the one before.
        white_corners();
        draw(cells[i].p0, cells[i].p1, cells[i].p2, x, y, 140, 220, picture.get(), 40, 20);
    }
    expect_golden(frame(), "effects_unregistered.png", 40);
}
