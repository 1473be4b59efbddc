#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gfx/adapter.h"
#include "platform/gfx/device.h"
#include "platform/gfx/direct3d.h"
#include "platform/gfx/frame_mailbox.h"

using namespace pf;
using namespace pf::gfx;

namespace {

struct ScreenVertex {
    float x, y, z, rhw;
    DWORD diffuse;
    float u, v;
};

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
        if (vb) vb->Release();
        if (ib) ib->Release();
        if (dev) dev->Release();
        if (d3d) d3d->Release();
        set_frame_sink(nullptr);
        reset_test_hooks();
    }

    // Uploads vertices and 16-bit indices and binds them.
    void bind(const std::vector<ScreenVertex>& vertices, const std::vector<std::uint16_t>& indices) {
        UINT vbytes = UINT(vertices.size() * sizeof(ScreenVertex)), ibytes = UINT(indices.size() * 2);
        ASSERT_EQ(dev->CreateVertexBuffer(vbytes, 0, 0x144, D3DPOOL_MANAGED, &vb), D3D_OK);
        ASSERT_EQ(dev->CreateIndexBuffer(ibytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_SYSTEMMEM, &ib), D3D_OK);
        BYTE* p = nullptr;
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

    static std::vector<ScreenVertex> quad(float x, float y, float w, float h, DWORD color) {
        return {{x, y, 0, 1, color, 0, 0}, {x + w, y, 0, 1, color, 1, 0}, {x, y + h, 0, 1, color, 0, 1},
                {x + w, y + h, 0, 1, color, 1, 1}};
    }

    std::uint32_t pixel(int x, int y) { return dev->read_back_buffer()[std::size_t(y) * 640 + x]; }

    MemorySink sink;
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* dev = nullptr;
    IDirect3DVertexBuffer8* vb = nullptr;
    IDirect3DIndexBuffer8* ib = nullptr;
};

}  // namespace

TEST_F(GfxDevice, StartsWithTheDirect3D8Defaults) {
    struct Case { DWORD state; DWORD want; };
    const Case render[] = {{D3DRS_CULLMODE, D3DCULL_CCW}, {D3DRS_ALPHABLENDENABLE, FALSE}, {D3DRS_ALPHATESTENABLE, FALSE},
                           {D3DRS_SRCBLEND, D3DBLEND_ONE}, {D3DRS_DESTBLEND, D3DBLEND_ZERO}, {D3DRS_LASTPIXEL, TRUE},
                           {D3DRS_LIGHTING, TRUE}, {D3DRS_ZENABLE, FALSE}, {D3DRS_SHADEMODE, D3DSHADE_GOURAUD}};
    for (const Case& c : render) {
        DWORD v = 0;
        ASSERT_EQ(dev->GetRenderState(c.state, &v), D3D_OK);
        EXPECT_EQ(v, c.want) << "render state " << c.state;
    }
    struct StageCase { DWORD stage, type, want; };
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
    EXPECT_EQ(pixel(10, 10), 0xFF00FF00u);
    EXPECT_EQ(pixel(29, 29), 0xFF00FF00u);
    EXPECT_EQ(pixel(30, 30), 0xFF000000u);
    EXPECT_EQ(pixel(110, 20), 0xFF000000u);
    ASSERT_EQ(dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
    ASSERT_EQ(dev->BeginScene(), D3D_OK);
    ASSERT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 8, 0, 4), D3D_OK);
    ASSERT_EQ(dev->EndScene(), D3D_OK);
    EXPECT_EQ(pixel(110, 20), 0xFFFF0000u);
}

TEST_F(GfxDevice, BoundsTheDrawCallToItsBuffers) {
    bind(quad(0, 0, 8, 8, 0xFFFFFFFFu), {0, 1, 9, 1, 3, 2});  // index 9 lies past the vertices
    EXPECT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3DERR_INVALIDCALL);  // outside a scene
    ASSERT_EQ(dev->BeginScene(), D3D_OK);
    EXPECT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 3), D3DERR_INVALIDCALL);  // past the indices
    EXPECT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, 0, 4, 0, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3D_OK);
    ASSERT_EQ(dev->EndScene(), D3D_OK);
    EXPECT_EQ(pixel(1, 1), 0xFF000000u);  // the first triangle was skipped
    EXPECT_EQ(pixel(6, 6), 0xFFFFFFFFu);
}

TEST_F(GfxDevice, BuffersLockWholeOrInRangeAndOnlyOnce) {
    ASSERT_EQ(dev->CreateVertexBuffer(112, 0, 0x144, D3DPOOL_MANAGED, &vb), D3D_OK);
    BYTE* p = nullptr;
    EXPECT_EQ(vb->Lock(100, 13, &p, 0), D3DERR_INVALIDCALL);
    ASSERT_EQ(vb->Lock(0, 0, &p, 0xFFFF0000u), D3D_OK);  // unknown flags are ignored
    BYTE* q = nullptr;
    EXPECT_EQ(vb->Lock(0, 0, &q, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(vb->Unlock(), D3D_OK);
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
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0x123456u, 1.0f, 0), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(locked.Pitch, 640 * 4);
    EXPECT_EQ(static_cast<const std::uint32_t*>(locked.pBits)[640 * 479 + 639], 0xFF123456u);
    surface->UnlockRect();
    surface->Release();

    D3DPRESENT_PARAMETERS pp = windowed_params(0);
    ASSERT_EQ(dev->Reset(&pp), D3D_OK);
    ASSERT_EQ(dev->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &surface), D3D_OK);
    EXPECT_EQ(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3DERR_INVALIDCALL);
    surface->Release();
}

TEST_F(GfxDevice, PresentHandsTheFrameToTheSink) {
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF204060u, 1.0f, 0), D3D_OK);
    RECT rc{0, 0, 640, 480};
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
    dev->lose(2);
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICELOST);
    D3DPRESENT_PARAMETERS pp = windowed_params();
    EXPECT_EQ(dev->Reset(&pp), D3DERR_DEVICELOST);
    EXPECT_EQ(dev->Reset(&pp), D3DERR_DEVICELOST);
    EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    D3DPRESENT_PARAMETERS bad = windowed_params();
    bad.Windowed = FALSE;  // the desktop is never switched
    EXPECT_EQ(dev->Reset(&bad), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->Reset(&pp), D3D_OK);
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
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
    ASSERT_EQ(dev->CreateStateBlock(D3DSBT_ALL, &created), D3D_OK);
    ASSERT_EQ(dev->BeginStateBlock(), D3D_OK);
    EXPECT_EQ(dev->BeginStateBlock(), D3DERR_INVALIDCALL);
    ASSERT_EQ(dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE), D3D_OK);
    ASSERT_EQ(dev->EndStateBlock(&recorded), D3D_OK);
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
    EXPECT_EQ(dev->DeleteStateBlock(created), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->ApplyStateBlock(99), D3DERR_INVALIDCALL);
}

TEST_F(GfxDevice, AdapterFollowsItsProfile) {
    AdapterProfile profile;
    profile.texture_formats = {D3DFMT_A8R3G3B2};
    profile.device_types = {D3DDEVTYPE_REF};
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
    EXPECT_EQ(Direct3DCreate8(219), nullptr);
}
