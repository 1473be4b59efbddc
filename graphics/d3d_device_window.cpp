/*
 * Keeps the window calls in use and supplies default answers while none are installed.
 */
#include "graphics/d3d_device_window.h"

#include <atomic>

#include "platform/gfx/adapter.h"

namespace {
cD3DWindowCalls g_default_calls;
std::atomic<cD3DWindowCalls*> g_calls{nullptr};
}  // namespace

void cD3DWindowCalls::GetScreenCaps(u32& width, u32& height, u32& bits, u32& refresh) {
    pf::gfx::D3DDISPLAYMODE mode = pf::gfx::adapter_profile().display_mode;
    width = mode.Width;
    height = mode.Height;
    bits = 32;
    refresh = mode.RefreshRate;
}

pf::RECT cD3DWindowCalls::GetClientRect() { return {0, 0, 640, 480}; }

// Only the pointer is stored, so the object must outlive its use and stays the caller's to delete.
void set_d3d_window_calls(cD3DWindowCalls* calls) { g_calls.store(calls); }

cD3DWindowCalls& d3d_window_calls() {
    cD3DWindowCalls* c = g_calls.load();
    return c ? *c : g_default_calls;
}
