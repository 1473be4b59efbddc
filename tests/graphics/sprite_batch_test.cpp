/*
 * Checks the CPU side of a sprite batch (clamping, corner positions, texture coordinates, packed
 * colours, indices) and then what a test device draws from it. Most tests create the device, size
 * the batch with Create, add quads or one grid, and read the vertex buffer or the back buffer.
 * Capacity is fixed by Create, so the tests also cover refusal when it is used up and reuse after
 * Reset. Pixel tests clear, draw inside one scene and read back after EndScene.
 */
#include "graphics/sprite_batch.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "device_fixture.h"
#include "graphics/vbuffer.h"

using namespace pf;
using namespace pf::gfx;

namespace {

using SpriteBatchTest = DeviceTest;

TEST(SpriteBatchMath, DoubleClamp) {
    struct Case { i32 in, out; };
    // Values are doubled, then limited to 0..255: 127 gives 254, while 128 would give 256 and
    // stops at 255. Negative input ends at 0.
    for (Case c : {Case{128, 255}, {100, 200}, {0, 0}, {127, 254}, {300, 255}, {-5, 0}}) {
        EXPECT_EQ(double_clamp255(c.in), c.out) << c.in;
    }
}

TEST_F(SpriteBatchTest, QuadVerticesIndicesAndColours) {
    create_ready();
    cSpriteBatch batch;
    ASSERT_TRUE(batch.Create(4));
    // Corner number 4 sets all four corners at once, so it has to come before the call that
    // changes corner 2 alone. The arguments are red, green, blue, alpha; 10, 20, 30, 40 pack to
    // 0x280A141E with alpha on top.
    batch.SetColor(4, 10, 20, 30, 40);
    batch.SetColor(2, 256 + 1, 2, 3, 4);  // values are taken mod 256
    batch.SetColor(5, 99, 99, 99, 99);    // no such corner
    ASSERT_TRUE(batch.AddQuad(10, 20, 30, 40, 0, 0, 30, 40, 0));
    const cVertexScreen* v = batch.GetBuffer()->GetVerticesScreen();
    // Corners run clockwise from the top left. With no SetTextureSize yet, texels are divided by
    // 256: 30 / 256 = 0.1171875 and 40 / 256 = 0.15625.
    const float xs[4] = {10, 40, 40, 10}, ys[4] = {20, 20, 60, 60};
    const float us[4] = {0, 0.1171875f, 0.1171875f, 0}, vs[4] = {0, 0, 0.15625f, 0.15625f};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(v[k].x, xs[k]);
        EXPECT_EQ(v[k].y, ys[k]);
        EXPECT_EQ(v[k].z, 0.0f);
        EXPECT_EQ(v[k].rhw, 1.0f);
        EXPECT_EQ(v[k].u, us[k]);
        EXPECT_EQ(v[k].v, vs[k]);
        EXPECT_EQ(v[k].diffuse, k == 2 ? 0x04010203u : 0x280A141Eu);
    }
    // The fraction of the size is dropped: 256 / 512 is exactly 0.5, where 256 / 512.9 would miss
    // it.
    batch.SetTextureSize(512.9f, 128);
    ASSERT_TRUE(batch.AddQuad(0, 0, 8, 8, 256, 64, 256, 64, 0));
    // v was fetched before the second quad was added, so this also relies on the vertex storage
    // staying in place between adds.
    EXPECT_EQ(v[4].u, 0.5f);
    EXPECT_EQ(v[5].u, 1.0f);
    EXPECT_EQ(v[6].v, 1.0f);
    const u16* idx = batch.GetBuffer()->GetIndices();
    // Each quad is split along the diagonal from corner 1 to corner 3, and the second quad repeats
    // the pattern with 4 added.
    const u16 want[12] = {0, 1, 3, 1, 2, 3, 4, 5, 7, 5, 6, 7};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(idx[i], want[i]) << i;
    EXPECT_EQ(batch.GetBuffer()->GetVertexCount(), 8u);
    EXPECT_EQ(batch.GetBuffer()->GetIndexCount(), 12u);
}

TEST_F(SpriteBatchTest, RotationAboutTheCentre) {
    create_ready();
    cSpriteBatch batch;
    ASSERT_TRUE(batch.Create(1));
    // The pivot is (320, 240) and the first corner starts 10 to its right. With y pointing down,
    // 90 degrees turns clockwise on screen, so that corner ends 10 below the pivot.
    ASSERT_TRUE(batch.AddQuadEx(330, 240, 10, 10, 0, 0, 10, 10, 320, 240, 90));
    const cVertexScreen& c0 = batch.GetBuffer()->GetVerticesScreen()[0];
    EXPECT_NEAR(c0.x, 320, 1e-3);
    EXPECT_NEAR(c0.y, 250, 1e-3);
}

TEST_F(SpriteBatchTest, FullBatchRefusesAndDrawsWhatItHolds) {
    create_ready();
    cSpriteBatch batch;
    ASSERT_TRUE(batch.Create(256));
    batch.SetColor(4, 255, 255, 255, 255);
    // 32 quads to a row, 20 pixels apart, make 8 rows. The 10 x 10 quads never overlap, so the lit
    // pixels can be counted as 256 * 100. The integer division q / 32 gives the row.
    for (int q = 0; q < 256; ++q) ASSERT_TRUE(batch.AddQuad(float(q % 32) * 20, float(q / 32) * 20, 10, 10, 0, 0, 0, 0, 0));
    EXPECT_FALSE(batch.AddQuad(0, 0, 10, 10, 0, 0, 0, 0, 0));
    EXPECT_EQ(batch.GetQuadCount(), 256u);
    IDirect3DDevice8* dev = g_d3d_device;
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);  // both triangles must face the viewer
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 0, 0);
    dev->BeginScene();
    batch.Draw();
    dev->EndScene();
    std::vector<u32> px = dev->read_back_buffer();
    int lit = 0;
    for (u32 p : px) lit += (p & 0xFFFFFF) == 0xFFFFFF;
    EXPECT_EQ(lit, 256 * 100);
    batch.Reset();
    EXPECT_EQ(batch.GetQuadCount(), 0u);
}

TEST_F(SpriteBatchTest, HalfAlphaQuadIsUniformWithoutASeam) {
    create_ready();
    cSpriteBatch batch;
    ASSERT_TRUE(batch.Create(10));
    IDirect3DDevice8* dev = g_d3d_device;
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    batch.SetColor(4, 200, 100, 50, 128);
    // The position is fractional on purpose: the quad must still cover exactly 37 x 23 whole
    // pixels.
    ASSERT_TRUE(batch.AddQuad(100.5f, 50.25f, 37, 23, 0, 0, 0, 0, 0));
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 0, 0);
    dev->BeginScene();
    batch.Draw();
    dev->EndScene();
    std::vector<u32> px = dev->read_back_buffer();
    u32 colour = 0;
    int count = 0;
    for (u32 p : px) {
        if ((p & 0xFFFFFF) == 0) continue;
        if (count++ == 0) colour = p & 0xFFFFFF;
        // A pixel drawn by both triangles would be blended twice and differ in colour here; a
        // pixel drawn by neither would lower the count below.
        EXPECT_EQ(p & 0xFFFFFF, colour);
    }
    EXPECT_EQ(count, 37 * 23);
    // Blending over black scales each channel by 128 / 255, rounded to nearest: 200 becomes 100,
    // 100 becomes 50 and 50 becomes 25.
    EXPECT_EQ(colour, (200u * 128 + 127) / 255 << 16 | (100u * 128 + 127) / 255 << 8 | (50u * 128 + 127) / 255);
}

// Draws what the batch holds on a cleared target and reads it back.
std::vector<u32> draw_alone(cSpriteBatch& batch) {
    IDirect3DDevice8* dev = g_d3d_device;
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);  // the triangles must face the viewer
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 0, 0);
    dev->BeginScene();
    batch.Draw();
    dev->EndScene();
    return dev->read_back_buffer();
}

// A 70 x 40 grid of 32-pixel cells (the last column and row cut at the edges) covers the same
// pixels as its six cells added one by one, with the texture stretched over the whole grid.
TEST_F(SpriteBatchTest, GridMatchesItsCellsAddedOneByOne) {
    create_ready();
    cSpriteBatch grid, cells;
    ASSERT_TRUE(grid.Create(8));
    ASSERT_TRUE(cells.Create(8));
    for (cSpriteBatch* b : {&grid, &cells}) b->SetColor(4, 255, 255, 255, 255);
    ASSERT_TRUE(grid.AddQuad(0, 0, 5, 5, 0, 0, 0, 0, 0));  // replaced by the grid
    ASSERT_TRUE(grid.AddGrid(32, 100, 50, 70, 40, 0, 0, 1.0f, 0.5f, 0));
    EXPECT_FALSE(grid.AddQuad(0, 0, 5, 5, 0, 0, 0, 0, 0));  // the grid fills the batch
    // Cell edges relative to the grid's corner. 70 needs three columns, the last 6 wide, and 40
    // needs two rows, the last 8 high, which gives 4 * 3 vertices and 6 * 6 indices.
    const float xs[4] = {0, 32, 64, 70}, ys[3] = {0, 32, 40};
    const cVertexScreen* v = grid.GetBuffer()->GetVerticesScreen();
    EXPECT_EQ(grid.GetBuffer()->GetVertexCount(), 12u);
    EXPECT_EQ(grid.GetBuffer()->GetIndexCount(), 36u);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            SCOPED_TRACE(testing::Message() << r << "," << c);
            const cVertexScreen& p = v[r * 4 + c];
            EXPECT_EQ(p.x, 100 + xs[c]);
            EXPECT_EQ(p.y, 50 + ys[r]);
            // Texture coordinates go by cell number, not by pixel: the edge at x = 64 has u = 2/3,
            // although 64 / 70 is about 0.91.
            EXPECT_FLOAT_EQ(p.u, float(c) / 3);
            EXPECT_FLOAT_EQ(p.v, 0.5f * float(r) / 2);
            EXPECT_EQ(p.diffuse, 0xFFFFFFFFu);
        }
    }
    const u16* idx = grid.GetBuffer()->GetIndices();
    for (u32 i = 0; i < 36; ++i) EXPECT_LT(idx[i], 12u) << i;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            ASSERT_TRUE(cells.AddQuad(100 + xs[c], 50 + ys[r], xs[c + 1] - xs[c], ys[r + 1] - ys[r], 0, 0, 0, 0, 0));
    const std::vector<u32> want = draw_alone(cells);
    // Proves that the reference picture is fully covered first, since two empty pictures would
    // also compare equal.
    EXPECT_EQ(std::count(want.begin(), want.end(), 0xFFFFFFFFu), 70 * 40);
    EXPECT_EQ(draw_alone(grid), want);
}

TEST_F(SpriteBatchTest, GridRotatesAndRefusesWhatDoesNotFit) {
    create_ready();
    cSpriteBatch batch;
    ASSERT_TRUE(batch.Create(2));
    // Six vertices and two cells fit two quads; three cells do not; nor do sizes of 0.
    for (auto [cell, w, h] : {std::tuple{10, 30, 10}, {0, 20, 10}, {10, 0, 10}, {10, 20, -1}})
        EXPECT_FALSE(batch.AddGrid(cell, 0, 0, w, h, 0, 0, 1, 1, 0)) << cell << " " << w << " " << h;
    // The refused calls must leave the batch usable. No pivot is passed; the corner moving from
    // (330, 240) to (320, 250) fits a clockwise turn about (320, 240), not about the grid's own
    // middle.
    ASSERT_TRUE(batch.AddGrid(10, 330, 240, 20, 10, 0, 0, 1, 1, 90));
    const cVertexScreen& c0 = batch.GetBuffer()->GetVerticesScreen()[0];
    EXPECT_NEAR(c0.x, 320, 1e-3);
    EXPECT_NEAR(c0.y, 250, 1e-3);
    // Even a single cell is refused once a grid is in the batch, until Reset empties it.
    EXPECT_FALSE(batch.AddGrid(10, 0, 0, 10, 10, 0, 0, 1, 1, 0));  // full
    batch.Reset();
    EXPECT_TRUE(batch.AddGrid(10, 0, 0, 10, 10, 0, 0, 1, 1, 0));
}

}  // namespace
