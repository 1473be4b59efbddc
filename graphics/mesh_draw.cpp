#include "graphics/mesh_draw.h"

#include <cstdlib>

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
    rule.x = x;
    rule.y = y;
    rule.w = w;
    rule.h = h;
    return rule;
}

// Colour, rotation (with the given depth) and scale of one vertex at (vx, vy).
void place_vertex(const cVertexRule& s, cVertexScreen& v, float vx, float vy, float dz, float u, float tv) {
    const i32 px = static_cast<i32>(vx), py = static_cast<i32>(vy);
    v.diffuse = s.one_colour ? s.colour : cMeshDraw::CornerColor(s.r, px, py, s.x, s.y, s.w, s.h);
    if (s.rotate) {
        float dx = vx - s.cx;
        float dy = vy - s.cy;
        float z = dz;
        rotate_xyz_project(static_cast<float>(s.r->GetRotationX()), static_cast<float>(s.r->GetRotationY()),
                           static_cast<float>(s.r->GetRotationZ()), &dx, &dy, &z);
        vx = s.cx + dx;
        vy = s.cy + dy;
    }
    if (s.scale) {
        vx = (vx - s.cx) * static_cast<float>(s.r->GetScaleX()) * 0.01f + s.cx;
        vy = (vy - s.cy) * static_cast<float>(s.r->GetScaleY()) * 0.01f + s.cy;
    }
    v = {vx, vy, 0.0f, 1.0f, v.diffuse, u, tv};
}

// Two clockwise triangles per cell: (a, b, c) and (b, d, c).
void write_indices(u16* idx, i32 nx, i32 ny) {
    for (i32 j = 0; j + 1 < ny; ++j) {
        for (i32 i = 0; i + 1 < nx; ++i) {
            const u16 a = static_cast<u16>(j * nx + i);
            const u16 b = static_cast<u16>(a + 1);
            const u16 c = static_cast<u16>(a + nx);
            const u16 d = static_cast<u16>(c + 1);
            *idx++ = a;
            *idx++ = b;
            *idx++ = c;
            *idx++ = b;
            *idx++ = d;
            *idx++ = c;
        }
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
    const float fw = static_cast<float>(w);
    const float fh = static_cast<float>(h);
    const float left = static_cast<float>(w - std::abs(x - px)) / fw;
    const float right = static_cast<float>(w - std::abs(x + w - px)) / fw;
    const float top = static_cast<float>(h - std::abs(y - py)) / fh;
    const float bottom = static_cast<float>(h - std::abs(y + h - py)) / fh;
    const cRendererCorner* c[4] = {&r->GetCorner(0), &r->GetCorner(1), &r->GetCorner(2), &r->GetCorner(3)};
    auto channel = [&](i16 cRendererCorner::*field) -> u32 {
        const i32 t = static_cast<i32>(c[0]->*field * left + c[1]->*field * right);
        const i32 b = static_cast<i32>(c[2]->*field * left + c[3]->*field * right);
        i32 v = static_cast<i32>(static_cast<float>(t) * top + static_cast<float>(b) * bottom);
        // Points just outside the rectangle (the mosaic's extra pixel) give small negative weights.
        if (v >= 256) v = 255;
        if (v < 0) v = 0;
        return static_cast<u32>(v);
    };
    return channel(&cRendererCorner::a) << 24 | channel(&cRendererCorner::r) << 16 | channel(&cRendererCorner::g) << 8 |
           channel(&cRendererCorner::b);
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
            for (i32 j = 0; j < ny; ++j) {
                const i32 dy = j * ch < ih ? j * ch : ih;
                const float vy = cur_y + static_cast<float>(dy);
                const float v = static_cast<float>(dy + v_off) / 256.0f + tv;
                for (i32 i = 0; i < nx; ++i) {
                    const i32 dx = i * cw < iw ? i * cw : iw;
                    const float vx = cur_x + static_cast<float>(dx);
                    const float u = static_cast<float>(dx + u_off) / 256.0f + tu;
                    place_vertex(rule, vert[j * nx + i], vx, vy, 1.0f, u, v);
                }
            }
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
    const i32 su = src_x % kTile;
    const i32 sv = src_y % kTile;

    for (i32 tx = 0; tx < tiles_x; ++tx) {
        const i32 tile_w = w <= kTile ? w : (w - kTile * tx < kTile ? w - kTile * tx : kTile);
        const bool last_col = tx == tiles_x - 1 && tile_w % cw != 0;
        for (i32 ty = 0; ty < tiles_y; ++ty) {
            const i32 tile_h = h <= kTile ? h : (h - kTile * ty < kTile ? h - kTile * ty : kTile);
            const bool last_row = ty == tiles_y - 1 && tile_h % ch != 0;
            const i32 nx = mesh_grid_count(tile_w, cw);
            const i32 ny = mesh_grid_count(tile_h, ch);
            cVertexScreen* vert = mesh_vertices(mesh, nx, ny);
            if (vert == nullptr) return;
            for (i32 j = 0; j < ny; ++j) {
                // The last partial cell is one pixel wider and repeats the texel before it.
                const bool part_j = last_row && j == ny - 1;
                const i32 jj = part_j ? j - 1 : j;
                const float vy = part_j ? static_cast<float>(kTile * ty + jj * ch + y) +
                                              static_cast<float>(tile_h % ch + 1.0)
                                        : static_cast<float>(kTile * ty + j * ch + y);
                const float v = static_cast<float>(v_step * jj + sv) / 256.0f;
                for (i32 i = 0; i < nx; ++i) {
                    const bool part_i = last_col && i == nx - 1;
                    const i32 ii = part_i ? i - 1 : i;
                    const float vx = part_i ? static_cast<float>(kTile * tx + ii * cw + x) +
                                                  static_cast<float>(tile_w % cw + 1.0)
                                            : static_cast<float>(kTile * tx + i * cw + x);
                    const float u = static_cast<float>(u_step * ii + su) / 256.0f;
                    place_vertex(rule, vert[j * nx + i], vx, vy, 0.0f, u, v);
                }
            }
            if (!finish_tile(r, mesh, nx, ny, tile_w, tile_h)) continue;
            if (visual == nullptr) {
                mesh->DrawTriangles();
                continue;
            }
            const i64 index = static_cast<i64>((src_y >> 8) + ty) * mesh_visual_tiles_x(visual) + tx + (src_x >> 8);
            // A source start beyond the picture's last tile has no texture to draw from.
            if (cTexture* texture = tile_texture(visual, index)) {
                texture->Active();
                mesh->DrawTriangles();
                texture->Unactive();
            }
        }
    }
}
