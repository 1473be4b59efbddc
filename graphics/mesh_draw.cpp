#include "graphics/mesh_draw.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "graphics/draw_block.h"
#include "graphics/effect.h"
#include "graphics/math.h"
#include "graphics/sprite_renderer.h"
#include "graphics/texture.h"
#include "graphics/vbuffer.h"

namespace {

constexpr i32 kTile = 256;

// What every vertex of one call needs from the renderer, read once.
struct cVertexRule {
    const cSpriteRenderer* r;
    bool one_colour;
    u32 colour;
    bool rotate;
    bool scale;
    float cx, cy;
    float rot_x, rot_y, rot_z;
    float scale_x, scale_y;
    i32 x, y, w, h;  // the rectangle the corner colours span
};

cVertexRule vertex_rule(const cSpriteRenderer* r, i32 x, i32 y, i32 w, i32 h) {
    const u32 c0 = r->GetCorner(0).packed;
    cVertexRule rule;
    rule.r = r;
    rule.one_colour = c0 == r->GetCorner(1).packed && c0 == r->GetCorner(2).packed && c0 == r->GetCorner(3).packed;
    rule.colour = c0;
    rule.rotate = r->GetRotationX() != 0 || r->GetRotationY() != 0 || r->GetRotationZ() != 0;
    rule.scale = r->GetScaleX() != 100 || r->GetScaleY() != 100;
    rule.cx = static_cast<float>(r->GetCenterX());
    rule.cy = static_cast<float>(r->GetCenterY());
    rule.rot_x = static_cast<float>(r->GetRotationX());
    rule.rot_y = static_cast<float>(r->GetRotationY());
    rule.rot_z = static_cast<float>(r->GetRotationZ());
    rule.scale_x = static_cast<float>(r->GetScaleX());
    rule.scale_y = static_cast<float>(r->GetScaleY());
    rule.x = x;
    rule.y = y;
    rule.w = w;
    rule.h = h;
    return rule;
}

// The corner colours blended along one column of the rectangle: per channel (a, r, g, b) the
// value on its top edge and on its bottom edge.
struct cCornerColumn {
    i32 top[4], bottom[4];
};
// The weights of the top and bottom edges along one row.
struct cCornerRow {
    float top, bottom;
};

cCornerColumn corner_column(const cSpriteRenderer* r, i32 px, i32 x, i32 w) {
    static constexpr i16 cRendererCorner::*kChannels[4] = {&cRendererCorner::a, &cRendererCorner::r,
                                                           &cRendererCorner::g, &cRendererCorner::b};
    const float fw = static_cast<float>(w);
    const float left = static_cast<float>(w - std::abs(x - px)) / fw;
    const float right = static_cast<float>(w - std::abs(x + w - px)) / fw;
    cCornerColumn c;
    for (i32 k = 0; k < 4; ++k) {
        const i16 cRendererCorner::*f = kChannels[k];
        c.top[k] = static_cast<i32>(r->GetCorner(0).*f * left + r->GetCorner(1).*f * right);
        c.bottom[k] = static_cast<i32>(r->GetCorner(2).*f * left + r->GetCorner(3).*f * right);
    }
    return c;
}

cCornerRow corner_row(i32 py, i32 y, i32 h) {
    const float fh = static_cast<float>(h);
    return {static_cast<float>(h - std::abs(y - py)) / fh, static_cast<float>(h - std::abs(y + h - py)) / fh};
}

u32 corner_mix(const cCornerColumn& c, const cCornerRow& row) {
    u32 packed = 0;
    for (i32 k = 0; k < 4; ++k) {
        i32 v = static_cast<i32>(static_cast<float>(c.top[k]) * row.top + static_cast<float>(c.bottom[k]) * row.bottom);
        // Points just outside the rectangle (the mosaic's extra pixel) give small negative weights.
        if (v >= 256) v = 255;
        if (v < 0) v = 0;
        packed = packed << 8 | static_cast<u32>(v);
    }
    return packed;
}

float scaled(float v, float centre, float percent) { return (v - centre) * percent * 0.01f + centre; }

// Rotation (with the given depth) and scale of the point (vx, vy).
void turn(const cVertexRule& s, float& vx, float& vy, float dz) {
    float dx = vx - s.cx;
    float dy = vy - s.cy;
    float z = dz;
    rotate_xyz_project(s.rot_x, s.rot_y, s.rot_z, &dx, &dy, &z);
    vx = s.cx + dx;
    vy = s.cy + dy;
    if (s.scale) {
        vx = scaled(vx, s.cx, s.scale_x);
        vy = scaled(vy, s.cy, s.scale_y);
    }
}

// One line of a grid: a column (or row) position and its texture coordinate.
struct cGridLine {
    float pos, tex;
};

// The most columns or rows a grid in the mesh can have: it has at least two of each.
constexpr i32 kMaxLines = static_cast<i32>(MESH_VERTEX_COUNT / 2);

// What the vertices of one grid column share: the line, the blend of the corner colours across,
// and the position after scale when nothing turns it.
struct cColumnShare {
    cGridLine line;
    float x;
    cCornerColumn colour;
};

void column_shares(const cVertexRule& s, const cGridLine* cols, i32 nx, cColumnShare* out) {
    for (i32 i = 0; i < nx; ++i) {
        const float vx = cols[i].pos;
        out[i].line = cols[i];
        if (!s.one_colour) out[i].colour = corner_column(s.r, static_cast<i32>(vx), s.x, s.w);
        out[i].x = s.scale && !s.rotate ? scaled(vx, s.cx, s.scale_x) : vx;
    }
}

// Whether every vertex is its column's x and u and its row's y and v, in the one colour.
bool plain_rule(const cVertexRule& s) { return s.one_colour && !s.rotate && !s.scale; }

// The vertices of a grid under a plain rule.
inline void fill_plain_rows(cVertexScreen* vert, const cColumnShare* cols, i32 nx, const cGridLine* rows, i32 ny,
                            u32 colour) {
    for (i32 j = 0; j < ny; ++j, vert += nx) {
        const float y = rows[j].pos, tv = rows[j].tex;
        for (i32 i = 0; i < nx; ++i) vert[i] = {cols[i].x, y, 0.0f, 1.0f, colour, cols[i].line.tex, tv};
    }
}

// The vertices of a grid in row order from its column shares and its rows: colour from the
// corners at the unturned point, then rotation (with the given depth) and scale.
void fill_rows(const cVertexRule& s, cVertexScreen* vert, const cColumnShare* cols, i32 nx, const cGridLine* rows,
               i32 ny, float dz) {
    if (plain_rule(s)) {
        fill_plain_rows(vert, cols, nx, rows, ny, s.colour);
        return;
    }
    for (i32 j = 0; j < ny; ++j, vert += nx) {
        const float vy = rows[j].pos, tv = rows[j].tex;
        const cCornerRow row = s.one_colour ? cCornerRow{} : corner_row(static_cast<i32>(vy), s.y, s.h);
        if (s.rotate) {
            for (i32 i = 0; i < nx; ++i) {
                float x = cols[i].line.pos, y = vy;
                turn(s, x, y, dz);
                const u32 colour = s.one_colour ? s.colour : corner_mix(cols[i].colour, row);
                vert[i] = {x, y, 0.0f, 1.0f, colour, cols[i].line.tex, tv};
            }
            continue;
        }
        const float y = s.scale ? scaled(vy, s.cy, s.scale_y) : vy;
        if (s.one_colour) {
            for (i32 i = 0; i < nx; ++i) vert[i] = {cols[i].x, y, 0.0f, 1.0f, s.colour, cols[i].line.tex, tv};
        } else {
            for (i32 i = 0; i < nx; ++i)
                vert[i] = {cols[i].x, y, 0.0f, 1.0f, corner_mix(cols[i].colour, row), cols[i].line.tex, tv};
        }
    }
}

// The vertices of an nx x ny grid in row order from its columns and rows, each column's share
// worked out once. False when the grid has more lines than the mesh can hold.
bool grid_vertices(const cVertexRule& s, cVertexScreen* vert, const cGridLine* cols, i32 nx, const cGridLine* rows,
                   i32 ny, float dz) {
    if (nx > kMaxLines || ny > kMaxLines) return false;
    cColumnShare shares[kMaxLines];
    column_shares(s, cols, nx, shares);
    fill_rows(s, vert, shares, nx, rows, ny, dz);
    return true;
}

// Two clockwise triangles per cell: (a, b, c) and (b, d, c), vertices numbered from `base`. Each
// row of cells is the first moved on by its rows of vertices (16-bit, wrapping as the casts do).
void write_indices(u16* idx, i32 nx, i32 ny, u32 base = 0) {
    const i32 per_row = 6 * (nx - 1);
    for (i32 i = 0; i + 1 < nx; ++i) {
        const u16 a = static_cast<u16>(base + static_cast<u32>(i));
        const u16 b = static_cast<u16>(a + 1);
        const u16 c = static_cast<u16>(a + nx);
        const u16 d = static_cast<u16>(c + 1);
        u16* cell = idx + 6 * i;
        cell[0] = a;
        cell[1] = b;
        cell[2] = c;
        cell[3] = b;
        cell[4] = d;
        cell[5] = c;
    }
    for (i32 j = 1; j + 1 < ny; ++j) {
        u16* row = idx + j * per_row;
        const u16 step = static_cast<u16>(j * nx);
        i32 k = 0;
#if defined(__SSE2__)
        const __m128i by = _mm_set1_epi16(static_cast<short>(step));
        for (; k + 8 <= per_row; k += 8) {
            const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(idx + k));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + k), _mm_add_epi16(first, by));
        }
#endif
        for (; k < per_row; ++k) row[k] = static_cast<u16>(idx[k] + step);
    }
}

// The mesh's arrays when a grid of nx x ny fits in them; null otherwise (or after a failed upload
// released the buffer).
cVertexScreen* mesh_vertices(cVBuffer* mesh, i32 nx, i32 ny) {
    if (mesh == nullptr || mesh->GetVerticesScreen() == nullptr || mesh->GetIndices() == nullptr) return nullptr;
    if (!mesh->SetVertexCount(static_cast<u32>(nx * ny))) return nullptr;
    if (!mesh->SetIndexCount(static_cast<u32>(6 * (nx - 1) * (ny - 1)))) return nullptr;
    return mesh->GetVerticesScreen();
}

// The block's tile size, the effect's turn at the vertices, then the upload.
bool finish_tile(cSpriteRenderer* r, cVBuffer* mesh, i32 nx, i32 ny, i32 tile_w, i32 tile_h) {
    write_indices(mesh->GetIndices(), nx, ny);
    if (cDrawBlock* block = r->GetCurrentBlock()) {
        block->tile_w = tile_w;
        block->tile_h = tile_h;
        if (cEffect* effect = r->GetCurrentEffect()) effect->ModifyVertices(block, mesh);
    }
    if (mesh->GetVerticesScreen() == nullptr || mesh->GetIndices() == nullptr) return false;
    return mesh->SetVertices(mesh->GetVerticesScreen(), pf::gfx::D3DLOCK_NOSYSLOCK) &&
           mesh->SetIndices(mesh->GetIndices(), pf::gfx::D3DLOCK_NOSYSLOCK) && mesh->Apply();
}

// Tile texture `index` of the visual, or null when the visual has none there.
cTexture* tile_texture(cVisual* v, i64 index) {
    if (v == nullptr || index < 0 || index >= static_cast<i64>(mesh_visual_tiles_x(v)) * mesh_visual_tiles_y(v))
        return nullptr;
    return mesh_visual_tile(v, static_cast<i32>(index));
}

i32 tiles_for(i32 size) { return size > 0 ? (size + kTile - 1) / kTile : 0; }

}  // namespace

u32 cMeshDraw::CornerColor(const cSpriteRenderer* r, i32 px, i32 py, i32 x, i32 y, i32 w, i32 h) {
    return corner_mix(corner_column(r, px, x, w), corner_row(py, y, h));
}

void cMeshDraw::Draw(cSpriteRenderer* r, i32 x, i32 y, i32 w, i32 h, i32 src_x, i32 src_y) {
    if (r == nullptr) return;
    cVisual* visual = r->GetCurrentVisual();
    cVBuffer* mesh = r->GetMesh();
    const i32 tiles_x = visual ? mesh_visual_tiles_x(visual) : tiles_for(w);
    const i32 tiles_y = visual ? mesh_visual_tiles_y(visual) : tiles_for(h);
    const i32 cw = r->GetCellWidth();
    const i32 ch = r->GetCellHeight();
    const cVertexRule rule = vertex_rule(r, x, y, w, h);
    const float tu = r->GetTexelOffsetU();
    const float tv = r->GetTexelOffsetV();
    const float right = static_cast<float>(x) + static_cast<float>(w);
    const float bottom = static_cast<float>(y) + static_cast<float>(h);

    float cur_y = static_cast<float>(y);
    for (i32 ty = 0; ty < tiles_y; ++ty) {
        float cur_x = static_cast<float>(x);
        const i32 v_off = src_y - kTile * ty > 0 ? src_y - kTile * ty : 0;
        const bool row_before = (ty + 1) * kTile < src_y;
        for (i32 tx = 0; tx < tiles_x; ++tx) {
            const i32 u_off = src_x - kTile * tx > 0 ? src_x - kTile * tx : 0;
            float tile_w = static_cast<float>(kTile - u_off);
            float tile_h = static_cast<float>(kTile - v_off);
            if (cur_x + tile_w > right) tile_w = right - cur_x;
            if (cur_y + tile_h > bottom) tile_h = bottom - cur_y;
            if ((tx + 1) * kTile < src_x || row_before) continue;
            const i32 iw = static_cast<i32>(tile_w);
            const i32 ih = static_cast<i32>(tile_h);
            if (iw <= 0 || ih <= 0) continue;
            const i32 nx = mesh_grid_count(iw, cw);
            const i32 ny = mesh_grid_count(ih, ch);
            cVertexScreen* vert = mesh_vertices(mesh, nx, ny);
            if (vert == nullptr) return;
            if (nx > kMaxLines || ny > kMaxLines) return;
            cGridLine cols[kMaxLines], rows[kMaxLines];
            for (i32 i = 0; i < nx; ++i) {
                const i32 dx = i * cw < iw ? i * cw : iw;
                cols[i] = {cur_x + static_cast<float>(dx), static_cast<float>(dx + u_off) / 256.0f + tu};
            }
            for (i32 j = 0; j < ny; ++j) {
                const i32 dy = j * ch < ih ? j * ch : ih;
                rows[j] = {cur_y + static_cast<float>(dy), static_cast<float>(dy + v_off) / 256.0f + tv};
            }
            if (!grid_vertices(rule, vert, cols, nx, rows, ny, 1.0f)) return;
            cTexture* texture = visual ? tile_texture(visual, static_cast<i64>(ty) * tiles_x + tx) : nullptr;
            // A visual without that tile texture has nothing to show there.
            if (visual == nullptr || texture != nullptr) {
                if (texture) texture->Active();
                if (finish_tile(r, mesh, nx, ny, iw, ih)) mesh->DrawTriangles();
                if (texture) texture->Unactive();
            }
            cur_x += static_cast<float>(kTile - u_off);
        }
        if (!row_before) cur_y += static_cast<float>(kTile - v_off);
    }
}

namespace {

// One tile of a transformed grid: which tile of the grid it is and how large.
struct cTransformedTile {
    i32 tx, ty, tile_w, tile_h;
    bool last_col, last_row;
};

cTransformedTile transformed_tile(i32 w, i32 h, i32 tx, i32 ty, i32 tiles_x, i32 tiles_y, i32 cw, i32 ch) {
    cTransformedTile t;
    t.tx = tx;
    t.ty = ty;
    t.tile_w = w <= kTile ? w : (w - kTile * tx < kTile ? w - kTile * tx : kTile);
    t.tile_h = h <= kTile ? h : (h - kTile * ty < kTile ? h - kTile * ty : kTile);
    t.last_col = tx == tiles_x - 1 && t.tile_w % cw != 0;
    t.last_row = ty == tiles_y - 1 && t.tile_h % ch != 0;
    return t;
}

// The columns (or rows) of one tile of a transformed grid at x: texture coordinates step by
// `step` texels a cell from `first` inside the tile's texture. The last partial cell is one pixel
// wider and repeats the texel before it.
void transformed_lines(cGridLine* out, i32 n, i32 tile, i32 size, bool last_partial, i32 x, i32 cell, i32 first,
                       i32 step) {
    for (i32 i = 0; i < n; ++i) {
        const bool part = last_partial && i == n - 1;
        const i32 ii = part ? i - 1 : i;
        const float pos = part ? static_cast<float>(kTile * tile + ii * cell + x) +
                                     static_cast<float>(size % cell + 1.0)
                               : static_cast<float>(kTile * tile + i * cell + x);
        out[i] = {pos, static_cast<float>(step * ii + first) / 256.0f};
    }
}

// The vertices of one tile of a transformed grid at (x, y), from (su, sv) inside the tile's texture.
bool transformed_vertices(const cVertexRule& rule, cVertexScreen* vert, const cTransformedTile& t, i32 nx, i32 ny,
                          i32 x, i32 y, i32 cw, i32 ch, i32 su, i32 sv, i32 u_step, i32 v_step) {
    if (nx > kMaxLines || ny > kMaxLines) return false;
    cGridLine cols[kMaxLines], rows[kMaxLines];
    transformed_lines(cols, nx, t.tx, t.tile_w, t.last_col, x, cw, su, u_step);
    transformed_lines(rows, ny, t.ty, t.tile_h, t.last_row, y, ch, sv, v_step);
    return grid_vertices(rule, vert, cols, nx, rows, ny, 0.0f);
}

// The texture of transformed tile (tx, ty) of a grid from picture point (src_x, src_y).
i64 transformed_texture_index(const cVisual* visual, i32 src_x, i32 src_y, i32 tx, i32 ty) {
    return static_cast<i64>((src_y >> 8) + ty) * mesh_visual_tiles_x(visual) + tx + (src_x >> 8);
}

}  // namespace

void cMeshDraw::DrawTransformed(cSpriteRenderer* r, i32 x, i32 y, i32 w, i32 h, i32 src_x, i32 src_y, i32 u_step,
                                i32 v_step) {
    if (r == nullptr || w <= 0 || h <= 0) return;
    cVisual* visual = r->GetCurrentVisual();
    cVBuffer* mesh = r->GetMesh();
    const i32 tiles_x = tiles_for(w);
    const i32 tiles_y = tiles_for(h);
    const i32 cw = r->GetCellWidth();
    const i32 ch = r->GetCellHeight();
    const cVertexRule rule = vertex_rule(r, x, y, w, h);

    for (i32 tx = 0; tx < tiles_x; ++tx) {
        for (i32 ty = 0; ty < tiles_y; ++ty) {
            const cTransformedTile t = transformed_tile(w, h, tx, ty, tiles_x, tiles_y, cw, ch);
            const i32 nx = mesh_grid_count(t.tile_w, cw);
            const i32 ny = mesh_grid_count(t.tile_h, ch);
            cVertexScreen* vert = mesh_vertices(mesh, nx, ny);
            if (vert == nullptr) return;
            if (!transformed_vertices(rule, vert, t, nx, ny, x, y, cw, ch, src_x % kTile, src_y % kTile, u_step,
                                      v_step))
                return;
            if (!finish_tile(r, mesh, nx, ny, t.tile_w, t.tile_h)) continue;
            if (visual == nullptr) {
                mesh->DrawTriangles();
                continue;
            }
            // A source start beyond the picture's last tile has no texture to draw from.
            if (cTexture* texture = tile_texture(visual, transformed_texture_index(visual, src_x, src_y, tx, ty))) {
                texture->Active();
                mesh->DrawTriangles();
                texture->Unactive();
            }
        }
    }
}

namespace {

// Blocks of one grid shape gathered into the mesh buffer and drawn with one call per run of one
// texture.
class cBlockBatch {
public:
    // Blocks of nx x ny vertices; the shape must fit in the mesh.
    cBlockBatch(cVBuffer* mesh, i32 nx, i32 ny)
        : m_mesh(mesh), m_nv(static_cast<u32>(nx * ny)), m_ni(static_cast<u32>(6 * (nx - 1) * (ny - 1))) {
        write_indices(m_pattern, nx, ny);
        const u32 vertices = std::min(MESH_VERTEX_COUNT, mesh->GetVertexCapacity());
        const u32 indices = std::min(MESH_INDEX_COUNT, mesh->GetIndexCapacity());
        m_most = std::min(vertices / m_nv, indices / m_ni);
    }
    ~cBlockBatch() { flush(); }

    // The most blocks one draw holds (0 when the mesh cannot take one).
    u32 most() const { return m_most; }
    // Room for n more blocks (at most most()) drawn from `texture`; flushes first when the texture
    // changes or they do not fit. The mesh's counts are set by flush().
    cVertexScreen* reserve(cTexture* texture, u32 n) {
        if (texture != m_texture || m_blocks + n > m_most) flush();
        m_texture = texture;
        return m_mesh->GetVerticesScreen() + m_blocks * m_nv;
    }
    // The indices of the n reserved blocks: the shape's own, moved on to where their vertices
    // stand. Two at a time in one 32-bit add: every index stays below MESH_VERTEX_COUNT, so no half
    // carries into the other (the count of a shape's indices is even).
    void commit(u32 n) {
        static_assert(MESH_VERTEX_COUNT < 0x10000);
        u8* idx = reinterpret_cast<u8*>(m_mesh->GetIndices() + m_blocks * m_ni);
        const u8* pattern = reinterpret_cast<const u8*>(m_pattern);
        if (m_ni == 6) {
            // One cell a block: its six indices in a 64-bit and a 32-bit add.
            u64 head;
            u32 tail;
            std::memcpy(&head, pattern, sizeof head);
            std::memcpy(&tail, pattern + 8, sizeof tail);
            for (u32 b = 0; b < n; ++b, idx += 12) {
                const u32 by = (m_blocks + b) * m_nv;
                const u64 h = head + by * 0x0001000100010001ull;
                const u32 l = tail + by * 0x10001u;
                std::memcpy(idx, &h, sizeof h);
                std::memcpy(idx + 8, &l, sizeof l);
            }
            m_blocks += n;
            return;
        }
        for (u32 b = 0; b < n; ++b, idx += 2 * m_ni) {
            const u32 by = (m_blocks + b) * m_nv * 0x10001u;
            for (u32 k = 0; k < m_ni; k += 2) {
                u32 pair;
                std::memcpy(&pair, pattern + 2 * k, sizeof pair);
                pair += by;
                std::memcpy(idx + 2 * k, &pair, sizeof pair);
            }
        }
        m_blocks += n;
    }
    void flush() {
        if (m_blocks == 0) return;
        m_mesh->SetVertexCount(m_blocks * m_nv);
        m_mesh->SetIndexCount(m_blocks * m_ni);
        if (m_mesh->SetVertices(m_mesh->GetVerticesScreen(), pf::gfx::D3DLOCK_NOSYSLOCK) &&
            m_mesh->SetIndices(m_mesh->GetIndices(), pf::gfx::D3DLOCK_NOSYSLOCK) && m_mesh->Apply()) {
            if (m_texture) m_texture->Active();
            m_mesh->DrawTriangles();
            if (m_texture) m_texture->Unactive();
        }
        m_blocks = 0;
    }

private:
    cVBuffer* m_mesh;
    u32 m_nv, m_ni, m_most = 0;
    u16 m_pattern[MESH_INDEX_COUNT];
    cTexture* m_texture = nullptr;
    u32 m_blocks = 0;
};

// The vertices of n blocks of one cell each under a plain rule, from their column shares (two a
// block) and their two rows: fill_plain_rows of each block.
void fill_plain_blocks(cVertexScreen* vert, const cColumnShare* cols, u32 n, const cGridLine* rows, u32 colour) {
    const float y0 = rows[0].pos, v0 = rows[0].tex, y1 = rows[1].pos, v1 = rows[1].tex;
    for (u32 b = 0; b < n; ++b, vert += 4, cols += 2) {
        const float x0 = cols[0].x, u0 = cols[0].line.tex, x1 = cols[1].x, u1 = cols[1].line.tex;
        vert[0] = {x0, y0, 0.0f, 1.0f, colour, u0, v0};
        vert[1] = {x1, y0, 0.0f, 1.0f, colour, u1, v0};
        vert[2] = {x0, y1, 0.0f, 1.0f, colour, u0, v1};
        vert[3] = {x1, y1, 0.0f, 1.0f, colour, u1, v1};
    }
}

// Blocks [begin, end) of a row (or column) of blocks: their source points lie in one tile.
struct cBlockRun {
    i32 begin, end;
    i32 tile;  // the source point's tile column (or row): src >> 8
};

// The runs of `count` blocks `pitch` apart from source point `src` on, in order; one run when
// there are no tiles (`tiled` false).
void block_runs(bool tiled, i32 count, i32 src, i32 pitch, std::vector<cBlockRun>& out) {
    out.clear();
    if (!tiled) {
        if (count > 0) out.push_back({0, count, 0});
        return;
    }
    for (i32 k = 0; k < count; ++k) {
        const i32 tile = (src + k * pitch) >> 8;
        if (out.empty() || out.back().tile != tile) out.push_back({k, k + 1, tile});
        else out.back().end = k + 1;
    }
}

// Whether no two of the blocks share a pixel, so that they may be drawn in any order: unturned and
// unscaled, each covers at most the pitch x pitch square at its corner, at positions that floats
// hold exactly.
bool blocks_apart(const cVertexRule& rule, i32 x, i32 y, i32 pitch, i32 size, i32 cols, i32 rows) {
    constexpr i64 kExact = (i64{1} << 24) - 2 * kTile;
    auto exact = [](i64 v) { return v > -kExact && v < kExact; };
    return !rule.rotate && !rule.scale && size < pitch && exact(x) && exact(y) &&
           exact(x + static_cast<i64>(cols) * pitch) && exact(y + static_cast<i64>(rows) * pitch);
}

}  // namespace

void cMeshDraw::DrawBlocks(cSpriteRenderer* r, i32 x, i32 y, i32 pitch, i32 size, i32 cols, i32 rows, i32 src_x,
                           i32 src_y) {
    if (r == nullptr || size <= 0) return;
    cVBuffer* mesh = r->GetMesh();
    if (mesh == nullptr || mesh->GetVerticesScreen() == nullptr || mesh->GetIndices() == nullptr) return;
    const i32 cw = r->GetCellWidth();
    const i32 ch = r->GetCellHeight();
    // Blocks larger than one texture are drawn one by one.
    if (size > kTile) {
        for (i32 row = 0; row < rows; ++row)
            for (i32 k = 0; k < cols; ++k)
                DrawTransformed(r, x + k * pitch, y + row * pitch, size, size, src_x + k * pitch, src_y + row * pitch,
                                1, 1);
        return;
    }
    cVisual* visual = r->GetCurrentVisual();
    const cTransformedTile t = transformed_tile(size, size, 0, 0, 1, 1, cw, ch);
    const i32 nx = mesh_grid_count(size, cw), ny = mesh_grid_count(size, ch);
    if (nx * ny > static_cast<i32>(MESH_VERTEX_COUNT) || 6 * (nx - 1) * (ny - 1) > static_cast<i32>(MESH_INDEX_COUNT))
        return;
    const i64 tiles_x = visual ? mesh_visual_tiles_x(visual) : 0;
    const i64 tiles = visual ? tiles_x * mesh_visual_tiles_y(visual) : 0;
    // A block column's vertex columns are the same in every row of blocks (and a row's rows in
    // every column): each is worked out once, with the corner colours spanning its own block.
    cVertexRule rule = vertex_rule(r, x, y, size, size);
    std::vector<cColumnShare> shares(static_cast<std::size_t>(std::max(cols, 0)) * static_cast<std::size_t>(nx));
    for (i32 k = 0; k < cols; ++k) {
        cGridLine lines[kMaxLines];
        rule.x = x + k * pitch;
        transformed_lines(lines, nx, 0, size, t.last_col, rule.x, cw, (src_x + k * pitch) % kTile, 1);
        column_shares(rule, lines, nx, &shares[static_cast<std::size_t>(k) * static_cast<std::size_t>(nx)]);
    }
    // The blocks of a row go in runs of one tile texture. When no two blocks share a pixel, the
    // blocks of one texture are gathered over all their rows first, so that a draw holds more of
    // them; otherwise row by row, each row left to right.
    const bool apart = blocks_apart(rule, x, y, pitch, size, cols, rows);
    std::vector<cBlockRun> col_runs, row_runs;
    block_runs(visual != nullptr, cols, src_x, pitch, col_runs);
    block_runs(visual != nullptr, rows, src_y, pitch, row_runs);
    {
        cBlockBatch batch(mesh, nx, ny);
        if (batch.most() == 0) return;
        const bool plain = plain_rule(rule);
        const u32 nv = static_cast<u32>(nx * ny);
        auto draw_run = [&](i32 row, const cBlockRun& run) {
            const i32 sy = src_y + row * pitch;
            cTexture* texture = nullptr;
            if (visual != nullptr) {
                // transformed_texture_index of tile (0, 0), with the visual's grid read once.
                const i64 index = static_cast<i64>(sy >> 8) * tiles_x + run.tile;
                texture = index >= 0 && index < tiles ? mesh_visual_tile(visual, static_cast<i32>(index)) : nullptr;
                if (texture == nullptr) return;
            }
            cGridLine lines[kMaxLines];
            rule.y = y + row * pitch;
            transformed_lines(lines, ny, 0, size, t.last_row, rule.y, ch, sy % kTile, 1);
            for (i32 k = run.begin; k < run.end;) {
                const u32 n = std::min(static_cast<u32>(run.end - k), batch.most());
                cVertexScreen* vert = batch.reserve(texture, n);
                const cColumnShare* share = &shares[static_cast<std::size_t>(k) * static_cast<std::size_t>(nx)];
                if (plain && nx == 2 && ny == 2) {
                    fill_plain_blocks(vert, share, n, lines, rule.colour);
                } else {
                    for (u32 b = 0; b < n; ++b, vert += nv, share += nx) {
                        if (plain)
                            fill_plain_rows(vert, share, nx, lines, ny, rule.colour);
                        else
                            fill_rows(rule, vert, share, nx, lines, ny, 0.0f);
                    }
                }
                k += static_cast<i32>(n);
                batch.commit(n);
            }
        };
        if (apart) {
            for (const cBlockRun& rows_run : row_runs)
                for (const cBlockRun& run : col_runs)
                    for (i32 row = rows_run.begin; row < rows_run.end; ++row) draw_run(row, run);
        } else {
            for (i32 row = 0; row < rows; ++row)
                for (const cBlockRun& run : col_runs) draw_run(row, run);
        }
    }
    if (cDrawBlock* block = r->GetCurrentBlock()) {
        block->tile_w = size;
        block->tile_h = size;
    }
}
