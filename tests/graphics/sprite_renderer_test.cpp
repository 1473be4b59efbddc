/*
 * Checks how the sprite renderer routes a draw: SetDrawBlock chooses an effect number and its
 * parameters, and Draw then goes through that effect or falls back to a plain draw. The spy
 * registered by the fixture shows which path was taken and what block and vertices it received.
 * The remaining tests cover the state that shapes a draw: corner colours, scale, centre, rotation
 * and mesh cell size. The fixture has already opened a scene, so the tests draw and read back
 * directly.
 */
#include "graphics/sprite_renderer.h"

#include <gtest/gtest.h>

#include "sprite_spy.h"

namespace {

using SpriteRenderer = RendererTest;

TEST_F(SpriteRenderer, EffectDrawsWithItsOwnBlockAndAdvancesOnce) {
    // At 32 pixels a 101 x 51 draw spans several cells, yet the effect must advance once for the
    // whole draw, not once per cell.
    renderer->SetCellSize(32, 32);
    spy_draw(nullptr, 10, 20, 101, 51, 3, 4);
    EXPECT_EQ(spy->draws, 1);
    EXPECT_EQ(spy->advances, 1);
    const cDrawBlock& b = spy->drawn_block;
    EXPECT_EQ(b.effect, kSpySlot);
    EXPECT_EQ(b.p[0], 1);
    EXPECT_EQ(b.p[2], 3);
    // Parameters after the three that spy_draw names are zero.
    EXPECT_EQ(b.p[3], 0);
    EXPECT_EQ(b.x, 10);
    EXPECT_EQ(b.w, 101);
    // The centre uses whole halves: 10 + 101 / 2 = 60 and 20 + 51 / 2 = 45.
    EXPECT_EQ(b.centre_x, 60);
    EXPECT_EQ(b.centre_y, 45);
    EXPECT_EQ(b.cell_w, 32);
    EXPECT_EQ(spy->advanced_block.tile_w, 101);
    // The block of a draw does not outlive it.
    EXPECT_EQ(renderer->GetCurrentBlock(), nullptr);
    EXPECT_EQ(renderer->GetCurrentEffect(), nullptr);
}

TEST_F(SpriteRenderer, NumbersWithoutAnObjectDrawPlainly) {
    const i32 p[DRAW_BLOCK_PARAMS] = {1};
    struct Case {
        i32 number;
        const i32* params;
    };
    // The spy's own number with null parameters must also draw plainly, just like 0, numbers with
    // no effect behind them and a negative number.
    const Case cases[] = {{0, p}, {kSpySlot, nullptr}, {10, p}, {150, p}, {-3, p}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        renderer->SetDrawBlock(c.number, c.params);
        renderer->Draw(nullptr, 0, 0, 8, 8, 0, 0);
        EXPECT_EQ(spy->draws, 0);
        EXPECT_EQ(spy->advances, 0);
    }
    // A plain draw still reached the screen.
    const std::vector<u32> back = g_d3d_device->read_back_buffer();
    // The draw is 8 pixels wide from x = 0, so pixel 0 is lit and pixel 8 is the first one still
    // black.
    EXPECT_EQ(back[0], 0xFFFFFFFFu);
    EXPECT_EQ(back[8], 0xFF000000u);

    // SetParam reads exactly five values, so the array must hold that many.
    const i32 five[5] = {1, 2, 3, 4, 5};
    renderer->SetEffectParam(150, five);
    renderer->SetEffectParam(-1, five);
    EXPECT_TRUE(spy->params.empty());
    renderer->SetEffectParam(kSpySlot, five);
    EXPECT_EQ(spy->params, (std::vector<i32>{1, 2, 3, 4, 5}));
}

TEST_F(SpriteRenderer, CornerChannelsAreDoubledAndClamped) {
    struct Case {
        i32 unit;
        i16 stored;
    };
    const Case cases[] = {{128, 255}, {100, 200}, {200, 255}, {0, 0}, {-32, 0}, {-1000, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        renderer->SetCornerColor(1, c.unit, c.unit, 64, 1);
        const cRendererCorner& k = renderer->GetCorner(1);
        EXPECT_EQ(k.a, c.stored);
        EXPECT_EQ(k.r, c.stored);
        // The channels are widened to u32 before the shift, because 255 << 24 does not fit a
        // signed int. The fixed part is green 64 doubled to 0x80 and blue 1 doubled to 2; a unit
        // of 100 packs to 0xC8C88002.
        EXPECT_EQ(k.packed, static_cast<u32>(c.stored) << 24 | static_cast<u32>(c.stored) << 16 | 0x8002u);
    }
    // Held by value, so a stray write to corner 3 would show as a difference. Unlike in the sprite
    // batch, corner 4 does not stand for all corners here.
    const cRendererCorner before = renderer->GetCorner(3);
    renderer->SetCornerColor(4, 0, 0, 0, 0);
    renderer->SetCornerColor(-1, 0, 0, 0, 0);
    EXPECT_EQ(renderer->GetCorner(3).packed, before.packed);
    EXPECT_EQ(before.packed, 0xFFFFFFFFu);  // the initial colour
}

TEST_F(SpriteRenderer, DrawScaledStretchesFromTheTopLeft) {
    const i32 p[DRAW_BLOCK_PARAMS] = {0};
    renderer->SetDrawBlock(kSpySlot, p);
    renderer->DrawScaled(nullptr, 50, 60, 150, 50, 0, 0, 100, 100);
    EXPECT_EQ(renderer->GetScaleX(), 150);
    EXPECT_EQ(renderer->GetScaleY(), 50);
    // The centre moves to the top left corner, so stretching leaves that corner in place and the
    // far one lands at 50 + 150 = 200 and 60 + 50 = 110.
    EXPECT_EQ(renderer->GetCenterX(), 50);
    EXPECT_EQ(renderer->GetCenterY(), 60);
    ASSERT_EQ(spy->tiles.size(), 1u);
    EXPECT_FLOAT_EQ(spy->tiles[0].vertices.back().x, 200.0f);
    EXPECT_FLOAT_EQ(spy->tiles[0].vertices.back().y, 110.0f);

    // The spy is selected again, so a draw that slipped through with a size of 0 or -1 would raise
    // its count to 2.
    renderer->SetDrawBlock(kSpySlot, p);
    renderer->DrawScaled(nullptr, 0, 0, 10, 10, 0, 0, 0, 10);
    renderer->DrawScaled(nullptr, 0, 0, 10, 10, 0, 0, 10, -1);
    EXPECT_EQ(spy->draws, 1);
}

TEST_F(SpriteRenderer, CellSizeThatOverflowsTheMeshIsRefused) {
    renderer->SetCellSize(8, 8);
    // A refused size leaves the earlier one, here 16, in force for both directions.
    EXPECT_EQ(renderer->GetCellWidth(), 16);
    renderer->SetCellSize(0, 16);
    EXPECT_EQ(renderer->GetCellWidth(), 16);
    renderer->SetCellSize(32, 64);
    EXPECT_EQ(renderer->GetCellWidth(), 32);
    EXPECT_EQ(renderer->GetCellHeight(), 64);
    spy_draw(nullptr, 0, 0, 256, 256, 0, 0);
    // 256 / 32 gives 8 columns and 256 / 64 gives 4 rows; a mesh has one more line of vertices
    // than cells each way.
    EXPECT_EQ(spy->tiles[0].vertices.size(), 9u * 5u);
}

TEST_F(SpriteRenderer, TransformedDrawOutsideADrawUsesTheTemplate) {
    const i32 p[DRAW_BLOCK_PARAMS] = {7};
    renderer->SetDrawBlock(kSpySlot, p);
    // Called directly instead of from inside an effect's Draw, which is the only time the spy is
    // current.
    renderer->DrawTransformed(nullptr, 0, 0, 16, 16, 0, 0, 1, 1);
    // No effect is current there, so the spy sees nothing, and nothing dangles afterwards.
    EXPECT_TRUE(spy->tiles.empty());
    EXPECT_EQ(renderer->GetCurrentBlock(), nullptr);
    EXPECT_EQ(g_d3d_device->read_back_buffer()[0], 0xFFFFFFFFu);
}

TEST_F(SpriteRenderer, MirroredSpritesAreCulled) {
    struct Case {
        i32 rx, ry, sx, sy;
        bool drawn;
    };
    // One mirrored axis reverses the winding and the sprite is culled. Two mirrored axes amount to
    // a half turn, which restores the winding, so -100, -100 is drawn.
    const Case cases[] = {{0, 0, 100, 100, true}, {0, 180, 100, 100, false}, {180, 0, 100, 100, false},
                          {0, 0, -100, 100, false}, {0, 0, -100, -100, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rx << " " << c.ry << " " << c.sx << " " << c.sy);
        g_d3d_device->Clear(0, nullptr, pf::gfx::D3DCLEAR_TARGET, 0xFF000000u, 0, 0);
        // The centre is the middle of the 20 x 20 sprite, so a flipped one still covers pixel (50,
        // 50) and only culling can leave it black.
        renderer->SetCenter(50, 50);
        renderer->SetRotation(c.rx, c.ry, 0);
        renderer->SetScale(c.sx, c.sy);
        renderer->SetDrawBlock(0, nullptr);
        renderer->Draw(nullptr, 40, 40, 20, 20, 0, 0);
        EXPECT_EQ(g_d3d_device->read_back_buffer()[50 * 640 + 50] == 0xFFFFFFFFu, c.drawn);
    }
}

}  // namespace
