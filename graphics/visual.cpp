/*
 * Stores a picture across 256 x 256 textures and edits it by locking them. Create builds the tile
 * array and a parallel array of locked rectangles; Lock fills that second array, Texel turns
 * picture coordinates into addresses through it, and Unlock clears it again. Operations that need
 * arbitrary or neighbouring texels work this way, while Copy, Negate, ToneColor and FadeRightEdge
 * lock one tile at a time and leave the shared array alone. The texel layout is taken from
 * g_texture_format when an operation runs. The last part reads the Direct3D back buffer, either
 * into a picture or into a caller's array.
 */
#include "graphics/visual.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/message_boxes.h"
#include "core/trace.h"
#include "graphics/d3d_device.h"

using namespace pf;
using namespace pf::gfx;

namespace {

constexpr u32 kTile = 256;

// Zero marks a format with no known texel size, which BackSurfaceToTexture uses as its signal to
// write nothing.
u32 texel_bytes(D3DFORMAT format) {
    switch (format) {
        case D3DFMT_A8R8G8B8: return 4;
        case D3DFMT_A4R4G4B4:
        case D3DFMT_A1R5G5B5:
        case D3DFMT_A8R3G3B2: return 2;
        default: return 0;
    }
}

IDirect3DTexture8* texture_of(cTexture& tile) { return tile.GetTexture(); }

// Locks mip level 0 as a whole. A tile without a texture counts as a failed lock, so callers need
// no separate null check.
bool lock_tile(cTexture& tile, D3DLOCKED_RECT& rect) {
    IDirect3DTexture8* t = texture_of(tile);
    return t && SUCCEEDED(t->LockRect(0, &rect, nullptr, D3DLOCK_NOSYSLOCK));
}

bool unlock_tile(cTexture& tile) {
    IDirect3DTexture8* t = texture_of(tile);
    return t && SUCCEEDED(t->UnlockRect(0));
}

// Row `row` of a locked tile.
u8* tile_row(const D3DLOCKED_RECT& rect, u32 row) { return static_cast<u8*>(rect.pBits) + row * u32(rect.Pitch); }

// Colour channels move toward their target by a fraction; C++ division truncates toward zero,
// as the blends are defined.
inline i32 blend(i32 d, i32 s, i32 a, i32 full) { return d + (s - d) * a / full; }

// Blends the three colour bytes of an A8R8G8B8 texel and keeps the alpha of d. With a = 0 the
// result is d, with a = 255 it takes the colour of s exactly.
u32 blend32(u32 d, u32 s, i32 a) {
    u32 out = d & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const i32 c = blend(i32(d >> shift & 0xFF), i32(s >> shift & 0xFF), a, 255);
        out |= u32(c & 0xFF) << shift;
    }
    return out;
}

// The A4R4G4B4 counterpart: channels are four bits wide, so a runs from 0 to 15 and 15 means full
// replacement.
u16 blend16(u16 d, u16 s, i32 a) {
    u16 out = d & 0xF000;
    for (int shift = 0; shift < 12; shift += 4) {
        const i32 c = blend(i32(d >> shift & 0xF), i32(s >> shift & 0xF), a, 15);
        out = static_cast<u16>(out | u32(c & 0xF) << shift);
    }
    return out;
}

// A texel in the texture format from 8-bit A, R, G, B; false for formats pictures are not held in.
bool encode_texel(D3DFORMAT format, u8 a, u8 r, u8 g, u8 b, u8* texel) {
    switch (format) {
        case D3DFMT_A8R8G8B8: {
            const u32 v = u32(a) << 24 | u32(r) << 16 | u32(g) << 8 | b;
            std::memcpy(texel, &v, 4);
            return true;
        }
        case D3DFMT_A4R4G4B4: {
            // Keeps the top four bits of each channel: A, R, G, B of FF, 80, 40, 10 become 0xF841.
            const u16 v = static_cast<u16>((a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4));
            std::memcpy(texel, &v, 2);
            return true;
        }
        case D3DFMT_A1R5G5B5: {
            // Alpha shrinks to its top bit, so 128 and above is opaque and anything lower is
            // transparent.
            const u16 v = static_cast<u16>((a >> 7) << 15 | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
            std::memcpy(texel, &v, 2);
            return true;
        }
        default: return false;
    }
}

}  // namespace

cVisual::cVisual() = default;

cVisual::~cVisual() { Release(); }

// Uses the tile counts for its loop, so they must still describe the current array when this runs.
// Width, height and counts keep their values afterwards; IsCreated, not the size, tells whether a
// picture exists.
void cVisual::Release() {
    if (m_tiles) {
        for (i32 i = 0; i < m_tiles_x * m_tiles_y; ++i) m_tiles[i].Release();
    }
    m_tiles.reset();
    m_locks.reset();
}

cTexture* cVisual::GetTile(i32 index) {
    if (!m_tiles || index < 0 || index >= m_tiles_x * m_tiles_y) return nullptr;
    return &m_tiles[index];
}

bool cVisual::Create(i32 width, i32 height, D3DPOOL pool) {
    // The old tiles must go before the counts below are overwritten, since Release walks the array
    // by those counts.
    Release();
    if (width < 0 || height < 0) {
        trace("cVisual:Create : Create texture range error");
        return false;
    }
    // A 640 x 480 picture gets 3 x 2 tiles. A zero width or height still gets one tile, which is
    // what lets the clamped accessors return an address for an empty picture.
    m_tiles_x = visual_tile_count(width);
    m_tiles_y = visual_tile_count(height);
    m_pool = pool;
    // Remembered so that CreateForImage can tell when the global format has changed since these
    // textures were made.
    m_format = g_texture_format;
    m_width = u32(width);
    m_height = u32(height);
    const std::size_t count = std::size_t(m_tiles_x) * std::size_t(m_tiles_y);
    // The trailing parentheses zero the rectangles. A null pBits is how Texel and Lock recognise a
    // tile that is not locked.
    m_locks.reset(new (std::nothrow) D3DLOCKED_RECT[count]());
    m_tiles.reset(new (std::nothrow) cTexture[count]);
    if (!m_locks || !m_tiles) {
        trace("cVisual:Create : Create texture range error");
        Release();
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        // One failed tile undoes the whole picture, so a created visual has a texture behind each
        // of its tiles.
        if (!m_tiles[i].Create(0, kTile, kTile, g_texture_format, pool)) {
            trace("cVisual::Create : Create texture error");
            Release();
            return false;
        }
    }
    return true;
}

bool cVisual::CreateForImage(i32 width, i32 height, D3DPOOL pool) {
    // Reuse depends on the tile layout rather than the exact size: 300 x 200 and 260 x 100 both
    // take 2 x 1 tiles, so one can replace the other without new textures.
    if (!IsCreated() || width < 0 || height < 0 || pool != m_pool || m_format != g_texture_format ||
        visual_tile_count(width) != m_tiles_x || visual_tile_count(height) != m_tiles_y)
        return Create(width, height, pool);
    // Textures that cannot be locked cannot be cleared either, so they are replaced by new ones.
    if (!Lock()) return Create(width, height, pool);
    m_width = u32(width);
    m_height = u32(height);
    for (i32 ty = 0; ty < m_tiles_y; ++ty)
        for (i32 tx = 0; tx < m_tiles_x; ++tx) {
            const D3DLOCKED_RECT& rect = m_locks[ty * m_tiles_x + tx];
            const u32 x0 = u32(tx) * kTile, y0 = u32(ty) * kTile;
            // The comparison comes before the subtraction because the values are unsigned. A width
            // of 256 has a second tile starting at 256, where nothing is covered and the whole
            // tile is cleared.
            const u32 covered_x = m_width > x0 ? std::min(kTile, m_width - x0) : 0;
            const u32 covered_y = m_height > y0 ? std::min(kTile, m_height - y0) : 0;
            const u32 row_bytes = u32(rect.Pitch);
            // For a 300 wide picture and a pitch of 1024, the second tile covers 44 texels: 1024 /
            // 256 * 44 = 176 bytes are left for SetImage to overwrite and the remaining 848 are
            // cleared.
            const u32 covered_bytes = row_bytes / kTile * covered_x;
            for (u32 row = 0; row < kTile; ++row) {
                u8* p = tile_row(rect, row);
                if (row < covered_y) std::memset(p + covered_bytes, 0, row_bytes - covered_bytes);
                else std::memset(p, 0, row_bytes);
            }
        }
    return Unlock();
}

// All or nothing: after success each rectangle is valid, after failure each is zero. Pair each
// successful call with one Unlock and do not nest the pairs, because a texture that is already
// locked refuses a second lock.
bool cVisual::Lock() {
    if (!IsCreated()) return false;
    const i32 count = m_tiles_x * m_tiles_y;
    i32 misses = 0;
    for (i32 i = 0; i < count; ++i) {
        if (!lock_tile(m_tiles[i], m_locks[i])) {
            // Zeroing the entry lets the clean-up loop below tell this tile from those that did
            // lock.
            m_locks[i] = D3DLOCKED_RECT{};
            ++misses;
        }
    }
    if (misses == 0) return true;
    trace("cVisual::Lock : Visual lock error  Lock miss[%d]", misses);
    // Tiles left locked would refuse every later lock.
    for (i32 i = 0; i < count; ++i) {
        if (m_locks[i].pBits) unlock_tile(m_tiles[i]);
        m_locks[i] = D3DLOCKED_RECT{};
    }
    return false;
}

bool cVisual::Unlock() {
    if (!IsCreated()) return false;
    i32 misses = 0;
    for (i32 i = 0; i < m_tiles_x * m_tiles_y; ++i) {
        if (!unlock_tile(m_tiles[i])) ++misses;
        // Cleared even when unlocking fails, so that Texel returns null instead of an address from
        // a finished lock.
        m_locks[i] = D3DLOCKED_RECT{};
    }
    if (misses == 0) return true;
    trace("cVisual::Unlock : Visual lock error  Lock miss[%d]", misses);
    return false;
}

// Does no range check: callers must first bring x and y inside the tile grid. With three tiles
// across and 4-byte texels, (300, 10) lands in tile 1, row 10, at byte 44 * 4 = 176 of that row.
u8* cVisual::Texel(u32 x, u32 y, u32 bytes) {
    const D3DLOCKED_RECT& rect = m_locks[(y / kTile) * u32(m_tiles_x) + x / kTile];
    if (!rect.pBits) return nullptr;
    return tile_row(rect, y % kTile) + (x % kTile) * bytes;
}

// The caller picks the accessor whose width matches the texture format; nothing here compares the
// two, and a wrong choice addresses the wrong texel.
u32* cVisual::GetPixel32(u32 x, u32 y) {
    if (!IsCreated() || x >= m_width || y >= m_height) return nullptr;
    return reinterpret_cast<u32*>(Texel(x, y, 4));
}

u16* cVisual::GetPixel16(u32 x, u32 y) {
    if (!IsCreated() || x >= m_width || y >= m_height) return nullptr;
    return reinterpret_cast<u16*>(Texel(x, y, 2));
}

u8* cVisual::GetPixel8(u32 x, u32 y) {
    if (!IsCreated() || x >= m_width || y >= m_height) return nullptr;
    return Texel(x, y, 1);
}

u32* cVisual::GetPixel32Clamped(u32 x, u32 y) {
    if (!IsCreated()) return nullptr;
    // The zero test keeps m_width - 1 from wrapping to the largest u32, which would let any x
    // through.
    x = m_width ? std::min(x, m_width - 1) : 0;
    y = m_height ? std::min(y, m_height - 1) : 0;
    return reinterpret_cast<u32*>(Texel(x, y, 4));
}

u16* cVisual::GetPixel16Clamped(u32 x, u32 y) {
    if (!IsCreated()) return nullptr;
    x = m_width ? std::min(x, m_width - 1) : 0;
    y = m_height ? std::min(y, m_height - 1) : 0;
    return reinterpret_cast<u16*>(Texel(x, y, 2));
}

bool cVisual::SetImage(const cPictureInfo* info) {
    if (!info || !info->pixels || !IsCreated()) return false;
    const D3DFORMAT format = g_texture_format;
    if (!Lock()) return false;
    // Formats pictures are not held in get nothing written.
    const bool known = format == D3DFMT_A8R8G8B8 || format == D3DFMT_A4R4G4B4 || format == D3DFMT_A1R5G5B5;
    // Only the overlap of picture and image is written. For other formats the overlap is zero, so
    // the loops do not run and the tiles are just locked and unlocked.
    const u32 w = known ? std::min(m_width, info->width) : 0;
    const u32 h = known ? std::min(m_height, info->height) : 0;
    for (u32 y = 0; y < h; ++y) {
        // Source rows advance by the full image width even when the picture is narrower, so that
        // each row starts at the right place.
        const u8* src = info->pixels + std::size_t(y) * info->width * 4;
        if (format == D3DFMT_A8R8G8B8) {
            // B, G, R, A in memory is an A8R8G8B8 texel: whole tile-wide runs copy as they are.
            // Bounded by the tile's pitch, never by more than one tile row.
            for (u32 x = 0; x < w; x += kTile) {
                const D3DLOCKED_RECT& rect = m_locks[(y / kTile) * u32(m_tiles_x) + x / kTile];
                // A width of 300 copies 1024 bytes into the first tile and 176 into the second,
                // given a pitch of 1024.
                const std::size_t bytes = std::min<std::size_t>(std::size_t(w - x) * 4, u32(rect.Pitch));
                std::memcpy(tile_row(rect, y % kTile), src + x * 4, bytes);
            }
            continue;
        }
        for (u32 x = 0; x < w; ++x) {
            const u8* p = src + x * 4;
            encode_texel(format, p[3], p[2], p[1], p[0], Texel(x, y, 2));
        }
    }
    return Unlock();
}

// An existing destination keeps its own width and height, since only the tile contents are copied.
// Neither visual may be locked by the caller, as each pair of tiles is locked here.
bool cVisual::Copy(const cVisual* source) {
    if (!source || !source->IsCreated()) return false;
    if (!IsCreated() && !Create(i32(source->m_width), i32(source->m_height), source->m_pool)) return false;
    if (m_tiles_x != source->m_tiles_x || m_tiles_y != source->m_tiles_y) {
        trace("cVisual::Copy : tile layout differs [%dx%d <- %dx%d]", m_tiles_x, m_tiles_y,
              source->m_tiles_x, source->m_tiles_y);
        return false;
    }
    bool ok = true;
    for (i32 i = 0; i < m_tiles_x * m_tiles_y; ++i) {
        cTexture& from = source->m_tiles[i];
        D3DLOCKED_RECT src{}, dst{};
        if (!lock_tile(from, src)) {
            // The remaining tiles are still copied after a failure, so a false result can leave
            // the destination partly updated.
            ok = false;
            continue;
        }
        if (!lock_tile(m_tiles[i], dst)) {
            unlock_tile(from);
            ok = false;
            continue;
        }
        const u32 row_bytes = u32(std::min(src.Pitch, dst.Pitch));
        // Equal pitches allow one copy of the whole tile; otherwise each row goes separately,
        // limited to the shorter pitch so that neither row is overrun.
        if (src.Pitch == dst.Pitch) std::memcpy(dst.pBits, src.pBits, std::size_t(row_bytes) * kTile);
        else
            for (u32 row = 0; row < kTile; ++row) std::memcpy(tile_row(dst, row), tile_row(src, row), row_bytes);
        unlock_tile(m_tiles[i]);
        unlock_tile(from);
    }
    if (!ok) trace("cVisual::Copy : tile lock error");
    return ok;
}

// Coordinates past an edge are clamped texel by texel, not cut off: the source repeats its edge
// texels, and excess destination positions blend repeatedly into the edge. Formats other than the
// two handled leave the picture unchanged and still return true.
bool cVisual::Composite(const cVisual* source, u32 dx, u32 dy, u32 sx, u32 sy, u32 width, u32 height) {
    if (!source || !source->IsCreated()) return false;
    // Locking stores addresses in the source's own rectangle array, hence the cast; its texels are
    // only read.
    cVisual* src = const_cast<cVisual*>(source);
    if (!Lock()) return false;
    if (!src->Lock()) {
        Unlock();
        return false;
    }
    const D3DFORMAT format = g_texture_format;
    if (format == D3DFMT_A8R8G8B8) {
        for (u32 j = 0; j < height; ++j)
            for (u32 i = 0; i < width; ++i) {
                u32* d = GetPixel32Clamped(dx + i, dy + j);
                const u32 s = *src->GetPixel32Clamped(sx + i, sy + j);
                *d = blend32(*d, s, i32(s >> 24));
            }
    } else if (format == D3DFMT_A4R4G4B4) {
        for (u32 j = 0; j < height; ++j)
            for (u32 i = 0; i < width; ++i) {
                u16* d = GetPixel16Clamped(dx + i, dy + j);
                const u16 s = *src->GetPixel16Clamped(sx + i, sy + j);
                *d = blend16(*d, s, i32(s >> 12));
            }
    }
    src->Unlock();
    Unlock();
    return true;
}

// Runs fn(locked rect) over every tile locked on its own, tile column outer and tile row inner;
// a tile that does not lock is skipped.
template <class Fn>
void cVisual::ForEachTile(Fn fn) {
    // The rectangle is local and m_locks stays untouched, so fn must address texels through its
    // argument and not through Texel. Do not call this between Lock and Unlock, or the tiles would
    // refuse the lock and be skipped.
    if (!IsCreated()) return;
    for (i32 tx = 0; tx < m_tiles_x; ++tx) {
        for (i32 ty = 0; ty < m_tiles_y; ++ty) {
            cTexture& tile = m_tiles[ty * m_tiles_x + tx];
            D3DLOCKED_RECT rect{};
            if (!lock_tile(tile, rect)) continue;
            fn(rect, tx, ty);
            unlock_tile(tile);
        }
    }
}

// Inverts the colour bits by XOR and leaves alpha alone, so a second call restores the picture.
// For example, 0x80102030 becomes 0x80EFDFCF. Whole tiles are processed, including texels beyond
// the picture's edge.
void cVisual::Negate() {
    const D3DFORMAT format = g_texture_format;
    ForEachTile([format](const D3DLOCKED_RECT& rect, i32, i32) {
        for (u32 row = 0; row < kTile; ++row) {
            u8* p = tile_row(rect, row);
            if (format == D3DFMT_A8R8G8B8) {
                u32* t = reinterpret_cast<u32*>(p);
                for (u32 x = 0; x < kTile; ++x) t[x] ^= 0x00FFFFFFu;
            } else if (format == D3DFMT_A4R4G4B4 || format == D3DFMT_A8R3G3B2) {
                // A8R3G3B2 keeps alpha in the high byte and all colour in the low byte, hence the
                // different mask.
                const u16 mask = format == D3DFMT_A4R4G4B4 ? 0x0FFF : 0x00FF;
                u16* t = reinterpret_cast<u16*>(p);
                for (u32 x = 0; x < kTile; ++x) t[x] ^= mask;
            }
        }
    });
}

// Each pass blends the eight neighbours into a texel one after another. In A8R8G8B8 an opaque
// neighbour has strength 127 / 255, about half, so earlier contributions are halved by each later
// one and the order of kShifts affects the result.
bool cVisual::Blur(i32 passes) {
    if (passes <= 0) return true;
    if (!IsCreated()) return false;
    cVisual work;
    if (!work.Create(i32(m_width), i32(m_height), D3DPOOL_MANAGED)) return false;
    const D3DFORMAT format = g_texture_format;
    static constexpr i32 kShifts[8][2] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}, {-1, 1}, {-1, -1}, {1, 1}, {1, -1}};
    for (i32 pass = 0; pass < passes; ++pass) {
        // A fresh snapshot per pass makes neighbours come from before the pass instead of from
        // texels already blurred. It must precede Lock, because Copy locks this picture's tiles
        // itself.
        if (!work.Copy(this)) return false;
        if (!Lock()) return false;
        if (!work.Lock()) {
            Unlock();
            return false;
        }
        for (const auto& shift : kShifts) {
            // Signed 64-bit coordinates let -1 be tested as out of range, where u32 would wrap.
            // Neighbours outside the picture are skipped, so edge texels get fewer blends.
            const i64 ox = shift[0], oy = shift[1];
            for (i64 y = 0; y < i64(m_height); ++y) {
                const i64 ny = y + oy;
                if (ny < 0 || ny >= i64(m_height)) continue;
                for (i64 x = 0; x < i64(m_width); ++x) {
                    const i64 nx = x + ox;
                    if (nx < 0 || nx >= i64(m_width)) continue;
                    if (format == D3DFMT_A8R8G8B8) {
                        u32* d = GetPixel32(u32(x), u32(y));
                        const u32 s = *work.GetPixel32(u32(nx), u32(ny));
                        *d = blend32(*d, s, i32(s >> 24) >> 1);
                    } else if (format == D3DFMT_A4R4G4B4) {
                        u16* d = GetPixel16(u32(x), u32(y));
                        const u16 s = *work.GetPixel16(u32(nx), u32(ny));
                        *d = blend16(*d, s, i32(s >> 12));
                    }
                }
            }
        }
        work.Unlock();
        Unlock();
    }
    return true;
}

// Moves each colour channel toward its target by level / 256: level 0 changes nothing and 256
// reaches the target. A channel of 100 with target 200 and level 128 becomes 150. Alpha is kept.
void cVisual::ToneColor(i32 level, i32 red, i32 green, i32 blue) {
    const D3DFORMAT format = g_texture_format;
    const i32 targets[3] = {blue, green, red};  // by channel from the low bits
    ForEachTile([&](const D3DLOCKED_RECT& rect, i32, i32) {
        for (u32 row = 0; row < kTile; ++row) {
            u8* p = tile_row(rect, row);
            if (format == D3DFMT_A8R8G8B8) {
                u32* t = reinterpret_cast<u32*>(p);
                for (u32 x = 0; x < kTile; ++x) {
                    u32 v = t[x] & 0xFF000000u;
                    for (int c = 0; c < 3; ++c) {
                        const i32 n = blend(i32(t[x] >> (8 * c) & 0xFF), targets[c], level, 256);
                        v |= u32(n & 0xFF) << (8 * c);
                    }
                    t[x] = v;
                }
            } else if (format == D3DFMT_A4R4G4B4) {
                u16* t = reinterpret_cast<u16*>(p);
                for (u32 x = 0; x < kTile; ++x) {
                    u32 v = t[x] & 0xF000u;
                    for (int c = 0; c < 3; ++c) {
                        // The channel is widened to the 8-bit scale of the targets and narrowed
                        // afterwards. A value of 8 becomes 128; with target 255 and level 128 it
                        // reaches 191, which is stored as 11.
                        const i32 n = blend(i32(t[x] >> (4 * c) & 0xF) << 4, targets[c], level, 256);
                        v |= u32(n >> 4 & 0xF) << (4 * c);
                    }
                    t[x] = static_cast<u16>(v);
                }
            }
        }
    });
}

void cVisual::Mosaic(u32 size) {
    if (size == 0 || !IsCreated()) return;
    if (!Lock()) return;
    const D3DFORMAT format = g_texture_format;
    // The 64-bit counters keep by + size and bx + size from wrapping when size is near the u32
    // limit, which would otherwise make the loops run on.
    for (u64 by = 0; by < m_height; by += size) {
        for (u64 bx = 0; bx < m_width; bx += size) {
            const u64 ex = std::min<u64>(bx + size, m_width), ey = std::min<u64>(by + size, m_height);
            if (format == D3DFMT_A8R8G8B8) {
                // The sample sits at the far corner of the block, clamped into the picture.
                const u64 cx = std::min<u64>(bx + size, 0xFFFFFFFFu), cy = std::min<u64>(by + size, 0xFFFFFFFFu);
                // With size 8 in a 20 x 20 picture, the first block samples (8, 8) and the last
                // one, starting at 16, samples 19 after clamping. Blocks run left to right and top
                // to bottom, so a sample is read before its own block is overwritten.
                const u32 sample = *GetPixel32Clamped(u32(cx), u32(cy));
                for (u64 y = by; y < ey; ++y)
                    for (u64 x = bx; x < ex; ++x) *GetPixel32(u32(x), u32(y)) = sample;
            } else if (format == D3DFMT_A4R4G4B4) {
                const u16 sample = *GetPixel16(u32(bx), u32(by));
                for (u64 y = by; y < ey; ++y)
                    for (u64 x = bx; x < ex; ++x) *GetPixel16(u32(x), u32(y)) = sample;
            }
        }
    }
    Unlock();
}

// Touches only the rightmost column of tiles, over at most 32 texel columns, in every row of the
// tile. A width greater than the picture's is ignored.
void cVisual::FadeRightEdge(i32 width, u32) {
    if (!IsCreated() || (width >= 0 && u32(width) > m_width)) return;
    const D3DFORMAT format = g_texture_format;
    const i32 start = 224 - width % 256;
    // Columns outside the tile are clipped, so no width reaches before or past a tile row.
    const i32 first = std::max(start, 0), last = std::min(start + 31, 255);
    for (i32 ty = 0; ty < m_tiles_y; ++ty) {
        cTexture& tile = m_tiles[ty * m_tiles_x + m_tiles_x - 1];
        D3DLOCKED_RECT rect{};
        if (!lock_tile(tile, rect)) continue;
        for (u32 row = 0; row < kTile; ++row) {
            u8* p = tile_row(rect, row);
            for (i32 col = first; col <= last; ++col) {
                // Alpha depends on the distance from start, not from the clipped first column: it
                // is 255 at distance 0 and 255 - 123 = 132 at distance 31.
                const u32 alpha = 255 - u32(double(col - start) * 3.984375);
                if (format == D3DFMT_A8R8G8B8) p[col * 4 + 3] = static_cast<u8>(alpha);
                else if (format == D3DFMT_A4R4G4B4) p[col * 2 + 1] = static_cast<u8>((p[col * 2 + 1] & 0x0F) | (alpha & 0xF0));
            }
        }
        unlock_tile(tile);
    }
}

// The formats listed here must stay in step with read_surface_pixel, as callers take a non-zero
// size as proof that the pixel can be read.
u32 surface_pixel_bytes(D3DFORMAT format) {
    switch (format) {
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8: return 4;
        case D3DFMT_R8G8B8: return 3;
        case D3DFMT_R5G6B5:
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5: return 2;
        default: return 0;
    }
}

bool read_surface_pixel(D3DFORMAT format, const u8* p, u8& a, u8& r, u8& g, u8& b) {
    // Built before the format is checked, so p must point at two or more readable bytes whatever
    // the format. Low byte first matches the memory order of the 16-bit formats.
    u16 v16 = static_cast<u16>(p[0] | p[1] << 8);
    switch (format) {
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
            b = p[0], g = p[1], r = p[2];
            a = format == D3DFMT_A8R8G8B8 ? p[3] : 255;
            return true;
        case D3DFMT_R8G8B8:
            b = p[0], g = p[1], r = p[2], a = 255;
            return true;
        case D3DFMT_R5G6B5:
            // Narrow channels are shifted up without filling the low bits, so a full 5-bit value
            // of 31 becomes 248 and a full 6-bit green of 63 becomes 252.
            r = static_cast<u8>((v16 >> 11) << 3);
            g = static_cast<u8>(((v16 >> 5) & 0x3F) << 2);
            b = static_cast<u8>((v16 & 0x1F) << 3);
            a = 255;
            return true;
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
            r = static_cast<u8>(((v16 >> 10) & 0x1F) << 3);
            g = static_cast<u8>(((v16 >> 5) & 0x1F) << 3);
            b = static_cast<u8>((v16 & 0x1F) << 3);
            a = 255;
            return true;
        default: return false;
    }
}

namespace {

// The locked back buffer, released on every path.
class BackBufferLock {
public:
    BackBufferLock() = default;
    ~BackBufferLock() {
        // Unlocking comes first, while the reference obtained by Get still keeps the surface
        // alive.
        if (m_locked) m_surface->UnlockRect();
        if (m_surface) m_surface->Release();
    }
    BackBufferLock(const BackBufferLock&) = delete;
    BackBufferLock& operator=(const BackBufferLock&) = delete;

    bool Get() {
        // If GetDesc fails, the surface has already been obtained; it stays in m_surface for the
        // destructor to release.
        return g_d3d_device && SUCCEEDED(g_d3d_device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &m_surface)) &&
               m_surface && SUCCEEDED(m_surface->GetDesc(&m_desc));
    }
    bool Lock() {
        m_locked = SUCCEEDED(m_surface->LockRect(&m_rect, nullptr, D3DLOCK_READONLY));
        return m_locked;
    }
    const D3DSURFACE_DESC& Desc() const { return m_desc; }
    const u8* Pixel(u32 x, u32 y, u32 bytes) const {
        return static_cast<const u8*>(m_rect.pBits) + std::size_t(y) * u32(m_rect.Pitch) + x * bytes;
    }
    // Whether rows of `width` pixels of `bytes` fit in the locked pitch.
    bool Holds(u32 width, u32 bytes) const { return m_rect.Pitch > 0 && u64(width) * bytes <= u64(m_rect.Pitch); }

private:
    IDirect3DSurface8* m_surface = nullptr;
    D3DSURFACE_DESC m_desc{};
    D3DLOCKED_RECT m_rect{};
    bool m_locked = false;
};

}  // namespace

// Copies the top left of the back buffer, at most 640 x 480 and no more than the picture's size,
// converting each pixel to the texture format.
bool cVisual::BackSurfaceToTexture() {
    D3DDISPLAYMODE mode{};
    if (!g_d3d_device || FAILED(g_d3d_device->GetDisplayMode(&mode))) return false;
    IDirect3DSurface8* image = nullptr;
    if (FAILED(g_d3d_device->CreateImageSurface(640, 480, mode.Format, &image)) || !image) {
        error_box("cVisual::BackSurfaceToTexture : サーフェイスの作成に失敗");
        return false;
    }
    // The image surface is never used; it is only made and released.
    struct Releaser {
        IDirect3DSurface8* s;
        ~Releaser() { s->Release(); }
    } release_image{image};
    BackBufferLock back;
    if (!back.Get()) {
        error_box("cVisual::BackSurfaceToTexture : バックバッファの取得に失敗");
        return false;
    }
    if (!Lock()) {
        error_box("cVisual::BackSurfaceToTexture : テクスチャのロックに失敗");
        return false;
    }
    const u32 bytes = surface_pixel_bytes(mode.Format);
    const u32 w = std::min<u32>(640, back.Desc().Width), h = std::min<u32>(480, back.Desc().Height);
    if (!back.Lock()) {
        error_box("cVisual::BackSurfaceToTexture : サーフェイスのロック偵幐攕");
        // Only the back buffer and the image surface clean up after themselves; the picture's own
        // lock has to be undone by hand on this path.
        Unlock();
        return false;
    }
    // If the display format is not readable or the rows do not fit the pitch, the texels stay as
    // they were and the call still returns true.
    if (bytes && back.Holds(w, bytes)) {
        const D3DFORMAT format = g_texture_format;
        const u32 texel = texel_bytes(format);
        for (u32 y = 0; y < std::min(h, m_height); ++y)
            for (u32 x = 0; x < std::min(w, m_width); ++x) {
                u8 a, r, g, b;
                read_surface_pixel(mode.Format, back.Pixel(x, y, bytes), a, r, g, b);
                if (texel) encode_texel(format, a, r, g, b, Texel(x, y, texel));
            }
    }
    Unlock();
    return true;
}

// The caller's array must hold (w / step_x) * (h / step_y) pixels, with w and h capped at 640 and
// 480. Steps of 4 on a 640 x 480 buffer write 160 x 120 = 19200 entries.
bool capture_back_buffer(void* out, u8 bits, u32 step_x, u32 step_y) {
    if (!out || (bits != 16 && bits != 32) || step_x == 0 || step_y == 0) return false;
    D3DDISPLAYMODE mode{};
    if (!g_d3d_device || FAILED(g_d3d_device->GetDisplayMode(&mode))) return false;
    const u32 bytes = surface_pixel_bytes(mode.Format);
    if (!bytes) return false;
    BackBufferLock back;
    if (!back.Get()) return false;
    const u32 w = std::min<u32>(640, back.Desc().Width), h = std::min<u32>(480, back.Desc().Height);
    if (!back.Lock() || !back.Holds(w, bytes)) return false;
    // Division drops an incomplete last step, so the largest sampled position stays inside the
    // area. A step larger than the area gives no samples, and the call succeeds without writing.
    const u32 cols = w / step_x, rows = h / step_y;
    u32* out32 = static_cast<u32*>(out);
    u16* out16 = static_cast<u16*>(out);
    for (u32 r = 0; r < rows; ++r)
        for (u32 c = 0; c < cols; ++c) {
            u8 pa, pr, pg, pb;
            read_surface_pixel(mode.Format, back.Pixel(c * step_x, r * step_y, bytes), pa, pr, pg, pb);
            if (bits == 32) *out32++ = u32(pa) << 24 | u32(pr) << 16 | u32(pg) << 8 | pb;
            else *out16++ = static_cast<u16>((pr >> 4) << 8 | (pg >> 4) << 4 | (pb >> 4));
        }
    return true;
}
