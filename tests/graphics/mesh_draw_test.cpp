/*
 * Draws sprites through a spy effect that keeps the vertices, indices and block of each tile it is
 * handed, and compares them with values worked out by hand. A test sets the renderer's state
 * first, then draws, then reads spy->tiles, which grows from draw to draw and so is cleared before
 * a new count is taken. The second fixture adds a picture whose texels carry their own
 * coordinates, so that the back buffer tells which texel reached a pixel.
 */
#include "graphics/mesh_draw.h"

#include <gtest/gtest.h>

#include "graphics/texture.h"
#include "graphics/visual.h"
#include "sprite_spy.h"

namespace {

using MeshDraw = RendererTest;

// Expected shape of one tile: nx and ny count vertices, one more than the cells, so a 128 pixel
// tile of 16 pixel cells has 128 / 16 + 1 = 9 across.
struct Grid {
    i32 nx, ny, tile_w, tile_h;
    float x0, y0;  // first vertex
};

TEST_F(MeshDraw, FullScreenPictureSplitsIntoSixTileGrids) {
    spy_draw(nullptr, 0, 0, 640, 480, 0, 0);
    const Grid expected[] = {
        {17, 17, 256, 256, 0, 0},   {17, 17, 256, 256, 256, 0},   {9, 17, 128, 256, 512, 0},
        {17, 15, 256, 224, 0, 256}, {17, 15, 256, 224, 256, 256}, {9, 15, 128, 224, 512, 256},
    };
    ASSERT_EQ(spy->tiles.size(), 6u);
    for (size_t k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        const cSpyEffect::Tile& t = spy->tiles[k];
        const Grid& g = expected[k];
        EXPECT_EQ(t.block.tile_w, g.tile_w);
        EXPECT_EQ(t.block.tile_h, g.tile_h);
        ASSERT_EQ(t.vertices.size(), static_cast<size_t>(g.nx * g.ny));
        EXPECT_EQ(t.indices.size(), static_cast<size_t>(6 * (g.nx - 1) * (g.ny - 1)));
        EXPECT_FLOAT_EQ(t.vertices.front().x, g.x0);
        EXPECT_FLOAT_EQ(t.vertices.front().y, g.y0);
        EXPECT_FLOAT_EQ(t.vertices.back().x, g.x0 + g.tile_w);
        EXPECT_FLOAT_EQ(t.vertices.back().y, g.y0 + g.tile_h);
        EXPECT_FLOAT_EQ(t.vertices.back().u, g.tile_w / 256.0f);
        EXPECT_FLOAT_EQ(t.vertices.back().v, g.tile_h / 256.0f);
        EXPECT_EQ(t.vertices.front().z, 0.0f);
        EXPECT_EQ(t.vertices.front().rhw, 1.0f);
    }
    // The first cell: (a, b, c), (b, d, c), clockwise on the screen.
    const std::vector<u16>& idx = spy->tiles[0].indices;
    EXPECT_EQ(std::vector<u16>(idx.begin(), idx.begin() + 6), (std::vector<u16>{0, 1, 17, 1, 18, 17}));
    // Adjacent tiles meet on the same seam coordinates.
    EXPECT_FLOAT_EQ(spy->tiles[0].vertices[16].x, spy->tiles[1].vertices[0].x);
}

TEST_F(MeshDraw, SourceStartInsideATileSplitsTheDraw) {
    struct Part {
        float x;
        i32 w;
        float u0;
    };
    struct Case {
        i32 w, src_x;
        std::vector<Part> parts;
    };
    // The first texture has 256 - 200 = 56 columns left, so the second tile starts on the screen
    // at 10 + 56 = 66 with u = 0 and takes the other 300 - 56 = 244.
    const Case cases[] = {
        {300, 200, {{10, 56, 200 / 256.0f}, {66, 244, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.src_x);
        spy->tiles.clear();
        spy_draw(nullptr, 10, 20, c.w, 50, c.src_x, 0);
        ASSERT_EQ(spy->tiles.size(), c.parts.size());
        for (size_t k = 0; k < c.parts.size(); ++k) {
            EXPECT_EQ(spy->tiles[k].block.tile_w, c.parts[k].w);
            EXPECT_FLOAT_EQ(spy->tiles[k].vertices.front().x, c.parts[k].x);
            EXPECT_FLOAT_EQ(spy->tiles[k].vertices.front().u, c.parts[k].u0);
        }
    }
}

TEST_F(MeshDraw, CornerColoursBlendOverTheWholeRectangle) {
    renderer->SetCornerColor(0, 128, 128, 128, 128);
    renderer->SetCornerColor(2, 128, 128, 128, 128);
    renderer->SetCornerColor(1, 128, 0, 0, 0);
    renderer->SetCornerColor(3, 128, 0, 0, 0);
    // Corners 0 and 2 form the left edge, 1 and 3 the right. A channel of 128 comes out as 0xFF,
    // and halfway to black gives 0x7F, half of 255 rather than of 256.
    EXPECT_EQ(cMeshDraw::CornerColor(renderer, 128, 0, 0, 0, 256, 100), 0xFF7F7F7Fu);
    EXPECT_EQ(cMeshDraw::CornerColor(renderer, 0, 50, 0, 0, 256, 100), 0xFFFFFFFFu);
    EXPECT_EQ(cMeshDraw::CornerColor(renderer, 256, 100, 0, 0, 256, 100), 0xFF000000u);

    // Across two tiles the blend runs over the call's rectangle, not each tile.
    spy_draw(nullptr, 0, 0, 512, 16, 0, 0);
    // The second tile starts at 256 of 512, so its first vertex is half faded; a blend restarted
    // in each tile would make it white again.
    ASSERT_EQ(spy->tiles.size(), 2u);
    EXPECT_EQ(spy->tiles[0].vertices[0].diffuse, 0xFFFFFFFFu);
    EXPECT_EQ(spy->tiles[1].vertices[0].diffuse, 0xFF7F7F7Fu);

    // Equal corners give one packed colour to every vertex.
    for (i32 k = 0; k < 4; ++k) renderer->SetCornerColor(k, 64, 32, 16, 8);
    spy->tiles.clear();
    spy_draw(nullptr, 0, 0, 40, 40, 0, 0);
    for (const cVertexScreen& v : spy->tiles[0].vertices) EXPECT_EQ(v.diffuse, 0x80402010u);
}

// The first vertex lies 16 left of and above the centre. At 90 degrees it lands at x = 116 - 16 *
// 641 / 640 = 99.975 and y = 116 + 16 * 481 / 480 = 132.033; at scale 200 by 50 it lands at 116 -
// 32 = 84 and 116 - 8 = 108. The unrotated rows come out without the extra factors.
TEST_F(MeshDraw, RotationAndScaleAboutTheCentre) {
    struct Case {
        i32 rx, ry, rz, sx, sy;
        float first_x, first_y, last_x, last_y;
    };
    // A 32 x 32 sprite at (100, 100) about its centre (116, 116). A flat rotation is also scaled
    // by 641/640 across and 481/480 down.
    const Case cases[] = {
        {0, 0, 90, 100, 100, 99.97498f, 132.03331f, 132.02502f, 99.96669f},
        {0, 0, 0, 200, 50, 84.0f, 108.0f, 148.0f, 124.0f},
        {0, 0, 0, 100, 100, 100.0f, 100.0f, 132.0f, 132.0f},
        {0, 0, 90, 200, 200, 83.94996f, 148.06662f, 148.05004f, 83.93338f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rz << " " << c.sx);
        spy->tiles.clear();
        renderer->SetCenter(116, 116);
        renderer->SetRotation(c.rx, c.ry, c.rz);
        renderer->SetScale(c.sx, c.sy);
        spy_draw(nullptr, 100, 100, 32, 32, 0, 0);
        ASSERT_EQ(spy->tiles.size(), 1u);
        const std::vector<cVertexScreen>& v = spy->tiles[0].vertices;
        ASSERT_EQ(v.size(), 9u);
        // The extra factors move a corner by 0.025 or more, so this tolerance still tells them
        // from a plain rotation.
        EXPECT_NEAR(v.front().x, c.first_x, 1e-3);
        EXPECT_NEAR(v.front().y, c.first_y, 1e-3);
        EXPECT_NEAR(v.back().x, c.last_x, 1e-3);
        EXPECT_NEAR(v.back().y, c.last_y, 1e-3);
    }
}

TEST_F(MeshDraw, TexelOffsetIsAddedToEveryCoordinate) {
    // Offsets are given in millionths of the texture's size: 1000 becomes 0.001.
    renderer->SetTexelOffset(1000, -1000);
    EXPECT_FLOAT_EQ(renderer->GetTexelOffsetU(), 0.001f);
    EXPECT_FLOAT_EQ(renderer->GetTexelOffsetV(), -0.001f);
    spy_draw(nullptr, 0, 0, 16, 16, 0, 0);
    EXPECT_FLOAT_EQ(spy->tiles[0].vertices[0].u, 0.001f);
    EXPECT_FLOAT_EQ(spy->tiles[0].vertices[0].v, -0.001f);
    EXPECT_FLOAT_EQ(spy->tiles[0].vertices[3].u, 16 / 256.0f + 0.001f);
    renderer->SetTexelOffset(0, 0);
    EXPECT_EQ(renderer->GetTexelOffsetU(), 0.0f);
    EXPECT_EQ(renderer->GetTexelOffsetV(), 0.0f);
}

TEST_F(MeshDraw, TransformedGridRepeatsTheLastTexelAndCoversOneMorePixel) {
    spy->transformed = true;
    spy_draw(nullptr, 30, 40, 7, 7, 300, 20);
    ASSERT_EQ(spy->tiles.size(), 1u);
    const std::vector<cVertexScreen>& v = spy->tiles[0].vertices;
    ASSERT_EQ(v.size(), 4u);
    // 7 pixels are drawn 8 wide, 30 to 38 and 40 to 48. Source column 300 lies in the second
    // texture at 300 - 256 = 44, and all four vertices share that texel.
    const float xs[4] = {30, 38, 30, 38}, ys[4] = {40, 40, 48, 48};
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(v[k].x, xs[k]);
        EXPECT_FLOAT_EQ(v[k].y, ys[k]);
        EXPECT_FLOAT_EQ(v[k].u, 44 / 256.0f);
        EXPECT_FLOAT_EQ(v[k].v, 20 / 256.0f);
    }

    spy->tiles.clear();
    // A step of 16 texels per column over 16 cells brings the last of the 17 columns to 16 * 16 /
    // 256 = 1.0; two rows of 17 make 34 vertices.
    spy->u_step = 16;
    spy_draw(nullptr, 0, 0, 256, 16, 0, 0);
    ASSERT_EQ(spy->tiles.size(), 1u);
    EXPECT_EQ(spy->tiles[0].vertices.size(), 34u);
    EXPECT_FLOAT_EQ(spy->tiles[0].vertices[16].u, 1.0f);

    // An empty rectangle draws nothing.
    spy->tiles.clear();
    spy_draw(nullptr, 0, 0, 0, 16, 0, 0);
    spy_draw(nullptr, 0, 0, 16, -1, 0, 0);
    EXPECT_TRUE(spy->tiles.empty());
}

}  // namespace

namespace {

// A picture whose texel (X, Y) is A 255, R X & 255, G Y & 255, B (X >> 8) | (Y >> 8) << 4, so every
// screen pixel tells which texel it sampled.
class MeshDrawPicture : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        ASSERT_TRUE(picture.Create(640, 480, pf::gfx::D3DPOOL_MANAGED));
        for (i32 t = 0; t < picture.TilesX() * picture.TilesY(); ++t) {
            cTexture* tile = picture.GetTile(t);
            pf::gfx::D3DLOCKED_RECT r{};
            ASSERT_EQ(tile->GetTexture()->LockRect(0, &r, nullptr, 0), pf::gfx::D3D_OK);
            for (u32 y = 0; y < 256; ++y)
                for (u32 x = 0; x < 256; ++x)
                    static_cast<u32*>(r.pBits)[y * u32(r.Pitch) / 4 + x] =
                        coord(u32(t % picture.TilesX()) * 256 + x, u32(t / picture.TilesX()) * 256 + y);
            tile->GetTexture()->UnlockRect(0);
        }
    }
    // Red and green repeat after 256 texels and blue tells the texture, so no two texels of the
    // picture share a colour: (520, 260) gives red 8, green 4, blue 0x12.
    static u32 coord(u32 x, u32 y) { return 0xFF000000u | (x & 255) << 16 | (y & 255) << 8 | (x >> 8) | (y >> 8) << 4; }

    cVisual picture;
};

TEST_F(MeshDrawPicture, TilesBeforeTheSourceStartAreSkipped) {
    struct Part {
        float x;
        i32 w;
        float u0;
    };
    struct Case {
        i32 w, src_x;
        std::vector<Part> parts;
    };
    // In the last row the first texture ends after 256 - 250 = 6 pixels, so the second tile begins
    // at 10 + 6 = 16 with the 14 that remain.
    const Case cases[] = {
        {300, 200, {{10, 56, 200 / 256.0f}, {66, 244, 0}}},  // the third texture is not reached
        {100, 256, {{10, 100, 0}}},                          // the first has no visible width
        {100, 300, {{10, 100, 44 / 256.0f}}},
        {250, 0, {{10, 250, 0}}},
        {20, 250, {{10, 6, 250 / 256.0f}, {16, 14, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.src_x);
        spy->tiles.clear();
        spy_draw(&picture, 10, 20, c.w, 50, c.src_x, 0);
        ASSERT_EQ(spy->tiles.size(), c.parts.size());
        for (size_t k = 0; k < c.parts.size(); ++k) {
            EXPECT_EQ(spy->tiles[k].block.tile_w, c.parts[k].w);
            EXPECT_FLOAT_EQ(spy->tiles[k].vertices.front().x, c.parts[k].x);
            EXPECT_FLOAT_EQ(spy->tiles[k].vertices.front().u, c.parts[k].u0);
        }
    }
}

TEST_F(MeshDrawPicture, EveryPixelSamplesItsOwnTexelAcrossTileSeams) {
    renderer->SetDrawBlock(0, nullptr);
    // Source columns 200 to 599 and rows 100 to 399 cross the seams at 256 and 512 across and at
    // 256 down, so all six textures take part.
    renderer->Draw(&picture, 10, 20, 400, 300, 200, 100);
    const std::vector<u32> back = g_d3d_device->read_back_buffer();
    int wrong = 0;
    for (u32 j = 0; j < 300; ++j)
        for (u32 i = 0; i < 400; ++i)
            if (back[(20 + j) * 640 + 10 + i] != coord(200 + i, 100 + j)) ++wrong;
    EXPECT_EQ(wrong, 0);
    // One pixel above the rectangle and one just past its right edge, at 10 + 400 = 410, must stay
    // black, which catches a draw that is too large.
    EXPECT_EQ(back[19 * 640 + 10] & 0xFFFFFF, 0u);
    EXPECT_EQ(back[20 * 640 + 410] & 0xFFFFFF, 0u);
}

TEST_F(MeshDrawPicture, TransformedSourceBeyondThePictureDrawsNothing) {
    spy->transformed = true;
    spy_draw(&picture, 0, 0, 16, 16, 1536, 0);  // texture 6 of a 3 x 2 grid
    spy_draw(&picture, 0, 0, 16, 16, 0, 600);
    EXPECT_EQ(spy->tiles.size(), 2u);  // the mesh was built and handed to the effect
    EXPECT_EQ(g_d3d_device->read_back_buffer()[0] & 0xFFFFFF, 0u);
    // The same kind of draw inside the picture does reach the screen, so the black pixel before it
    // comes from the source position and not from the setup.
    spy_draw(&picture, 0, 0, 16, 16, 520, 260);
    EXPECT_EQ(g_d3d_device->read_back_buffer()[0], coord(520, 260));
}

}  // namespace
