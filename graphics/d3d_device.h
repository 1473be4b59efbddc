#pragma once
// cD3DDevice: the one owner of Direct3D. It creates the windowed device, fixes the texture format,
// switches between window and full screen, brackets the render thread's frames and brings a lost
// device back.
#include <atomic>

#include "core/types.h"
#include "platform/gfx/d3d8_types.h"
#include "platform/gfx/device.h"
#include "platform/gfx/direct3d.h"
#include "platform/gfx/display_modes.h"

struct TextureFormatInfo {
    pf::gfx::D3DFORMAT format;
    char name[20];
    u8 bits;
    u8 alpha;
};

inline constexpr int kTextureFormatCount = 10;
extern const TextureFormatInfo g_texture_format_table[kTextureFormatCount];

class cD3DDevice {
public:
    cD3DDevice();
    ~cD3DDevice();
    cD3DDevice(const cD3DDevice&) = delete;
    cD3DDevice& operator=(const cD3DDevice&) = delete;

    bool Create(u8 windowed, u32 width, u32 height, u32 device_type, u32 vertex_processing, u32 spare, u8 vsync);
    bool SetTextureFormat(pf::gfx::D3DFORMAT format);
    bool HasTextureFormat(pf::gfx::D3DFORMAT format) const;
    pf::gfx::D3DFORMAT GetTextureFormat() const;
    pf::gfx::IDirect3D8* GetDirect3D() const;
    pf::gfx::IDirect3DDevice8* GetDevice() const;
    u8 IsReady() const { return m_ready.load(); }
    u8 IsWindowed() const { return m_windowed.load(); }
    void SetWindowed(u8 windowed);
    void Reset();
    bool BeginFrame();
    void EndFrame();
    void Present();
    void ShowError() const;
    bool BeginStateBlock();
    bool EndStateBlock();
    void Release();

    const pf::gfx::D3DCAPS8& GetCaps() const { return m_caps; }
    u32 GetErrorCode() const { return m_error; }
    u32 GetTextureFormatCount() const { return m_format_count; }
    const TextureFormatInfo* GetTextureFormats() const { return m_formats; }
    u32 GetDeviceType() const { return m_device_type; }
    const pf::gfx::D3DDISPLAYMODE& GetAdapterMode() const { return m_adapter_mode; }

    // Steps of Create.
    bool CreateD3D();
    bool BuildWindowedParams(pf::gfx::D3DPRESENT_PARAMETERS* out);
    bool BuildPresentParams(u8 windowed, pf::gfx::D3DPRESENT_PARAMETERS* out);
    bool CreateWindowedDevice(pf::gfx::D3DPRESENT_PARAMETERS* params);
    bool CreateDevice(pf::gfx::D3DPRESENT_PARAMETERS* params);
    bool FindAdapterMode(u32 width, u32 height, pf::gfx::D3DDISPLAYMODE* out);
    bool BuildTextureFormats(const TextureFormatInfo& request);

private:
    bool has_mode(pf::gfx::D3DFORMAT format, u32 width, u32 height, pf::gfx::D3DDISPLAYMODE* out) const;

    u32 m_format_count = 0;
    TextureFormatInfo* m_formats = nullptr;
    // Cleared by the render thread when a Present fails, set by the UI thread after a Reset.
    std::atomic<u8> m_ready{1};
    u8 m_block_recorded = 0;
    u32 m_block_token = 0;
    u32 m_error = 0;
    pf::gfx::D3DCAPS8 m_caps{};
    u32 m_width = 0, m_height = 0;
    // Written by the display-mode switch, read by the render thread's Present.
    std::atomic<u8> m_windowed{0};
    u32 m_device_type = 0;
    u32 m_vertex_processing = 0;
    u32 m_spare = 0;
    u8 m_vsync = 0;
    pf::gfx::D3DDISPLAYMODE m_adapter_mode{};
    pf::DEVMODEA m_fullscreen_mode{};
    pf::DEVMODEA m_desktop_mode{};
    pf::gfx::D3DPRESENT_PARAMETERS m_windowed_params{};
};

// The screen's mode as the desktop has it.
void get_desktop_mode(pf::DEVMODEA* out);
// The first display mode of exactly width x height at the desktop's depth, with the desktop's
// refresh rate; false when there is none.
bool find_display_mode(u32 width, u32 height, const pf::DEVMODEA& desktop, pf::DEVMODEA* out);

// Start-up's texture-format choice by the TRK_TEXFORMAT setting (0 automatic, 1 16-bit, 2 32-bit;
// any other value is taken as automatic). Returns null when a format was set, else the message.
const char* choose_texture_format(cD3DDevice& device, i32 setting);
// Start-up's check of the device capabilities: without DRAWPRIMTLVERTEX the user is asked whether
// to go on; false when the answer is Cancel.
bool confirm_device_caps(const pf::gfx::D3DCAPS8& caps);

extern cD3DDevice* g_d3d_manager;
extern pf::gfx::IDirect3D8* g_direct3d;
extern pf::gfx::IDirect3DDevice8* g_d3d_device;
extern pf::gfx::D3DPRESENT_PARAMETERS g_present_params;
extern pf::gfx::D3DFORMAT g_texture_format;
