/*
 * Turns each sprite request into a draw block and passes it to an effect or to the plain mesh
 * drawer. The setters store centre, rotation, scale, colours and a block template, which stay in
 * force from one draw to the next, so they must be set before the draw they are meant for. Draw
 * copies the template, adds cell size and rectangle, and publishes the copy as the current block
 * while the drawing code reads its state back from this object. A DrawTransformed call made during
 * that time works on the same block.
 */
#include "graphics/sprite_renderer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "graphics/effect.h"
#include "graphics/mesh_draw.h"
#include "graphics/sprite_batch.h"
#include "graphics/vbuffer.h"

cSpriteRenderer* g_sprite_renderer = nullptr;

namespace {

u32 pack(const cRendererCorner& c) {
    // Masking keeps a channel from spilling into its neighbour; alpha 128 with white packs to
    // 0x80FFFFFF.
    return static_cast<u32>(c.a & 255) << 24 | static_cast<u32>(c.r & 255) << 16 | static_cast<u32>(c.g & 255) << 8 |
           static_cast<u32>(c.b & 255);
}

// Vertices and indices of one full tile at the given cell size.
bool grid_fits(i32 cell_w, i32 cell_h) {
    // Tested before the divisions below, which a zero cell would break.
    if (cell_w <= 0 || cell_h <= 0) return false;
    // Counts the grid lines: one more than the whole cells, and another when a cut cell remains at
    // the edge. 16 x 16 gives 17 * 17 = 289 vertices and 6 * 16 * 16 = 1536 indices, filling the
    // mesh exactly; 15 x 15 gives 19 * 19 = 361 vertices and is refused.
    const i64 nx = 256 / cell_w + 1 + (256 % cell_w != 0);
    const i64 ny = 256 / cell_h + 1 + (256 % cell_h != 0);
    return nx * ny <= MESH_VERTEX_COUNT && 6 * (nx - 1) * (ny - 1) <= MESH_INDEX_COUNT;
}

// 100 * size / source in 64 bits, so a large size cannot overflow; limited to the i32 range.
i32 scale_percent(i32 size, i32 source) {
    // The source must not be 0, and the division truncates: size 50 from source 30 gives 166.
    return static_cast<i32>(std::clamp<i64>(100 * static_cast<i64>(size) / source, INT32_MIN, INT32_MAX));
}

}  // namespace

cSpriteRenderer::cSpriteRenderer() {
    for (cRendererCorner& c : m_corner) {
        c = {255, 255, 255, 255, 0};
        c.packed = pack(c);
    }
}

cSpriteRenderer::~cSpriteRenderer() {
    delete m_mesh;
    m_mesh = nullptr;
    for (cEffect*& e : m_effects) {
        delete e;
        e = nullptr;
    }
}

bool cSpriteRenderer::CreateMesh() {
    delete m_mesh;
    m_mesh = new (std::nothrow) cVBuffer;
    if (m_mesh == nullptr) return false;
    if (m_mesh->Create(MESH_VERTEX_COUNT, MESH_INDEX_COUNT, kFvfScreen, 1)) return true;
    // The old mesh is already gone here, so a failure leaves the renderer with a null mesh.
    delete m_mesh;
    m_mesh = nullptr;
    return false;
}

void cSpriteRenderer::SetCellSize(i32 width, i32 height) {
    // A refused size keeps the previous one, so the cell size copied into a block fits the mesh.
    if (!grid_fits(width, height)) return;
    m_cell_w = width;
    m_cell_h = height;
}

void cSpriteRenderer::SetCenter(i32 x, i32 y) {
    m_centre_x = x;
    m_centre_y = y;
}

void cSpriteRenderer::SetRotation(i32 x, i32 y, i32 z) {
    m_rot_x = x;
    m_rot_y = y;
    m_rot_z = z;
}

void cSpriteRenderer::SetScale(i32 x, i32 y) {
    m_scale_x = x;
    m_scale_y = y;
}

void cSpriteRenderer::AddScale(i32 dx, i32 dy) {
    // Effects add script-sized steps many times over; the sum must not overflow.
    m_scale_x = static_cast<i32>(std::clamp<i64>(static_cast<i64>(m_scale_x) + dx, INT32_MIN, INT32_MAX));
    m_scale_y = static_cast<i32>(std::clamp<i64>(static_cast<i64>(m_scale_y) + dy, INT32_MIN, INT32_MAX));
}

void cSpriteRenderer::SetTexelOffset(i32 u, i32 v) {
    // One unit is a millionth of a texture coordinate: 250000 gives 0.25.
    m_tu = static_cast<float>(u * 0.01 * 0.0001);
    m_tv = static_cast<float>(v * 0.01 * 0.0001);
}

void cSpriteRenderer::SetCornerColor(i32 corner, i32 a, i32 r, i32 g, i32 b) {
    if (corner < 0 || corner > 3) return;
    cRendererCorner& c = m_corner[corner];
    c.a = static_cast<i16>(double_clamp255(a));
    c.r = static_cast<i16>(double_clamp255(r));
    c.g = static_cast<i16>(double_clamp255(g));
    c.b = static_cast<i16>(double_clamp255(b));
    c.packed = pack(c);
}

void cSpriteRenderer::SetCornerColorFinal(i32 corner, i32 a, i32 r, i32 g, i32 b) {
    if (corner < 0 || corner > 3) return;
    cRendererCorner& c = m_corner[corner];
    c.a = static_cast<i16>(std::clamp(a, 0, 255));
    c.r = static_cast<i16>(std::clamp(r, 0, 255));
    c.g = static_cast<i16>(std::clamp(g, 0, 255));
    c.b = static_cast<i16>(std::clamp(b, 0, 255));
    c.packed = pack(c);
}

void cSpriteRenderer::SetDrawBlock(i32 number, const i32 params[DRAW_BLOCK_PARAMS]) {
    // Cleared first, so number 0 or null params leave an empty template and a new block inherits
    // no old fields.
    m_template = cDrawBlock{};
    if (number == 0 || params == nullptr) return;
    std::memcpy(m_template.p, params, sizeof m_template.p);
    m_template.effect = number;
}

void cSpriteRenderer::CopyDrawBlock(i32 number, const cDrawBlock* block) {
    if (number == 0 || block == nullptr) {
        m_template = cDrawBlock{};
        return;
    }
    m_template = *block;
    m_template.effect = number;
}

void cSpriteRenderer::SetEffect(i32 number, cEffect* effect) {
    if (number < 0 || number >= EFFECT_SLOT_COUNT) {
        // Ownership has already passed to the renderer, so an object without a slot would leak if
        // it were not deleted.
        delete effect;
        return;
    }
    // Storing the object a slot already holds must not delete it; a null effect empties the slot.
    if (m_effects[number] != effect) delete m_effects[number];
    m_effects[number] = effect;
}

void cSpriteRenderer::SetEffectParam(i32 number, const i32 p[5]) {
    if (cEffect* e = GetEffect(number)) e->SetParam(p);
}

cEffect* cSpriteRenderer::GetEffect(i32 number) const {
    return number >= 0 && number < EFFECT_SLOT_COUNT ? m_effects[number] : nullptr;
}

void cSpriteRenderer::Draw(cVisual* visual, i32 x, i32 y, i32 w, i32 h, i32 src_x, i32 src_y) {
    // Effects get a copy, so what they write into the block does not reach the template or the
    // next sprite.
    cDrawBlock block = m_template;
    block.cell_w = m_cell_w;
    block.cell_h = m_cell_h;
    block.x = x;
    block.y = y;
    block.w = w;
    block.h = h;
    block.centre_x = x + w / 2;
    block.centre_y = y + h / 2;

    m_current_effect = GetEffect(block.effect);
    m_current_visual = visual;
    m_current_block = &block;
    if (m_current_effect != nullptr) {
        cEffect* effect = m_current_effect;
        effect->Draw(this, x, y, w, h, src_x, src_y);
        // Advance runs after the drawing, so a step it makes shows from the next draw on.
        effect->Advance(&block);
        if (effect->Animates(&block)) m_animated = true;
    } else {
        cMeshDraw().Draw(this, x, y, w, h, src_x, src_y);
    }
    // The block lives only for this draw.
    m_current_effect = nullptr;
    // The block is a local variable, so the pointer must be cleared before it goes out of scope.
    m_current_block = nullptr;
}

bool cSpriteRenderer::TakeAnimated() {
    const bool animated = m_animated;
    m_animated = false;
    return animated;
}

void cSpriteRenderer::DrawScaled(cVisual* visual, i32 x, i32 y, i32 w, i32 h, i32 src_x, i32 src_y, i32 src_w,
                                 i32 src_h) {
    if (src_w <= 0 || src_h <= 0) return;
    SetCenter(x, y);
    // The rectangle is drawn at source size and the scale does the rest: w 64 from src_w 32 sets
    // 200. This centre and scale remain set for later draws.
    SetScale(scale_percent(w, src_w), scale_percent(h, src_h));
    Draw(visual, x, y, src_w, src_h, src_x, src_y);
}

void cSpriteRenderer::DrawTransformed(cVisual* visual, i32 x, i32 y, i32 w, i32 h, i32 src_x, i32 src_y, i32 u_step,
                                      i32 v_step) {
    m_current_visual = visual;
    // Inside a Draw the block in progress is reused, with the effect's changes to it, and stays
    // current afterwards.
    if (m_current_block != nullptr) {
        cMeshDraw().DrawTransformed(this, x, y, w, h, src_x, src_y, u_step, v_step);
        return;
    }
    // Outside a draw: no effect, and a block taken from the template.
    cDrawBlock block = m_template;
    block.cell_w = m_cell_w;
    block.cell_h = m_cell_h;
    m_current_block = &block;
    cMeshDraw().DrawTransformed(this, x, y, w, h, src_x, src_y, u_step, v_step);
    m_current_block = nullptr;
}
