// The device's fixed-function path for untransformed vertices: transform, lighting, clipping and
// perspective-correct texturing, and the pre-transformed path left as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/gfx/adapter.h"
#include "platform/gfx/device.h"
#include "platform/gfx/direct3d.h"
#include "platform/gfx/frame_mailbox.h"
#include "platform/gfx/tnl.h"
#include "platform/raster/raster.h"

using namespace pf;
using namespace pf::gfx;

namespace {

// Format 0x1D2: position, normal, diffuse, specular, one texture coordinate set.
struct ModelVertex {
    // Tests hand these structs to the vertex code as raw bytes, so the field order and sizes must
    // follow the vertex format exactly. Three floats, three floats, two DWORDs and two floats make
    // 40 bytes, with no padding between them.
    float x, y, z;
    float nx, ny, nz;
    DWORD diffuse, specular;
    float u, v;
};
constexpr DWORD kModelFvf = 0x1D2;

D3DMATRIX identity() {
    D3DMATRIX m{};
    for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
    return m;
}

// 90 degrees both ways, near 1, far 1000: screen x = 320 + 320 x / z, y = 240 - 240 y / z.
D3DMATRIX perspective() {
    // With row vectors the clip position is (x, y, q z - q, z). At the near distance 1 the depth
    // is q - q = 0, and at 1000 it is 999 q = 1000, which divided by w = 1000 gives 1. The 1 in
    // m[2][3] copies view z into w, and the perspective divide depends on that.
    D3DMATRIX m{};
    const float q = 1000.0f / 999.0f;
    m.m[0][0] = 1.0f;
    m.m[1][1] = 1.0f;
    m.m[2][2] = q;
    m.m[3][2] = -q;
    m.m[2][3] = 1.0f;
    return m;
}

// The direction is the way the light travels, so (0, 0, 1) lights a surface whose normal is (0, 0,
// -1). Specular and ambient stay zero unless a test fills them in, so by default only the diffuse
// term adds to the result.
D3DLIGHT8 directional(float r, float g, float b, D3DVECTOR dir) {
    D3DLIGHT8 l{};
    l.Type = D3DLIGHT_DIRECTIONAL;
    l.Diffuse = {r, g, b, 1.0f};
    l.Direction = dir;
    return l;
}

// Runs the vertex stage alone, without a device, and returns clip-space vertices that are not yet
// divided by w. The size check ties ModelVertex to the layout decoded from the format, since a
// mismatch would shift every field after the first vertex. The checks are EXPECT because ASSERT
// cannot be used in a function that returns a value.
std::vector<ClipVertex> process(const VertexProcessing& setup, const std::vector<ModelVertex>& v) {
    VertexLayout layout;
    EXPECT_TRUE(untransformed_layout(kModelFvf, layout));
    EXPECT_EQ(layout.size, sizeof(ModelVertex));
    std::vector<ClipVertex> out;
    process_vertices(setup, reinterpret_cast<const std::uint8_t*>(v.data()), v.size() * sizeof(ModelVertex),
                     sizeof(ModelVertex), layout, v.size(), out);
    return out;
}

// Lighting inputs that are easy to work out by hand; each test adds its own lights. The ambient
// term is 0.25 x 0.2 = 0.05, or 12.75 of 255, which rounds to 13. The diffuse alpha of 0.5 is
// 127.5 and comes out as 128.
VertexProcessing lit_setup() {
    VertexProcessing s;
    s.world = s.view = s.projection = identity();
    s.diffuse_source = s.specular_source = 0;  // material colours
    s.material.Diffuse = {1.0f, 1.0f, 1.0f, 0.5f};
    s.material.Ambient = {0.25f, 0.25f, 0.25f, 1.0f};
    s.ambient = 0xFF333333u;  // 0.2
    return s;
}

class GfxTnl : public ::testing::Test {
protected:
    void SetUp() override {
        reset_test_hooks();
        set_frame_sink(&sink);
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = 640;
        pp.BackBufferHeight = 480;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = TRUE;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x44, &pp, &dev), D3D_OK);
        const D3DMATRIX proj = perspective();
        dev->SetTransform(D3DTS_PROJECTION, &proj);
        // Lighting is on by default in Direct3D 8. With it off the vertex colours reach the pixels
        // directly; the tests that need lights turn it on again.
        dev->SetRenderState(D3DRS_LIGHTING, FALSE);
        // The scene stays open for the whole test body, so draws and read-backs happen inside it,
        // and TearDown ends it.
        ASSERT_EQ(dev->BeginScene(), D3D_OK);
    }
    // GoogleTest runs this even when an ASSERT stopped SetUp half way, hence the null checks.
    // Buffers and texture go before the device, and the device before the interface that created
    // it. The sink is a member of the fixture, so it is detached here before it is destroyed.
    void TearDown() override {
        if (dev) dev->EndScene();
        for (auto* b : vbs) b->Release();
        for (auto* b : ibs) b->Release();
        if (tex) tex->Release();
        if (dev) dev->Release();
        if (d3d) d3d->Release();
        set_frame_sink(nullptr);
        reset_test_hooks();
    }

    // Uploads one triangle list and draws it through the current device state. V must have the
    // memory layout that fvf describes, because its bytes are copied unchanged and sizeof(V)
    // becomes the stream stride. An ASSERT that fails here leaves only this helper; the calling
    // test goes on.
    template <class V>
    void draw(const std::vector<V>& vertices, const std::vector<std::uint16_t>& indices, DWORD fvf) {
        IDirect3DVertexBuffer8* vb = nullptr;
        IDirect3DIndexBuffer8* ib = nullptr;
        const UINT vbytes = UINT(vertices.size() * sizeof(V)), ibytes = UINT(indices.size() * 2);
        ASSERT_EQ(dev->CreateVertexBuffer(vbytes, 0, fvf, D3DPOOL_MANAGED, &vb), D3D_OK);
        ASSERT_EQ(dev->CreateIndexBuffer(ibytes, 0, D3DFMT_INDEX16, D3DPOOL_SYSTEMMEM, &ib), D3D_OK);
        // The fixture takes over both buffers before anything else can fail, so a failed Lock
        // below still leaves them to TearDown. It also keeps them alive while they are bound to
        // the device.
        vbs.push_back(vb);
        ibs.push_back(ib);
        BYTE* p = nullptr;
        ASSERT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);
        std::memcpy(p, vertices.data(), vbytes);
        vb->Unlock();
        ASSERT_EQ(ib->Lock(0, 0, &p, 0), D3D_OK);
        std::memcpy(p, indices.data(), ibytes);
        ib->Unlock();
        dev->SetStreamSource(0, vb, sizeof(V));
        dev->SetIndices(ib, 0);
        // In Direct3D 8 a vertex format code passed here selects the fixed-function path for that
        // layout, so no shader object is needed.
        dev->SetVertexShader(fvf);
        ASSERT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, UINT(vertices.size()), 0,
                                            UINT(indices.size() / 3)),
                  D3D_OK);
    }

    // An 8 x 8 texture whose column c has the colour column_colour(c).
    static DWORD column_colour(int c) { return 0xFF000000u | DWORD(c * 30) << 16 | DWORD(255 - c * 30); }
    // Every row is the same, so the colour read from the screen tells which texel column was
    // sampled, whatever v is. Column 1 is red 30, blue 225; column 6 is red 180, blue 75. Rows are
    // stepped by the locked pitch, which need not be 8 x 4 bytes.
    void bind_column_texture() {
        ASSERT_EQ(dev->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex), D3D_OK);
        D3DLOCKED_RECT r;
        ASSERT_EQ(tex->LockRect(0, &r, nullptr, 0), D3D_OK);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                reinterpret_cast<DWORD*>(static_cast<BYTE*>(r.pBits) + y * r.Pitch)[x] = column_colour(x);
        tex->UnlockRect(0);
        dev->SetTexture(0, tex);
    }

    // The back buffer is a tight array of 640 pixels a row. The top byte carries no colour in
    // X8R8G8B8, so it is masked off before comparing.
    std::uint32_t pixel(int x, int y) { return dev->read_back_buffer()[std::size_t(y) * 640 + x] & 0xFFFFFFu; }

    MemorySink sink;
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* dev = nullptr;
    IDirect3DTexture8* tex = nullptr;
    std::vector<IDirect3DVertexBuffer8*> vbs;
    std::vector<IDirect3DIndexBuffer8*> ibs;
};

}  // namespace

// Row vectors keep the translation in the fourth row, m[3][0] to m[3][2]. The point (1, 3, 5)
// becomes (3, 3, 5) in the world and (3, 3, 10) in view space. The projection then keeps x and y,
// puts 10 into w and gives z = 10 q - q = 9 q, about 9.009.
TEST(GfxTnlMath, TransformsRowVectorsThroughWorldViewAndProjection) {
    VertexProcessing s;
    s.lighting = false;
    s.world = s.view = identity();
    s.world.m[3][0] = 2.0f;  // translate x by 2
    s.view.m[3][2] = 5.0f;   // and z by 5
    s.projection = perspective();
    const auto out = process(s, {{1, 3, 5, 0, 0, -1, 0x80402010u, 0x00112233u, 0.25f, 0.75f}});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_FLOAT_EQ(out[0].x, 3.0f);
    EXPECT_FLOAT_EQ(out[0].y, 3.0f);
    EXPECT_FLOAT_EQ(out[0].w, 10.0f);
    EXPECT_NEAR(out[0].z, (10.0f - 1.0f) * 1000.0f / 999.0f, 1e-4);
    // Unlit: the vertex colours pass as they are.
    EXPECT_EQ(out[0].diffuse[0], 0x40);
    // The processed colours are ordered red, green, blue, alpha, while the packed DWORD has alpha
    // on top: 0x80402010 gives 0x40 at index 0 and 0x80 at index 3.
    EXPECT_EQ(out[0].diffuse[3], 0x80);
    EXPECT_EQ(out[0].specular[2], 0x33);
    EXPECT_EQ(out[0].u, 0.25f);
}

TEST(GfxTnlMath, LightsVerticesAsComputedByHand) {
    // Light colour (0.6, 0.4, 0.2) shining along +z; material diffuse 1, ambient 0.25 against a
    // global ambient of 0.2: ambient 0.05 everywhere plus (0.6, 0.4, 0.2) x N.L.
    struct Case {
        const char* name;
        ModelVertex v;
        // Expected bytes, each the sum in the comment beside the case times 255 and rounded to
        // nearest: 0.65 gives 165.75 and so 166, 0.53 gives 135.15 and so 135. In the second case
        // N.L is 0.8, hence red 0.8 x 0.6 + 0.05 = 0.53. A negative N.L must count as zero, and a
        // zero normal must leave the ambient part alone.
        float r, g, b;
    };
    const Case cases[] = {
        {"facing the light", {0, 0, 0, 0, 0, -1, 0, 0, 0, 0}, 166, 115, 64},     // 0.65 0.45 0.25
        {"at 0.8", {0, 0, 0, 0, 0.6f, -0.8f, 0, 0, 0, 0}, 135, 94, 54},        // 0.53 0.37 0.21
        {"facing away", {0, 0, 0, 0, 0, 1, 0, 0, 0, 0}, 13, 13, 13},            // 0.05
        {"without a normal's length", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 13, 13, 13},
    };
    VertexProcessing s = lit_setup();
    s.lights.push_back(directional(0.6f, 0.4f, 0.2f, {0, 0, 1}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = process(s, {c.v});
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].diffuse[0], c.r);
        EXPECT_EQ(out[0].diffuse[1], c.g);
        EXPECT_EQ(out[0].diffuse[2], c.b);
        EXPECT_EQ(out[0].diffuse[3], 128);  // the material's diffuse alpha
        EXPECT_EQ(out[0].specular[0], 0);
    }
}

TEST(GfxTnlMath, PointAndSpotLightsAttenuateAndSpecularFollowsTheHalfVector) {
    VertexProcessing s = lit_setup();
    s.ambient = 0;
    s.material.Ambient = {0, 0, 0, 0};
    // The light stands 4 in front of the vertex and square to it, so N.L is 1 and attenuation
    // alone sets the result. Ambient was cleared above so that nothing else adds to it.
    D3DLIGHT8 point{};
    point.Type = D3DLIGHT_POINT;
    point.Diffuse = {1, 1, 1, 1};
    point.Position = {0, 0, -4};
    point.Range = 10;
    point.Attenuation0 = 1;
    point.Attenuation1 = 0.5f;  // 1 / (1 + 0.5 x 4) = 1/3 at distance 4
    s.lights = {point};
    const ModelVertex v{0, 0, 0, 0, 0, -1, 0, 0, 0, 0};
    EXPECT_EQ(process(s, {v})[0].diffuse[0], 85);  // 255 / 3
    s.lights[0].Range = 3;  // out of range
    EXPECT_EQ(process(s, {v})[0].diffuse[0], 0);

    // This copies the local light, whose range is still 10; the 3 was written only to the copy
    // inside the setup. With the linear term at zero, distance no longer dims the light and the
    // inner cone gives the full 255.
    D3DLIGHT8 spot = point;
    spot.Type = D3DLIGHT_SPOT;
    spot.Attenuation1 = 0;
    spot.Range = 10;
    spot.Direction = {0, 0, 1};
    // Theta and Phi are full cone angles in radians, so the outer edge lies 0.3 from the axis. The
    // second vertex is seen at 45 degrees, about 0.785, well beyond it.
    spot.Theta = 0.2f;
    spot.Phi = 0.6f;
    spot.Falloff = 1;
    s.lights = {spot};
    EXPECT_EQ(process(s, {v})[0].diffuse[0], 255);  // inside the inner cone
    const ModelVertex off{4, 0, 0, 0, 0, -1, 0, 0, 0, 0};  // 45 degrees off the axis: outside
    EXPECT_EQ(process(s, {off})[0].diffuse[0], 0);

    // Specular: light and eye both straight in front, so N.H = 1 and the power does not matter.
    s.lights = {directional(1, 1, 1, {0, 0, 1})};
    s.lights[0].Specular = {1, 1, 1, 1};
    s.specular = true;
    s.material.Specular = {0.5f, 0.25f, 1.0f, 1.0f};
    s.material.Power = 8;
    // Without this shift the vertex would sit exactly at the eye and have no direction towards it.
    // With N.H = 1 the specular result is just the material colour: 0.5, 0.25 and 1 give 128, 64
    // and 255.
    s.view.m[3][2] = 5.0f;  // the vertex 5 in front of the eye
    const auto lit = process(s, {v});
    EXPECT_EQ(lit[0].specular[0], 128);
    EXPECT_EQ(lit[0].specular[1], 64);
    EXPECT_EQ(lit[0].specular[2], 255);
}

// N.L is 1, the light is white and ambient is off, so the output equals whichever diffuse colour
// was chosen. The vertex colour 0x40FF8000 gives 255, 128, 0 with alpha 0x40.
TEST(GfxTnlMath, VertexColoursReplaceTheMaterialByTheSourceStates) {
    VertexProcessing s = lit_setup();
    s.diffuse_source = D3DMCS_COLOR1;
    s.ambient = 0;
    s.lights.push_back(directional(1, 1, 1, {0, 0, 1}));
    const ModelVertex v{0, 0, 0, 0, 0, -1, 0x40FF8000u, 0, 0, 0};
    auto out = process(s, {v});
    EXPECT_EQ(out[0].diffuse[0], 255);
    EXPECT_EQ(out[0].diffuse[1], 128);
    EXPECT_EQ(out[0].diffuse[2], 0);
    EXPECT_EQ(out[0].diffuse[3], 0x40);
    // This switch outranks the source state: diffuse_source still names the vertex colour, yet the
    // white material with alpha 0.5 is used.
    s.color_vertex = false;  // the material again
    out = process(s, {v});
    EXPECT_EQ(out[0].diffuse[1], 255);
    EXPECT_EQ(out[0].diffuse[3], 128);
}

// The helper sets w = z + 1, so z is the signed distance from the near plane at z = 0. A corner at
// z = -1 has w = 0, which shows why clipping has to come before the divide. The cut edges meet the
// plane half way, for example at (0, 0.5, 0) with w = 1, so every rhw stays positive.
TEST(GfxTnlMath, ClipsAgainstTheNearPlane) {
    const D3DVIEWPORT8 vp{0, 0, 640, 480, 0, 1};
    auto vertex = [](float x, float y, float z) {
        ClipVertex v{};
        v.x = x, v.y = y, v.z = z, v.w = z + 1;
        return v;
    };
    std::vector<raster::ProjectedVertex> out;
    clip_and_project(vertex(0, 1, 1), vertex(1, 0, 1), vertex(0, 0, 1), vp, out);
    EXPECT_EQ(out.size(), 3u);  // inside: as it is
    out.clear();
    clip_and_project(vertex(0, 1, 1), vertex(1, 0, 1), vertex(0, 0, -1), vp, out);
    EXPECT_EQ(out.size(), 6u);  // one corner behind: a quadrilateral, two triangles
    for (const auto& p : out) EXPECT_GT(p.rhw, 0.0f);
    // The output is emptied by hand between cases so that each count belongs to a single call.
    out.clear();
    clip_and_project(vertex(0, 1, -1), vertex(1, 0, -1), vertex(0, 0, -0.5f), vp, out);
    EXPECT_TRUE(out.empty());
    // A NaN coordinate must drop the whole triangle, since comparisons with NaN are false and such
    // a vertex has no place on the screen.
    clip_and_project(vertex(NAN, 1, 1), vertex(1, 0, 1), vertex(0, 0, 1), vp, out);
    EXPECT_TRUE(out.empty());
}

TEST_F(GfxTnl, DrawsAProjectedTriangleWithItsWindingAndCulling) {
    // Top-left, top-right, bottom-left at depth 10: (160, 120), (480, 120), (160, 360) on screen.
    const std::vector<ModelVertex> tri = {{-5, 5, 10, 0, 0, -1, 0xFFFF0000u, 0, 0, 0},
                                          {5, 5, 10, 0, 0, -1, 0xFFFF0000u, 0, 0, 0},
                                          {-5, -5, 10, 0, 0, -1, 0xFFFF0000u, 0, 0, 0}};
    draw(tri, {0, 1, 2}, kModelFvf);
    EXPECT_EQ(pixel(161, 121), 0xFF0000u);
    EXPECT_EQ(pixel(300, 200), 0xFF0000u);
    // At y 300 the slanted edge from (480, 120) to (160, 360) is at x = 480 - 320 x 180 / 240 =
    // 240, so x 400 is outside.
    EXPECT_EQ(pixel(400, 300), 0u);  // beyond the diagonal
    EXPECT_EQ(pixel(159, 200), 0u);
    // The other winding is culled.
    const std::vector<ModelVertex> back = {{5, -5, 10, 0, 0, -1, 0xFF00FF00u, 0, 0, 0}, tri[1], tri[2]};
    // These corners run bottom-right, top-right, bottom-left, which is counter-clockwise on
    // screen. The triangle would cover (400, 300) in green if it were not culled, so the pixel
    // must still be black.
    draw(back, {0, 1, 2}, kModelFvf);
    EXPECT_EQ(pixel(400, 300), 0u);
}

TEST_F(GfxTnl, LitTriangleShowsTheHandComputedColour) {
    dev->SetRenderState(D3DRS_LIGHTING, TRUE);
    dev->SetRenderState(D3DRS_AMBIENT, 0xFF333333u);
    D3DMATERIAL8 m{};
    m.Diffuse = {1, 1, 1, 1};
    m.Ambient = {0.25f, 0.25f, 0.25f, 1};
    dev->SetMaterial(&m);
    // By default the diffuse colour comes from the vertex, and the vertices below carry 0, so
    // without this state the light would have nothing to reflect.
    dev->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    const D3DLIGHT8 light = directional(0.6f, 0.4f, 0.2f, {0, 0, 1});
    dev->SetLight(0, &light);
    dev->LightEnable(0, TRUE);
    const std::vector<ModelVertex> tri = {{-5, 5, 10, 0, 0, -1, 0, 0, 0, 0},
                                          {5, 5, 10, 0, 0, -1, 0, 0, 0, 0},
                                          {-5, -5, 10, 0, 0, -1, 0, 0, 0, 0}};
    draw(tri, {0, 1, 2}, kModelFvf);
    EXPECT_EQ(pixel(200, 150), 0xA67340u);  // 166, 115, 64
}

// Nine equal lights sit at the sparse indices 0, 3 up to 24, so the limit applies to how many are
// enabled and not to the index. Each adds 0.1 red, which keeps the sum below saturation and lets
// it be read as a count: eight give 0.8 x 255 = 204 = 0xCC, nine would give about 230.
TEST_F(GfxTnl, LightsPastTheActiveCountAreLeftOut) {
    dev->SetRenderState(D3DRS_LIGHTING, TRUE);
    D3DMATERIAL8 m{};
    m.Diffuse = {1, 1, 1, 1};
    dev->SetMaterial(&m);
    dev->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    const D3DLIGHT8 light = directional(0.1f, 0, 0, {0, 0, 1});
    for (DWORD i = 0; i < 9; ++i) {
        dev->SetLight(i * 3, &light);
        dev->LightEnable(i * 3, TRUE);
    }
    const std::vector<ModelVertex> tri = {{-5, 5, 10, 0, 0, -1, 0, 0, 0, 0},
                                          {5, 5, 10, 0, 0, -1, 0, 0, 0, 0},
                                          {-5, -5, 10, 0, 0, -1, 0, 0, 0, 0}};
    draw(tri, {0, 1, 2}, kModelFvf);
    EXPECT_EQ(pixel(200, 150), 0xCC0000u);  // eight of the nine: 0.8
}

TEST_F(GfxTnl, TextureCoordinatesArePerspectiveCorrect) {
    // A quad from (-1, z 2) on the left to (1, z 4) on the right: screen x 160 .. 400.
    bind_column_texture();
    // The stage outputs the texture colour alone, so the pixel can be compared directly with a
    // column's colour.
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    const std::vector<ModelVertex> quad = {{-1, 1, 2, 0, 0, -1, 0xFFFFFFFFu, 0, 0, 0},
                                           {1, 1, 4, 0, 0, -1, 0xFFFFFFFFu, 0, 1, 0},
                                           {-1, -1, 2, 0, 0, -1, 0xFFFFFFFFu, 0, 0, 1},
                                           {1, -1, 4, 0, 0, -1, 0xFFFFFFFFu, 0, 1, 1}};
    draw(quad, {0, 1, 2, 1, 3, 2}, kModelFvf);
    // At screen x 250 the quad is 0.23 of the way across (1.85 texels), at 380 0.85 (6.8 texels);
    // interpolating on the screen would give texels 3 and 7.
    EXPECT_EQ(pixel(250, 240), column_colour(1) & 0xFFFFFFu);
    // Correct interpolation runs u / w and 1 / w linearly on screen and divides them per pixel. At
    // x 250, 0.375 of the screen width of the quad, that is 0.09375 / 0.40625 = 0.23.
    EXPECT_EQ(pixel(380, 240), column_colour(6) & 0xFFFFFFu);
}

TEST_F(GfxTnl, TriangleThroughTheNearPlaneDrawsItsVisiblePart) {
    // One corner behind the eye: only the part in front is drawn, without stray pixels.
    const std::vector<ModelVertex> tri = {{-5, 5, 10, 0, 0, -1, 0xFF00FF00u, 0, 0, 0},
                                          {5, 5, 10, 0, 0, -1, 0xFF00FF00u, 0, 0, 0},
                                          {0, -5, -5, 0, 0, -1, 0xFF00FF00u, 0, 0, 0}};
    // The third corner has w = -5, and dividing by it would flip the point to the other side of
    // the screen. Clipped at z = 1, the left edge ends at (-2, -1, 1), which is screen (-320,
    // 480), so the visible part widens downwards from y 120.
    draw(tri, {0, 1, 2}, kModelFvf);
    const auto frame = dev->read_back_buffer();
    int drawn = 0;
    for (std::uint32_t p : frame) drawn += (p & 0xFFFFFF) == 0x00FF00u;
    EXPECT_GT(drawn, 1000);
    EXPECT_EQ(pixel(320, 125), 0x00FF00u);
}

TEST_F(GfxTnl, PreTransformedDrawsStayTheRasterizersOwnAfterA3DDraw) {
    // 3-D states set and a 3-D triangle drawn; the screen-space sprites after it give exactly the
    // bytes the rasterizer gives them alone.
    dev->SetRenderState(D3DRS_LIGHTING, TRUE);
    const D3DLIGHT8 light = directional(1, 0, 0, {0, 0, 1});
    dev->SetLight(0, &light);
    dev->LightEnable(0, TRUE);
    D3DMATRIX world = identity();
    // At depth 10 this moves the triangle to screen x 3360 and beyond, so it draws nothing
    // visible. A sprite that wrongly went through the world matrix would be displaced too, and the
    // comparison would show it.
    world.m[3][0] = 100.0f;
    dev->SetTransform(D3DTS_WORLD, &world);
    draw(std::vector<ModelVertex>{{-5, 5, 10, 0, 0, -1, 0, 0, 0, 0},
                                  {5, 5, 10, 0, 0, -1, 0, 0, 0, 0},
                                  {-5, -5, 10, 0, 0, -1, 0, 0, 0, 0}},
         {0, 1, 2}, kModelFvf);
    const D3DRECT all{0, 0, 640, 480};
    dev->Clear(1, &all, D3DCLEAR_TARGET, 0xFF102030u, 1, 0);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    struct Screen {
        float x, y, z, rhw;
        DWORD diffuse;
        float u, v;
    };
    std::vector<Screen> s;
    std::vector<std::uint16_t> idx;
    // Twelve 90 x 70 quads, each 47 right and 31 down from the last, so neighbours overlap and the
    // half-transparent result depends on draw order. The starts at .5 and .25 also exercise the
    // rule for pixels on an edge. The last quad ends at (620.5, 431.25), inside the target.
    for (int q = 0; q < 12; ++q) {
        const float x = 13.5f + q * 47, y = 20.25f + q * 31;
        const DWORD c = 0x80000000u | DWORD(q * 20) << 16 | 0x4080u;
        const auto base = std::uint16_t(s.size());
        s.insert(s.end(), {{x, y, 0, 1, c, 0, 0}, {x + 90, y, 0, 1, c, 1, 0}, {x, y + 70, 0, 1, c, 0, 1},
                           {x + 90, y + 70, 0, 1, c, 1, 1}});
        for (int k : {0, 1, 2, 1, 3, 2}) idx.push_back(std::uint16_t(base + k));
    }
    draw(s, idx, 0x144);

    // The reference starts from the same colour the device was cleared to. The sprites are then
    // drawn by calling the rasterizer directly, with the same blend factors and without z and rhw.
    std::vector<std::uint32_t> want(640 * 480, 0xFF102030u);
    raster::State st;
    st.scissor = {0, 0, 640, 480};
    st.blend = true;
    st.src_blend = raster::Blend::SrcAlpha;
    st.dest_blend = raster::Blend::InvSrcAlpha;
    std::vector<raster::Vertex> rv;
    for (const Screen& v : s) rv.push_back({v.x, v.y, v.diffuse, v.u, v.v});
    raster::draw_triangles({want.data(), 640, 480, 640, false}, st, rv.data(), rv.size(), idx.data(), idx.size());
    // All 32 bits of every pixel are compared, top byte included, unlike in pixel().
    EXPECT_EQ(dev->read_back_buffer(), want);
}
