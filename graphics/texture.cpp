/*
 * Owns one Direct3D texture together with the number of the stage it is used on. Create and Load
 * drop the texture held before they make a new one. Active and Unactive share one retry loop,
 * which sets the texture or null on that stage.
 */
#include "graphics/texture.h"

#include "core/trace.h"
#include "graphics/d3d_device.h"
#include "platform/gfx/d3dx.h"
#include "platform/os/clock.h"

using namespace pf;
using namespace pf::gfx;

namespace {
// SetTexture fails only while the device is busy; a failure is retried, but not for ever.
constexpr int kBindAttempts = 100;
}  // namespace

bool cTexture::Create(u32 stage, i32 width, i32 height, D3DFORMAT format, D3DPOOL pool) {
    m_stage = stage;
    // Checked before Release, so a bad size or a missing device keeps the old texture, while a
    // failed CreateTexture leaves none.
    if (width < 1 || height < 1 || !g_d3d_device) return false;
    Release();
    m_stage = stage;
    if (FAILED(g_d3d_device->CreateTexture(static_cast<UINT>(width), static_cast<UINT>(height), 1, 0, format, pool,
                                           &m_texture))) {
        m_texture = nullptr;
        return false;
    }
    return true;
}

bool cTexture::Load(u32 stage, const char* file_name) {
    if (stage > 7) return false;
    m_stage = stage;
    Release();
    if (!g_d3d_device || FAILED(pf::gfx::D3DXCreateTextureFromFileA(g_d3d_device, file_name, &m_texture))) {
        m_texture = nullptr;
        trace("テクスチャ(%s) の読み込みに失敗", file_name ? file_name : "");
        return false;
    }
    return true;
}

void cTexture::GetDesc(D3DSURFACE_DESC* out) {
    // Without a texture the caller's structure is left untouched.
    if (m_texture && out) m_texture->GetLevelDesc(0, out);
}

void cTexture::bind(IDirect3DTexture8* texture, const char* busy_text) {
    if (!g_d3d_device) return;
    // After the last failed try the call gives up without telling the caller.
    for (int i = 0; i < kBindAttempts; ++i) {
        if (SUCCEEDED(g_d3d_device->SetTexture(m_stage, texture))) return;
        trace("%s", busy_text);
        pf::Sleep(1);
    }
}

void cTexture::Active() { bind(m_texture, "cTexture::Active : This texture is busy"); }

void cTexture::Unactive() { bind(nullptr, "cTexture::Unactive : This texture is busy"); }

void cTexture::Release() {
    if (!m_texture) return;
    // A device stage holds its own reference to a bound texture, which would outlive the Release
    // below.
    if (g_d3d_device) g_d3d_device->SetTexture(m_stage, nullptr);
    m_texture->Release();
    m_texture = nullptr;
}
