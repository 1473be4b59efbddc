// The device's path for untransformed vertices: a lit, textured grid of 32 x 32 cells (2048
// triangles) tilted away from the eye and filling about half the screen, drawn with one indexed
// call per frame; the same grid unlit, to show what the lighting costs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/gfx/adapter.h"
#include "platform/gfx/device.h"
#include "platform/gfx/direct3d.h"
#include "platform/gfx/frame_mailbox.h"

using namespace pf;
using namespace pf::gfx;

namespace {

// Field order and sizes must match the 0x1D2 format given to CreateVertexBuffer and
// SetVertexShader, because the device finds the fields by that code. Six floats, two DWORDs and
// two floats make 40 bytes, the stride that frame() passes.
struct ModelVertex {
    float x, y, z, nx, ny, nz;
    DWORD diffuse, specular;
    float u, v;
};

constexpr int kCells = 32;

// Owns the device and all it draws with. The constructor does the whole setup, so a benchmark that
// builds the scene before its loop times only frame().
class Scene {
public:
    explicit Scene(bool lit) {
        set_frame_sink(&m_sink);
        m_d3d = Direct3DCreate8(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = 640;
        pp.BackBufferHeight = 480;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = TRUE;
        m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x44, &pp, &m_dev);
        // Both helpers create their resources through m_dev, so they can run only after
        // CreateDevice.
        make_texture();
        make_grid();
        D3DMATRIX proj{}, world{}, view{};
        // With row vectors this gives w = z and depth = 1.001 * (z - 1) / z: 0 at z = 1 and about
        // 0.667 at z = 3. The near plane is therefore at 1 and the far one near 1001.
        proj.m[0][0] = proj.m[1][1] = 1.5f;
        proj.m[2][2] = 1.001f;
        proj.m[3][2] = -1.001f;
        proj.m[2][3] = 1.0f;
        // 0.9 radians is about 52 degrees. The middle of the top edge, (0, 1, 0), turns to about
        // (0, 0.62, 0.78), so the top leans away from the eye and the bottom towards it.
        const double a = 0.9;  // tilted about x
        world.m[0][0] = 1;
        world.m[1][1] = float(std::cos(a));
        world.m[1][2] = float(std::sin(a));
        world.m[2][1] = float(-std::sin(a));
        world.m[2][2] = float(std::cos(a));
        world.m[3][3] = 1;
        for (int i = 0; i < 4; ++i) view.m[i][i] = 1;
        // Moves the grid 3 units in front of the eye. After the tilt its depth runs from about
        // 2.22 to 3.78, all beyond the near plane at 1, so no triangle is clipped there.
        view.m[3][2] = 3.0f;
        m_dev->SetTransform(D3DTS_PROJECTION, &proj);
        m_dev->SetTransform(D3DTS_WORLD, &world);
        m_dev->SetTransform(D3DTS_VIEW, &view);
        // The only state that differs between the two benchmarks; material and light are set in
        // both, so the difference in time comes from this switch.
        m_dev->SetRenderState(D3DRS_LIGHTING, lit ? TRUE : FALSE);
        // Without culling every triangle is drawn whatever its winding, so the tilt cannot remove
        // any from the measured work.
        m_dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        m_dev->SetRenderState(D3DRS_AMBIENT, 0xFF202020u);
        D3DMATERIAL8 m{};
        m.Diffuse = m.Ambient = {1, 1, 1, 1};
        m_dev->SetMaterial(&m);
        D3DLIGHT8 l{};
        l.Type = D3DLIGHT_POINT;
        l.Diffuse = {1, 0.9f, 0.8f, 1};
        l.Position = {0.5f, 0.5f, 1.5f};
        l.Range = 100;
        l.Attenuation0 = 1;
        m_dev->SetLight(0, &l);
        m_dev->LightEnable(0, TRUE);
        m_dev->SetTexture(0, m_tex);
    }
    // Resources go before the device and the device before the Direct3D object. The sink is
    // unhooked last but still inside the body, because m_sink itself is destroyed right after it.
    ~Scene() {
        m_vb->Release();
        m_ib->Release();
        m_tex->Release();
        m_dev->Release();
        m_d3d->Release();
        set_frame_sink(nullptr);
    }
    void frame() {
        m_dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1, 0);
        m_dev->BeginScene();
        m_dev->SetStreamSource(0, m_vb, sizeof(ModelVertex));
        m_dev->SetIndices(m_ib, 0);
        m_dev->SetVertexShader(0x1D2);
        // The counts must fit the buffers from make_grid: 33 * 33 = 1089 vertices and 32 * 32 * 2
        // = 2048 triangles, which use 6144 indices.
        m_dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, m_vertices, 0, kCells * kCells * 2);
        m_dev->EndScene();
        m_dev->Present(nullptr, nullptr, nullptr, nullptr);
    }

private:
    void make_texture() {
        m_dev->CreateTexture(256, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &m_tex);
        D3DLOCKED_RECT r;
        m_tex->LockRect(0, &r, nullptr, 0);
        // Pitch is in bytes and may exceed 256 * 4, so the row is found on a byte pointer before
        // the cast to DWORD. The texel at x = 3, y = 5 becomes 0xFF030506, the last byte being 3 ^
        // 5 = 6.
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                reinterpret_cast<DWORD*>(static_cast<BYTE*>(r.pBits) + y * r.Pitch)[x] =
                    0xFF000000u | DWORD(x) << 16 | DWORD(y) << 8 | DWORD((x ^ y) & 255);
        m_tex->UnlockRect(0);
    }
    void make_grid() {
        std::vector<ModelVertex> v;
        // The bounds are inclusive because 32 cells need 33 vertices along each side; neighbouring
        // cells share theirs.
        for (int j = 0; j <= kCells; ++j)
            for (int i = 0; i <= kCells; ++i) {
                // s and t run from 0 to 1 and serve as texture coordinates too. Column 8 has s =
                // 0.25 and so x = -0.5; y falls as t grows, which puts row 0 at the top.
                const float s = float(i) / kCells, t = float(j) / kCells;
                v.push_back({-1 + 2 * s, 1 - 2 * t, 0, 0, 0, -1, 0xFFFFFFFFu, 0, s, t});
            }
        std::vector<std::uint16_t> idx;
        for (int j = 0; j < kCells; ++j)
            for (int i = 0; i < kCells; ++i) {
                // Corners of one cell: a and b on its upper row, c and d below them, 33 vertices
                // further on. Cell i = 2, j = 1 has 35, 36, 68, 69 and gives the triangles 35, 36,
                // 68 and 36, 69, 68. The highest index is 1088, well within 16 bits.
                const auto a = std::uint16_t(j * (kCells + 1) + i), b = std::uint16_t(a + 1),
                           c = std::uint16_t(a + kCells + 1), d = std::uint16_t(c + 1);
                idx.insert(idx.end(), {a, b, c, b, d, c});
            }
        m_vertices = UINT(v.size());
        m_dev->CreateVertexBuffer(UINT(v.size() * sizeof(ModelVertex)), 0, 0x1D2, D3DPOOL_MANAGED, &m_vb);
        m_dev->CreateIndexBuffer(UINT(idx.size() * 2), 0, D3DFMT_INDEX16, D3DPOOL_SYSTEMMEM, &m_ib);
        BYTE* p = nullptr;
        // A size of 0 locks the whole buffer, here and for the indices below.
        m_vb->Lock(0, 0, &p, 0);
        std::memcpy(p, v.data(), v.size() * sizeof(ModelVertex));
        m_vb->Unlock();
        m_ib->Lock(0, 0, &p, 0);
        std::memcpy(p, idx.data(), idx.size() * 2);
        m_ib->Unlock();
    }

    MemorySink m_sink;
    IDirect3D8* m_d3d = nullptr;
    IDirect3DDevice8* m_dev = nullptr;
    IDirect3DTexture8* m_tex = nullptr;
    IDirect3DVertexBuffer8* m_vb = nullptr;
    IDirect3DIndexBuffer8* m_ib = nullptr;
    UINT m_vertices = 0;
};

}  // namespace

static void BM_LitTexturedGridThroughDevice(benchmark::State& state) {
    Scene scene(true);
    for (auto _ : state) scene.frame();
}
BENCHMARK(BM_LitTexturedGridThroughDevice)->Unit(benchmark::kMillisecond);

static void BM_UnlitTexturedGridThroughDevice(benchmark::State& state) {
    Scene scene(false);
    for (auto _ : state) scene.frame();
}
BENCHMARK(BM_UnlitTexturedGridThroughDevice)->Unit(benchmark::kMillisecond);
