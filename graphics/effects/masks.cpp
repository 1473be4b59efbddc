/*
 * Hides or uncovers parts of a sprite in two ways. The ramp and the iris rewrite the diffuse
 * colour of the mesh vertices, so their shapes are only as fine as the mesh. The fill, the edge
 * fade and the blinds act at draw time, through the visual, the corner colours or several partial
 * draws. Where a sprite is drawn in parts, the source offset moves with the destination, so the
 * picture stays in place.
 */
#include "graphics/effects/masks.h"

#include <algorithm>
#include <cmath>

#include "graphics/sprite_renderer.h"
#include "graphics/vbuffer.h"

namespace {

// A white vertex of alpha a, held to 0..255.
u32 white(i64 a) { return static_cast<u32>(std::clamp<i64>(a, 0, 255)) << 24 | 0xFFFFFFu; }

// How far strip `index` of n has grown at progress p: every strip lags by up to 50 percent.
i64 strip_size(i32 p, i32 strip, i32 index, float stagger) {
    // With 10 strips the stagger is 5, so index 10 has d = 50. At p = 50 it has grown 25 - 50 + 50
    // = 25 percent while index 0 has 50; at p = 100 the lag cancels and the strip is full. The max
    // keeps a strip that has not started at 0.
    const i64 d = static_cast<i64>(static_cast<double>(index) * stagger);
    const i64 v = std::max<i64>(0, p * d / 100 - d + p);
    return v * strip / 100;
}

// Strips of the blinds along `size` pixels; 0 when there are none to draw.
i32 strip_count(i32 size, i32 strip) { return size > 0 ? size / strip + (size % strip != 0) : 0; }

}  // namespace

void cEffectFill::Draw(cSpriteRenderer* r, i32 x, i32 y, i32 w, i32 h, i32 src_x, i32 src_y) {
    // Has to precede the draw, which uses the current visual; it stays null afterwards, as nothing
    // here restores it.
    r->SetCurrentVisual(nullptr);
    effect_plain_draw(r, x, y, w, h, src_x, src_y);
}

void cEffectAlphaRamp::ModifyVertices(cDrawBlock* block, cVBuffer* mesh) {
    u32 count = 0;
    cVertexScreen* v = effect_vertices(mesh, count);
    if (v == nullptr || block->h == 0) return;
    for (u32 k = 0; k < count; ++k) {
        // A vertex 60 pixels below the top of a block 240 high gives 25 percent, hence alpha 25 *
        // 255 / 100 = 63.
        const i64 percent = static_cast<i64>(effect_trunc(v[k].y - static_cast<float>(block->y))) * 100 /
                            block->h;
        // Vertices that scale or rotation carried past the edges stay clear or opaque.
        v[k].diffuse = white(percent * 255 / 100);
    }
}

void cEffectEdgeFade::Draw(cSpriteRenderer* r, i32 x, i32 y, i32 w, i32 h, i32 src_x, i32 src_y) {
    constexpr i32 kStrip = 32;
    if (r->GetCurrentBlock()->p[0] != 0) {
        // The solid part and the fading strip are separate draws, as they need different corner
        // colours.
        if (h > kStrip) {
            effect_all_corners(r, 128, 128, 128, 128);
            effect_plain_draw(r, x, y, w, h - kStrip, src_x, src_y);
        }
        r->SetCornerColor(0, 128, 128, 128, 128);
        r->SetCornerColor(1, 128, 128, 128, 128);
        // Corners 2 and 3 are the bottom pair, so alpha falls from full at the strip's top to
        // nothing at its lower edge.
        r->SetCornerColor(2, 0, 128, 128, 128);
        r->SetCornerColor(3, 0, 128, 128, 128);
        // A sprite shorter than the strip fades over its whole height; at exactly 32 the strip
        // covers it with no offset.
        if (h < kStrip)
            effect_plain_draw(r, x, y, w, h, src_x, src_y);
        else
            effect_plain_draw(r, x, y + h - kStrip, w, kStrip, src_x, src_y + h - kStrip);
        return;
    }
    // With w = 100 the solid part is 68 wide, and the strip starts at x + 68 with the source moved
    // by 68 too.
    if (w > kStrip) {
        effect_all_corners(r, 128, 128, 128, 128);
        effect_plain_draw(r, x, y, w - kStrip, h, src_x, src_y);
    }
    r->SetCornerColor(0, 128, 128, 128, 128);
    r->SetCornerColor(2, 128, 128, 128, 128);
    // For the right edge the clear pair is 1 and 3.
    r->SetCornerColor(1, 0, 128, 128, 128);
    r->SetCornerColor(3, 0, 128, 128, 128);
    if (w < kStrip)
        effect_plain_draw(r, x, y, w, h, src_x, src_y);
    else
        effect_plain_draw(r, x + w - kStrip, y, kStrip, h, src_x + w - kStrip, src_y);
}

void cEffectIris::ModifyVertices(cDrawBlock* block, cVBuffer* mesh) {
    const i32 p0 = block->p[0], p1 = block->p[1];
    // A p0 of 0 leaves the vertices as they came, with no mask.
    if (p0 == 0) return;
    // Centre and full radius (the integer part of the distance to the farthest screen corner).
    struct Centre {
        i32 x, y, radius;
    };
    static constexpr Centre kCentres[3] = {{320, 240, 400}, {0, 0, 800}, {0, 240, 640}};
    // A p[2] outside 0..2 falls back to the screen centre.
    const Centre& c = kCentres[block->p[2] >= 0 && block->p[2] < 3 ? block->p[2] : 0];
    const i64 radius = static_cast<i64>(c.radius) * p0 / 100;
    u32 count = 0;
    cVertexScreen* v = effect_vertices(mesh, count);
    if (v == nullptr) return;
    for (u32 k = 0; k < count; ++k) {
        // Squares in 64 bits: a large scale puts vertices far beyond the screen.
        const i64 dx = static_cast<i64>(effect_trunc(v[k].x)) - c.x;
        const i64 dy = static_cast<i64>(effect_trunc(v[k].y)) - c.y;
        const i64 dist = static_cast<i64>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
        if (dist <= radius) continue;
        // With radius 200, p1 = 50 and dist 225, half of the vertex's own alpha remains. Since
        // dist exceeds radius here, a p1 of 0 cannot reach the division.
        if (dist - radius <= p1) {
            const i64 alpha = (100 - (dist - radius) * 100 / p1) * static_cast<i64>(v[k].diffuse >> 24) / 100;
            v[k].diffuse = white(alpha);
        } else {
            v[k].diffuse = 0;
        }
    }
}

void cEffectBlindV::Draw(cSpriteRenderer* r, i32 x, i32 y, i32 w, i32 h, i32 src_x, i32 src_y) {
    const i32 p = r->GetCurrentBlock()->p[0], s = r->GetCurrentBlock()->p[1];
    if (p == 0) return;
    if (p == 100 || s <= 0) {
        // A strip of no width shows nothing until the wipe is complete.
        if (p >= 100) effect_plain_draw(r, x, y, w, h, src_x, src_y);
        return;
    }
    // A partial last strip counts: w = 100 and s = 32 give 4.
    const i32 n = strip_count(w, s);
    if (n < 1) return;
    const float stagger = static_cast<float>(50.0 / n);
    for (i32 j = 1; j <= n; ++j) {
        const i64 sw = strip_size(p, s, j, stagger);
        // The right edge of strip j stays at (n - j + 1) * s and the left edge moves. For w = 96,
        // s = 32, p = 50 and j = 1, sw is 13 and left is 83.
        const i64 left = static_cast<i64>(n - j + 1) * s - sw;
        effect_plain_draw(r, effect_clamp(x + left), y, effect_clamp(sw), h, effect_clamp(src_x + left), src_y);
    }
}

void cEffectBlindH::ModifyVertices(cDrawBlock* block, cVBuffer* mesh) {
    m_progress = block->p[0];
    m_strip = block->p[1];
}

void cEffectBlindH::Draw(cSpriteRenderer* r, i32 x, i32 y, i32 w, i32 h, i32 src_x, i32 src_y) {
    const i32 p = r->GetCurrentBlock()->p[0], s = r->GetCurrentBlock()->p[1];
    m_progress = p;
    m_strip = s;
    if (p == 0) return;
    if (p == 100 || s <= 0) {
        if (p >= 100) effect_plain_draw(r, x, y, w, h, src_x, src_y);
        return;
    }
    const i32 n = strip_count(h, s);
    if (n < 1) return;
    const float stagger = static_cast<float>(50.0 / n);
    // Counting from 0 gives the top strip no lag; the top edges stay fixed and the heights grow.
    for (i32 i = 0; i < n; ++i) {
        const i64 top = static_cast<i64>(s) * i;
        effect_plain_draw(r, x, effect_clamp(y + top), w, effect_clamp(strip_size(p, s, i, stagger)), src_x,
                          effect_clamp(src_y + top));
    }
}
