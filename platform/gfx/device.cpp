/*
 * Implements a Direct3D 8 device in software: setters store states and bindings under one mutex,
 * and DrawIndexedPrimitive turns them into a raster::State, a vertex array and an index copy for
 * the rasterizer. Draws and clears may wait in a queue, so code that shows, shares, replaces or
 * directly writes the back buffer flushes it first. Private helpers such as flush_queue expect the
 * caller to hold the mutex. Draws belong between BeginScene and EndScene, Present comes after
 * them, and a lost device draws nothing until Reset succeeds. State blocks capture or record
 * states and put them back.
 */
#include "platform/gfx/device.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/gfx/adapter.h"
#include "platform/gfx/direct3d.h"
#include "platform/gfx/frame_mailbox.h"

namespace pf::gfx {

namespace {

constexpr UINT kMaxSurfaceSize = 4096;

// Puts value in slot and moves the reference counts with it; either may be null. The new object
// gains its reference before the old one loses its own, so binding the object already in the slot
// cannot drop its count to zero on the way.
template <class T>
void rebind(T*& slot, T* value) {
    if (value) value->AddRef();
    if (slot) slot->Release();
    slot = value;
}

// Works out byte offsets in a screen-space vertex from its FVF code; false, with the outputs
// untouched, for other positions. x, y, z and rhw take 16 bytes, then the optional parts follow in
// fixed order. Position, diffuse and one texture set give diffuse 16, tex 20, size 28; a specular
// colour between them moves tex to 24 and size to 32. An absent part has offset -1.
bool fvf_layout(DWORD fvf, UINT& size, int& diffuse, int& tex) {
    if ((fvf & 0xE) != D3DFVF_XYZRHW) return false;
    UINT offset = 16;
    diffuse = -1;
    tex = -1;
    if (fvf & D3DFVF_DIFFUSE) diffuse = static_cast<int>(offset), offset += 4;
    if (fvf & D3DFVF_SPECULAR) offset += 4;
    if (((fvf >> 8) & 0xF) >= 1) tex = static_cast<int>(offset), offset += 8;
    size = offset;
    return true;
}

// The largest of n > 0 indices.
std::uint16_t largest(const std::uint16_t* indices, std::size_t n) {
    std::size_t i = 0;
    std::uint16_t most = 0;
#if defined(__SSE2__)
    // Unsigned maxima as signed ones of the values moved down by 0x8000.
    if (n >= 8) {
        // The xor turns 0 into -32768 and 0xFFFF into 32767, so signed order matches unsigned
        // order. m starts at the lowest signed value, which no index falls below.
        const __m128i bias = _mm_set1_epi16(static_cast<short>(0x8000));
        __m128i m = _mm_set1_epi16(static_cast<short>(0x8000));
        for (; i + 8 <= n; i += 8)
            m = _mm_max_epi16(m, _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(indices + i)), bias));
        // Folds eight lanes into one: the halves are swapped and compared, then neighbouring
        // 32-bit parts, then neighbouring 16-bit ones. The lowest lane then holds the maximum, and
        // the last xor takes the bias off again.
        m = _mm_max_epi16(m, _mm_shuffle_epi32(m, 0x4E));
        m = _mm_max_epi16(m, _mm_shuffle_epi32(m, 0xB1));
        m = _mm_max_epi16(m, _mm_shufflelo_epi16(m, 0xB1));
        most = static_cast<std::uint16_t>(_mm_cvtsi128_si32(m) ^ 0x8000);
    }
#endif
    for (; i < n; ++i) most = std::max(most, indices[i]);
    return most;
}

}  // namespace

IDirect3DDevice8::IDirect3DDevice8(IDirect3D8* d3d, const D3DDEVICE_CREATION_PARAMETERS& creation,
                                   const D3DPRESENT_PARAMETERS& pp, const D3DCAPS8& caps, const D3DDISPLAYMODE& mode,
                                   std::vector<D3DFORMAT> texture_formats, bool deferred_drawing)
    : m_d3d(d3d), m_creation(creation), m_pp(pp), m_caps(caps), m_mode(mode),
      m_texture_formats(std::move(texture_formats)), m_deferred(deferred_drawing) {
    if (m_d3d) m_d3d->AddRef();
    // The back buffer comes before the defaults because the default viewport takes m_width and
    // m_height.
    allocate_back_buffer();
    set_defaults();
}

IDirect3DDevice8::~IDirect3DDevice8() {
    m_queue.discard(this);
    unbind_all();
    if (m_d3d) m_d3d->Release();
}

// Kept draws may still need the texture's present texels, so they are drawn now. This takes
// m_mutex, which is not recursive; a method that already holds it must call flush_queue instead.
void IDirect3DDevice8::texture_locked() {
    std::lock_guard<std::mutex> lock(m_mutex);
    flush_queue();
}

// Describes the back buffer to the rasterizer; its rows are m_width pixels apart with no padding.
// The raw pointer holds only while m_back is neither replaced nor swapped, so a target is made
// anew for each draw or flush.
raster::Target IDirect3DDevice8::back_target() {
    raster::Target t{m_back->data(), static_cast<int>(m_width), static_cast<int>(m_height), static_cast<int>(m_width),
                     m_pp.BackBufferFormat == D3DFMT_A8R8G8B8};
    t.filled = can_defer() && m_filled;
    return t;
}

void IDirect3DDevice8::flush_queue() {
    // The flush reports whether the buffer still counts as filled; an empty queue leaves the flag
    // alone.
    if (!m_queue.empty()) m_filled = m_queue.flush(back_target(), this);
}

ULONG IDirect3DDevice8::AddRef() { return m_refs.fetch_add(1, std::memory_order_relaxed) + 1; }

ULONG IDirect3DDevice8::Release() {
    // The count goes into a local, since the object may be gone when the value is returned.
    // Acquire-release order makes the writes of threads that released earlier visible to the
    // destructor.
    ULONG left = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
}

// Replaces a zero size with 640 by 480 and an unknown format with the display mode's, and keeps
// the results in m_pp. The pixels go into a fresh vector of opaque black; surfaces from
// GetBackBuffer share the old one and keep it alive.
void IDirect3DDevice8::allocate_back_buffer() {
    m_width = m_pp.BackBufferWidth ? m_pp.BackBufferWidth : 640;
    m_height = m_pp.BackBufferHeight ? m_pp.BackBufferHeight : 480;
    m_pp.BackBufferWidth = m_width;
    m_pp.BackBufferHeight = m_height;
    if (m_pp.BackBufferFormat == D3DFMT_UNKNOWN) m_pp.BackBufferFormat = m_mode.Format;
    m_back = std::make_shared<std::vector<std::uint32_t>>(static_cast<std::size_t>(m_width) * m_height, 0xFF000000u);
    m_filled = true;
}

// Starts every state at zero, then writes the ones listed. Stage 0 multiplies texture and current
// colour and takes alpha from the texture; the later stages are off. Runs after
// allocate_back_buffer, as the viewport covers the whole new buffer.
void IDirect3DDevice8::set_defaults() {
    States& s = m_states;
    std::memset(&s, 0, sizeof(s));
    s.render[D3DRS_ZENABLE] = m_pp.EnableAutoDepthStencil ? TRUE : FALSE;
    s.render[D3DRS_FILLMODE] = D3DFILL_SOLID;
    s.render[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    s.render[D3DRS_ZWRITEENABLE] = TRUE;
    s.render[D3DRS_LASTPIXEL] = TRUE;
    s.render[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    s.render[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    s.render[D3DRS_CULLMODE] = D3DCULL_CCW;
    s.render[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    s.render[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    s.render[D3DRS_CLIPPING] = TRUE;
    s.render[D3DRS_LIGHTING] = TRUE;
    s.render[D3DRS_COLORVERTEX] = TRUE;
    s.render[D3DRS_LOCALVIEWER] = TRUE;
    s.render[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    s.render[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    for (DWORD i = 0; i < kTextureStageCount; ++i) {
        DWORD* t = s.stage[i];
        t[D3DTSS_COLOROP] = i == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        t[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        t[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        t[D3DTSS_ALPHAOP] = i == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        t[D3DTSS_TEXCOORDINDEX] = i;
        t[D3DTSS_ADDRESSU] = D3DTADDRESS_WRAP;
        t[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
        t[D3DTSS_MAGFILTER] = D3DTEXF_POINT;
        t[D3DTSS_MINFILTER] = D3DTEXF_POINT;
        t[D3DTSS_MIPFILTER] = D3DTEXF_NONE;
    }
    s.viewport = {0, 0, m_width, m_height, 0.0f, 1.0f};
}

// Releases the bindings and leaves null in their slots. DrawIndexedPrimitive is then refused until
// a stream and indices are set again.
void IDirect3DDevice8::unbind_all() {
    for (IDirect3DTexture8*& t : m_textures) rebind<IDirect3DTexture8>(t, nullptr);
    rebind<IDirect3DVertexBuffer8>(m_stream, nullptr);
    rebind<IDirect3DIndexBuffer8>(m_indices, nullptr);
    m_stride = 0;
    m_base_vertex = 0;
    m_vertex_shader = 0;
}

// Remembers each pair of key and value, so a state that stays unsupported over many draws is
// reported once. Key 22 with value 9 gives the id 0x1600000009. The pair is stored even when
// TRK_TRACE is not set and nothing is printed.
void IDirect3DDevice8::warn_once(const char* what, DWORD key, DWORD value) {
    std::uint64_t id = (static_cast<std::uint64_t>(key) << 32) | value;
    if (std::find(m_warned.begin(), m_warned.end(), id) != m_warned.end()) return;
    m_warned.push_back(id);
    if (std::getenv("TRK_TRACE")) std::fprintf(stderr, "gfx: %s %lu = %lu drawn as the default\n", what,
                                                static_cast<unsigned long>(key & 0xFFFF), static_cast<unsigned long>(value));
}

// Changes nothing, so Reset can turn down parameters before it touches the device. Zero sizes and
// an unknown format pass, because allocate_back_buffer fills them in; a zero swap effect does not,
// as the accepted range starts at D3DSWAPEFFECT_DISCARD, which is 1.
HRESULT IDirect3DDevice8::check_present_params(const D3DPRESENT_PARAMETERS& pp) const {
    // The desktop is never switched: every device is windowed.
    if (!pp.Windowed) return D3DERR_INVALIDCALL;
    if (pp.BackBufferWidth > kMaxSurfaceSize || pp.BackBufferHeight > kMaxSurfaceSize) return D3DERR_INVALIDCALL;
    if (pp.BackBufferFormat != D3DFMT_UNKNOWN && pp.BackBufferFormat != D3DFMT_X8R8G8B8 &&
        pp.BackBufferFormat != D3DFMT_A8R8G8B8)
        return D3DERR_INVALIDCALL;
    if (pp.BackBufferCount > 1 || pp.SwapEffect < D3DSWAPEFFECT_DISCARD || pp.SwapEffect > D3DSWAPEFFECT_COPY_VSYNC)
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

HRESULT IDirect3DDevice8::TestCooperativeLevel() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_lost) return D3D_OK;
    // While failures are left, a Reset would still answer D3DERR_DEVICELOST; at zero the caller is
    // told to try one. Asking here does not lower the count.
    return m_reset_failures > 0 ? D3DERR_DEVICELOST : D3DERR_DEVICENOTRESET;
}

// The caller gets a reference of its own and has to release it. No lock is taken here or in the
// three getters below, since no method here changes those members after construction.
HRESULT IDirect3DDevice8::GetDirect3D(IDirect3D8** out) {
    if (!out) return D3DERR_INVALIDCALL;
    m_d3d->AddRef();
    *out = m_d3d;
    return D3D_OK;
}

HRESULT IDirect3DDevice8::GetDeviceCaps(D3DCAPS8* caps) {
    if (!caps) return D3DERR_INVALIDCALL;
    *caps = m_caps;
    return D3D_OK;
}

HRESULT IDirect3DDevice8::GetDisplayMode(D3DDISPLAYMODE* mode) {
    if (!mode) return D3DERR_INVALIDCALL;
    *mode = m_mode;
    return D3D_OK;
}

HRESULT IDirect3DDevice8::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* params) {
    if (!params) return D3DERR_INVALIDCALL;
    *params = m_creation;
    return D3D_OK;
}

// Parameters are checked, and planned failures counted down, before the device changes. After
// lose(2) two calls answer D3DERR_DEVICELOST while the count goes 2, 1, 0, and the third goes on
// to the checks. Success brings default states, empty bindings and a new back buffer, ends an open
// scene and drops a recording; finished state blocks stay.
HRESULT IDirect3DDevice8::Reset(D3DPRESENT_PARAMETERS* params) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!params) return D3DERR_INVALIDCALL;
    if (HRESULT hr = injected_failure(Call::Reset); FAILED(hr)) return hr;
    if (m_lost && m_reset_failures > 0) {
        --m_reset_failures;
        return D3DERR_DEVICELOST;
    }
    if (HRESULT hr = check_present_params(*params); FAILED(hr)) return hr;
    // Waiting draws belong to the old pixels, which a surface may still share, so they land there
    // before the buffer is replaced.
    flush_queue();
    D3DPRESENT_PARAMETERS old = m_pp;
    m_pp = *params;
    try {
        allocate_back_buffer();
    } catch (const std::bad_alloc&) {
        m_pp = old;
        return E_OUTOFMEMORY;
    }
    params->BackBufferWidth = m_width;
    params->BackBufferHeight = m_height;
    params->BackBufferFormat = m_pp.BackBufferFormat;
    set_defaults();
    unbind_all();
    m_recording.reset();
    m_in_scene = false;
    m_lost = false;
    return D3D_OK;
}

HRESULT IDirect3DDevice8::Present(const RECT* source, const RECT* dest, HWND, const void*) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (HRESULT hr = injected_failure(Call::Present); FAILED(hr)) return hr;
    if (m_lost) return D3DERR_DEVICELOST;
    if (m_in_scene) return D3DERR_INVALIDCALL;
    flush_queue();
    PresentInfo info;
    // Only a call with both rectangles goes without stretching; one alone still stretches.
    info.stretch = !(source && dest);
    if (source) info.source = *source;
    if (dest) info.dest = *dest;
    info.vsync = m_pp.SwapEffect == D3DSWAPEFFECT_COPY_VSYNC;
    FrameSink& sink = frame_sink();
    // A discarded back buffer that no surface shares may go to the sink as it is, without a copy.
    const bool discard = m_pp.SwapEffect == D3DSWAPEFFECT_DISCARD && m_back.use_count() == 1;
    // A surface from GetBackBuffer is a second owner of the vector, and a swap would put other
    // pixels under it. A sink that returns false gets the frame through present instead.
    if (discard && sink.present_swap(*m_back, static_cast<int>(m_width), static_cast<int>(m_height), info)) {
        m_filled = false;  // storage with any content
        return D3D_OK;
    }
    sink.present(m_back->data(), static_cast<int>(m_width), static_cast<int>(m_height), static_cast<int>(m_width),
                 info);
    return D3D_OK;
}

HRESULT IDirect3DDevice8::GetBackBuffer(UINT index, DWORD type, IDirect3DSurface8** out) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!out || index != 0 || type != D3DBACKBUFFER_TYPE_MONO) return D3DERR_INVALIDCALL;
    if (HRESULT hr = injected_failure(Call::GetBackBuffer); FAILED(hr)) return hr;
    // The surface shares the vector itself, so waiting work has to be in it before the caller can
    // look. Shared ownership also keeps these pixels alive past a Reset or the end of the device.
    flush_queue();
    m_filled = false;  // the surface may write any alpha
    bool lockable = (m_pp.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0;
    *out = new (std::nothrow) IDirect3DSurface8(m_back, m_width, m_height, m_pp.BackBufferFormat, lockable);
    return *out ? D3D_OK : E_OUTOFMEMORY;
}

HRESULT IDirect3DDevice8::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                        D3DPOOL pool, IDirect3DTexture8** out) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (HRESULT hr = injected_failure(Call::CreateTexture); FAILED(hr)) return hr;
    // Both 0 and 1 pass as levels and give the same texture, as the value goes no further. The
    // format must have a known pixel size and be in the list the device was made with.
    if (width == 0 || height == 0 || width > kMaxSurfaceSize || height > kMaxSurfaceSize || levels > 1 ||
        pool > D3DPOOL_SCRATCH || format_bytes(format) == 0 ||
        std::find(m_texture_formats.begin(), m_texture_formats.end(), format) == m_texture_formats.end())
        return D3DERR_INVALIDCALL;
    try {
        *out = new IDirect3DTexture8(width, height, format, pool, usage);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return D3D_OK;
}

HRESULT IDirect3DDevice8::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                             IDirect3DVertexBuffer8** out) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (HRESULT hr = injected_failure(Call::CreateVertexBuffer); FAILED(hr)) return hr;
    if (length == 0 || pool > D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
    // An allocation failure becomes a result code here, so bad_alloc does not reach the caller,
    // and out is still null.
    try {
        *out = new IDirect3DVertexBuffer8(length, usage, fvf, pool);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return D3D_OK;
}

HRESULT IDirect3DDevice8::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                            IDirect3DIndexBuffer8** out) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (HRESULT hr = injected_failure(Call::CreateIndexBuffer); FAILED(hr)) return hr;
    // Buffers of 32-bit indices can be created, but DrawIndexedPrimitive accepts only 16-bit ones.
    if (length == 0 || pool > D3DPOOL_SCRATCH || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    try {
        *out = new IDirect3DIndexBuffer8(length, usage, format, pool);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return D3D_OK;
}

HRESULT IDirect3DDevice8::CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** out) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (HRESULT hr = injected_failure(Call::CreateImageSurface); FAILED(hr)) return hr;
    if (width == 0 || height == 0 || width > kMaxSurfaceSize || height > kMaxSurfaceSize ||
        (format != D3DFMT_X8R8G8B8 && format != D3DFMT_A8R8G8B8))
        return D3DERR_INVALIDCALL;
    try {
        // One 32-bit value a pixel, zero at first, and not shared with the back buffer. The
        // surface is lockable whatever the device's flags say.
        auto pixels = std::make_shared<std::vector<std::uint32_t>>(static_cast<std::size_t>(width) * height, 0u);
        *out = new IDirect3DSurface8(std::move(pixels), width, height, format, true);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return D3D_OK;
}

HRESULT IDirect3DDevice8::BeginScene() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (HRESULT hr = injected_failure(Call::BeginScene); FAILED(hr)) return hr;
    if (m_in_scene) return D3DERR_INVALIDCALL;
    // This flag lets DrawIndexedPrimitive run and holds Present back until EndScene; scenes do not
    // nest.
    m_in_scene = true;
    return D3D_OK;
}

HRESULT IDirect3DDevice8::EndScene() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (HRESULT hr = injected_failure(Call::EndScene); FAILED(hr)) return hr;
    if (!m_in_scene) return D3DERR_INVALIDCALL;
    m_in_scene = false;
    flush_queue();
    return D3D_OK;
}

// Only the colour target is cleared: depth and stencil values are ignored, and a call without
// D3DCLEAR_TARGET succeeds with no effect, as does one on a lost device.
HRESULT IDirect3DDevice8::Clear(DWORD count, const D3DRECT* rects, DWORD flags, DWORD color, float, DWORD) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (HRESULT hr = injected_failure(Call::Clear); FAILED(hr)) return hr;
    if (count > 0 && !rects) return D3DERR_INVALIDCALL;
    if (!(flags & D3DCLEAR_TARGET) || m_lost) return D3D_OK;
    const D3DVIEWPORT8& vp = m_states.viewport;
    // A format without alpha keeps its pixels opaque: 0x00112233 is written as 0xFF112233.
    std::uint32_t value = m_pp.BackBufferFormat == D3DFMT_A8R8G8B8 ? color : (color | 0xFF000000u);
    // Cuts the rectangle to the viewport and skips it when nothing is left. With a viewport of 100
    // by 50 at 10, 10, the rectangle from 0, 0 to 40, 200 becomes 10, 10 to 40, 60; its right and
    // bottom edges are not filled.
    auto fill = [&](LONG x1, LONG y1, LONG x2, LONG y2) {
        x1 = std::max<LONG>(x1, static_cast<LONG>(vp.X));
        y1 = std::max<LONG>(y1, static_cast<LONG>(vp.Y));
        x2 = std::min<LONG>(x2, static_cast<LONG>(vp.X + vp.Width));
        y2 = std::min<LONG>(y2, static_cast<LONG>(vp.Y + vp.Height));
        if (x1 >= x2 || y1 >= y2) return;
        if (can_defer()) {
            m_queue.clear({static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2), static_cast<int>(y2)},
                          value);
            return;
        }
        // Earlier queued work has to reach the pixels first, or it would later be drawn over this
        // clear.
        flush_queue();
        // The first row filled, the others copied from it: the copy runs far wider than the fill.
        std::uint32_t* first = m_back->data() + static_cast<std::size_t>(y1) * m_width + x1;
        const std::size_t n = static_cast<std::size_t>(x2 - x1);
        std::fill_n(first, n, value);
        for (LONG y = y1 + 1; y < y2; ++y)
            std::memcpy(m_back->data() + static_cast<std::size_t>(y) * m_width + x1, first, n * 4);
    };
    // No rectangles means the whole buffer, which fill still cuts to the viewport.
    if (count == 0) fill(0, 0, static_cast<LONG>(m_width), static_cast<LONG>(m_height));
    for (DWORD i = 0; i < count; ++i) fill(rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2);
    return D3D_OK;
}

HRESULT IDirect3DDevice8::SetViewport(const D3DVIEWPORT8* viewport) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!viewport) return D3DERR_INVALIDCALL;
    if (HRESULT hr = injected_failure(Call::SetViewport); FAILED(hr)) return hr;
    if (viewport->Width == 0 || viewport->Height == 0 || viewport->X + viewport->Width > m_width ||
        viewport->Y + viewport->Height > m_height || viewport->X >= m_width || viewport->Y >= m_height)
        return D3DERR_INVALIDCALL;
    // While a block is recorded the value goes there and is marked as set; the device keeps its
    // viewport, and GetViewport still returns that one. SetRenderState and SetTextureStageState
    // work the same way.
    if (m_recording) {
        m_recording->states.viewport = *viewport;
        m_recording->viewport_set = true;
    } else {
        m_states.viewport = *viewport;
    }
    return D3D_OK;
}

HRESULT IDirect3DDevice8::GetViewport(D3DVIEWPORT8* viewport) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!viewport) return D3DERR_INVALIDCALL;
    *viewport = m_states.viewport;
    return D3D_OK;
}

HRESULT IDirect3DDevice8::SetTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX* matrix) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!matrix) return D3DERR_INVALIDCALL;
    // Goes straight to the device even while a block is recorded, as apply restores no matrices.
    // Material, lights and bindings do likewise.
    m_transforms[type] = *matrix;
    return D3D_OK;
}

HRESULT IDirect3DDevice8::GetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* matrix) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!matrix) return D3DERR_INVALIDCALL;
    auto it = m_transforms.find(type);
    if (it != m_transforms.end()) {
        *matrix = it->second;
    } else {
        *matrix = {};
        // A matrix that was never set reads as the identity.
        for (int i = 0; i < 4; ++i) matrix->m[i][i] = 1.0f;
    }
    return D3D_OK;
}

HRESULT IDirect3DDevice8::SetMaterial(const D3DMATERIAL8* material) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!material) return D3DERR_INVALIDCALL;
    m_material = *material;
    return D3D_OK;
}

HRESULT IDirect3DDevice8::SetLight(DWORD index, const D3DLIGHT8* light) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!light || light->Type < 1 || light->Type > 3) return D3DERR_INVALIDCALL;
    m_lights[index] = *light;
    return D3D_OK;
}

HRESULT IDirect3DDevice8::LightEnable(DWORD index, BOOL enable) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Kept apart from m_lights, so a light may be enabled before it is described.
    m_light_enabled[index] = enable != 0;
    return D3D_OK;
}

HRESULT IDirect3DDevice8::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The state indexes a fixed array, so it is bounded here. The value is stored as given;
    // raster_state judges the ones it uses at draw time.
    if (state >= kRenderStateCount) return D3DERR_INVALIDCALL;
    if (m_recording) {
        m_recording->states.render[state] = value;
        m_recording->render_set[state] = true;
    } else {
        m_states.render[state] = value;
    }
    return D3D_OK;
}

HRESULT IDirect3DDevice8::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (state >= kRenderStateCount || !value) return D3DERR_INVALIDCALL;
    *value = m_states.render[state];
    return D3D_OK;
}

HRESULT IDirect3DDevice8::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (stage >= kTextureStageCount || type >= kTextureStageStateCount) return D3DERR_INVALIDCALL;
    if (m_recording) {
        m_recording->states.stage[stage][type] = value;
        // The flags form one flat row, and apply reads them by the same formula, so both must
        // change together.
        m_recording->stage_set[stage * kTextureStageStateCount + type] = true;
    } else {
        m_states.stage[stage][type] = value;
    }
    return D3D_OK;
}

HRESULT IDirect3DDevice8::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (stage >= kTextureStageCount || type >= kTextureStageStateCount || !value) return D3DERR_INVALIDCALL;
    *value = m_states.stage[stage][type];
    return D3D_OK;
}

HRESULT IDirect3DDevice8::SetTexture(DWORD stage, IDirect3DTexture8* texture) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (stage >= kTextureStageCount) return D3DERR_INVALIDCALL;
    if (HRESULT hr = injected_failure(Call::SetTexture); FAILED(hr)) return hr;
    // A null texture unbinds the stage; the device holds one reference for each stage a texture
    // sits in.
    rebind(m_textures[stage], texture);
    return D3D_OK;
}

HRESULT IDirect3DDevice8::SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (stream != 0) return D3DERR_INVALIDCALL;
    if (HRESULT hr = injected_failure(Call::SetStreamSource); FAILED(hr)) return hr;
    rebind(m_stream, buffer);
    m_stride = stride;
    return D3D_OK;
}

HRESULT IDirect3DDevice8::SetIndices(IDirect3DIndexBuffer8* buffer, UINT base_vertex) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (HRESULT hr = injected_failure(Call::SetIndices); FAILED(hr)) return hr;
    rebind(m_indices, buffer);
    // Shifts where vertex reading starts and leaves the indices alone: with base 100, index 0
    // means stream vertex 100.
    m_base_vertex = base_vertex;
    return D3D_OK;
}

HRESULT IDirect3DDevice8::SetVertexShader(DWORD handle) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (HRESULT hr = injected_failure(Call::SetVertexShader); FAILED(hr)) return hr;
    // The handle is read as an FVF code when a draw comes; nothing is checked here.
    m_vertex_shader = handle;
    return D3D_OK;
}

HRESULT IDirect3DDevice8::SetPixelShader(DWORD handle) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (HRESULT hr = injected_failure(Call::SetPixelShader); FAILED(hr)) return hr;
    return handle == 0 ? D3D_OK : D3DERR_INVALIDCALL;  // fixed function only
}

// Translates the Direct3D states into the rasterizer's. The result may point at view, so the
// caller keeps view alive and in place as long as the state is used. Only texture stage 0 is
// carried over; values without a counterpart are reported once and mostly replaced by a default.
raster::State IDirect3DDevice8::raster_state(raster::Texture& view) {
    const DWORD* rs = m_states.render;
    const DWORD* t0 = m_states.stage[0];
    raster::State s;
    if (IDirect3DTexture8* tex = m_textures[0]) {
        bool ok = false;
        view = tex->view(ok);
        if (ok) s.texture = &view;
        else warn_once("texture format", 0xFFFF, 0);
    }
    s.clamp = t0[D3DTSS_ADDRESSU] == D3DTADDRESS_CLAMP || t0[D3DTSS_ADDRESSV] == D3DTADDRESS_CLAMP;
    // The fallbacks given to op and arg match the stage 0 values of set_defaults. Argument
    // modifiers add bits, so a complemented texture argument matches no case and becomes the
    // default of its slot.
    auto op = [&](DWORD key, DWORD v, raster::StageOp def) {
        switch (v) {
        case D3DTOP_DISABLE: return raster::StageOp::Disable;
        case D3DTOP_SELECTARG1: return raster::StageOp::SelectArg1;
        case D3DTOP_SELECTARG2: return raster::StageOp::SelectArg2;
        case D3DTOP_MODULATE: return raster::StageOp::Modulate;
        }
        warn_once("stage state", key, v);
        return def;
    };
    auto arg = [&](DWORD key, DWORD v, raster::StageArg def) {
        switch (v) {
        case D3DTA_DIFFUSE: return raster::StageArg::Diffuse;
        case D3DTA_CURRENT: return raster::StageArg::Current;
        case D3DTA_TEXTURE: return raster::StageArg::Texture;
        }
        warn_once("stage state", key, v);
        return def;
    };
    s.color_op = op(D3DTSS_COLOROP, t0[D3DTSS_COLOROP], raster::StageOp::Modulate);
    s.color_arg1 = arg(D3DTSS_COLORARG1, t0[D3DTSS_COLORARG1], raster::StageArg::Texture);
    s.color_arg2 = arg(D3DTSS_COLORARG2, t0[D3DTSS_COLORARG2], raster::StageArg::Current);
    s.alpha_op = op(D3DTSS_ALPHAOP, t0[D3DTSS_ALPHAOP], raster::StageOp::SelectArg1);
    s.alpha_arg1 = arg(D3DTSS_ALPHAARG1, t0[D3DTSS_ALPHAARG1], raster::StageArg::Texture);
    s.alpha_arg2 = arg(D3DTSS_ALPHAARG2, t0[D3DTSS_ALPHAARG2], raster::StageArg::Current);
    // No filter goes into the state; one above point, such as linear, is only reported.
    if (t0[D3DTSS_MINFILTER] > D3DTEXF_POINT) warn_once("stage state", D3DTSS_MINFILTER, t0[D3DTSS_MINFILTER]);
    if (t0[D3DTSS_MAGFILTER] > D3DTEXF_POINT) warn_once("stage state", D3DTSS_MAGFILTER, t0[D3DTSS_MAGFILTER]);
    if (m_states.stage[1][D3DTSS_COLOROP] != D3DTOP_DISABLE)
        warn_once("stage 1 state", D3DTSS_COLOROP, m_states.stage[1][D3DTSS_COLOROP]);

    auto blend = [&](DWORD key, DWORD v, raster::Blend def) {
        switch (v) {
        case D3DBLEND_ZERO: return raster::Blend::Zero;
        case D3DBLEND_ONE: return raster::Blend::One;
        case D3DBLEND_SRCALPHA: return raster::Blend::SrcAlpha;
        case D3DBLEND_INVSRCALPHA: return raster::Blend::InvSrcAlpha;
        case D3DBLEND_DESTALPHA: return raster::Blend::DestAlpha;
        case D3DBLEND_INVDESTALPHA: return raster::Blend::InvDestAlpha;
        }
        warn_once("render state", key, v);
        return def;
    };
    s.blend = rs[D3DRS_ALPHABLENDENABLE] != 0;
    // The factors are translated even with blending off, so an unsupported one is reported then
    // too. The fallbacks One and Zero together let the source replace the target.
    s.src_blend = blend(D3DRS_SRCBLEND, rs[D3DRS_SRCBLEND], raster::Blend::One);
    s.dest_blend = blend(D3DRS_DESTBLEND, rs[D3DRS_DESTBLEND], raster::Blend::Zero);
    s.alpha_test = rs[D3DRS_ALPHATESTENABLE] != 0;
    DWORD func = rs[D3DRS_ALPHAFUNC];
    if (func >= D3DCMP_NEVER && func <= D3DCMP_ALWAYS) {
        // D3DCMP values run from 1 to 8 and become 0 to 7, so raster::Compare has to keep the same
        // order: D3DCMP_GREATEREQUAL, 7, becomes 6. The range check also stops a zero, which would
        // wrap in the subtraction.
        s.alpha_func = static_cast<raster::Compare>(func - D3DCMP_NEVER);
    } else {
        warn_once("render state", D3DRS_ALPHAFUNC, func);
        s.alpha_func = raster::Compare::Always;
    }
    s.alpha_ref = static_cast<std::uint8_t>(rs[D3DRS_ALPHAREF] & 0xFF);
    switch (rs[D3DRS_CULLMODE]) {
    case D3DCULL_NONE: s.cull = raster::Cull::None; break;
    case D3DCULL_CW: s.cull = raster::Cull::Clockwise; break;
    case D3DCULL_CCW: s.cull = raster::Cull::CounterClockwise; break;
    default: warn_once("render state", D3DRS_CULLMODE, rs[D3DRS_CULLMODE]); break;
    }
    const D3DVIEWPORT8& vp = m_states.viewport;
    // Screen-space vertices are already in buffer pixels, so for them the viewport only limits the
    // drawing and moves nothing: 100 by 50 at 10, 20 gives 10, 20, 110, 70.
    s.scissor = {static_cast<int>(vp.X), static_cast<int>(vp.Y), static_cast<int>(vp.X + vp.Width),
                 static_cast<int>(vp.Y + vp.Height)};
    return s;
}

// Fills m_vertices from the bound stream, starting at vertex base. False, with m_vertices
// untouched, means the format is not in screen space. The caller has made sure of a stream and of
// a stride above zero, which divides below.
bool IDirect3DDevice8::gather_vertices(UINT base, std::size_t count) {
    UINT size = 0;
    int diffuse = -1, tex = -1;
    if (!fvf_layout(m_vertex_shader, size, diffuse, tex)) return false;
    const std::uint8_t* bytes = m_stream->data();
    const std::size_t length = m_stream->length();
    // Vertices past the end of the stream are left out; the rasterizer skips their primitives.
    const std::size_t first = static_cast<std::size_t>(base) * m_stride;
    // The last vertex needs only its size bytes, not a full stride. In a stream of 112 bytes with
    // stride and size 28 and base 1, (112 - 28 - 28) / 28 + 1 = 3 vertices are left. The first
    // test keeps the unsigned subtraction from wrapping.
    if (first + size > length) count = 0;
    else count = std::min(count, (length - first - size) / m_stride + 1);
    m_vertices.resize(count);
    const std::uint8_t* p = bytes + first;
    static_assert(sizeof(raster::Vertex) == 20 && offsetof(raster::Vertex, color) == 8 &&
                  offsetof(raster::Vertex, u) == 12 && offsetof(raster::Vertex, v) == 16);
    if (diffuse == 16 && tex == 20) {
        // The screen vertex of every picture: position, then colour and texel coordinates in the
        // order raster::Vertex keeps them. Two moves a vertex: rhw, colour, u, v over y and on,
        // then x and y over rhw; both stay inside the vertex read and the one written.
        const std::size_t stride = m_stride;
        auto* to = reinterpret_cast<std::uint8_t*>(m_vertices.data());
        const auto* end = to + count * sizeof(raster::Vertex);
        for (; to != end; p += stride, to += sizeof(raster::Vertex)) {
            // The order matters: this move leaves rhw where y belongs, and the next one covers it
            // with x and y.
            std::memcpy(to + 4, p + 12, 16);
            std::memcpy(to, p, 8);
        }
        return true;
    }
    for (raster::Vertex& v : m_vertices) {
        std::memcpy(&v.x, p, 4);
        std::memcpy(&v.y, p + 4, 4);
        // Without a colour in the format the vertex is opaque white, which leaves the texel as it
        // is when the two are multiplied.
        v.color = 0xFFFFFFFFu;
        if (diffuse >= 0) std::memcpy(&v.color, p + diffuse, 4);
        v.u = v.v = 0.0f;
        if (tex >= 0) {
            std::memcpy(&v.u, p + tex, 4);
            std::memcpy(&v.v, p + tex + 4, 4);
        }
        p += m_stride;
    }
    return true;
}

HRESULT IDirect3DDevice8::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT min_index, UINT vertex_count,
                                               UINT start_index, UINT primitive_count) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (HRESULT hr = injected_failure(Call::DrawIndexedPrimitive); FAILED(hr)) return hr;
    if (!m_in_scene || !m_stream || !m_indices || m_stride == 0) return D3DERR_INVALIDCALL;
    if (type != D3DPT_TRIANGLELIST && type != D3DPT_LINELIST) {
        warn_once("primitive type", 0, type);
        return D3DERR_INVALIDCALL;
    }
    if (m_indices->format() != D3DFMT_INDEX16) return D3DERR_INVALIDCALL;
    // Counted in 64 bits so that large arguments cannot wrap past the length test. Two triangles
    // from index 6 need (6 + 6) * 2 = 24 bytes in the index buffer.
    const std::uint64_t per = type == D3DPT_TRIANGLELIST ? 3 : 2;
    const std::uint64_t index_count = per * primitive_count;
    if ((static_cast<std::uint64_t>(start_index) + index_count) * 2 > m_indices->length()) return D3DERR_INVALIDCALL;
    // Comes after the checks, so wrong arguments fail on a lost device too, while right ones
    // succeed without drawing.
    if (m_lost || index_count == 0) return D3D_OK;
    m_index_scratch.resize(index_count);
    std::memcpy(m_index_scratch.data(), m_indices->data() + static_cast<std::size_t>(start_index) * 2, index_count * 2);
    // Only the vertices the call names are read: a primitive with an index at or past
    // min_index + vertex_count is skipped by the rasterizer.
    std::uint64_t used = static_cast<std::uint64_t>(largest(m_index_scratch.data(), m_index_scratch.size())) + 1;
    // Indices 0, 1, 2, 2, 1, 3 with min_index 0 use four vertices; a vertex_count of 3 lowers that
    // to three, and the second triangle is skipped. Reading starts at vertex 0 even when min_index
    // is higher, so indices need no shifting.
    used = std::min<std::uint64_t>(used, static_cast<std::uint64_t>(min_index) + vertex_count);
    if (!gather_vertices(m_base_vertex, static_cast<std::size_t>(used))) {
        // Untransformed vertices go through the fixed-function vertex stage, drawn at once.
        flush_queue();
        if (type != D3DPT_TRIANGLELIST || !draw_untransformed(static_cast<std::size_t>(used), index_count))
            warn_once("vertex format", type, m_vertex_shader);
        return D3D_OK;
    }
    raster::Texture view;
    raster::State state = raster_state(view);
    IDirect3DTexture8* texture = state.texture ? m_textures[0] : nullptr;
    if (texture && state.blend) {
        // A blended texel of alpha 0 may be left out on a target that holds the fill alpha.
        const std::vector<IDirect3DTexture8::AlphaRow>& rows = texture->alpha_rows();
        // state.texture points at view, so the rasterizer sees this addition although the state
        // was built before it.
        if (!rows.empty()) view.alpha_rows = rows.data();
    }
    const raster::Target target = back_target();
    // When keep takes the draw, the call is done. When it refuses, or deferring is off, the queue
    // is emptied first so that this draw lands on top of the earlier ones.
    if (can_defer() && m_queue.keep(type == D3DPT_LINELIST, target, state, texture, this, m_vertices,
                                    m_index_scratch.data(), index_count))
        return D3D_OK;
    flush_queue();
    if (type == D3DPT_TRIANGLELIST)
        raster::draw_triangles(target, state, m_vertices.data(), m_vertices.size(), m_index_scratch.data(), index_count);
    else
        raster::draw_lines(target, state, m_vertices.data(), m_vertices.size(), m_index_scratch.data(), index_count);
    return D3D_OK;
}

// Copies the current states with every flag set, so apply later puts back all render states, all
// stage states and the viewport.
IDirect3DDevice8::StateBlock IDirect3DDevice8::capture_all() const {
    StateBlock b;
    b.states = m_states;
    b.render_set.assign(kRenderStateCount, true);
    b.stage_set.assign(kTextureStageCount * kTextureStageStateCount, true);
    b.viewport_set = true;
    return b;
}

// Writes only flagged entries, so states that a recording did not touch keep their present values.
void IDirect3DDevice8::apply(const StateBlock& b) {
    for (DWORD i = 0; i < kRenderStateCount; ++i)
        if (b.render_set[i]) m_states.render[i] = b.states.render[i];
    for (DWORD s = 0; s < kTextureStageCount; ++s)
        for (DWORD t = 0; t < kTextureStageStateCount; ++t)
            if (b.stage_set[s * kTextureStageStateCount + t]) m_states.stage[s][t] = b.states.stage[s][t];
    if (b.viewport_set) m_states.viewport = b.states.viewport;
}

HRESULT IDirect3DDevice8::CreateStateBlock(D3DSTATEBLOCKTYPE type, DWORD* token) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!token || type < D3DSBT_ALL || type > D3DSBT_VERTEXSTATE || m_recording) return D3DERR_INVALIDCALL;
    if (HRESULT hr = injected_failure(Call::CreateStateBlock); FAILED(hr)) return hr;
    // Deleting a block does not move the counter back, so a freed token is not handed out again at
    // once.
    m_blocks[m_next_token] = std::make_unique<StateBlock>(capture_all());
    *token = m_next_token++;
    return D3D_OK;
}

HRESULT IDirect3DDevice8::BeginStateBlock() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_recording) return D3DERR_INVALIDCALL;
    if (HRESULT hr = injected_failure(Call::BeginStateBlock); FAILED(hr)) return hr;
    // Recorded calls go into the block; the device's own states stay as they are.
    m_recording = std::make_unique<StateBlock>();
    // The copy gives the block defined contents; with the flags cleared, a state in it is applied
    // only after a setter has marked it.
    m_recording->states = m_states;
    m_recording->render_set.assign(kRenderStateCount, false);
    m_recording->stage_set.assign(kTextureStageCount * kTextureStageStateCount, false);
    return D3D_OK;
}

HRESULT IDirect3DDevice8::EndStateBlock(DWORD* token) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!token || !m_recording) return D3DERR_INVALIDCALL;
    // Moved out before the failure check, so the recording ends even when the call fails; the
    // block is then dropped.
    std::unique_ptr<StateBlock> block = std::move(m_recording);
    if (HRESULT hr = injected_failure(Call::EndStateBlock); FAILED(hr)) return hr;
    m_blocks[m_next_token] = std::move(block);
    *token = m_next_token++;
    return D3D_OK;
}

HRESULT IDirect3DDevice8::ApplyStateBlock(DWORD token) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_blocks.find(token);
    if (it == m_blocks.end() || m_recording) return D3DERR_INVALIDCALL;
    apply(*it->second);
    return D3D_OK;
}

HRESULT IDirect3DDevice8::DeleteStateBlock(DWORD token) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A block still being recorded has no token yet, so it cannot be deleted here.
    return m_blocks.erase(token) ? D3D_OK : D3DERR_INVALIDCALL;
}

// Makes the device lost: draws and clears then succeed without effect, and Present fails.
// reset_failures is how many Reset calls answer D3DERR_DEVICELOST before one can succeed; a
// negative number counts as 0. Earlier draws are finished first, so they are in the buffer.
void IDirect3DDevice8::lose(int reset_failures) {
    std::lock_guard<std::mutex> lock(m_mutex);
    flush_queue();
    m_lost = true;
    m_reset_failures = std::max(reset_failures, 0);
}

std::vector<std::uint32_t> IDirect3DDevice8::read_back_buffer() {
    std::lock_guard<std::mutex> lock(m_mutex);
    flush_queue();
    // The caller gets a copy, row after row without padding, that later drawing does not change.
    return *m_back;
}

std::size_t IDirect3DDevice8::state_block_count() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Counts finished blocks only; one being recorded joins at EndStateBlock.
    return m_blocks.size();
}

}  // namespace pf::gfx
