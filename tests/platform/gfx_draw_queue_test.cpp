// Frames drawn by a device that keeps its clears and draws until the back buffer is read, against
// the same calls made at once by a device that does not: every byte must agree.
#include <gtest/gtest.h>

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

// Vertices are copied byte for byte into the vertex buffer, so the field order and the 28-byte
// size have to match the format 0x144 that draw() passes to the device.
struct ScreenVertex {
    float x, y, z, rhw;
    DWORD diffuse;
    float u, v;
};

constexpr int kCell = 16;

// The texels of one of the test pictures: opaque, an opaque oval on transparency with soft edges,
// any alpha, or opaque in 4-bit texels.
void fill_texture(IDirect3DTexture8* t, int kind, std::uint32_t seed) {
    // An ASSERT in a helper leaves only the helper; the test itself goes on after a failed lock.
    D3DLOCKED_RECT r{};
    ASSERT_EQ(t->LockRect(0, &r, nullptr, 0), D3D_OK);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            // The product wraps in 32 bits, which scatters neighbouring texels. The code below
            // takes the upper bits of h, and a new seed changes the whole picture.
            const std::uint32_t h = (std::uint32_t(x * 7 + y * 13) + seed) * 2654435761u;
            std::uint32_t a = 255;
            if (kind == 1) {
                // d falls from 20 at the centre to 0 on the oval's rim, so only the outer
                // twentieth of the radius is soft. At 0.975 of the radius d is 0.5 and alpha 127;
                // at 0.95 or less it is 255.
                const double dx = (x - 128) / 110.0, dy = (y - 128) / 120.0, d = (1 - std::sqrt(dx * dx + dy * dy)) * 20;
                a = d <= 0 ? 0u : d >= 1 ? 255u : std::uint32_t(d * 255);
            } else if (kind == 2) {
                a = h >> 24;
            }
            // Kind 3 must go with a 16-bit texture, as it steps by Pitch / 2 and writes two bytes
            // per texel; the other kinds write four.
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
    // Counts grid lines, not cells, with one more for a partial last cell. A width of 40 gives 4
    // columns at 0, 16, 32 and 40; a width of 32 gives 3.
    const int nx = w / kCell + 1 + (w % kCell ? 1 : 0), ny = h / kCell + 1 + (h % kCell ? 1 : 0);
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const int px = std::min(i * kCell, w), py = std::min(j * kCell, h);
            // Only the position is scaled. Texture coordinates advance one texel per unscaled step
            // and leave 0..1 when u0 or v0 is negative or large, which brings the address mode
            // into play.
            v.push_back({x + px * scale, y + py * scale, 0, 1, color, (u0 + px) / 256.0f, (v0 + py) / 256.0f});
        }
    for (int j = 0; j + 1 < ny; ++j)
        for (int i = 0; i + 1 < nx; ++i) {
            // Corners of one cell: a and b on the upper row, c and d below; the two triangles
            // share the edge b-c. The largest mesh here, 256 x 256, has 17 x 17 = 289 vertices,
            // well within 16 bits.
            const std::uint16_t a = std::uint16_t(j * nx + i), b = a + 1, c = std::uint16_t(a + nx), d = c + 1;
            idx.insert(idx.end(), {a, b, c, b, d, c});
        }
}

// Owns one Direct3D object and one device made under the given drawing mode. The mode goes through
// the shared adapter profile, so it is set before anything is created, and a second instance
// overwrites it.
class Devices {
public:
    explicit Devices(bool deferred) {
        AdapterProfile p = adapter_profile();
        p.deferred_drawing = deferred;
        set_adapter_profile(p);
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = 640;
        pp.BackBufferHeight = 480;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = TRUE;
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x44, &pp, &dev);
    }
    ~Devices() {
        if (dev) dev->Release();
        if (d3d) d3d->Release();
    }
    // Both start null so that the destructor can skip what was not created, and the test can check
    // dev.
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* dev = nullptr;
};

// Draws vertices and indices through new buffers on each device, in turn.
void draw(IDirect3DDevice8* dev, const std::vector<ScreenVertex>& v, const std::vector<std::uint16_t>& idx,
          D3DPRIMITIVETYPE type) {
    IDirect3DVertexBuffer8* vb = nullptr;
    IDirect3DIndexBuffer8* ib = nullptr;
    const UINT vbytes = UINT(v.size() * sizeof(ScreenVertex)), ibytes = UINT(idx.size() * 2);
    ASSERT_EQ(dev->CreateVertexBuffer(vbytes, 0, 0x144, D3DPOOL_MANAGED, &vb), D3D_OK);
    ASSERT_EQ(dev->CreateIndexBuffer(ibytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib), D3D_OK);
    BYTE* p = nullptr;
    vb->Lock(0, 0, &p, 0);
    std::memcpy(p, v.data(), vbytes);
    vb->Unlock();
    ib->Lock(0, 0, &p, 0);
    std::memcpy(p, idx.data(), ibytes);
    ib->Unlock();
    dev->SetStreamSource(0, vb, sizeof(ScreenVertex));
    dev->SetIndices(ib, 0);
    dev->SetVertexShader(0x144);
    // Indices per primitive, for triangle lists and line lists only: 16 indices of a line list
    // make 8 lines.
    const UINT per = type == D3DPT_TRIANGLELIST ? 3 : 2;
    // EXPECT rather than ASSERT, so that a failed draw still reaches the releases below.
    EXPECT_EQ(dev->DrawIndexedPrimitive(type, 0, UINT(v.size()), 0, UINT(idx.size() / per)), D3D_OK);
    // The buffers are unbound and released straight after the call, so a device that puts the draw
    // off cannot count on the caller to keep them alive.
    dev->SetStreamSource(0, nullptr, 0);
    dev->SetIndices(nullptr, 0);
    vb->Release();
    ib->Release();
}

}  // namespace

TEST(GfxDrawQueue, FramesAreTheSameKeptAndDrawnAtOnce) {
    reset_test_hooks();
    MemorySink sink;
    set_frame_sink(&sink);
    Devices kept(true), direct(false);
    ASSERT_TRUE(kept.dev && direct.dev);
    IDirect3DDevice8* devs[2] = {kept.dev, direct.dev};
    std::vector<IDirect3DTexture8*> textures(4);
    for (int k = 0; k < 4; ++k) {
        // The textures come from the first device but are bound on both, so one refill changes the
        // texels for both.
        ASSERT_EQ(kept.dev->CreateTexture(256, 256, 1, 0, k == 3 ? D3DFMT_A4R4G4B4 : D3DFMT_A8R8G8B8,
                                          D3DPOOL_MANAGED, &textures[k]),
                  D3D_OK);
        fill_texture(textures[k], k, std::uint32_t(k) * 977u);
    }
    // A fixed seed makes each run draw the same frames, so a reported frame number can be
    // reproduced. Adding or reordering a pick changes everything after it.
    std::mt19937 rng(24);
    auto pick = [&](int n) { return int(rng() % std::uint32_t(n)); };
    const DWORD colors[] = {0xFFFFFFFFu, 0xFF808080u, 0x80FFFFFFu, 0xFFFFFF40u};
    for (int frame = 0; frame < 60; ++frame) {
        // Viewport, state and clear, the same on both devices.
        D3DVIEWPORT8 vp = {0, 0, 640, 480, 0, 1};
        // One frame in four gets a smaller viewport, which still fits the target: at most 99 + 539
        // = 638 across and 99 + 379 = 478 down. Braces evaluate left to right, so the picks keep
        // their order.
        if (pick(4) == 0) vp = {DWORD(pick(100)), DWORD(pick(100)), DWORD(300 + pick(240)), DWORD(200 + pick(180)), 0, 1};
        const DWORD clear = 0xFF000000u | rng();
        const bool blend = pick(5) != 0;
        for (IDirect3DDevice8* d : devs) {
            d->SetViewport(&vp);
            d->SetRenderState(D3DRS_ALPHABLENDENABLE, blend);
            d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
            d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
            d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
            d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
            d->Clear(0, nullptr, D3DCLEAR_TARGET, clear, 1.0f, 0);
            d->BeginScene();
        }
        const int draws = 2 + pick(14);
        for (int k = 0; k < draws; ++k) {
            // 0 to 2 are interruptions between draws, 3 draws lines, and the other eight values
            // draw a tile mesh.
            const int what = pick(12);
            std::vector<ScreenVertex> v;
            std::vector<std::uint16_t> idx;
            if (what == 0) {  // a clear of rectangles inside the scene
                // The first rectangle's corners are picked independently, so it may be empty or
                // inverted; both devices must treat it alike.
                D3DRECT rects[2] = {{pick(640), pick(480), pick(640), pick(480)}, {pick(200), pick(200), 640, 480}};
                const DWORD count = 1 + DWORD(pick(2)), value = rng();
                for (IDirect3DDevice8* d : devs) d->Clear(count, rects, D3DCLEAR_TARGET, value, 1.0f, 0);
                continue;
            }
            if (what == 1) {  // texels changed between draws
                const int t = pick(4);
                // The direct device has already drawn with the old texels, so draws still waiting
                // on the other must show those too. Passing t as the kind keeps the texel size
                // right for the texture's format.
                fill_texture(textures[t], t, rng());
                continue;
            }
            if (what == 2) {  // a look at the back buffer
                for (IDirect3DDevice8* d : devs) {
                    IDirect3DSurface8* s = nullptr;
                    ASSERT_EQ(d->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &s), D3D_OK);
                    s->Release();
                }
                continue;
            }
            const int t = pick(5);  // 4: no texture
            const DWORD color = colors[pick(4)];
            const int w = 16 + pick(241), h = 16 + pick(241);
            // Positions run from -300 to 599 and -200 to 499, so meshes may be cut by an edge or
            // miss the screen entirely.
            const float x = float(pick(900) - 300), y = float(pick(700) - 200);
            const DWORD wrap = pick(3) == 0 ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP;
            if (what == 3) {  // falling lines
                for (int n = 0; n < 8; ++n) {
                    // Lines may start up to 100 pixels above the screen, run past its bottom, or
                    // have no length at all.
                    const float lx = float(pick(640)), ly = float(pick(480) - 100);
                    v.push_back({lx, ly, 0, 1, color, 0, 0});
                    v.push_back({lx, ly + float(pick(200)), 0, 1, color, 0, 0});
                    idx.insert(idx.end(), {std::uint16_t(2 * n), std::uint16_t(2 * n + 1)});
                }
            } else {
                // Unit scale at whole pixels mostly; else scaled, or half a pixel off.
                const int style = pick(6);
                const float scale = style == 0 ? 1.5f : 1.0f;
                const float off = style == 1 ? 0.5f : 0.0f;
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
        // Reading makes the first device carry out what it has kept, so this comes after the last
        // draw of the frame.
        const std::vector<std::uint32_t> a = kept.dev->read_back_buffer(), b = direct.dev->read_back_buffer();
        std::size_t differ = 0, first = 0;
        // Runs backwards so that first ends on the lowest differing index; index 1290 is reported
        // as (10, 2).
        for (std::size_t i = a.size(); i-- > 0;)
            if (a[i] != b[i]) ++differ, first = i;
        ASSERT_EQ(differ, 0u) << "frame " << frame << ", first at (" << first % 640 << ", " << first / 640 << ")";
        // The other frames start on a back buffer that was read but not presented, so both ways of
        // going on are covered.
        if (frame % 5 == 0)
            for (IDirect3DDevice8* d : devs) d->Present(nullptr, nullptr, nullptr, nullptr);
    }
    for (IDirect3DTexture8* t : textures) t->Release();
    // The sink is a local of this test, so it is unhooked before it goes out of scope.
    set_frame_sink(nullptr);
    reset_test_hooks();
}
