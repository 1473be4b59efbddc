#pragma once
// A renderer with one effect under test, wrapped so that every tile its draws hand to the tile
// mesh is recorded with the renderer's state at that moment: the vertices before and after the
// effect moved them, the centre, the scale and the corner colours.
#include <algorithm>
#include <memory>
#include <vector>

#include "graphics/effects/effect_base.h"
#include "graphics/sprite_renderer.h"
#include "graphics/vbuffer.h"
#include "graphics/visual.h"
#include "graphics/texture.h"
#include "platform/os/rand.h"
#include "sprite_spy.h"
#include "visual_fixture.h"

class cEffectTap : public cEffect {
public:
    struct Tile {
        std::vector<cVertexScreen> before, after;
        i32 centre_x, centre_y, scale_x, scale_y;
        u32 corners[4];
        // The rectangle of the untransformed vertices.
        float left() const { return fold([](float a, float b) { return std::min(a, b); }, &cVertexScreen::x); }
        float top() const { return fold([](float a, float b) { return std::min(a, b); }, &cVertexScreen::y); }
        float right() const { return fold([](float a, float b) { return std::max(a, b); }, &cVertexScreen::x); }
        float bottom() const { return fold([](float a, float b) { return std::max(a, b); }, &cVertexScreen::y); }
        template <class Op>
        float fold(Op op, float cVertexScreen::*field) const {
            float v = before[0].*field;
            for (const cVertexScreen& p : before) v = op(v, p.*field);
            return v;
        }
    };

    explicit cEffectTap(cEffect* inner) : m_inner(inner) {}
    void SetParam(const i32 p[5]) override { m_inner->SetParam(p); }
    void ModifyVertices(cDrawBlock* block, cVBuffer* mesh) override {
        Tile t;
        t.before.assign(mesh->GetVerticesScreen(), mesh->GetVerticesScreen() + mesh->GetVertexCount());
        m_inner->ModifyVertices(block, mesh);
        t.after.assign(mesh->GetVerticesScreen(), mesh->GetVerticesScreen() + mesh->GetVertexCount());
        t.centre_x = m_renderer->GetCenterX();
        t.centre_y = m_renderer->GetCenterY();
        t.scale_x = m_renderer->GetScaleX();
        t.scale_y = m_renderer->GetScaleY();
        for (int k = 0; k < 4; ++k) t.corners[k] = m_renderer->GetCorner(k).packed;
        tiles.push_back(t);
    }
    void Advance(cDrawBlock* block) override {
        ++advances;
        m_inner->Advance(block);
    }
    void Draw(cSpriteRenderer* r, i32 x, i32 y, i32 w, i32 h, i32 sx, i32 sy) override {
        m_renderer = r;
        m_inner->Draw(r, x, y, w, h, sx, sy);
    }
    bool Animates(const cDrawBlock* block) const override { return m_inner->Animates(block); }
    cEffect* inner() const { return m_inner.get(); }

    std::vector<Tile> tiles;
    int advances = 0;

private:
    std::unique_ptr<cEffect> m_inner;
    cSpriteRenderer* m_renderer = nullptr;
};

// The frame's blending: source alpha over the back buffer, texture alpha times diffuse.
inline void set_blend_states() {
    using namespace pf::gfx;
    g_d3d_device->SetRenderState(D3DRS_ALPHABLENDENABLE, pf::TRUE);
    g_d3d_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    g_d3d_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    g_d3d_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    g_d3d_device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    g_d3d_device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
}

// The renderer of RendererTest with a 256 x 256 picture whose texels encode their own position
// (red = x, green = y, opaque) and helpers to draw one effect through a tap.
class EffectTest : public RendererTest {
protected:
    static constexpr i32 kSlot = 60;
    void SetUp() override {
        RendererTest::SetUp();
        picture = std::make_unique<cVisual>();
        ASSERT_TRUE(picture->Create(256, 256, pf::gfx::D3DPOOL_MANAGED));
        fill_coordinates(*picture);
        pf::srand(1);
        set_blend_states();
    }
    void TearDown() override {
        owned.reset();
        picture.reset();
        RendererTest::TearDown();
    }
    static void fill_coordinates(cVisual& v) {
        for (u32 t = 0; t < u32(v.TilesX() * v.TilesY()); ++t) {
            pf::gfx::D3DLOCKED_RECT rect{};
            v.GetTile(i32(t))->GetTexture()->LockRect(0, &rect, nullptr, 0);
            for (u32 y = 0; y < 256; ++y)
                for (u32 x = 0; x < 256; ++x)
                    static_cast<u32*>(rect.pBits)[y * u32(rect.Pitch) / 4 + x] = 0xFF000000u | x << 16 | y << 8;
            v.GetTile(i32(t))->GetTexture()->UnlockRect(0);
        }
    }
    // Registers `effect` behind a tap; the renderer owns both.
    cEffectTap* use(cEffect* effect) {
        tap = new cEffectTap(effect);
        renderer->SetEffect(kSlot, tap);
        return tap;
    }
    // One sprite drawn through the tap with parameters p0..p2 and full white corners.
    void draw(i32 p0, i32 p1, i32 p2, i32 x, i32 y, i32 w, i32 h, cVisual* v = nullptr, i32 sx = 0, i32 sy = 0) {
        const i32 p[DRAW_BLOCK_PARAMS] = {p0, p1, p2};
        renderer->SetDrawBlock(kSlot, p);
        renderer->Draw(v, x, y, w, h, sx, sy);
    }
    void white_corners() {
        for (int k = 0; k < 4; ++k) renderer->SetCornerColor(k, 128, 128, 128, 128);
    }
    std::vector<u32> frame() { return g_d3d_device->read_back_buffer(); }

    std::unique_ptr<cVisual> picture;
    cEffectTap* tap = nullptr;
};
