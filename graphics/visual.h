#pragma once
// A picture of any size held as a row-major grid of 256 x 256 textures in g_texture_format, with
// the picture operations of the script's picture commands.
#include <memory>

#include "core/types.h"
#include "graphics/picture_reader.h"
#include "graphics/texture.h"

class cVisual {
public:
    cVisual();
    ~cVisual();
    cVisual(const cVisual&) = delete;
    cVisual& operator=(const cVisual&) = delete;

    bool IsCreated() const { return m_tiles && m_locks; }
    // Replaces the picture by an empty one of the given size; on failure nothing is left.
    bool Create(i32 width, i32 height, pf::gfx::D3DPOOL pool);
    void Release();
    // Create for a picture that SetImage fills next: a visual of the same tile layout, pool and
    // texture format keeps its textures, with every texel outside the new picture cleared, so the result is
    // the same as a new visual's.
    bool CreateForImage(i32 width, i32 height, pf::gfx::D3DPOOL pool);

    // Locks every tile; when one fails, those that locked are unlocked again and false returned.
    bool Lock();
    bool Unlock();

    // Texel addresses between Lock and Unlock; null outside the picture.
    u32* GetPixel32(u32 x, u32 y);
    u16* GetPixel16(u32 x, u32 y);
    u8* GetPixel8(u32 x, u32 y);
    // The texel nearest to (x, y) inside the picture; never null while locked.
    u32* GetPixel32Clamped(u32 x, u32 y);
    u16* GetPixel16Clamped(u32 x, u32 y);

    // Converts decoded B, G, R, A pixels into the texture format; false when nothing was written.
    bool SetImage(const cPictureInfo* info);
    // Copies every tile of `source`. An empty visual is created to match; a different tile
    // layout is refused.
    bool Copy(const cVisual* source);
    // Alpha-composites the source rectangle at (sx, sy) onto (dx, dy); both clamp into their
    // pictures. The destination keeps its alpha.
    bool Composite(const cVisual* source, u32 dx, u32 dy, u32 sx, u32 sy, u32 width, u32 height);
    void Negate();
    bool Blur(i32 passes);
    void ToneColor(i32 level, i32 red, i32 green, i32 blue);
    void Mosaic(u32 size);
    void FadeRightEdge(i32 width, u32 unused);
    bool BackSurfaceToTexture();

    u32 Width() const { return m_width; }
    u32 Height() const { return m_height; }
    i32 TilesX() const { return m_tiles_x; }
    i32 TilesY() const { return m_tiles_y; }
    pf::gfx::D3DPOOL Pool() const { return m_pool; }
    // Tile i in row-major order; null when there is none.
    cTexture* GetTile(i32 index);

private:
    u8* Texel(u32 x, u32 y, u32 bytes);
    template <class Fn>
    void ForEachTile(Fn fn);

    std::unique_ptr<cTexture[]> m_tiles;
    std::unique_ptr<pf::gfx::D3DLOCKED_RECT[]> m_locks;
    i32 m_tiles_x = 0;
    i32 m_tiles_y = 0;
    u32 m_width = 0;
    u32 m_height = 0;
    pf::gfx::D3DPOOL m_pool = pf::gfx::D3DPOOL_MANAGED;
    pf::gfx::D3DFORMAT m_format = pf::gfx::D3DFMT_UNKNOWN;  // the tiles' format
};

// Tiles along one axis: one below 256, else size / 256 + 1 (an exact multiple gets the extra tile).
inline i32 visual_tile_count(i32 size) { return size < 256 ? 1 : size / 256 + 1; }

// One back-buffer pixel of a display format as 8-bit A, R, G, B; false for a format not read.
bool read_surface_pixel(pf::gfx::D3DFORMAT format, const u8* p, u8& a, u8& r, u8& g, u8& b);
// Bytes a pixel of the formats above; 0 for others.
u32 surface_pixel_bytes(pf::gfx::D3DFORMAT format);

// The back buffer sampled every step_x / step_y pixels into `out`, rows top-down: 32 bits as
// A << 24 | R << 16 | G << 8 | B, or 16 bits as R4G4B4 with alpha 0.
bool capture_back_buffer(void* out, u8 bits, u32 step_x, u32 step_y);
