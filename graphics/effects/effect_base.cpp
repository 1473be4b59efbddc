/*
 * Gives the sprite effects their default drawing and the numeric and vertex helpers they share. An
 * effect that does not override Draw ends in effect_plain_draw, which draws the tile mesh with the
 * renderer's current state.
 */
#include "graphics/effects/effect_base.h"

#include <cmath>

#include "graphics/mesh_draw.h"
#include "graphics/sprite_renderer.h"
#include "graphics/vbuffer.h"
#include "platform/os/rand.h"

void cEffectBase::Draw(cSpriteRenderer* r, i32 x, i32 y, i32 w, i32 h, i32 src_x, i32 src_y) {
    effect_plain_draw(r, x, y, w, h, src_x, src_y);
}

void effect_plain_draw(cSpriteRenderer* r, i32 x, i32 y, i32 w, i32 h, i32 src_x, i32 src_y) {
    cMeshDraw().Draw(r, x, y, w, h, src_x, src_y);
}

void effect_all_corners(cSpriteRenderer* r, i32 a, i32 red, i32 g, i32 b) {
    for (i32 k = 0; k < 4; ++k) r->SetCornerColor(k, a, red, g, b);
}

cVertexScreen* effect_vertices(cVBuffer* mesh, u32& count) {
    // Zeroed first, so a loop over count does nothing when null comes back.
    count = 0;
    if (mesh == nullptr || mesh->GetVerticesScreen() == nullptr || mesh->GetVertexCount() == 0) return nullptr;
    count = mesh->GetVertexCount();
    return mesh->GetVerticesScreen();
}

i32 effect_trunc(double v) {
    // The range is tested before the cast, because converting an out-of-range double to an integer
    // is undefined.
    if (!std::isfinite(v)) return 0;
    if (v <= -2147483648.0) return INT32_MIN;
    if (v >= 2147483647.0) return INT32_MAX;
    return static_cast<i32>(v);
}

i32 effect_clamp(i64 v) { return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : static_cast<i32>(v); }

i32 effect_rand() { return pf::rand(); }

void effect_advance_phase(float& phase, float step) {
    // One subtraction suffices for a phase below 360 and a step up to 360: 350 + 32 = 382 becomes
    // 22.
    phase += step;
    if (phase >= 360.0f) phase -= 360.0f;
}
