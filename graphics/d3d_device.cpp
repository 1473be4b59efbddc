/*
 * Brings up Direct3D 8 for the main window and runs its frames. Create reads the desktop mode,
 * makes the interface and a windowed device, then lists the usable texture formats, from which
 * choose_texture_format later picks one. A frame runs from BeginFrame through EndFrame to Present;
 * a failed Present clears m_ready, and BeginFrame then refuses work until Reset succeeds. Full
 * screen is reached by changing the display mode and the window style, while the device itself
 * stays a windowed one. Failing steps mostly leave a number in m_error, which ShowError turns into
 * a message.
 */
#include "graphics/d3d_device.h"

#include <cstring>
#include <new>

#include "core/main_window.h"
#include "core/message_boxes.h"
#include "graphics/d3d_device_window.h"
#include "platform/os/handle.h"
#include "platform/window/message_box.h"

using namespace pf;
using namespace pf::gfx;

cD3DDevice* g_d3d_manager = nullptr;
// Both interface pointers are owned by cD3DDevice, which nulls them after releasing them; a null
// pointer is how the methods tell that nothing is there to use.
IDirect3D8* g_direct3d = nullptr;
IDirect3DDevice8* g_d3d_device = nullptr;
// Holds the parameters given to CreateDevice and Reset; SetWindowed also takes the window's client
// size from here.
D3DPRESENT_PARAMETERS g_present_params{};
// Stays D3DFMT_UNKNOWN until SetTextureFormat accepts a format.
D3DFORMAT g_texture_format = D3DFMT_UNKNOWN;

// Bits per texel and an alpha flag follow each name. BuildTextureFormats walks the rows from the
// top, so this order is also the order of m_formats.
const TextureFormatInfo g_texture_format_table[kTextureFormatCount] = {
    {D3DFMT_A8R8G8B8, "D3DFMT_A8R8G8B8", 32, 1}, {D3DFMT_A4R4G4B4, "D3DFMT_A4R4G4B4", 16, 1},
    {D3DFMT_A8R3G3B2, "D3DFMT_A8R3G3B2", 16, 1}, {D3DFMT_A1R5G5B5, "D3DFMT_A1R5G5B5", 16, 1},
    {D3DFMT_X8R8G8B8, "D3DFMT_X8R8G8B8", 32, 0}, {D3DFMT_X4R4G4B4, "D3DFMT_X4R4G4B4", 16, 0},
    {D3DFMT_X1R5G5B5, "D3DFMT_X1R5G5B5", 16, 0}, {D3DFMT_R8G8B8, "D3DFMT_R8G8B8", 24, 0},
    {D3DFMT_R5G6B5, "D3DFMT_R5G6B5", 16, 0},     {D3DFMT_R3G3B2, "D3DFMT_R3G3B2", 8, 0},
};

namespace {

// Marks which DEVMODE members carry a value for the display-mode calls.
constexpr DWORD kModeFields = pf::DM_BITSPERPEL | pf::DM_PELSWIDTH | pf::DM_PELSHEIGHT | pf::DM_DISPLAYFREQUENCY;

// Indexed by m_error, so the position of a text is its code: 0 means no error and has no text, 6
// is a failed device creation. Inserting an entry in the middle would shift the codes after it.
const char* const kErrorTexts[] = {
    nullptr,
    "-現在の画面モードの取得に失敗しました。\nビデオカード、又はビデオチップのドライバを更新する必要があります。\n(Direct3D P1)",
    "画面モード一覧からの取得に失敗しました。\nビデオカード、又はビデオチップのドライバを更新する必要があります。\n(Direct3D P1)",
    "Direct3D  初期化失败。          \nビデオカード、又はビデオチップのドライバを更新する必要があります。\n(Direct3D P1)",
    "Direct3D初期化時のパラメータの設定に失敗しました。\nビデオカード、又はビデオチップのドライバを更新する必要があります。\n(Direct3D P1)",
    "Direct3D初期化時パラメータによるデバイスのチェックに失敗しました。\nビデオカード、又はビデオチップのドライバを更新する必要があります。\n(Direct3D P1)",
    "Direct3Dのデバイスの作成に失敗しました。\nビデオカード、又はビデオチップのドライバを更新するか、\n設定を変更する必要があります。\n(Direct3D P1)",
    "使用できるテクスチャフォーマット一覧の取得に失敗しました。\n画面解像度を16Bitか32Bitに変更するか、ビデオチップのドライバを更新する必要があります。\n(Direct3D P1)",
    "ウィンドウモードの切り替えに失敗しました。\nビデオカード、又はビデオチップのドライバを更新する必要があります。\n(API P1)",
    "フルスクリーンモードの切り替えに失敗しました。\nビデオカード、又はビデオチップのドライバを更新する必要があります。\n(API P1)",
    "画面モード変更時の初期化時のパラメータの設定に失敗しました。\nビデオカード、又はビデオチップのドライバを更新する必要があります。\n(Direct3D P1)",
    "画面モードの切り替えに失敗しました。\nビデオカード、又はビデオチップのドライバを更新する必要があります。\n(Direct3D P1)",
    "現在のマシン環境でDirect3Dが正常に動作できていません。\nビデオカード、チップ類のドライバを更新するかDirectyX8.1を再度インストールしてください。\n",
};

const char kHalQuestion[] =
    "現在使用されているビデオカード、ビデオチップでは、安定した動作が保証できません。\nこのまま続行しますか。\n"
    "(ウィンドウズのドライブに存在する「Program Files\\directx\\setup\\DxDiag」でDirect3Dのテストができるか確認してください。)";

}  // namespace

void get_desktop_mode(pf::DEVMODEA* out) {
    out->dmSize = 148;
    out->dmDriverExtra = 0;
    u32 width = 0, height = 0, bits = 0, refresh = 0;
    d3d_window_calls().GetScreenCaps(width, height, bits, refresh);
    out->dmPelsWidth = width;
    out->dmPelsHeight = height;
    out->dmBitsPerPel = bits;
    out->dmFields = kModeFields;
    // The stand-in reports Windows version 5.1, where the refresh rate is read.
    out->dmDisplayFrequency = refresh;
}

// Walks the mode list until EnumDisplaySettingsA returns false. On a 32-bit desktop a 640 x 480
// entry of 16 bits is passed over and the first one of 32 bits is taken. Without a match, out is
// left untouched.
bool find_display_mode(u32 width, u32 height, const pf::DEVMODEA& desktop, pf::DEVMODEA* out) {
    pf::DEVMODEA mode{};
    for (DWORD i = 0; pf::EnumDisplaySettingsA(nullptr, i, &mode); ++i) {
        if (mode.dmBitsPerPel == desktop.dmBitsPerPel && mode.dmPelsWidth == width && mode.dmPelsHeight == height) {
            *out = mode;
            out->dmSize = 148;
            out->dmFields = kModeFields;
            // Replaces the rate of the listed mode, which the comparison above does not look at.
            out->dmDisplayFrequency = desktop.dmDisplayFrequency;
            return true;
        }
    }
    return false;
}

// Nulls the shared pointers without releasing them, so an object must not be constructed while
// another one holds a live device.
cD3DDevice::cD3DDevice() {
    g_direct3d = nullptr;
    g_d3d_device = nullptr;
}

cD3DDevice::~cD3DDevice() { Release(); }

// The steps build on each other: the mode search needs the desktop's depth, the device needs
// g_direct3d, and the format list needs both the device type and m_windowed_params. A false return
// leaves whatever was already made for Release to free.
bool cD3DDevice::Create(u8 windowed, u32 width, u32 height, u32 device_type, u32 vertex_processing, u32 spare,
                        u8 vsync) {
    m_windowed = windowed;
    m_width = width;
    m_height = height;
    m_device_type = device_type;
    m_vertex_processing = vertex_processing;
    m_spare = spare;
    m_vsync = vsync;
    get_desktop_mode(&m_desktop_mode);
    if (!find_display_mode(width, height, m_desktop_mode, &m_fullscreen_mode)) {
        m_error = 2;  // reported, where it used to end start-up without a word
        return false;
    }
    if (!CreateD3D()) return false;
    // The global copy is filled again by BuildPresentParams before the device is made.
    // m_windowed_params keeps this simpler set, whose back-buffer format BuildTextureFormats uses
    // as the adapter format.
    if (!BuildWindowedParams(&g_present_params) || !BuildWindowedParams(&m_windowed_params)) {
        m_error = 1;
        return false;
    }
    // The device is made windowed even when the windowed argument is 0; that argument only ends up
    // in m_windowed.
    if (!CreateWindowedDevice(&g_present_params)) return false;
    if (!FindAdapterMode(width, height, &m_adapter_mode)) return false;
    D3DVIEWPORT8 viewport{0, 0, width, height, 0.0f, 1.0f};
    if (FAILED(g_d3d_device->SetViewport(&viewport))) {
        m_error = 6;
        return false;
    }
    // Asks for alpha and at least 16 bits, which leaves the first four rows of the table as
    // candidates.
    TextureFormatInfo request{};
    request.bits = 16;
    request.alpha = 1;
    if (!BuildTextureFormats(request)) {
        m_error = 12;
        return false;
    }
    return true;
}

// Gets the interface and fills m_caps, from the hardware device if it answers. Otherwise the user
// is asked whether to go on, and the reference device's capabilities are read instead. It does not
// choose the device type; BuildPresentParams does that.
bool cD3DDevice::CreateD3D() {
    if (g_direct3d) {
        g_direct3d->Release();
        g_direct3d = nullptr;
    }
    g_direct3d = Direct3DCreate8(D3D_SDK_VERSION);
    if (!g_direct3d) {
        m_error = 3;
        return false;
    }
    if (SUCCEEDED(g_direct3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &m_caps))) return true;
    // m_error is not touched here, so ShowError stays silent after a refusal on a fresh object.
    if (info_box(kHalQuestion) != pf::IDOK) return false;  // the user's choice: no message follows
    if (SUCCEEDED(g_direct3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_REF, &m_caps))) return true;
    m_error = 12;
    return false;
}

// Needs an exact match of size and format; the refresh rate is not compared. The first match wins,
// out may be null when only the answer matters, and it is not written without a match.
bool cD3DDevice::has_mode(D3DFORMAT format, u32 width, u32 height, D3DDISPLAYMODE* out) const {
    UINT count = g_direct3d->GetAdapterModeCount(D3DADAPTER_DEFAULT);
    for (UINT i = 0; i < count; ++i) {
        D3DDISPLAYMODE mode{};
        if (FAILED(g_direct3d->EnumAdapterModes(D3DADAPTER_DEFAULT, i, &mode))) continue;
        if (mode.Width == width && mode.Height == height && mode.Format == format) {
            if (out) *out = mode;
            return true;
        }
    }
    return false;
}

// Beyond filling out, this sets m_device_type, replacing the type given to Create; CreateDevice
// and BuildTextureFormats then work with the new one. A false return comes before the memset, so
// out keeps its old contents.
bool cD3DDevice::BuildPresentParams(u8 windowed, D3DPRESENT_PARAMETERS* out) {
    if (!g_direct3d) return false;
    D3DDISPLAYMODE display{};
    if (FAILED(g_direct3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &display)) ||
        !has_mode(display.Format, m_width, m_height, nullptr)) {
        m_error = 4;
        return false;
    }
    // Hardware comes first and the reference rasteriser last, because the latter is far too slow
    // to be preferred. The first type that accepts the desktop's format for both display and back
    // buffer is used.
    const D3DDEVTYPE order[] = {D3DDEVTYPE_HAL, D3DDEVTYPE_SW, D3DDEVTYPE_REF};
    bool found = false;
    for (D3DDEVTYPE type : order) {
        if (SUCCEEDED(g_direct3d->CheckDeviceType(D3DADAPTER_DEFAULT, type, display.Format, display.Format, windowed))) {
            m_device_type = type;
            found = true;
            break;
        }
    }
    if (!found) {
        m_error = 5;
        return false;
    }
    std::memset(out, 0, sizeof(*out));
    out->BackBufferWidth = m_width;
    out->BackBufferHeight = m_height;
    out->BackBufferFormat = display.Format;
    // Direct3D 8 treats a count of 0 as one back buffer.
    out->BackBufferCount = 0;
    // COPY_VSYNC holds the copy to the window until the vertical retrace; DISCARD leaves the back
    // buffer's contents undefined after a Present.
    out->SwapEffect = m_vsync ? D3DSWAPEFFECT_COPY_VSYNC : D3DSWAPEFFECT_DISCARD;
    out->hDeviceWindow = g_main_hwnd;
    out->Windowed = windowed;
    out->EnableAutoDepthStencil = FALSE;
    // Without this flag the back buffer could not be locked for direct access by the CPU.
    out->Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    // Direct3D 8 requires a rate of 0 for a windowed device.
    out->FullScreen_RefreshRateInHz = windowed ? 0 : display.RefreshRate;
    return true;
}

// Unlike BuildPresentParams, this neither checks the mode list nor changes m_device_type, and it
// ignores m_vsync. It sets no error code; Create reports a failure as 1.
bool cD3DDevice::BuildWindowedParams(D3DPRESENT_PARAMETERS* out) {
    D3DDISPLAYMODE display{};
    if (!g_direct3d || FAILED(g_direct3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &display))) return false;
    std::memset(out, 0, sizeof(*out));
    out->BackBufferWidth = m_width;
    out->BackBufferHeight = m_height;
    out->BackBufferFormat = display.Format;
    out->BackBufferCount = 0;
    out->SwapEffect = D3DSWAPEFFECT_DISCARD;
    out->Windowed = TRUE;
    out->hDeviceWindow = g_main_hwnd;
    out->EnableAutoDepthStencil = FALSE;
    out->Flags = 0;
    return true;
}

bool cD3DDevice::CreateWindowedDevice(D3DPRESENT_PARAMETERS* params) {
    if (!BuildPresentParams(1, params) || !CreateDevice(params)) {
        // Replaces the code 4 or 5 that BuildPresentParams may have left.
        m_error = 6;
        return false;
    }
    return true;
}

// With vertex-processing flags from the caller there is a single attempt, on the type
// BuildPresentParams found. With 0 the attempts run from hardware vertex processing through
// software processing on the same HAL device to the reference device, ending at the first success.
// Each passes D3DCREATE_MULTITHREADED, since the UI thread and the render thread both use the
// device.
bool cD3DDevice::CreateDevice(D3DPRESENT_PARAMETERS* params) {
    params->EnableAutoDepthStencil = FALSE;
    auto attempt = [&](D3DDEVTYPE type, DWORD flags) {
        if (SUCCEEDED(g_direct3d->CreateDevice(D3DADAPTER_DEFAULT, type, g_main_hwnd, flags, params, &g_d3d_device)))
            return true;
        // Keeps the pointer null after a failed attempt, as the null tests elsewhere depend on it.
        g_d3d_device = nullptr;
        return false;
    };
    if (m_vertex_processing != 0) return attempt(m_device_type, m_vertex_processing | D3DCREATE_MULTITHREADED);
    return attempt(D3DDEVTYPE_HAL, D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED) ||
           attempt(D3DDEVTYPE_HAL, D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED) ||
           attempt(D3DDEVTYPE_REF, D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED);
}

// Looks for the requested size in the desktop's current format. The result lands in
// m_adapter_mode, whose size SetWindowed uses to centre the window.
bool cD3DDevice::FindAdapterMode(u32 width, u32 height, D3DDISPLAYMODE* out) {
    D3DDISPLAYMODE display{};
    if (FAILED(g_direct3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &display))) {
        m_error = 1;
        return false;
    }
    if (!has_mode(display.Format, width, height, out)) {
        m_error = 2;
        return false;
    }
    return true;
}

// Keeps the table rows the device can use as textures, provided the alpha flag equals the request
// and the depth is no smaller. For a request of 16 bits with alpha, A8R8G8B8 (32, 1) passes, while
// X8R8G8B8 (32, 0) fails on alpha. The old list is freed first, so the method can be called again.
bool cD3DDevice::BuildTextureFormats(const TextureFormatInfo& request) {
    delete[] m_formats;
    m_formats = nullptr;
    m_format_count = 0;
    // Sized for the whole table, so the count below cannot run past the end.
    m_formats = new (std::nothrow) TextureFormatInfo[kTextureFormatCount];
    if (!m_formats) return false;
    for (const TextureFormatInfo& row : g_texture_format_table) {
        if (FAILED(g_direct3d->CheckDeviceFormat(D3DADAPTER_DEFAULT, m_device_type, m_windowed_params.BackBufferFormat, 0,
                                                 D3DRTYPE_TEXTURE, row.format)))
            continue;
        if (row.alpha != request.alpha || static_cast<i8>(row.bits) < static_cast<i8>(request.bits)) continue;
        m_formats[m_format_count++] = row;
    }
    if (m_format_count == 0) {
        m_error = 7;
        return false;
    }
    return true;
}

bool cD3DDevice::HasTextureFormat(D3DFORMAT format) const {
    for (u32 i = 0; i < m_format_count; ++i)
        if (m_formats[i].format == format) return true;
    return false;
}

// A refused format leaves g_texture_format as it was, which lets a caller try one format after
// another.
bool cD3DDevice::SetTextureFormat(D3DFORMAT format) {
    if (!HasTextureFormat(format)) return false;
    g_texture_format = format;
    return true;
}

D3DFORMAT cD3DDevice::GetTextureFormat() const { return g_texture_format; }
IDirect3D8* cD3DDevice::GetDirect3D() const { return g_direct3d; }
IDirect3DDevice8* cD3DDevice::GetDevice() const { return g_d3d_device; }

// Changes the display mode first and touches the window only if that worked, so a failure leaves
// the window and m_windowed as they were. Asking for the current state only clears m_error.
void cD3DDevice::SetWindowed(u8 windowed) {
    m_error = 0;
    if (windowed == m_windowed.load()) return;
    if (windowed) {
        if (pf::ChangeDisplaySettingsA(&m_desktop_mode, 0) != pf::DISP_CHANGE_SUCCESSFUL) {
            m_error = 8;
            return;
        }
    } else {
        // Read again just before leaving the desktop, so the way back restores the mode in use at
        // that moment.
        get_desktop_mode(&m_desktop_mode);
        if (!find_display_mode(640, 480, m_desktop_mode, &m_fullscreen_mode) ||
            pf::ChangeDisplaySettingsA(&m_fullscreen_mode, pf::CDS_FULLSCREEN) != pf::DISP_CHANGE_SUCCESSFUL) {
            m_error = 9;
            return;
        }
    }
    cD3DWindowCalls& w = d3d_window_calls();
    u32 style = windowed ? kWindowStyleWindowed : kWindowStylePopup;
    w.SetStyle(style);
    if (windowed) {
        // Centres the client area: a 1920 x 1080 desktop and a 640 x 480 mode give x = 640 and y =
        // 300. The casts to signed make a desktop smaller than the mode yield a negative offset
        // instead of a huge one.
        i32 x = (static_cast<i32>(m_desktop_mode.dmPelsWidth) - static_cast<i32>(m_adapter_mode.Width)) / 2;
        i32 y = (static_cast<i32>(m_desktop_mode.dmPelsHeight) - static_cast<i32>(m_adapter_mode.Height)) / 2;
        pf::RECT client{x, y, x + static_cast<i32>(g_present_params.BackBufferWidth),
                        y + static_cast<i32>(g_present_params.BackBufferHeight)};
        bool menu = w.HasMenu();
        w.AttachMenu(menu);
        // Grows the rectangle by border, caption and menu, so that the client area, not the whole
        // window, has the back buffer's size.
        pf::RECT r = w.AdjustWindowRect(client, style, menu);
        w.SetWindowPos(false, r.left, r.top, r.right - r.left, r.bottom - r.top);
        w.EnableIME(true);
    } else {
        w.AttachMenu(false);
        w.SetWindowPos(true, 0, 0, static_cast<i32>(g_present_params.BackBufferWidth),
                       static_cast<i32>(g_present_params.BackBufferHeight));
        w.EnableIME(false);
    }
    w.InvalidateAll();
    // Stored last, so Present on the render thread goes by the old state until the window has been
    // rearranged.
    m_windowed = windowed;
}

// Rebuilds the parameters first because the desktop's format may have changed since the last time.
// m_ready is raised only on D3D_OK; after a failure BeginFrame keeps refusing and Reset can be
// tried again.
void cD3DDevice::Reset() {
    if (!g_d3d_device || !BuildPresentParams(1, &g_present_params)) return;
    if (g_d3d_device->Reset(&g_present_params) == D3D_OK) m_ready = 1;
}

// False means no scene was left open, so there is nothing to draw or end.
bool cD3DDevice::BeginFrame() {
    if (!m_ready.load() || !g_d3d_device) return false;
    // Only the colour target is cleared, to opaque black; the device is created without a depth
    // buffer.
    if (FAILED(g_d3d_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0))) return false;
    if (FAILED(g_d3d_device->BeginScene())) return false;
    if (m_block_recorded) g_d3d_device->ApplyStateBlock(m_block_token);
    return true;
}

void cD3DDevice::EndFrame() {
    if (g_d3d_device && g_d3d_device->EndScene() == D3D_OK) Present();
}

// Does not test g_d3d_device itself; EndFrame does so before calling, and a direct caller must
// too. When the rectangle differs in size from the back buffer, the null arguments make Direct3D
// stretch the whole picture over the client area.
void cD3DDevice::Present() {
    cD3DWindowCalls& w = d3d_window_calls();
    pf::RECT rc = w.GetClientRect();
    if (!m_windowed.load()) rc = w.AdjustWindowRect(rc, kWindowStylePopup, w.HasMenu());
    HRESULT hr;
    if (static_cast<u32>(rc.right - rc.left) == m_width && static_cast<u32>(rc.bottom - rc.top) == m_height)
        hr = g_d3d_device->Present(&rc, &rc, nullptr, nullptr);
    else
        hr = g_d3d_device->Present(nullptr, nullptr, nullptr, nullptr);
    // Stops further frames until Reset has brought the device back.
    if (FAILED(hr)) m_ready = 0;
}

void cD3DDevice::ShowError() const {
    if (m_error == 0 || m_error >= sizeof(kErrorTexts) / sizeof(kErrorTexts[0])) return;
    error_box(kErrorTexts[m_error]);
}

// Starts recording: state calls made from here to EndStateBlock are stored in a block, which
// BeginFrame then applies each frame. m_block_recorded is already set here but the token arrives
// only in EndStateBlock, so the pair must be completed before the next frame begins.
bool cD3DDevice::BeginStateBlock() {
    if (!g_d3d_device) return false;
    if (m_block_recorded) {
        g_d3d_device->DeleteStateBlock(m_block_token);
        m_block_recorded = 0;
    }
    DWORD token = 0;
    if (FAILED(g_d3d_device->CreateStateBlock(D3DSBT_ALL, &token))) {
        error_box("ステートブロックも作成に失敗しました。");
        return false;
    }
    // The recording below makes its own block: the captured one is only a check that blocks can
    // be made, and is not kept.
    g_d3d_device->DeleteStateBlock(token);
    if (FAILED(g_d3d_device->BeginStateBlock())) {
        error_box("レンダリングステートの記録開始に失敗しました。");
        return false;
    }
    m_block_recorded = 1;
    return true;
}

bool cD3DDevice::EndStateBlock() {
    if (!g_d3d_device) return false;
    DWORD token = 0;
    if (FAILED(g_d3d_device->EndStateBlock(&token))) {
        error_box("レンダリングステートの記録開始に失敗しました。");
        // Keeps BeginFrame from applying, and Release from deleting, a block that was not made.
        m_block_recorded = 0;
        return false;
    }
    m_block_token = token;
    return true;
}

// Gives the desktop its mode back, then frees in order of dependence: state block, device,
// interface. Cleared pointers and counts make a second call harmless, as happens when the
// destructor follows an explicit Release.
void cD3DDevice::Release() {
    if (g_direct3d && !m_windowed.load()) pf::ChangeDisplaySettingsA(&m_desktop_mode, 0);
    if (g_d3d_device) {
        if (m_block_recorded) g_d3d_device->DeleteStateBlock(m_block_token);
        m_block_recorded = 0;
        g_d3d_device->Release();
        g_d3d_device = nullptr;
    }
    if (g_direct3d) {
        g_direct3d->Release();
        g_direct3d = nullptr;
    }
    delete[] m_formats;
    m_formats = nullptr;
    m_format_count = 0;
}

// Needs the list made by Create. Settings 1 and 2 have no fallback: on a card offering just
// A4R4G4B4, setting 2 returns its message, while automatic tries 32 bits, then settles for 16. The
// texts are literals and must not be freed.
const char* choose_texture_format(cD3DDevice& device, i32 setting) {
    switch (setting) {
    case 1:
        if (device.SetTextureFormat(D3DFMT_A4R4G4B4)) return nullptr;
        return "Direct3Dの初期化 : 指定された畫像フォーマット(16Bit畫像フォーマット)は對應していません。\n"
               "詳細設定の「畫像の解像度」を變更してください。";
    case 2:
        if (device.SetTextureFormat(D3DFMT_A8R8G8B8)) return nullptr;
        return "Direct3Dの初期化 : 指定された畫像フォーマット(32Bit畫像フォーマット)は對應していません。\n"
               "詳細設定の「畫像の解像度」を變更してください。";
    default:
        // Automatic; also for a stored value outside 0..2, which would otherwise leave no format
        // and make every texture fail later.
        if (device.SetTextureFormat(D3DFMT_A8R8G8B8) || device.SetTextureFormat(D3DFMT_A4R4G4B4)) return nullptr;
        return "Direct3Dの初期化 : サポートしているテクスチャフォーマットが見つかりませんでした。\n"
               "使用しているビデオカード、ビデオチップ、ビデオドライバがDirectX8に對應していない可能性があります。";
    }
}

bool confirm_device_caps(const D3DCAPS8& caps) {
    if (caps.DevCaps & D3DDEVCAPS_DRAWPRIMTLVERTEX) return true;
    // Any result other than IDCANCEL counts as consent.
    return pf::MessageBoxA(g_main_hwnd,
                           "Direct3Dの初期化 : このビデオカード、ビデオチップでは正常に透過處理が行えません。"
                           "このままゲームを続けますか。",
                           "Information", pf::MB_OKCANCEL) != pf::IDCANCEL;
}
