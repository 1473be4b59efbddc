/*
 * Checks a Direct3D 8 device by drawing known vertices and comparing back-buffer bytes. The
 * fixture tests drive one device through its interface: default states, draw bounds, locks,
 * presenting, loss and state blocks. The draw-queue tests build two devices, one that defers its
 * drawing and one that does not, give both the same scenes and compare the whole buffer after each
 * frame. Meshes, texels and random choices are made outside the loops over the two devices, so a
 * difference can come from the drawing alone. Adapter profile, frame sink and hooks are global,
 * and the profile has to be set before the Direct3D object is created.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "platform/gfx/adapter.h"
#include "platform/gfx/device.h"
#include "platform/gfx/direct3d.h"
#include "platform/gfx/frame_mailbox.h"

using namespace pf;
using namespace pf::gfx;

namespace {

// A vertex already in screen space, 28 bytes without padding: position and rhw take bytes 0 to 15,
// the colour 16 to 19, the texel coordinates 20 to 27. The tests copy it raw into vertex buffers
// and use its size as the stride, so field order and size must keep matching the 0x144 format
// given to SetVertexShader.
struct ScreenVertex {
    float x, y, z, rhw;
    DWORD diffuse;
    float u, v;
};

// Fields not set here stay zero, so no automatic depth buffer is asked for. The 640 x 480 size is
// repeated as plain numbers in pixel(), the surface writes and the frame comparisons, so it cannot
// change here alone. The default flag makes the back buffer lockable, which
// write_through_surface() needs; passing 0 gives one that refuses LockRect.
D3DPRESENT_PARAMETERS windowed_params(DWORD flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) {
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 640;
    pp.BackBufferHeight = 480;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = TRUE;
    pp.Flags = flags;
    return pp;
}

// Gives a test one device that presents into a MemorySink. vb and ib start null and belong to the
// fixture once set: a test that releases one itself must also null it, or TearDown releases it a
// second time.
class GfxDevice : public ::testing::Test {
protected:
    void SetUp() override {
        reset_test_hooks();
        set_frame_sink(&sink);
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        D3DPRESENT_PARAMETERS pp = windowed_params();
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x44, &pp, &dev), D3D_OK);
    }
    void TearDown() override {
        // Released from the inside out: buffers, then the device, then the object that made it.
        // The null checks cover a SetUp that stopped at a failed ASSERT and tests that made no
        // buffers.
        if (vb) vb->Release();
        if (ib) ib->Release();
        if (dev) dev->Release();
        if (d3d) d3d->Release();
        // The sink is a member of this fixture, so the global pointer to it is dropped before the
        // fixture is destroyed.
        set_frame_sink(nullptr);
        reset_test_hooks();
    }

    // Uploads vertices and 16-bit indices and binds them.
    void bind(const std::vector<ScreenVertex>& vertices, const std::vector<std::uint16_t>& indices) {
        // Overwrites vb and ib without releasing what they held, so a test that binds twice must
        // release and null both in between. A failed ASSERT returns from this function only, and
        // the test goes on. Four vertices and six indices give 112 and 12 bytes.
        UINT vbytes = UINT(vertices.size() * sizeof(ScreenVertex)), ibytes = UINT(indices.size() * 2);
        ASSERT_EQ(dev->CreateVertexBuffer(vbytes, 0, 0x144, D3DPOOL_MANAGED, &vb), D3D_OK);
        ASSERT_EQ(dev->CreateIndexBuffer(ibytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_SYSTEMMEM, &ib), D3D_OK);
        BYTE* p = nullptr;
        // Offset 0 with size 0 locks the whole buffer; the index buffer below is locked by its
        // exact byte count instead.
        ASSERT_EQ(vb->Lock(0, 0, &p, D3DLOCK_NOSYSLOCK), D3D_OK);
        std::memcpy(p, vertices.data(), vbytes);
        vb->Unlock();
        ASSERT_EQ(ib->Lock(0, ibytes, &p, 0), D3D_OK);
        std::memcpy(p, indices.data(), ibytes);
        ib->Unlock();
        ASSERT_EQ(dev->SetStreamSource(0, vb, sizeof(ScreenVertex)), D3D_OK);
        ASSERT_EQ(dev->SetIndices(ib, 0), D3D_OK);
        ASSERT_EQ(dev->SetVertexShader(0x144), D3D_OK);
    }

    // Corners run top left, top right, bottom left, bottom right. With y pointing down, the
    // indices {0, 1, 2, 1, 3, 2} make two clockwise triangles, which the default culling keeps.
    // Texel coordinates span the whole texture, 0 to 1.
    static std::vector<ScreenVertex> quad(float x, float y, float w, float h, DWORD color) {
        return {{x, y, 0, 1, color, 0, 0}, {x + w, y, 0, 1, color, 1, 0}, {x, y + h, 0, 1, color, 0, 1},
                {x + w, y + h, 0, 1, color, 1, 1}};
    }

    // Fetches the back buffer afresh on each call and indexes it by rows of 640 pixels, so (10, 2)
    // is element 1290. The coordinates are not checked against the size.
    std::uint32_t pixel(int x, int y) { return dev->read_back_buffer()[std::size_t(y) * 640 + x]; }

    MemorySink sink;
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* dev = nullptr;
    IDirect3DVertexBuffer8* vb = nullptr;
    IDirect3DIndexBuffer8* ib = nullptr;
};

// Test pictures for the kept frames below: opaque, an opaque oval on transparency with soft edges,
// any alpha, or opaque in 4-bit texels.
constexpr int kCell = 16;

// Writes 256 x 256 texels from a hash of position and seed, so the same kind and seed give the
// same picture again. Kind 3 stores 16-bit texels and needs a 16-bit format; the other kinds store
// 32-bit ones.
void fill_texture(IDirect3DTexture8* t, int kind, std::uint32_t seed) {
    D3DLOCKED_RECT r{};
    ASSERT_EQ(t->LockRect(0, &r, nullptr, 0), D3D_OK);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            // The product wraps modulo 2^32 and scatters neighbouring inputs. Colour and alpha
            // below are taken from its high bits, where the mixing is strongest.
            const std::uint32_t h = (std::uint32_t(x * 7 + y * 13) + seed) * 2654435761u;
            std::uint32_t a = 255;
            if (kind == 1) {
                // d falls from 20 at the centre to 0 on the oval's edge and below 0 outside.
                // Clamped to 0..1 it becomes the alpha, so the soft rim is the outer twentieth of
                // the radius. Texel (235, 128), for example, has dx of about 0.973, d of about
                // 0.545 and alpha 139.
                const double dx = (x - 128) / 110.0, dy = (y - 128) / 120.0, d = (1 - std::sqrt(dx * dx + dy * dy)) * 20;
                a = d <= 0 ? 0u : d >= 1 ? 255u : std::uint32_t(d * 255);
            } else if (kind == 2) {
                a = h >> 24;
            }
            // Pitch counts bytes per row, hence the division by the texel size. The 16-bit texel
            // has its four alpha bits forced on and takes the top 12 bits of the hash as colour.
            if (kind == 3)
                static_cast<std::uint16_t*>(r.pBits)[y * r.Pitch / 2 + x] = std::uint16_t(0xF000 | (h >> 20 & 0xFFF));
            else
                static_cast<std::uint32_t*>(r.pBits)[y * r.Pitch / 4 + x] = a << 24 | (h >> 8 & 0xFFFFFF);
        }
    t->UnlockRect(0);
}

// The tile mesh of a w x h part of a texture placed at (x, y), scaled by `scale`, starting at texel
// (u0, v0).
void tile_mesh(std::vector<ScreenVertex>& v, std::vector<std::uint16_t>& idx, float x, float y, int w, int h,
               float scale, int u0, int v0, DWORD color) {
    // Vertices per row and per column: one for each full cell, one to close the last, and one more
    // when a narrower cell remains. A width of 200 gives 12 + 1 + 1 = 14 vertices, so 13 cells,
    // the last of them 8 texels wide.
    const int nx = w / kCell + 1 + (w % kCell ? 1 : 0), ny = h / kCell + 1 + (h % kCell ? 1 : 0);
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            // The last vertex is pulled back to the edge: with w = 200 the fourteenth would stand
            // at 208 and is set at 200. The scale stretches screen positions alone; texel
            // coordinates go by the unscaled distance and assume a 256 x 256 texture.
            const int px = std::min(i * kCell, w), py = std::min(j * kCell, h);
            v.push_back({x + px * scale, y + py * scale, 0, 1, color, (u0 + px) / 256.0f, (v0 + py) / 256.0f});
        }
    for (int j = 0; j + 1 < ny; ++j)
        for (int i = 0; i + 1 < nx; ++i) {
            // Indices count from 0 and not from v.size(), so v must be empty on entry. A cell
            // becomes two clockwise triangles that share the edge from b to c, and neighbouring
            // cells share their vertices.
            const std::uint16_t a = std::uint16_t(j * nx + i), b = a + 1, c = std::uint16_t(a + nx), d = c + 1;
            idx.insert(idx.end(), {a, b, c, b, d, c});
        }
}

// A mosaic's one-texel blocks: cols x rows blocks of `size` pixels at (x, y), each taking the texel
// at its top-left corner.
void block_mesh(std::vector<ScreenVertex>& v, std::vector<std::uint16_t>& idx, float x, float y, int cols, int rows,
                int size, DWORD color) {
    // Unlike the cells of tile_mesh(), blocks share no vertices: each has four of its own with one
    // common texel coordinate, so interpolation cannot vary the texel across it. With size 8,
    // block 3 of a row starts at x + 24 and shows texel column 24. Past column 255 the addressing
    // mode decides which texel is shown.
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < cols; ++i) {
            const float px = x + float(i * size), py = y + float(j * size), s = float(size);
            const float u = float(i * size) / 256.0f, t = float(j * size) / 256.0f;
            // Numbered from the current end of v, so blocks can follow vertices already there. The
            // 16-bit index type limits v to 65536 vertices.
            const auto a = std::uint16_t(v.size());
            v.insert(v.end(), {{px, py, 0, 1, color, u, t}, {px + s, py, 0, 1, color, u, t},
                               {px, py + s, 0, 1, color, u, t}, {px + s, py + s, 0, 1, color, u, t}});
            idx.insert(idx.end(), {a, std::uint16_t(a + 1), std::uint16_t(a + 2), std::uint16_t(a + 1),
                                   std::uint16_t(a + 3), std::uint16_t(a + 2)});
        }
}

// Writes a 64 x 64 block of the back buffer at (bx, by) through its surface, with alpha 0.
void write_through_surface(IDirect3DDevice8* d, int bx, int by, std::uint32_t value) {
    // Nothing is clipped: bx + 64 and by + 64 must stay within 640 x 480, which the callers ensure
    // by choosing bx below 576 and by below 416. The alpha of 0 comes from the value they pass,
    // not from here.
    IDirect3DSurface8* s = nullptr;
    ASSERT_EQ(d->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &s), D3D_OK);
    D3DLOCKED_RECT r{};
    // The whole surface is locked, so pBits is the buffer's top left corner and the block is found
    // through the pitch. On a device that defers its drawing, calls made earlier have to reach the
    // buffer before this write and later ones have to land on top of it.
    ASSERT_EQ(s->LockRect(&r, nullptr, 0), D3D_OK);
    for (int yy = by; yy < by + 64; ++yy)
        for (int xx = bx; xx < bx + 64; ++xx) static_cast<std::uint32_t*>(r.pBits)[yy * r.Pitch / 4 + xx] = value;
    s->UnlockRect();
    s->Release();
}

// One Direct3D object with one device that defers its drawing or does not. The constructor leaves
// the global adapter profile changed for whatever is created next, and it shows a failed device
// only as a null dev, so the tests assert on dev before using it.
class Devices {
public:
    explicit Devices(bool deferred, D3DFORMAT format = D3DFMT_X8R8G8B8) {
        // A copy of the current profile with one field changed. It has to be set before
        // Direct3DCreate8, because an object keeps the profile it was made with; that is also how
        // a deferring and an immediate device can exist side by side.
        AdapterProfile p = adapter_profile();
        p.deferred_drawing = deferred;
        set_adapter_profile(p);
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS pp = windowed_params();
        pp.BackBufferFormat = format;
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x44, &pp, &dev);
    }
    ~Devices() {
        // The device goes before the object that created it.
        if (dev) dev->Release();
        if (d3d) d3d->Release();
    }
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* dev = nullptr;
};

// The kept device's back buffer must hold the direct one's bytes.
void expect_same_frame(const Devices& kept, const Devices& direct, int frame) {
    // Reading the kept device is what brings its queued work into the buffer. The scan runs
    // backwards so that `first` ends as the lowest differing index, which the message turns into a
    // pixel: 1290 becomes (10, 2). A failure here returns from this helper only, so callers wrap
    // it in ASSERT_NO_FATAL_FAILURE to stop their test.
    const std::vector<std::uint32_t> a = kept.dev->read_back_buffer(), b = direct.dev->read_back_buffer();
    std::size_t differ = 0, first = 0;
    for (std::size_t i = a.size(); i-- > 0;)
        if (a[i] != b[i]) ++differ, first = i;
    ASSERT_EQ(differ, 0u) << "frame " << frame << ", first at (" << first % 640 << ", " << first / 640 << ")";
}

// Draws vertices and indices through new buffers. With passes > 1 the same buffers are relocked
// between the draws to move the vertices by (dx, 0): each draw must keep the vertices it was given.
void draw(IDirect3DDevice8* dev, std::vector<ScreenVertex> v, const std::vector<std::uint16_t>& idx,
          D3DPRIMITIVETYPE type, int passes = 1, float dx = 0) {
    // v is taken by value because later passes move it. Both buffers live only for this call, and
    // a deferring device may not have drawn by the time they are released, so a queued draw cannot
    // count on the caller to keep them.
    IDirect3DVertexBuffer8* vb = nullptr;
    IDirect3DIndexBuffer8* ib = nullptr;
    const UINT vbytes = UINT(v.size() * sizeof(ScreenVertex)), ibytes = UINT(idx.size() * 2);
    ASSERT_EQ(dev->CreateVertexBuffer(vbytes, 0, 0x144, D3DPOOL_MANAGED, &vb), D3D_OK);
    ASSERT_EQ(dev->CreateIndexBuffer(ibytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib), D3D_OK);
    BYTE* p = nullptr;
    ib->Lock(0, 0, &p, 0);
    std::memcpy(p, idx.data(), ibytes);
    ib->Unlock();
    dev->SetStreamSource(0, vb, sizeof(ScreenVertex));
    dev->SetIndices(ib, 0);
    dev->SetVertexShader(0x144);
    // Indices per primitive: three for a triangle list and two for anything else, which suits line
    // lists but not strips.
    const UINT per = type == D3DPT_TRIANGLELIST ? 3 : 2;
    for (int pass = 0; pass < passes; ++pass) {
        // Same buffer, new content. With dx = 50 and two passes, a vertex at x = 10 is drawn at 10
        // and then at 60; a queue that remembered the buffer and not its bytes would draw both
        // passes at 60.
        vb->Lock(0, 0, &p, 0);
        std::memcpy(p, v.data(), vbytes);
        vb->Unlock();
        // EXPECT and not ASSERT, so that a failed draw still reaches the unbinding and the
        // releases below.
        EXPECT_EQ(dev->DrawIndexedPrimitive(type, 0, UINT(v.size()), 0, UINT(idx.size() / per)), D3D_OK);
        for (ScreenVertex& s : v) s.x += dx;
    }
    // Unbound first, so that the device no longer refers to these buffers once this call has
    // released them.
    dev->SetStreamSource(0, nullptr, 0);
    dev->SetIndices(nullptr, 0);
    vb->Release();
    ib->Release();
}

}  // namespace

TEST_F(GfxDevice, StartsWithTheDirect3D8Defaults) {
    struct Case { DWORD state; DWORD want; };
    // ZENABLE depends on the presentation parameters: it is FALSE here because windowed_params()
    // asks for no depth buffer.
    const Case render[] = {{D3DRS_CULLMODE, D3DCULL_CCW}, {D3DRS_ALPHABLENDENABLE, FALSE}, {D3DRS_ALPHATESTENABLE, FALSE},
                           {D3DRS_SRCBLEND, D3DBLEND_ONE}, {D3DRS_DESTBLEND, D3DBLEND_ZERO}, {D3DRS_LASTPIXEL, TRUE},
                           {D3DRS_LIGHTING, TRUE}, {D3DRS_ZENABLE, FALSE}, {D3DRS_SHADEMODE, D3DSHADE_GOURAUD}};
    for (const Case& c : render) {
        DWORD v = 0;
        ASSERT_EQ(dev->GetRenderState(c.state, &v), D3D_OK);
        EXPECT_EQ(v, c.want) << "render state " << c.state;
    }
    struct StageCase { DWORD stage, type, want; };
    // Stage 0 starts by multiplying the texel with the diffuse colour, and the stages after it
    // start disabled. Stage 1 and stage 7, the last one, stand for those.
    const StageCase stages[] = {{0, D3DTSS_COLOROP, D3DTOP_MODULATE}, {0, D3DTSS_COLORARG1, D3DTA_TEXTURE},
                                {0, D3DTSS_COLORARG2, D3DTA_CURRENT}, {0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1},
                                {0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP}, {0, D3DTSS_MIPFILTER, D3DTEXF_NONE},
                                {1, D3DTSS_COLOROP, D3DTOP_DISABLE}, {7, D3DTSS_ALPHAOP, D3DTOP_DISABLE}};
    for (const StageCase& c : stages) {
        DWORD v = 0;
        ASSERT_EQ(dev->GetTextureStageState(c.stage, c.type, &v), D3D_OK);
        EXPECT_EQ(v, c.want) << "stage " << c.stage << " state " << c.type;
    }
}

TEST_F(GfxDevice, DrawsClockwiseQuadsAndCullsCounterClockwiseOnes) {
    auto v = quad(10, 10, 20, 20, 0xFF00FF00u);
    auto w = quad(100, 10, 20, 20, 0xFFFF0000u);
    v.insert(v.end(), w.begin(), w.end());
    bind(v, {0, 1, 2, 1, 3, 2, 4, 6, 5, 5, 6, 7});  // the second quad wound the other way
    ASSERT_EQ(dev->BeginScene(), D3D_OK);
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 8, 0, 4), D3D_OK);
    ASSERT_EQ(dev->EndScene(), D3D_OK);
    // The green quad spans 10 to 30 and covers pixels 10 to 29: its left and top edges are in, its
    // right and bottom edges out. The red quad was culled, so (110, 20) still shows the clear
    // colour.
    EXPECT_EQ(pixel(10, 10), 0xFF00FF00u);
    EXPECT_EQ(pixel(29, 29), 0xFF00FF00u);
    EXPECT_EQ(pixel(30, 30), 0xFF000000u);
    EXPECT_EQ(pixel(110, 20), 0xFF000000u);
    ASSERT_EQ(dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
    ASSERT_EQ(dev->BeginScene(), D3D_OK);
    // Drawn over the same picture without a clear, so the red pixel can come from the changed
    // culling alone.
    ASSERT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 8, 0, 4), D3D_OK);
    ASSERT_EQ(dev->EndScene(), D3D_OK);
    EXPECT_EQ(pixel(110, 20), 0xFFFF0000u);
}

TEST_F(GfxDevice, BoundsTheDrawCallToItsBuffers) {
    bind(quad(0, 0, 8, 8, 0xFFFFFFFFu), {0, 1, 9, 1, 3, 2});  // index 9 lies past the vertices
    EXPECT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3DERR_INVALIDCALL);  // outside a scene
    ASSERT_EQ(dev->BeginScene(), D3D_OK);
    // Three triangles would need nine indices, and the buffer holds six.
    EXPECT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 3), D3DERR_INVALIDCALL);  // past the indices
    // One strip primitive needs three of the six indices, so what is refused here is the primitive
    // type and not the range.
    EXPECT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, 0, 4, 0, 1), D3DERR_INVALIDCALL);
    // A bad index drops its own triangle, not the call: index 9 is not below the 4 vertices named,
    // yet the draw returns D3D_OK and the second triangle appears.
    EXPECT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3D_OK);
    ASSERT_EQ(dev->EndScene(), D3D_OK);
    // This test makes no clear, so the expected black also relies on a new device's back buffer
    // starting out as 0xFF000000.
    EXPECT_EQ(pixel(1, 1), 0xFF000000u);  // the first triangle was skipped
    EXPECT_EQ(pixel(6, 6), 0xFFFFFFFFu);
}

TEST_F(GfxDevice, IndicesPastTheNamedVertexCountSkipTheirPrimitive) {
    auto v = quad(0, 0, 8, 8, 0xFFFFFFFFu);
    auto w = quad(20, 0, 8, 8, 0xFFFFFFFFu);
    v.insert(v.end(), w.begin(), w.end());
    bind(v, {0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6});
    // `drawn`: one bit per triangle, in index order.
    struct Case { UINT min_index, vertex_count; int drawn; };
    // The limit is min_index + vertex_count. {0, 7} admits indices up to 6, so triangle 3, which
    // uses 7, is lost and the mask is 0x7. {4, 4} reaches 8 and draws all four triangles, even the
    // two whose indices lie below min_index: the lower end skips nothing. {0, 0} draws nothing and
    // still returns D3D_OK.
    const Case cases[] = {{0, 8, 0xF}, {0, 4, 0x3}, {0, 7, 0x7}, {4, 4, 0xF}, {0, 0, 0}};
    const int px[4][2] = {{1, 1}, {6, 6}, {21, 1}, {26, 6}};  // a pixel inside each triangle
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vertex_count);
        ASSERT_EQ(dev->BeginScene(), D3D_OK);
        ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
        ASSERT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, c.min_index, c.vertex_count, 0, 4), D3D_OK);
        ASSERT_EQ(dev->EndScene(), D3D_OK);
        for (int t = 0; t < 4; ++t)
            EXPECT_EQ(pixel(px[t][0], px[t][1]) == 0xFFFFFFFFu, ((c.drawn >> t) & 1) != 0) << "triangle " << t;
    }
}

// The vertices read for a draw run up to its largest index, wherever in the list that stands and
// however large it is: one triangle of high indices among degenerate ones.
TEST_F(GfxDevice, TheLargestIndexAnywhereInTheListIsRead) {
    // Above 32767, so an index treated as a signed 16-bit value would turn negative, while m + 2
    // still fits in 16 bits.
    const std::uint16_t m = 40000;
    // Apart from the three set below, the vertices coincide, and index 0 repeated gives triangles
    // without area. The pixel checked can therefore be lit by the high triangle alone.
    std::vector<ScreenVertex> v(m + 3, ScreenVertex{0, 0, 0, 1, 0xFFFFFFFFu, 0, 0});
    v[m].x = 0, v[m + 1].x = 10, v[m + 2].y = 10;  // clockwise
    // Makes an index buffer of the right size; the loop rewrites its 60 bytes for each position.
    bind(v, std::vector<std::uint16_t>(30, 0));
    for (int at = 0; at < 30; ++at) {
        SCOPED_TRACE(at);
        std::vector<std::uint16_t> idx(30, 0);
        // The triangle's corners turned round so that m + 2 stands at `at`.
        const int first = at / 3 * 3, turn = (2 - at % 3 + 3) % 3;
        // For at = 4, first is 3 and turn is (2 - 1 + 3) % 3 = 1, so entries 3, 4 and 5 become m +
        // 1, m + 2 and m. Turning the corners keeps their clockwise order; swapping two of them
        // would get the triangle culled.
        for (int k = 0; k < 3; ++k) idx[std::size_t(first + k)] = std::uint16_t(m + (k + turn) % 3);
        BYTE* p = nullptr;
        ASSERT_EQ(ib->Lock(0, 60, &p, 0), D3D_OK);
        std::memcpy(p, idx.data(), 60);
        ib->Unlock();
        ASSERT_EQ(dev->BeginScene(), D3D_OK);
        ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
        ASSERT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, m + 3, 0, 10), D3D_OK);
        ASSERT_EQ(dev->EndScene(), D3D_OK);
        EXPECT_EQ(pixel(2, 2), 0xFFFFFFFFu);
    }
}

// Texel coordinates reach the rasterizer from where the vertex format puts them: after the colour,
// or after a specular colour too. Each pixel of a quad over a texture of coordinates shows its own.
TEST_F(GfxDevice, TexelCoordinatesComeFromTheirPlaceInTheVertex) {
    IDirect3DTexture8* tex = nullptr;
    ASSERT_EQ(dev->CreateTexture(256, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex), D3D_OK);
    D3DLOCKED_RECT r{};
    ASSERT_EQ(tex->LockRect(0, &r, nullptr, 0), D3D_OK);
    // Green holds the column and blue the row, so a drawn pixel names the texel it was read from.
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            static_cast<std::uint32_t*>(r.pBits)[y * r.Pitch / 4 + x] = 0xFF000000u | std::uint32_t(x) << 8 | std::uint32_t(y);
    tex->UnlockRect(0);
    for (bool specular : {false, true}) {
        SCOPED_TRACE(specular);
        // x, y, z, rhw, diffuse, [specular,] u, v
        std::vector<float> v;
        const float corners[4][2] = {{0, 0}, {64, 0}, {0, 48}, {64, 48}};
        for (const auto& c : corners) {
            const float words[] = {c[0], c[1], 0, 1};
            v.insert(v.end(), std::begin(words), std::end(words));
            for (int k = 0; k < (specular ? 2 : 1); ++k) {
                // White leaves the texel unchanged when the default colour operation multiplies
                // the two. The bits go through memcpy because a conversion to float would store a
                // different pattern.
                const DWORD white = 0xFFFFFFFFu;
                float f;
                std::memcpy(&f, &white, 4);
                v.push_back(f);
            }
            // The offsets of 3 and 5 texels differ, so that swapped coordinates show as well as
            // shifted ones. Pixel (33, 20) must read texel (36, 25), which is 0xFF002419.
            v.push_back(c[0] / 256 + 3 / 256.f);
            v.push_back(c[1] / 256 + 5 / 256.f);
        }
        // Eight 4-byte words with the specular colour, seven without it.
        const UINT stride = specular ? 32 : 28;
        IDirect3DVertexBuffer8* buffer = nullptr;
        ASSERT_EQ(dev->CreateVertexBuffer(UINT(v.size() * 4), 0, 0, D3DPOOL_MANAGED, &buffer), D3D_OK);
        BYTE* p = nullptr;
        ASSERT_EQ(buffer->Lock(0, 0, &p, 0), D3D_OK);
        std::memcpy(p, v.data(), v.size() * 4);
        buffer->Unlock();
        // Called for its index buffer. The stream it binds is replaced at once by the hand-made
        // buffer, which is created with format 0 and gets its layout from the stride and from
        // SetVertexShader.
        bind(quad(0, 0, 1, 1, 0), {0, 1, 2, 1, 3, 2});
        ASSERT_EQ(dev->SetStreamSource(0, buffer, stride), D3D_OK);
        ASSERT_EQ(dev->SetVertexShader(specular ? D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1 : 0x144),
                  D3D_OK);
        ASSERT_EQ(dev->SetTexture(0, tex), D3D_OK);
        ASSERT_EQ(dev->BeginScene(), D3D_OK);
        ASSERT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3D_OK);
        ASSERT_EQ(dev->EndScene(), D3D_OK);
        // First, inner and last rows and columns of the 64 x 48 quad.
        for (int y : {0, 20, 47})
            for (int x : {0, 33, 63}) EXPECT_EQ(pixel(x, y), 0xFF000000u | std::uint32_t(x + 3) << 8 | std::uint32_t(y + 5));
        dev->SetTexture(0, nullptr);
        dev->SetStreamSource(0, nullptr, 0);
        buffer->Release();
        // Nulled as well as released: bind() overwrites both pointers in the next round, and
        // TearDown releases whatever is not null.
        vb->Release(), vb = nullptr;
        ib->Release(), ib = nullptr;
    }
    tex->Release();
}

// Screen vertices in the picture layout (read two moves a vertex), the same with padding after
// each vertex or from a later base vertex, and with a specular colour between (read field by
// field): every layout gives the bytes of the others. Each vertex has its own position at sub-pixel
// places, colour and texel coordinates, and the buffer ends at the last vertex.
TEST_F(GfxDevice, ScreenVerticesGiveTheSameFrameInEveryLayout) {
    IDirect3DTexture8* tex = nullptr;
    ASSERT_EQ(dev->CreateTexture(256, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex), D3D_OK);
    fill_texture(tex, 2, 5);
    std::mt19937 rng(3);
    // Steps of an eighth of a pixel from -20 up to just below n - 20: coord(660) gives -20 to
    // 639.875. Starting below 0 puts some corners outside the screen, so clipping is covered too.
    auto coord = [&](int n) { return float(rng() % std::uint32_t(n * 8)) / 8 - 20; };
    std::vector<ScreenVertex> tri;
    std::vector<std::uint16_t> idx;
    // Triangles share no vertices: 150 of them use 450, with the indices simply counting up.
    for (int k = 0; k < 150; ++k) {
        const float x = coord(660), y = coord(500);
        for (int c = 0; c < 3; ++c)
            tri.push_back({x + coord(120), y + coord(120), 0, 1, DWORD(rng()), coord(600) / 256, coord(600) / 256});
        for (int c = 0; c < 3; ++c) idx.push_back(std::uint16_t(3 * k + c));
    }
    struct Layout {
        const char* name;
        DWORD fvf;
        UINT stride, base;
    };
    // The first entry supplies the reference frame that the other three are compared with.
    const Layout layouts[] = {{"specular between", D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1, 32, 0},
                              {"picture layout", 0x144, 28, 0},
                              {"padded", 0x144, 40, 0},
                              {"from base vertex 7", 0x144, 28, 7}};
    std::vector<std::uint32_t> reference;
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        const bool specular = l.fvf & D3DFVF_SPECULAR;
        std::vector<std::uint8_t> bytes((l.base + tri.size()) * l.stride);
        // The noise goes in before the vertices are copied over it, so it stays in the gaps, the
        // specular slot included. A layout read at the wrong place picks up noise and not a
        // harmless zero.
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(rng());  // padding and spare vertices
        for (std::size_t i = 0; i < tri.size(); ++i) {
            // Vertex i starts at byte (base + i) * stride: with base 7 and stride 28 the first one
            // starts at 196. Position and colour are the same 20 bytes in both formats; the texel
            // coordinates follow at 20, or at 24 behind the specular colour.
            std::uint8_t* p = bytes.data() + (l.base + i) * l.stride;
            std::memcpy(p, &tri[i], 20);
            std::memcpy(p + (specular ? 24 : 20), &tri[i].u, 8);
        }
        IDirect3DVertexBuffer8* buffer = nullptr;
        ASSERT_EQ(dev->CreateVertexBuffer(UINT(bytes.size()), 0, 0, D3DPOOL_MANAGED, &buffer), D3D_OK);
        BYTE* p = nullptr;
        ASSERT_EQ(buffer->Lock(0, 0, &p, 0), D3D_OK);
        std::memcpy(p, bytes.data(), bytes.size());
        buffer->Unlock();
        bind(quad(0, 0, 1, 1, 0), idx);
        ASSERT_EQ(dev->SetStreamSource(0, buffer, l.stride), D3D_OK);
        // The device adds the base to each index, so one index list serves all four layouts.
        ASSERT_EQ(dev->SetIndices(ib, l.base), D3D_OK);
        ASSERT_EQ(dev->SetVertexShader(l.fvf), D3D_OK);
        ASSERT_EQ(dev->SetTexture(0, tex), D3D_OK);
        // Random corners wind either way, and the default culling would drop those that come out
        // counter-clockwise.
        ASSERT_EQ(dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
        // Blending by texel alpha times vertex alpha makes the result depend on colour,
        // coordinates and drawing order together, so a slip in one of them changes the bytes.
        ASSERT_EQ(dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE), D3D_OK);
        ASSERT_EQ(dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA), D3D_OK);
        ASSERT_EQ(dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA), D3D_OK);
        ASSERT_EQ(dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE), D3D_OK);
        ASSERT_EQ(dev->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE), D3D_OK);
        ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF203040u, 1.0f, 0), D3D_OK);
        ASSERT_EQ(dev->BeginScene(), D3D_OK);
        ASSERT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, UINT(tri.size()), 0, UINT(idx.size() / 3)), D3D_OK);
        ASSERT_EQ(dev->EndScene(), D3D_OK);
        const std::vector<std::uint32_t> frame = dev->read_back_buffer();
        // Equal frames would prove little if hardly anything were drawn, so the first one must
        // differ from the clear colour in more than a quarter of its pixels, that is 76800.
        if (reference.empty()) {
            reference = frame;
            EXPECT_GT(std::count_if(frame.begin(), frame.end(), [](std::uint32_t c) { return c != 0xFF203040u; }),
                      640 * 480 / 4);
        } else {
            EXPECT_EQ(frame, reference);
        }
        dev->SetTexture(0, nullptr);
        dev->SetStreamSource(0, nullptr, 0);
        buffer->Release();
        vb->Release(), vb = nullptr;
        ib->Release(), ib = nullptr;
    }
    tex->Release();
}

TEST_F(GfxDevice, BuffersLockWholeOrInRangeAndOnlyOnce) {
    ASSERT_EQ(dev->CreateVertexBuffer(112, 0, 0x144, D3DPOOL_MANAGED, &vb), D3D_OK);
    BYTE* p = nullptr;
    // 100 + 13 ends one byte past the 112 of the buffer.
    EXPECT_EQ(vb->Lock(100, 13, &p, 0), D3DERR_INVALIDCALL);
    ASSERT_EQ(vb->Lock(0, 0, &p, 0xFFFF0000u), D3D_OK);  // unknown flags are ignored
    BYTE* q = nullptr;
    // Still locked from above. The refusal leaves the first lock in force, as the Unlock after it
    // succeeds.
    EXPECT_EQ(vb->Lock(0, 0, &q, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(vb->Unlock(), D3D_OK);
    // Makes the next Lock fail. The one after it succeeds, which also shows that the failed call
    // did not leave the buffer locked.
    inject_failure(Call::Lock, 1, D3DERR_INVALIDCALL);
    EXPECT_EQ(vb->Lock(0, 0, &p, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);
    vb->Unlock();
}

TEST_F(GfxDevice, BackBufferIsLockableOnlyWhenAskedFor) {
    IDirect3DSurface8* surface = nullptr;
    ASSERT_EQ(dev->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &surface), D3D_OK);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(surface->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Width, 640u);
    EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
    // The clear colour carries alpha 0, but this format has no alpha channel and the pixel is
    // expected back with 0xFF in its top byte.
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0x123456u, 1.0f, 0), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(locked.Pitch, 640 * 4);
    // The last pixel of the last row; indexing by 640 relies on the pitch checked just above.
    EXPECT_EQ(static_cast<const std::uint32_t*>(locked.pBits)[640 * 479 + 639], 0xFF123456u);
    surface->UnlockRect();
    // Given up before Reset, which Direct3D 8 refuses while back-buffer surfaces are still
    // referenced.
    surface->Release();

    D3DPRESENT_PARAMETERS pp = windowed_params(0);
    ASSERT_EQ(dev->Reset(&pp), D3D_OK);
    ASSERT_EQ(dev->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &surface), D3D_OK);
    // Without the lockable flag GetBackBuffer still succeeds; the refusal comes at LockRect.
    EXPECT_EQ(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3DERR_INVALIDCALL);
    surface->Release();
}

TEST_F(GfxDevice, PresentHandsTheFrameToTheSink) {
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF204060u, 1.0f, 0), D3D_OK);
    RECT rc{0, 0, 640, 480};
    // Rectangles that cover the whole buffer arrive at the sink as not stretched, null ones as
    // stretched; the two flags are checked below in the order of the calls.
    ASSERT_EQ(dev->Present(&rc, &rc, nullptr, nullptr), D3D_OK);
    ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    ASSERT_EQ(sink.count(), 2u);
    std::vector<Frame> frames = sink.frames();
    EXPECT_FALSE(frames[0].info.stretch);
    EXPECT_TRUE(frames[1].info.stretch);
    EXPECT_EQ(frames[0].width, 640);
    EXPECT_EQ(frames[0].pixels[12345], 0xFF204060u);
    ASSERT_EQ(dev->BeginScene(), D3D_OK);
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);  // inside a scene
}

TEST_F(GfxDevice, LostDeviceFailsPresentUntilResetSucceedsAndResetRestoresDefaults) {
    ASSERT_EQ(dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
    bind(quad(0, 0, 8, 8, 0xFFFFFFFFu), {0, 1, 2});
    // After lose(2) the next two Resets fail with D3DERR_DEVICELOST. From then on the device
    // reports D3DERR_DEVICENOTRESET, meaning that a Reset can now succeed.
    dev->lose(2);
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICELOST);
    D3DPRESENT_PARAMETERS pp = windowed_params();
    EXPECT_EQ(dev->Reset(&pp), D3DERR_DEVICELOST);
    EXPECT_EQ(dev->Reset(&pp), D3DERR_DEVICELOST);
    EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // Refused parameters must leave the device still waiting for a Reset, so that the good ones
    // work directly afterwards.
    D3DPRESENT_PARAMETERS bad = windowed_params();
    bad.Windowed = FALSE;  // the desktop is never switched
    EXPECT_EQ(dev->Reset(&bad), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->Reset(&pp), D3D_OK);
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // The D3DCULL_NONE set at the start must be gone. Reset also drops the bound buffers, which is
    // why the draw below is refused although vb and ib still exist.
    DWORD cull = 0;
    dev->GetRenderState(D3DRS_CULLMODE, &cull);
    EXPECT_EQ(cull, D3DCULL_CCW);
    ASSERT_EQ(dev->BeginScene(), D3D_OK);
    EXPECT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 1), D3DERR_INVALIDCALL);  // unbound
    dev->EndScene();
    // The managed buffers survive.
    BYTE* p = nullptr;
    EXPECT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);
    vb->Unlock();
}

TEST_F(GfxDevice, StateBlocksRecordWithoutApplyingUntilAsked) {
    DWORD created = 0, recorded = 0;
    // Captures the default states, counter-clockwise culling among them, and serves further down
    // to undo the culling change.
    ASSERT_EQ(dev->CreateStateBlock(D3DSBT_ALL, &created), D3D_OK);
    ASSERT_EQ(dev->BeginStateBlock(), D3D_OK);
    // The refused nested call does not end the recording already under way.
    EXPECT_EQ(dev->BeginStateBlock(), D3DERR_INVALIDCALL);
    ASSERT_EQ(dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE), D3D_OK);
    ASSERT_EQ(dev->EndStateBlock(&recorded), D3D_OK);
    // Starts as neither TRUE nor FALSE, so a getter that wrote nothing would be noticed.
    DWORD v = 7;
    dev->GetRenderState(D3DRS_ALPHABLENDENABLE, &v);
    EXPECT_EQ(v, FALSE);
    ASSERT_EQ(dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
    ASSERT_EQ(dev->ApplyStateBlock(recorded), D3D_OK);
    dev->GetRenderState(D3DRS_ALPHABLENDENABLE, &v);
    EXPECT_EQ(v, TRUE);
    dev->GetRenderState(D3DRS_CULLMODE, &v);
    EXPECT_EQ(v, D3DCULL_NONE);  // not part of the recorded block
    ASSERT_EQ(dev->ApplyStateBlock(created), D3D_OK);
    dev->GetRenderState(D3DRS_CULLMODE, &v);
    EXPECT_EQ(v, D3DCULL_CCW);
    EXPECT_EQ(dev->state_block_count(), 2u);
    EXPECT_EQ(dev->DeleteStateBlock(created), D3D_OK);
    // A handle is dead after its first deletion; deleting it again is refused, as is applying a
    // number that was never handed out.
    EXPECT_EQ(dev->DeleteStateBlock(created), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->ApplyStateBlock(99), D3DERR_INVALIDCALL);
}

TEST_F(GfxDevice, AdapterFollowsItsProfile) {
    // Starts from a default-constructed profile, not the current one, then names one texture
    // format and one device type. The checks below expect the formats and types left out to be
    // unavailable.
    AdapterProfile profile;
    profile.texture_formats = {D3DFMT_A8R3G3B2};
    profile.device_types = {D3DDEVTYPE_REF};
    // A refusal applies to the pair of device type and behaviour flags: REF with 0x44 fails below,
    // while REF with 0x24 succeeds.
    profile.refused_devices = {{D3DDEVTYPE_REF, 0x44}};
    set_adapter_profile(profile);
    IDirect3D8* other = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, TRUE), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(other->CheckDeviceType(0, D3DDEVTYPE_REF, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, TRUE), D3D_OK);
    EXPECT_EQ(other->CheckDeviceFormat(0, D3DDEVTYPE_REF, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_A8R3G3B2), D3D_OK);
    EXPECT_EQ(other->CheckDeviceFormat(0, D3DDEVTYPE_REF, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8),
              D3DERR_NOTAVAILABLE);
    D3DPRESENT_PARAMETERS pp = windowed_params();
    IDirect3DDevice8* second = nullptr;
    EXPECT_EQ(other->CreateDevice(0, D3DDEVTYPE_REF, nullptr, 0x44, &pp, &second), D3DERR_NOTAVAILABLE);
    // A failed creation must leave the caller's pointer null.
    EXPECT_EQ(second, nullptr);
    ASSERT_EQ(other->CreateDevice(0, D3DDEVTYPE_REF, nullptr, 0x24, &pp, &second), D3D_OK);
    D3DDEVICE_CREATION_PARAMETERS cp{};
    second->GetCreationParameters(&cp);
    EXPECT_EQ(cp.DeviceType, D3DDEVTYPE_REF);
    EXPECT_EQ(cp.BehaviorFlags, 0x24u);
    second->Release();
    other->Release();
    // The existing object keeps the profile it was made with.
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8), D3D_OK);
    // A version number other than D3D_SDK_VERSION gives no object.
    EXPECT_EQ(Direct3DCreate8(219), nullptr);
}

// A device that keeps its clears and draws until the back buffer is read, against one that makes
// each call at once: every byte of every frame must agree.
TEST(GfxDrawQueue, FramesAreTheSameKeptAndDrawnAtOnce) {
    // There is no fixture here, so the test resets the hooks and sets and clears the sink itself.
    reset_test_hooks();
    MemorySink sink;
    set_frame_sink(&sink);
    Devices kept(true), direct(false);
    ASSERT_TRUE(kept.dev && direct.dev);
    IDirect3DDevice8* devs[2] = {kept.dev, direct.dev};
    std::vector<IDirect3DTexture8*> textures(4);
    // Index and kind agree: textures[k] holds a picture of kind k, and number 3 alone has 16-bit
    // texels. The refill inside the frame loop relies on this. One set of textures, made on the
    // kept device, is bound on both, so the texels cannot differ between them.
    for (int k = 0; k < 4; ++k) {
        ASSERT_EQ(kept.dev->CreateTexture(256, 256, 1, 0, k == 3 ? D3DFMT_A4R4G4B4 : D3DFMT_A8R8G8B8,
                                          D3DPOOL_MANAGED, &textures[k]),
                  D3D_OK);
        fill_texture(textures[k], k, std::uint32_t(k) * 977u);
    }
    // The fixed seed makes a failing frame repeatable. Adding or removing a pick() shifts the
    // choices after it, and a pick() inside a loop over the devices would give the two different
    // scenes.
    std::mt19937 rng(24);
    auto pick = [&](int n) { return int(rng() % std::uint32_t(n)); };
    // Choices added later, from their own sequence so that the first one's frames stay as they were.
    std::mt19937 rng2(8);
    auto more = [&](int n) { return int(rng2() % std::uint32_t(n)); };
    const DWORD colors[] = {0xFFFFFFFFu, 0xFF808080u, 0x80FFFFFFu, 0xFFFFFF40u};
    for (int frame = 0; frame < 60; ++frame) {
        // Viewport, state and clear, the same on both devices.
        D3DVIEWPORT8 vp = {0, 0, 640, 480, 0, 1};
        // The largest values reach column 99 + 539 = 638 and row 99 + 379 = 478, so the viewport
        // stays inside the buffer.
        if (pick(4) == 0) vp = {DWORD(pick(100)), DWORD(pick(100)), DWORD(300 + pick(240)), DWORD(200 + pick(180)), 0, 1};
        const DWORD clear = 0xFF000000u | rng();
        const bool blend = pick(5) != 0;
        // Now and then the last frame stays under this one, after a write through the surface.
        const bool keep_last = more(5) == 0;
        // In about half of the frames that keep the last one, a block with alpha 0 is written
        // before the scene begins, so not all pixels start with the fill alpha.
        if (keep_last && more(2) == 0) {
            const int bx = more(576), by = more(416);
            for (IDirect3DDevice8* d : devs) write_through_surface(d, bx, by, 0x00123456u);
        }
        for (IDirect3DDevice8* d : devs) {
            d->SetViewport(&vp);
            d->SetRenderState(D3DRS_ALPHABLENDENABLE, blend);
            d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
            d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
            d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
            d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
            // Without the clear, the scene is drawn over what the last frame or the write above
            // left in the buffer.
            if (!keep_last) d->Clear(0, nullptr, D3DCLEAR_TARGET, clear, 1.0f, 0);
            d->BeginScene();
        }
        const int draws = 2 + pick(14);
        for (int k = 0; k < draws; ++k) {
            const int what = pick(12);
            std::vector<ScreenVertex> v;
            std::vector<std::uint16_t> idx;
            if (what == 0) {  // a clear of rectangles inside the scene
                // The corners of the first rectangle are chosen independently, so it may be
                // inverted or empty, and both devices must treat it alike. The clear value may
                // carry any alpha.
                D3DRECT rects[2] = {{pick(640), pick(480), pick(640), pick(480)}, {pick(200), pick(200), 640, 480}};
                const DWORD count = 1 + DWORD(pick(2)), value = rng();
                for (IDirect3DDevice8* d : devs) d->Clear(count, rects, D3DCLEAR_TARGET, value, 1.0f, 0);
                continue;
            }
            if (what == 1) {  // texels changed between draws
                const int t = pick(4);
                // Draws queued before this point must still show the old texels and later ones the
                // new. The kind passed is the texture's own index, which keeps 16-bit texels to
                // the 16-bit texture.
                fill_texture(textures[t], t, rng());
                continue;
            }
            if (what == 2) {  // the back buffer written through its surface, alpha 0 in a block
                const int bx = pick(576), by = pick(416);
                const std::uint32_t value = rng() & 0x00FFFFFFu;
                for (IDirect3DDevice8* d : devs) write_through_surface(d, bx, by, value);
                continue;
            }
            if (more(4) == 0) {
                // A large draw that is not a unit grid: scaled or shifted cells, or one-texel
                // blocks, translucent or not, then more draws after it.
                const int kind = more(3), t = more(4);
                // About a quarter of these draws get a vertex alpha of 0, which the modulated
                // alpha turns into a picture that is wholly transparent when blending is on.
                const DWORD color = more(4) == 0 ? 0x00FFFFFFu : colors[more(4)];
                const float x = float(more(500) - 150), y = float(more(400) - 150);
                std::vector<ScreenVertex> v;
                std::vector<std::uint16_t> idx;
                if (kind == 2) {
                    block_mesh(v, idx, x, y, 20 + more(20), 15 + more(15), 4 + more(8), color);
                } else {
                    const float scales[] = {1.03f, 1.09f, 0.75f, 1.0f};
                    // With up to 399 x 349 texels the mesh can run past the edges of the texture,
                    // so the addressing mode affects the picture.
                    tile_mesh(v, idx, x + (kind == 1 ? 0.375f : 0.0f), y, 250 + more(150), 250 + more(100),
                              scales[more(4)], more(2) ? 0 : more(64), 0, color);
                }
                const DWORD address = more(3) == 0 ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP;
                const bool relocked = more(3) == 0;
                // Used when the buffer is relocked: the second pass is then drawn -100 to 99
                // pixels away from the first.
                const float dx = float(more(200) - 100);
                for (IDirect3DDevice8* d : devs) {
                    d->SetTexture(0, textures[t]);
                    d->SetTextureStageState(0, D3DTSS_ADDRESSU, address);
                    d->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
                    draw(d, v, idx, D3DPT_TRIANGLELIST, relocked ? 2 : 1, dx);
                }
                continue;
            }
            const int t = pick(5);  // 4: no texture
            const DWORD color = colors[pick(4)];
            const int w = 16 + pick(241), h = 16 + pick(241);
            const float x = float(pick(900) - 300), y = float(pick(700) - 200);
            const DWORD wrap = pick(3) == 0 ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP;
            if (what == 3) {  // falling lines
                // Eight vertical lines, each 0 to 199 pixels long and starting between row -100
                // and row 379, so some may have no length or lie above the screen.
                for (int n = 0; n < 8; ++n) {
                    const float lx = float(pick(640)), ly = float(pick(480) - 100);
                    v.push_back({lx, ly, 0, 1, color, 0, 0});
                    v.push_back({lx, ly + float(pick(200)), 0, 1, color, 0, 0});
                    idx.insert(idx.end(), {std::uint16_t(2 * n), std::uint16_t(2 * n + 1)});
                }
            } else {
                // Unit scale at whole pixels mostly; else scaled, or half a pixel off.
                const int style = pick(6);
                // Of the six styles, one is scaled by 1.5, one is shifted by half a pixel, and
                // four keep unit scale at whole pixels.
                const float scale = style == 0 ? 1.5f : 1.0f;
                const float off = style == 1 ? 0.5f : 0.0f;
                // A third of the time the starting texel lies anywhere from -100 to 199, so the
                // mesh can leave the texture on either side and wrapping differs from clamping.
                const int u0 = pick(3) == 0 ? pick(300) - 100 : 0, v0 = pick(3) == 0 ? pick(300) - 100 : 0;
                tile_mesh(v, idx, x + off, y, w, h, scale, u0, v0, color);
            }
            for (IDirect3DDevice8* d : devs) {
                d->SetTexture(0, t < 4 ? textures[t] : nullptr);
                d->SetTextureStageState(0, D3DTSS_ADDRESSU, wrap);
                d->SetTextureStageState(0, D3DTSS_ADDRESSV, wrap);
                draw(d, v, idx, what == 3 ? D3DPT_LINELIST : D3DPT_TRIANGLELIST);
            }
        }
        for (IDirect3DDevice8* d : devs) {
            d->SetTexture(0, nullptr);
            d->EndScene();
        }
        // Stops at the first differing frame, because frames drawn without a clear would carry the
        // difference on.
        ASSERT_NO_FATAL_FAILURE(expect_same_frame(kept, direct, frame));
        // Both devices present, and only after the comparison, so they hand over equal buffers and
        // go on from the same point.
        if (frame % 5 == 0)
            for (IDirect3DDevice8* d : devs) d->Present(nullptr, nullptr, nullptr, nullptr);
    }
    for (IDirect3DTexture8* t : textures) t->Release();
    set_frame_sink(nullptr);
    reset_test_hooks();
}

// A scaled grid of a soft oval, kept and drawn in parts around a later opaque picture: on a back
// buffer that holds the fill alpha (after a clear) the kept device may leave out the oval's texels
// of alpha 0, on one written with alpha 0 through its surface (no clear) it must draw them.
TEST(GfxDrawQueue, KeptGridsLeaveOutClearTexelsOnlyWhereThePixelsHoldTheFill) {
    reset_test_hooks();
    MemorySink sink;
    set_frame_sink(&sink);
    Devices kept(true), direct(false);
    ASSERT_TRUE(kept.dev && direct.dev);
    IDirect3DDevice8* devs[2] = {kept.dev, direct.dev};
    IDirect3DTexture8 *oval = nullptr, *solid = nullptr;
    ASSERT_EQ(kept.dev->CreateTexture(256, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &oval), D3D_OK);
    ASSERT_EQ(kept.dev->CreateTexture(256, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &solid), D3D_OK);
    fill_texture(oval, 1, 5);
    fill_texture(solid, 0, 6);
    const float scales[] = {1.03f, 1.09f, 0.75f};
    // Six frames pair each of the three scales once with a clear and once without: 1.09, for
    // example, comes in frame 1 uncleared and in frame 4 cleared.
    for (int frame = 0; frame < 6; ++frame) {
        const bool clear = frame % 2 == 0;
        // In the uncleared frames the block starts at x = 38, 54 and 70. It lies over the upper
        // part of the grid at (30, 40), where the oval has both texels of alpha 0 and visible
        // ones.
        if (!clear)
            for (IDirect3DDevice8* d : devs) write_through_surface(d, 30 + frame * 8, 40, 0x00123456u);
        std::vector<ScreenVertex> v, w;
        std::vector<std::uint16_t> idx, widx;
        tile_mesh(v, idx, 30, 40, 256, 256, scales[frame % 3], 0, 0, 0xC0FFFFFFu);
        // A 64 x 64 opaque picture inside the grid's area, drawn second: the grid under it ends up
        // hidden, so the kept device may draw just the parts around it.
        tile_mesh(w, widx, 150, 100, 64, 64, 1, 0, 0, 0xFFFFFFFFu);
        for (IDirect3DDevice8* d : devs) {
            d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
            d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
            d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
            d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
            d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
            if (clear) d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030u, 1.0f, 0);
            d->BeginScene();
            d->SetTexture(0, oval);
            draw(d, v, idx, D3DPT_TRIANGLELIST);
            d->SetTexture(0, solid);
            draw(d, w, widx, D3DPT_TRIANGLELIST);
            d->SetTexture(0, nullptr);
            d->EndScene();
        }
        ASSERT_EQ(kept.dev->read_back_buffer(), direct.dev->read_back_buffer()) << "frame " << frame;
    }
    oval->Release();
    solid->Release();
    set_frame_sink(nullptr);
    reset_test_hooks();
}

// The same frame over and over, changed in one thing at a time that the kept device's pieces
// depend on: each frame drawn twice must still agree with drawing at once.
TEST(GfxDrawQueue, RepeatedFramesAgreeAsEachThingChanges) {
    reset_test_hooks();
    Devices kept(true), direct(false);
    ASSERT_TRUE(kept.dev && direct.dev);
    IDirect3DDevice8* devs[2] = {kept.dev, direct.dev};
    IDirect3DTexture8 *ground = nullptr, *figure = nullptr, *solid = nullptr;
    for (IDirect3DTexture8** t : {&ground, &figure, &solid})
        ASSERT_EQ(kept.dev->CreateTexture(256, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, t), D3D_OK);
    fill_texture(ground, 0, 1);
    fill_texture(solid, 0, 3);
    // One variation of the repeated frame. The member defaults describe the base frame, so a Look
    // sets just what it changes. figure_kind is the kind handed to fill_texture().
    struct Look {
        const char* name;
        int figure_kind = 1;  // its texels: soft oval, opaque, any alpha
        float x = 100;
        int u0 = 0, v0 = 0;
        DWORD color = 0xFFFFFFFFu;
        bool part_cleared = false;
        bool clamp = false;
        bool vertex_off = false;    // one inner vertex of the figure half a pixel off
        bool cell_twice = false;    // one cell of the figure named twice, another not at all
        bool other_texture = false;  // the figure from another texture of the same size
        bool blend = true;
        bool culled = false;        // clockwise triangles culled
        bool narrow_view = false;   // a viewport of half the width
        float figure_dx = 0;        // the figure alone moved
        float scale = 1;            // the figure's scale
    };
    Look first{"first"}, opaque{"texels opaque"}, any_alpha{"texels of any alpha"}, moved{"a pixel on"},
        translucent{"translucent"}, part{"a part cleared"}, columns{"texels three on"}, rows{"rows on past the edge"},
        clamped{"rows clamped"};
    opaque.figure_kind = 0;
    any_alpha.figure_kind = 2;
    moved.x = 101;
    translucent.color = 0xC0FFFFFFu;
    part.part_cleared = true;
    columns.u0 = 3;
    // The figure's 200 rows then run from texel row 100 to 299, past the last row at 255. Wrapping
    // starts the texture over there, while clamping repeats its last row.
    rows.v0 = clamped.v0 = 100;
    clamped.clamp = true;
    Look off{"a vertex off the grid"}, twice{"a cell twice"}, other{"another texture"}, unblended{"unblended"},
        culled{"culled"}, narrow{"a narrow viewport"};
    off.vertex_off = true;
    twice.cell_twice = true;
    other.other_texture = true;
    unblended.blend = false;
    culled.culled = true;
    narrow.narrow_view = true;
    // A translucent figure overwrites nothing under it: changed, it alone gets new parts.
    Look see_through_moved = translucent, see_through_off = translucent, scaled = translucent;
    // These are copies of the translucent look, so apart from the name each differs from it in a
    // single field.
    see_through_moved.name = "translucent, it alone a pixel on";
    see_through_moved.figure_dx = 1;
    see_through_off.name = "translucent, a vertex off the grid";
    see_through_off.vertex_off = true;
    scaled.name = "translucent, scaled";
    scaled.scale = 1.03f;
    Look scaled_moved = scaled, scaled_left = scaled;
    scaled_moved.name = "translucent, scaled, a pixel on";
    scaled_moved.figure_dx = 1;
    scaled_left.name = "translucent, scaled, a third of a pixel back";
    scaled_left.figure_dx = -0.375f;
    // Each differs from the one before in one thing.
    const Look looks[] = {first,        opaque,       any_alpha,   first,       moved,
                          first,        translucent,  first,       part,        first,
                          columns,      first,        rows,        clamped,     first,
                          off,          first,        twice,       first,       other,
                          first,        unblended,    first,       culled,      first,
                          narrow,       first,        translucent, see_through_moved, translucent,
                          see_through_off, translucent, scaled,    scaled_moved, scaled_left,
                          scaled,       translucent,  first};
    // No kind yet, so the first frame fills the figure's texture. After that it is refilled only
    // when the kind changes; writing it every time would make the texels count as changed in
    // frames meant to repeat.
    int kind = -1;
    // Each look is drawn twice: the first frame follows a change, the second repeats it exactly,
    // when the kept device could reuse earlier pieces.
    for (const Look& look : looks)
        for (int again = 0; again < 2; ++again) {
            SCOPED_TRACE(testing::Message() << look.name << (again ? ", again" : ""));
            if (look.figure_kind != kind) fill_texture(figure, kind = look.figure_kind, 2);
            for (IDirect3DDevice8* d : devs) {
                const D3DVIEWPORT8 view = {0, 0, look.narrow_view ? 320u : 640u, 480, 0, 1};
                d->SetViewport(&view);
                // The meshes are wound clockwise, so the culled look removes all four pictures and
                // leaves the clear alone.
                d->SetRenderState(D3DRS_CULLMODE, look.culled ? D3DCULL_CW : D3DCULL_CCW);
                d->SetRenderState(D3DRS_ALPHABLENDENABLE, look.blend);
                d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
                d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
                d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
                d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
                const D3DRECT part = {0, 0, 320, 480};
                // A count of 1 limits the clear to the left half, so the right half keeps the
                // previous frame and is drawn over again. The other looks pass 0 to clear without
                // a rectangle.
                d->Clear(look.part_cleared ? 1 : 0, &part, D3DCLEAR_TARGET, 0xFF102030u, 1.0f, 0);
                d->BeginScene();
            }
            struct Picture {
                IDirect3DTexture8* texture;
                float x, y;
                int w, h, u0, v0;
                DWORD color;
                bool clamp;
                float scale;
            };
            // Two ground tiles fill columns 0 to 511, the figure lies over them and an opaque
            // solid over the figure. x moves figure and solid together, figure_dx the figure
            // alone.
            const Picture pictures[] = {{ground, 0, 0, 256, 256, 0, 0, 0xFFFFFFFFu, false, 1},
                                        {ground, 256, 0, 256, 256, 0, 0, 0xFFFFFFFFu, false, 1},
                                        {look.other_texture ? solid : figure, look.x + look.figure_dx, 40, 200, 200,
                                         look.u0, look.v0, look.color, look.clamp, look.scale},
                                        {solid, look.x + 50, 100, 60, 60, 0, 0, 0xFFFFFFFFu, false, 1}};
            for (const Picture& p : pictures) {
                std::vector<ScreenVertex> v;
                std::vector<std::uint16_t> idx;
                tile_mesh(v, idx, p.x, p.y, p.w, p.h, p.scale, p.u0, p.v0, p.color);
                // The width of 200 marks the figure. Its grid has 14 vertices a row, so vertex 90
                // is row 6, column 6, at texel (96, 96). Moving it bends the cells around it and
                // leaves the rest of the grid regular.
                if (p.w == 200 && look.vertex_off) v[90].x += 0.5f;  // amid opaque texels
                // With 13 cells a row, cell 84 is row 6, column 6. Its six indices are overwritten
                // with those of cell 0, so vertex and index counts stay the same and only the
                // content of the list gives the change away.
                if (p.w == 200 && look.cell_twice)  // the clear corner cell for one amid opaque texels
                    std::copy(idx.begin(), idx.begin() + 6, idx.begin() + 6 * 84);
                const DWORD address = p.clamp ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP;
                for (IDirect3DDevice8* d : devs) {
                    d->SetTexture(0, p.texture);
                    d->SetTextureStageState(0, D3DTSS_ADDRESSU, address);
                    d->SetTextureStageState(0, D3DTSS_ADDRESSV, address);
                    draw(d, v, idx, D3DPT_TRIANGLELIST);
                }
            }
            for (IDirect3DDevice8* d : devs) {
                d->SetTexture(0, nullptr);
                d->EndScene();
            }
            const std::vector<std::uint32_t> a = kept.dev->read_back_buffer(), b = direct.dev->read_back_buffer();
            // With equal buffers std::mismatch reaches the end, so first equals the size;
            // otherwise it is the lowest differing index.
            const std::size_t first = std::size_t(std::mismatch(a.begin(), a.end(), b.begin()).first - a.begin());
            ASSERT_EQ(first, a.size()) << "first at (" << first % 640 << ", " << first / 640 << ")";
        }
    for (IDirect3DTexture8* t : {ground, figure, solid}) t->Release();
    reset_test_hooks();
}

// A translucent picture with opaque ones drawn over parts of its rows later: the kept device draws
// the first one only around them, in pieces that must meet without a gap or a pixel drawn twice.
TEST(GfxDrawQueue, PicturesDrawnAroundLaterOpaqueOnesMeetExactly) {
    reset_test_hooks();
    Devices kept(true), direct(false);
    ASSERT_TRUE(kept.dev && direct.dev);
    IDirect3DDevice8* devs[2] = {kept.dev, direct.dev};
    IDirect3DTexture8 *soft = nullptr, *solid = nullptr;
    ASSERT_EQ(kept.dev->CreateTexture(256, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &soft), D3D_OK);
    ASSERT_EQ(kept.dev->CreateTexture(256, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &solid), D3D_OK);
    // Texels of any alpha under a translucent colour make a pixel blended twice differ from one
    // blended once, and a gap would show the clear colour.
    fill_texture(soft, 2, 7);
    fill_texture(solid, 0, 9);
    // An opaque picture in rows 30 to 89, given by its left edge and width. The translucent one
    // beneath spans columns 10 to 249 and rows 20 to 119, so the rows above and below the covers
    // are drawn at full width.
    struct Over { float x; int w; };
    // The cases vary what is left between covers: {60, 40} ends at column 100, so a second one at
    // 103, 108 or 109 leaves a gap of 3, 8 or 9. {-20, 60} and {200, 80} hang over the left and
    // right ends, and {0, 256} hides the rows completely.
    const std::vector<std::vector<Over>> cases = {
        {{100, 50}}, {{-20, 60}}, {{200, 80}}, {{60, 40}, {103, 40}}, {{60, 40}, {108, 40}}, {{60, 40}, {109, 17}},
        {{30, 16}, {47, 16}, {70, 16}, {95, 30}}, {{0, 256}}};
    for (std::size_t c = 0; c < cases.size(); ++c) {
        SCOPED_TRACE(c);
        for (IDirect3DDevice8* d : devs) {
            d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
            d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
            d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
            // The full clear makes each case independent of the one before.
            d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF203040u, 1.0f, 0);
            d->BeginScene();
        }
        std::vector<ScreenVertex> v;
        std::vector<std::uint16_t> idx;
        tile_mesh(v, idx, 10, 20, 240, 100, 1, 0, 0, 0xC0FFFFFFu);
        for (IDirect3DDevice8* d : devs) {
            d->SetTexture(0, soft);
            draw(d, v, idx, D3DPT_TRIANGLELIST);
        }
        for (const Over& o : cases[c]) {
            v.clear();
            idx.clear();
            tile_mesh(v, idx, o.x, 30, o.w, 60, 1, 0, 0, 0xFFFFFFFFu);
            for (IDirect3DDevice8* d : devs) {
                d->SetTexture(0, solid);
                draw(d, v, idx, D3DPT_TRIANGLELIST);
            }
        }
        for (IDirect3DDevice8* d : devs) {
            d->SetTexture(0, nullptr);
            d->EndScene();
        }
        ASSERT_EQ(kept.dev->read_back_buffer(), direct.dev->read_back_buffer());
    }
    soft->Release();
    solid->Release();
    reset_test_hooks();
}

namespace {

// Takes each presented frame and gives back storage of any content: the same for every device
// that presents after `seed` is set.
class SwappingSink : public FrameSink {
public:
    void present(const std::uint32_t*, int, int, int, const PresentInfo&) override {}
    bool present_swap(std::vector<std::uint32_t>& pixels, int, int, const PresentInfo&) override {
        // A new generator for each call, started from seed, so two devices with buffers of the
        // same size get identical pixels, alpha byte included. The vector is overwritten in place
        // and keeps its size.
        std::mt19937 r(seed);
        for (std::uint32_t& p : pixels) p = r();
        return true;
    }
    // Has to be set before the first of the two devices presents and left alone until the second
    // has.
    std::uint32_t seed = 0;
};

}  // namespace

// Frames on either back-buffer format, presented to a sink that gives the storage back with any
// alpha, some of them drawn over it without a clear: a blended texel of alpha 0 may be left out
// only while every pixel holds the fill alpha. Soft ovals in every texture format, cull off now and
// then, the viewport changed inside a frame.
TEST(GfxDrawQueue, FramesAgreeOverStorageTheSinkGivesBack) {
    for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8}) {
        SCOPED_TRACE(format);
        // Hooks, sink and both devices are set up anew for each back-buffer format.
        reset_test_hooks();
        SwappingSink sink;
        set_frame_sink(&sink);
        Devices kept(true, format), direct(false, format);
        ASSERT_TRUE(kept.dev && direct.dev);
        IDirect3DDevice8* devs[2] = {kept.dev, direct.dev};
        const D3DFORMAT formats[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_A1R5G5B5};
        IDirect3DTexture8* textures[4] = {};
        for (int k = 0; k < 4; ++k) {
            ASSERT_EQ(kept.dev->CreateTexture(256, 256, 1, 0, formats[k], D3DPOOL_MANAGED, &textures[k]), D3D_OK);
            if (k < 2) {
                fill_texture(textures[k], 1, std::uint32_t(k) * 977u);  // alpha 0 around the oval (read as 255 in X8)
                continue;
            }
            // The 16-bit formats are filled by hand, since fill_texture() writes its oval as
            // 32-bit texels.
            D3DLOCKED_RECT r{};
            ASSERT_EQ(textures[k]->LockRect(0, &r, nullptr, 0), D3D_OK);
            for (int y = 0; y < 256; ++y)
                for (int x = 0; x < 256; ++x) {
                    // A circle of radius 110 with a hard edge, which even a single alpha bit can
                    // express.
                    const bool shown = (x - 128) * (x - 128) + (y - 128) * (y - 128) < 110 * 110;
                    // The shift leaves 12 bits, so both masks below pass the value unchanged.
                    // Inside the circle four alpha bits are set for A4R4G4B4 and one for A1R5G5B5;
                    // outside they are 0.
                    const std::uint16_t h = std::uint16_t((std::uint32_t(x * 7 + y * 13) * 2654435761u) >> 20);
                    static_cast<std::uint16_t*>(r.pBits)[y * r.Pitch / 2 + x] =
                        k == 2 ? std::uint16_t((shown ? 0xF000 : 0) | (h & 0xFFF)) : std::uint16_t((shown ? 0x8000 : 0) | (h & 0x7FFF));
                }
            textures[k]->UnlockRect(0);
        }
        std::mt19937 rng(18);
        auto pick = [&](int n) { return int(rng() % std::uint32_t(n)); };
        const DWORD colors[] = {0xFFFFFFFFu, 0xFF808080u, 0x80FFFFFFu, 0x00FFFFFFu};
        for (int frame = 0; frame < 40; ++frame) {
            const bool cleared = pick(3) != 0;
            // About a third of the clear colours have alpha 0. An A8R8G8B8 buffer can hold that
            // alpha, while X8R8G8B8 has no alpha channel, so the alpha a clear leaves behind can
            // depend on the format.
            const DWORD clear = (pick(3) == 0 ? 0u : 0xFF000000u) | (rng() & 0xFFFFFFu);
            for (IDirect3DDevice8* d : devs) {
                D3DVIEWPORT8 vp = {0, 0, 640, 480, 0, 1};
                // Back to the full buffer: a step of the previous frame may have left a smaller
                // viewport, which would also limit the clear.
                d->SetViewport(&vp);
                if (cleared) d->Clear(0, nullptr, D3DCLEAR_TARGET, clear, 1.0f, 0);
                d->BeginScene();
            }
            for (int k = 1 + pick(8); k > 0; --k) {
                const int what = pick(8);
                if (what == 0) {
                    // Reaches at most column 199 + 439 = 638 and row 149 + 329 = 478, so it stays
                    // inside the buffer. It holds for the rest of this frame unless another step
                    // replaces it.
                    D3DVIEWPORT8 vp = {DWORD(pick(200)), DWORD(pick(150)), DWORD(100 + pick(340)), DWORD(80 + pick(250)), 0, 1};
                    for (IDirect3DDevice8* d : devs) d->SetViewport(&vp);
                    continue;
                }
                if (what == 1) {
                    const int bx = pick(576), by = pick(416);
                    for (IDirect3DDevice8* d : devs) write_through_surface(d, bx, by, 0x00654321u);
                    continue;
                }
                std::vector<ScreenVertex> v;
                std::vector<std::uint16_t> idx;
                const DWORD color = colors[pick(4)];
                const float x = float(pick(700) - 150), y = float(pick(500) - 150);
                if (what == 2) {
                    block_mesh(v, idx, x, y, 10 + pick(30), 10 + pick(20), 3 + pick(8), color);
                } else {
                    // Unit scale is listed twice, so it is chosen half of the time.
                    const float scales[] = {1.0f, 1.0f, 1.03f, 0.75f};
                    tile_mesh(v, idx, x, y, 16 + pick(241), 16 + pick(241), scales[pick(4)], pick(3) ? 0 : pick(64), 0, color);
                }
                const int t = pick(4);
                const bool blend = pick(5) != 0;
                // SELECTARG1 takes the texel's alpha and ignores the vertex alpha, while MODULATE
                // multiplies the two. The colour 0x00FFFFFF is therefore transparent under one and
                // not under the other.
                const DWORD alpha_op = pick(3) == 0 ? D3DTOP_SELECTARG1 : D3DTOP_MODULATE;
                const DWORD cull = pick(4) == 0 ? D3DCULL_NONE : D3DCULL_CCW;
                const DWORD address = pick(3) == 0 ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP;
                for (IDirect3DDevice8* d : devs) {
                    d->SetTexture(0, textures[t]);
                    d->SetTextureStageState(0, D3DTSS_ADDRESSU, address);
                    d->SetTextureStageState(0, D3DTSS_ADDRESSV, address);
                    d->SetTextureStageState(0, D3DTSS_ALPHAOP, alpha_op);
                    d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
                    d->SetRenderState(D3DRS_ALPHABLENDENABLE, blend);
                    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
                    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
                    // Both meshes are wound clockwise, so either mode draws the same triangles;
                    // what varies is the state the kept device has to take into account.
                    d->SetRenderState(D3DRS_CULLMODE, cull);
                    draw(d, v, idx, D3DPT_TRIANGLELIST);
                }
            }
            for (IDirect3DDevice8* d : devs) {
                d->SetTexture(0, nullptr);
                d->EndScene();
            }
            ASSERT_NO_FATAL_FAILURE(expect_same_frame(kept, direct, frame));
            // Comes after the comparison because presenting replaces the pixels. One seed for both
            // devices gives them the same new content, over which an uncleared next frame is
            // drawn.
            if (pick(3) == 0) {
                sink.seed = rng();
                for (IDirect3DDevice8* d : devs) d->Present(nullptr, nullptr, nullptr, nullptr);
            }
        }
        for (IDirect3DTexture8* t : textures) t->Release();
        // The sink is local to this round of the loop, so the global pointer is dropped before it
        // goes out of scope.
        set_frame_sink(nullptr);
    }
    reset_test_hooks();
}
