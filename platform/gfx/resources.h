#pragma once
// Textures, surfaces, vertex and index buffers of the software device. Memory lives in the object
// whatever the pool; a resource survives Reset. Reference counted: the last Release deletes.
// Locks do not take the device's mutex: the engine's draw handshake keeps writers and drawing apart.
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/gfx/d3d8_types.h"
#include "platform/raster/raster.h"

namespace pf::gfx {

class Resource {
public:
    Resource() = default;
    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;
    ULONG AddRef() { return m_refs.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG Release();

protected:
    virtual ~Resource() = default;

private:
    std::atomic<ULONG> m_refs{1};
};

// A holder of draws not yet made that read a texture: told before the texture is locked, so that
// the draws see the texels they were given.
class TextureReader {
public:
    virtual void texture_locked() = 0;

protected:
    ~TextureReader() = default;
};

class IDirect3DTexture8 : public Resource {
public:
    IDirect3DTexture8(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool, DWORD usage);

    DWORD GetLevelCount() { return 1; }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc);
    // Level 0 only; a null rectangle locks the whole level. A second lock fails.
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
    HRESULT UnlockRect(UINT level);

    // The texels as the rasterizer reads them; `ok` is false for a format it cannot sample.
    raster::Texture view(bool& ok) const;

    // Takes the texture for `reader` (false when another one holds it), or gives it back.
    bool hold_for(TextureReader* reader);
    void release_from(TextureReader* reader);
    // Per texel row as the rasterizer reads it: the longest run of texels with full alpha, and the
    // texels from the first to the last whose alpha is not 0 (empty for a format it cannot
    // sample). Worked out again after each unlock.
    struct AlphaRow {
        int opaque_begin, opaque_end, shown_begin, shown_end;
    };
    const std::vector<AlphaRow>& alpha_rows();
    // A number that no other rows of any texture have had: the rows alpha_rows() gives now.
    std::uint64_t alpha_rows_id();

private:
    UINT m_width, m_height;
    D3DFORMAT m_format;
    D3DPOOL m_pool;
    DWORD m_usage;
    UINT m_pitch;
    std::vector<std::uint8_t> m_bits;
    std::atomic<bool> m_locked{false};
    std::atomic<TextureReader*> m_reader{nullptr};
    std::mutex m_runs_mutex;
    bool m_runs_stale = true;  // under m_runs_mutex
    std::vector<AlphaRow> m_runs;
    std::uint64_t m_runs_id = 0;  // under m_runs_mutex
};

// A 32-bit surface: the back buffer (sharing the device's pixels) or an image surface.
class IDirect3DSurface8 : public Resource {
public:
    IDirect3DSurface8(std::shared_ptr<std::vector<std::uint32_t>> pixels, UINT width, UINT height,
                      D3DFORMAT format, bool lockable);

    HRESULT GetDesc(D3DSURFACE_DESC* desc);
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
    HRESULT UnlockRect();

private:
    std::shared_ptr<std::vector<std::uint32_t>> m_pixels;
    UINT m_width, m_height;
    D3DFORMAT m_format;
    bool m_lockable;
    std::atomic<bool> m_locked{false};
};

class Buffer : public Resource {
public:
    Buffer(UINT length, DWORD usage, D3DPOOL pool) : m_bytes(length), m_usage(usage), m_pool(pool) {}

    // A size of 0 locks from the offset to the end. A second lock fails.
    HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags);
    HRESULT Unlock();

    const std::uint8_t* data() const { return m_bytes.data(); }
    UINT length() const { return static_cast<UINT>(m_bytes.size()); }
    D3DPOOL pool() const { return m_pool; }
    DWORD usage() const { return m_usage; }

private:
    std::vector<std::uint8_t> m_bytes;
    DWORD m_usage;
    D3DPOOL m_pool;
    std::atomic<bool> m_locked{false};
};

class IDirect3DVertexBuffer8 : public Buffer {
public:
    IDirect3DVertexBuffer8(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool) : Buffer(length, usage, pool), m_fvf(fvf) {}
    DWORD fvf() const { return m_fvf; }

private:
    DWORD m_fvf;
};

class IDirect3DIndexBuffer8 : public Buffer {
public:
    IDirect3DIndexBuffer8(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool)
        : Buffer(length, usage, pool), m_format(format) {}
    D3DFORMAT format() const { return m_format; }

private:
    D3DFORMAT m_format;
};

}  // namespace pf::gfx
