/*
 * The renderer calls the spy's Draw, which copies the current block and passes the work to
 * cMeshDraw; the mesh then hands its tiles back through ModifyVertices. RendererTest registers the
 * spy and leaves a scene open for the test body. Tests read the spy's counters and copies
 * afterwards.
 */
#pragma once
// A sprite renderer on a created device, and an effect that draws plainly while it records every
// call and every tile the mesh hands it.
#include <memory>
#include <vector>

#include "device_fixture.h"
#include "graphics/draw_block.h"
#include "graphics/effect.h"
#include "graphics/mesh_draw.h"
#include "graphics/sprite_renderer.h"
#include "graphics/vbuffer.h"

// Counts and tiles add up over a whole test and nothing clears them; params holds just the latest
// set.
class cSpyEffect : public cEffect {
public:
    struct Tile {
        cDrawBlock block;
        std::vector<cVertexScreen> vertices;
        std::vector<u16> indices;
    };
    void SetParam(const i32 p[5]) override { params.assign(p, p + 5); }
    void ModifyVertices(cDrawBlock* block, cVBuffer* mesh) override {
        // Block, vertices and indices are copied, so a test can read them after the draw has
        // ended.
        Tile t{*block, {}, {}};
        t.vertices.assign(mesh->GetVerticesScreen(), mesh->GetVerticesScreen() + mesh->GetVertexCount());
        t.indices.assign(mesh->GetIndices(), mesh->GetIndices() + mesh->GetIndexCount());
        tiles.push_back(t);
    }
    void Advance(cDrawBlock* block) override {
        ++advances;
        advanced_block = *block;
    }
    void Draw(cSpriteRenderer* r, i32 x, i32 y, i32 w, i32 h, i32 sx, i32 sy) override {
        ++draws;
        drawn_block = *r->GetCurrentBlock();
        if (transformed)
            cMeshDraw().DrawTransformed(r, x, y, w, h, sx, sy, u_step, v_step);
        else
            cMeshDraw().Draw(r, x, y, w, h, sx, sy);
    }

    bool transformed = false;
    i32 u_step = 1, v_step = 1;
    int draws = 0, advances = 0;
    cDrawBlock drawn_block{}, advanced_block{};
    std::vector<i32> params;
    std::vector<Tile> tiles;
};

inline constexpr i32 kSpySlot = 42;

class RendererTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        create_ready();
        owned = std::make_unique<cSpriteRenderer>();
        renderer = owned.get();
        ASSERT_TRUE(renderer->CreateMesh());
        spy = new cSpyEffect;
        renderer->SetEffect(kSpySlot, spy);
        ASSERT_EQ(g_d3d_device->BeginScene(), 0);
    }
    // This also runs after a failed SetUp, hence the null check. The renderer is released here
    // because members are destroyed only after TearDown, too late for the base fixture's cleanup.
    void TearDown() override {
        if (g_d3d_device) g_d3d_device->EndScene();
        owned.reset();
        DeviceTest::TearDown();
    }
    // Draws through the spy with the renderer's current state.
    void spy_draw(cVisual* v, i32 x, i32 y, i32 w, i32 h, i32 sx, i32 sy) {
        const i32 p[DRAW_BLOCK_PARAMS] = {1, 2, 3};
        renderer->SetDrawBlock(kSpySlot, p);
        renderer->Draw(v, x, y, w, h, sx, sy);
    }

    std::unique_ptr<cSpriteRenderer> owned;
    cSpriteRenderer* renderer = nullptr;
    // It dangles once the renderer is reset.
    cSpyEffect* spy = nullptr;  // owned by the renderer
};
