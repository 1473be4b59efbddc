/*
 * Keeps textures, surfaces and byte buffers in ordinary memory and lends out pointers into it. A
 * lock checks its arguments, then asks for an injected failure, and sets the atomic m_locked flag
 * only when nothing else can refuse it, so a failed lock leaves nothing to undo and a second lock
 * fails until the unlock. Textures also carry a reader that is told of each successful lock, and a
 * cache of alpha runs per row that an unlock makes stale and the next query rebuilds.
 */
#include "platform/gfx/resources.h"

#include "platform/gfx/adapter.h"
#include "platform/raster/sampler.h"

namespace pf::gfx {

UINT format_bytes(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8: return 4;
    case D3DFMT_R8G8B8: return 3;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_X4R4G4B4: return 2;
    case D3DFMT_R3G3B2:
    case D3DFMT_A8: return 1;
    // A texture of a format not listed gets pitch 0 and no storage.
    default: return 0;
    }
}

ULONG Resource::Release() {
    // The count left is kept in a local because the object may be gone by the return.
    // Acquire-release lets the thread that deletes see what the others wrote before their own
    // release.
    ULONG left = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
}

IDirect3DTexture8::IDirect3DTexture8(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool, DWORD usage)
    : m_width(width), m_height(height), m_format(format), m_pool(pool), m_usage(usage),
      m_pitch(width * format_bytes(format)), m_bits(static_cast<std::size_t>(m_pitch) * height, 0) {}

HRESULT IDirect3DTexture8::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    if (level != 0 || !desc) return D3DERR_INVALIDCALL;
    *desc = {m_format, D3DRTYPE_SURFACE, m_usage, m_pool, static_cast<UINT>(m_bits.size()), 0, m_width, m_height};
    return D3D_OK;
}

HRESULT IDirect3DTexture8::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD) {
    if (level != 0 || !locked) return D3DERR_INVALIDCALL;
    if (HRESULT hr = injected_failure(Call::LockRect); FAILED(hr)) return hr;
    std::size_t offset = 0;
    if (rect) {
        // The rectangle is half open and must not be empty. The sign and order tests come first,
        // so right and bottom are positive when they are cast to unsigned.
        if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
            static_cast<UINT>(rect->right) > m_width || static_cast<UINT>(rect->bottom) > m_height)
            return D3DERR_INVALIDCALL;
        // With 4-byte texels and width 64 the pitch is 256, so left 3, top 2 gives 2 * 256 + 3 * 4
        // = 524.
        offset = static_cast<std::size_t>(rect->top) * m_pitch + static_cast<std::size_t>(rect->left) * format_bytes(m_format);
    }
    if (m_locked.exchange(true, std::memory_order_acq_rel)) return D3DERR_INVALIDCALL;
    // The reader is told before the caller gets a pointer to write through, while the old texels
    // are still in place.
    if (TextureReader* reader = m_reader.load(std::memory_order_acquire)) reader->texture_locked();
    locked->Pitch = static_cast<INT>(m_pitch);
    locked->pBits = m_bits.data() + offset;
    return D3D_OK;
}

HRESULT IDirect3DTexture8::UnlockRect(UINT level) {
    if (level != 0 || !m_locked.exchange(false, std::memory_order_acq_rel)) return D3DERR_INVALIDCALL;
    std::lock_guard<std::mutex> lock(m_runs_mutex);
    // Set after any unlock, since the lock flags are ignored and a lock that only read can't be
    // told from one that wrote.
    m_runs_stale = true;
    return D3D_OK;
}

// Succeeds when no reader holds the texture or this one already does. Holds are not counted: one
// release_from ends them however often this was called.
bool IDirect3DTexture8::hold_for(TextureReader* reader) {
    TextureReader* expected = nullptr;
    return m_reader.compare_exchange_strong(expected, reader, std::memory_order_acq_rel) || expected == reader;
}

void IDirect3DTexture8::release_from(TextureReader* reader) {
    TextureReader* expected = reader;
    m_reader.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
}

std::uint64_t IDirect3DTexture8::alpha_rows_id() {
    // Brings the runs up to date first. The mutex is taken only afterwards, because alpha_rows
    // locks it too and it is not recursive.
    alpha_rows();
    std::lock_guard<std::mutex> lock(m_runs_mutex);
    return m_runs_id;
}

const std::vector<IDirect3DTexture8::AlphaRow>& IDirect3DTexture8::alpha_rows() {
    std::lock_guard<std::mutex> lock(m_runs_mutex);
    if (!m_runs_stale) return m_runs;
    // One counter serves all textures, so an id stands for one texture's runs as worked out once,
    // and a rebuild gets a new id even if the texels are the same.
    static std::atomic<std::uint64_t> s_next_id{1};
    m_runs_id = s_next_id.fetch_add(1, std::memory_order_relaxed);
    m_runs_stale = false;
    m_runs.clear();
    bool ok = false;
    const raster::Texture t = view(ok);
    // For a format that view can't express the rows stay empty, and that result is cached as well,
    // so callers must expect no rows.
    if (!ok) return m_runs;
    const raster::Sampler sampler(&t, false);
    m_runs.resize(m_height);
    for (int y = 0; y < t.height; ++y) {
        const std::uint8_t* row = sampler.row(y);
        // A shown_begin equal to the width means that no texel with alpha above 0 has been met; a
        // fully clear row keeps it.
        AlphaRow r{0, 0, t.width, t.width};
        for (int x = 0; x < t.width;) {
            const std::uint32_t a = sampler.fetch(row, x) >> 24;
            if (a != 0) {
                if (r.shown_begin == t.width) r.shown_begin = x;
                r.shown_end = x + 1;
            }
            if (a != 255) {
                ++x;
                continue;
            }
            int end = x + 1;
            while (end < t.width && sampler.fetch(row, end) >> 24 == 255) ++end;
            // Only a longer run replaces the kept one, so the leftmost of equals stays. Alphas 0,
            // 128, 255, 255, 0, 255 give opaque [2, 4) and shown [1, 6).
            if (end - x > r.opaque_end - r.opaque_begin) r.opaque_begin = x, r.opaque_end = end;
            r.shown_end = end;
            x = end;
        }
        m_runs[y] = r;
    }
    return m_runs;
}

raster::Texture IDirect3DTexture8::view(bool& ok) const {
    raster::Texture t;
    // The view borrows the texture's storage and must not outlive it.
    t.texels = m_bits.data();
    t.width = static_cast<int>(m_width);
    t.height = static_cast<int>(m_height);
    t.pitch = static_cast<int>(m_pitch);
    ok = true;
    switch (m_format) {
    case D3DFMT_A8R8G8B8: t.format = raster::TexelFormat::A8R8G8B8; break;
    case D3DFMT_X8R8G8B8: t.format = raster::TexelFormat::X8R8G8B8; break;
    case D3DFMT_A4R4G4B4: t.format = raster::TexelFormat::A4R4G4B4; break;
    case D3DFMT_A1R5G5B5: t.format = raster::TexelFormat::A1R5G5B5; break;
    default: ok = false; break;
    }
    return t;
}

IDirect3DSurface8::IDirect3DSurface8(std::shared_ptr<std::vector<std::uint32_t>> pixels, UINT width, UINT height,
                                     D3DFORMAT format, bool lockable)
    : m_pixels(std::move(pixels)), m_width(width), m_height(height), m_format(format), m_lockable(lockable) {}

HRESULT IDirect3DSurface8::GetDesc(D3DSURFACE_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = {m_format, D3DRTYPE_SURFACE, 0, D3DPOOL_DEFAULT, m_width * m_height * 4, 0, m_width, m_height};
    return D3D_OK;
}

HRESULT IDirect3DSurface8::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD) {
    if (!locked || !m_lockable) return D3DERR_INVALIDCALL;
    if (HRESULT hr = injected_failure(Call::LockRect); FAILED(hr)) return hr;
    std::size_t offset = 0;
    if (rect) {
        if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
            static_cast<UINT>(rect->right) > m_width || static_cast<UINT>(rect->bottom) > m_height)
            return D3DERR_INVALIDCALL;
        // Counted in pixels, not bytes, because it is added to a pointer to 32-bit values; the
        // Pitch handed out is in bytes.
        offset = static_cast<std::size_t>(rect->top) * m_width + static_cast<std::size_t>(rect->left);
    }
    if (m_locked.exchange(true, std::memory_order_acq_rel)) return D3DERR_INVALIDCALL;
    locked->Pitch = static_cast<INT>(m_width * 4);
    locked->pBits = m_pixels->data() + offset;
    return D3D_OK;
}

HRESULT IDirect3DSurface8::UnlockRect() {
    if (!m_locked.exchange(false, std::memory_order_acq_rel)) return D3DERR_INVALIDCALL;
    return D3D_OK;
}

HRESULT Buffer::Lock(UINT offset, UINT size, BYTE** data, DWORD) {
    if (!data) return D3DERR_INVALIDCALL;
    if (HRESULT hr = injected_failure(Call::Lock); FAILED(hr)) return hr;
    // Testing the offset first keeps the subtraction from wrapping, and comparing with the bytes
    // left avoids a sum that could overflow. In 100 bytes, offset 60 allows size 40 but not 41;
    // size 0 needs only a valid offset.
    if (offset > m_bytes.size() || (size != 0 && size > m_bytes.size() - offset)) return D3DERR_INVALIDCALL;
    if (m_locked.exchange(true, std::memory_order_acq_rel)) return D3DERR_INVALIDCALL;
    *data = m_bytes.data() + offset;
    return D3D_OK;
}

HRESULT Buffer::Unlock() {
    if (!m_locked.exchange(false, std::memory_order_acq_rel)) return D3DERR_INVALIDCALL;
    return D3D_OK;
}

}  // namespace pf::gfx
