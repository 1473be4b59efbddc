/*
 * Answers questions about the one adapter from a stored profile and creates devices that match it.
 * Direct3DCreate8 takes the profile once, and the queries then read that copy, sharing has_type
 * for the offered device types and caps_for for the capabilities. CreateDevice runs its checks in
 * a fixed order, builds the device from the same caps and profile, and touches the caller's
 * parameters only on success. The object lives by its reference count and deletes itself at zero.
 */
#include "platform/gfx/direct3d.h"

#include <algorithm>
#include <new>

#include "platform/gfx/device.h"

namespace pf::gfx {

// The new count is kept in a local because m_refs no longer exists after the delete.
ULONG IDirect3D8::Release() {
    ULONG left = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
}

bool IDirect3D8::has_type(D3DDEVTYPE type) const {
    return std::find(m_profile.device_types.begin(), m_profile.device_types.end(), type) != m_profile.device_types.end();
}

// HAL and REF follow their own profile flags and not the device type list, so caps can be reported
// for a type that CheckDeviceType refuses. On false, caps is left untouched.
bool IDirect3D8::caps_for(D3DDEVTYPE type, D3DCAPS8& caps) const {
    bool available = type == D3DDEVTYPE_HAL ? m_profile.hal_caps
                   : type == D3DDEVTYPE_REF ? m_profile.ref_caps
                   : type == D3DDEVTYPE_SW && has_type(D3DDEVTYPE_SW);
    if (!available) return false;
    // Zeroed first, so that a capability not listed below reads as absent.
    caps = {};
    caps.DeviceType = type;
    caps.DevCaps = m_profile.dev_caps;
    caps.PrimitiveMiscCaps = 0x30;  // cull none, cull clockwise / counter-clockwise
    caps.RasterCaps = 0;
    caps.SrcBlendCaps = caps.DestBlendCaps = 0xFF;
    caps.AlphaCmpCaps = 0xFF;
    caps.ShadeCaps = 0x4208;
    caps.TextureCaps = 0x5;  // power-of-two sizes, alpha
    caps.TextureFilterCaps = 0x0101;
    caps.TextureAddressCaps = 0x5;  // wrap, clamp
    caps.LineCaps = 0x1F;
    caps.MaxTextureWidth = caps.MaxTextureHeight = 4096;
    caps.MaxTextureBlendStages = 8;
    caps.MaxSimultaneousTextures = 1;
    // The device enforces this number too: draw_untransformed stops adding lights once it has this
    // many.
    caps.MaxActiveLights = 8;
    caps.MaxPrimitiveCount = 0xFFFFF;
    caps.MaxVertexIndex = 0xFFFF;
    caps.MaxStreams = 1;
    caps.MaxStreamStride = 256;
    return true;
}

HRESULT IDirect3D8::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) {
    if (adapter != D3DADAPTER_DEFAULT || !caps) return D3DERR_INVALIDCALL;
    return caps_for(type, *caps) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT IDirect3D8::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) {
    if (adapter != D3DADAPTER_DEFAULT || !mode || !m_profile.display_mode_ok) return D3DERR_INVALIDCALL;
    *mode = m_profile.display_mode;
    return D3D_OK;
}

// Another adapter reports no modes instead of an error, as the return value has no room for one.
UINT IDirect3D8::GetAdapterModeCount(UINT adapter) {
    return adapter == D3DADAPTER_DEFAULT ? static_cast<UINT>(m_profile.modes.size()) : 0;
}

HRESULT IDirect3D8::EnumAdapterModes(UINT adapter, UINT index, D3DDISPLAYMODE* mode) {
    if (adapter != D3DADAPTER_DEFAULT || !mode || index >= m_profile.modes.size()) return D3DERR_INVALIDCALL;
    *mode = m_profile.modes[index];
    return D3D_OK;
}

HRESULT IDirect3D8::CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT display_format,
                                    D3DFORMAT back_buffer_format, BOOL) {
    if (adapter != D3DADAPTER_DEFAULT) return D3DERR_INVALIDCALL;
    // The back buffer may match the display or be one of the two 32-bit formats; the display
    // format itself must equal the profile's current one.
    bool back_ok = back_buffer_format == display_format || back_buffer_format == D3DFMT_A8R8G8B8 ||
                   back_buffer_format == D3DFMT_X8R8G8B8;
    return has_type(type) && display_format == m_profile.display_mode.Format && back_ok ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT IDirect3D8::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapter_format, DWORD,
                                      D3DRESOURCETYPE resource_type, D3DFORMAT format) {
    if (adapter != D3DADAPTER_DEFAULT) return D3DERR_INVALIDCALL;
    if (!has_type(type) || adapter_format != m_profile.display_mode.Format) return D3DERR_NOTAVAILABLE;
    // Textures and surfaces share one format list, and the usage argument has no influence.
    if (resource_type != D3DRTYPE_TEXTURE && resource_type != D3DRTYPE_SURFACE) return D3DERR_NOTAVAILABLE;
    const auto& f = m_profile.texture_formats;
    return std::find(f.begin(), f.end(), format) != f.end() ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT IDirect3D8::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus_window, DWORD flags,
                                 D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (adapter != D3DADAPTER_DEFAULT || !params) return D3DERR_INVALIDCALL;
    // An injected failure comes ahead of the flag and parameter checks, so it is returned even for
    // a call that would be refused anyway. *out is already null by then.
    if (HRESULT hr = injected_failure(Call::CreateDevice); FAILED(hr)) return hr;
    DWORD vp = flags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                        D3DCREATE_MIXED_VERTEXPROCESSING);
    // Exactly one vertex processing flag must be set: software (0x20) with hardware (0x40) masks
    // to 0x60, which equals none of the three and is refused, as is 0.
    if (vp != D3DCREATE_SOFTWARE_VERTEXPROCESSING && vp != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
        vp != D3DCREATE_MIXED_VERTEXPROCESSING)
        return D3DERR_INVALIDCALL;
    for (const auto& refused : m_profile.refused_devices)
        if (refused.first == type && refused.second == flags) return D3DERR_NOTAVAILABLE;
    D3DCAPS8 caps;
    if (!has_type(type) || !caps_for(type, caps) || !m_profile.display_mode_ok) return D3DERR_NOTAVAILABLE;
    // Only windowed devices are made. An unknown back buffer format and a size or count of 0 pass
    // here.
    if (!params->Windowed || params->BackBufferWidth > 4096 || params->BackBufferHeight > 4096 ||
        (params->BackBufferFormat != D3DFMT_UNKNOWN && params->BackBufferFormat != D3DFMT_X8R8G8B8 &&
         params->BackBufferFormat != D3DFMT_A8R8G8B8) ||
        params->BackBufferCount > 1 || params->SwapEffect < D3DSWAPEFFECT_DISCARD ||
        params->SwapEffect > D3DSWAPEFFECT_COPY_VSYNC)
        return D3DERR_INVALIDCALL;
    D3DDEVICE_CREATION_PARAMETERS creation{adapter, type, focus_window, flags};
    IDirect3DDevice8* device = nullptr;
    try {
        device = new IDirect3DDevice8(this, creation, *params, caps, m_profile.display_mode, m_profile.texture_formats,
                                      m_profile.deferred_drawing);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // Written back only once the device exists: a request for 0 x 0 returns to the caller as 640 x
    // 480, while a failed call leaves its sizes as they were.
    if (params->BackBufferWidth == 0) params->BackBufferWidth = 640;
    if (params->BackBufferHeight == 0) params->BackBufferHeight = 480;
    *out = device;
    return D3D_OK;
}

// The object starts with a count of one, which belongs to the caller and is given back through
// Release.
IDirect3D8* Direct3DCreate8(UINT sdk_version) {
    if (sdk_version != D3D_SDK_VERSION) return nullptr;
    AdapterProfile profile = adapter_profile();
    if (profile.create_fails) return nullptr;
    return new (std::nothrow) IDirect3D8(profile);
}

}  // namespace pf::gfx
