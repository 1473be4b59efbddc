#pragma once
// The Direct3D 8 object of the software device: one adapter described by the adapter profile in
// force when it was created.
#include <atomic>

#include "platform/gfx/adapter.h"
#include "platform/gfx/d3d8_types.h"

namespace pf::gfx {

class IDirect3DDevice8;

class IDirect3D8 {
public:
    explicit IDirect3D8(const AdapterProfile& profile) : m_profile(profile) {}
    IDirect3D8(const IDirect3D8&) = delete;
    IDirect3D8& operator=(const IDirect3D8&) = delete;

    ULONG AddRef() { return m_refs.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG Release();

    UINT GetAdapterCount() { return 1; }
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps);
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode);
    UINT GetAdapterModeCount(UINT adapter);
    HRESULT EnumAdapterModes(UINT adapter, UINT index, D3DDISPLAYMODE* mode);
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT display_format, D3DFORMAT back_buffer_format,
                            BOOL windowed);
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapter_format, DWORD usage,
                              D3DRESOURCETYPE resource_type, D3DFORMAT format);
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus_window, DWORD behavior_flags,
                         D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** out);

private:
    ~IDirect3D8() = default;
    bool has_type(D3DDEVTYPE type) const;
    bool caps_for(D3DDEVTYPE type, D3DCAPS8& caps) const;

    std::atomic<ULONG> m_refs{1};
    AdapterProfile m_profile;
};

// Null for an SDK version other than 220, or when the adapter profile says creation fails.
IDirect3D8* Direct3DCreate8(UINT sdk_version);

}  // namespace pf::gfx
