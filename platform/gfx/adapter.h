#pragma once
// The emulated display adapter and the test hooks of the software device: what the adapter reports
// and accepts (its profile), and failures injected into the next calls of a kind.
#include <utility>
#include <vector>

#include "platform/gfx/d3d8_types.h"

namespace pf::gfx {

struct AdapterProfile {
    bool create_fails = false;  // Direct3DCreate8 returns null
    bool hal_caps = true;       // GetDeviceCaps answers for the HAL device
    bool ref_caps = true;       // ... and for the reference device
    DWORD dev_caps = D3DDEVCAPS_DRAWPRIMTLVERTEX | D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    bool display_mode_ok = true;  // GetAdapterDisplayMode succeeds
    D3DDISPLAYMODE display_mode = {640, 480, 60, D3DFMT_X8R8G8B8};
    std::vector<D3DDISPLAYMODE> modes = {{640, 480, 60, D3DFMT_X8R8G8B8}};
    std::vector<D3DDEVTYPE> device_types = {D3DDEVTYPE_HAL};  // CheckDeviceType passes for these
    std::vector<D3DFORMAT> texture_formats = {D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_A1R5G5B5, D3DFMT_X8R8G8B8};
    // CreateDevice refuses these (device type, behaviour flags) pairs with D3DERR_NOTAVAILABLE.
    std::vector<std::pair<D3DDEVTYPE, DWORD>> refused_devices;
    // Clears and draws wait until the back buffer is read, and are then made without the pixels
    // that later ones overwrite (false: each is made at once; the bytes are the same).
    bool deferred_drawing = true;
};

// The profile that Direct3DCreate8 takes; each Direct3D object keeps the one it was created with.
void set_adapter_profile(const AdapterProfile& profile);
AdapterProfile adapter_profile();
// The default profile, plus the desktop size as a second mode when it is not 640 x 480. The window
// layer calls this once it knows the desktop.
void set_desktop_mode(UINT width, UINT height, UINT refresh);

enum class Call {
    CreateDevice, CreateTexture, CreateVertexBuffer, CreateIndexBuffer, CreateImageSurface,
    LockRect, Lock, SetIndices, SetStreamSource, SetVertexShader, SetPixelShader, SetTexture,
    SetViewport, Clear, BeginScene, EndScene, Present, Reset, GetBackBuffer,
    CreateStateBlock, BeginStateBlock, EndStateBlock, DrawIndexedPrimitive, Count
};

// The next `count` calls of that kind fail with `result` (a count of -1 fails them all).
void inject_failure(Call call, int count, HRESULT result);
// Forgets every injected failure and restores the default profile.
void reset_test_hooks();
// The injected result of a call about to run, or D3D_OK when none is due.
HRESULT injected_failure(Call call);

}  // namespace pf::gfx
