/*
 * Each Draw here turns one sprite into a series of draws. The parameters come from the renderer's
 * current block; a loop then sets corner colours, centre or scale and hands each copy to
 * effect_plain_draw, or to cMeshDraw for the mosaic. Positions that could leave the 32-bit range
 * are computed in 64 bits and clamped. Since the copies share the renderer's state, the order of
 * the setting calls and draws matters.
 */
#include "graphics/effects/copies.h"

#include <algorithm>

#include "graphics/math.h"
#include "graphics/mesh_draw.h"
#include "graphics/sprite_renderer.h"

namespace {

const cDrawBlock& block_of(const cSpriteRenderer* r) { return *r->GetCurrentBlock(); }

// Copies k = 0..count-1 about the screen centre, the scale growing by step(k) before each; from
// the fifth copy on the alpha has reached 0, so those copies only add to the scale.
template <class Step>
void zoom_echo(cSpriteRenderer* r, i32 count, Step step, i32 x, i32 y, i32 w, i32 h, i32 src_x, i32 src_y) {
    for (i32 k = 0; k < count; ++k) {
        r->SetCenter(320, 240);
        const i32 alpha = effect_clamp(128 - 32 * static_cast<i64>(k));
        effect_all_corners(r, alpha, 128, 128, 128);
        // Steps add up: with p0 = 10 the zoom echo adds 0, 10, 20 and 30, so the fourth copy is 60
        // percent larger than the starting scale.
        const i32 s = effect_clamp(step(k));
        r->AddScale(s, s);
        if (alpha > 0) effect_plain_draw(r, x, y, w, h, src_x, src_y);
    }
}

}  // namespace

void cEffectZoomEcho::Draw(cSpriteRenderer* r, i32 x, i32 y, i32 w, i32 h, i32 src_x, i32 src_y) {
    const i32 p0 = block_of(r).p[0];
    zoom_echo(r, p0, [p0](i32 k) { return static_cast<i64>(p0) * k; }, x, y, w, h, src_x, src_y);
}

void cEffectZoomEcho2::Draw(cSpriteRenderer* r, i32 x, i32 y, i32 w, i32 h, i32 src_x, i32 src_y) {
    const i32 p0 = block_of(r).p[0];
    // The product is halved after multiplying, so odd values lose only the last half: p0 = 5 gives
    // steps 0, 2, 5, 7.
    zoom_echo(r, block_of(r).p[1], [p0](i32 k) { return static_cast<i64>(p0) * k / 2; }, x, y, w, h, src_x, src_y);
}

void cEffectTrail::Draw(cSpriteRenderer* r, i32 x, i32 y, i32 w, i32 h, i32 src_x, i32 src_y) {
    const i32 n = block_of(r).p[0], p1 = block_of(r).p[1];
    for (i32 k = 0; k < n; ++k) {
        const i64 xk = x + static_cast<i64>(k) * k * p1;
        // Past the right edge of the 640-pixel screen; with a positive p1 later copies lie further
        // right still.
        if (xk > 640) break;
        // For n = 4 the alphas are 128, 48, 32 and 16. The loop body runs only for n of 1 or more,
        // so the division is defined.
        effect_all_corners(r, k == 0 ? 128 : 64 - (64 / n) * k, 128, 128, 128);
        effect_plain_draw(r, effect_clamp(xk), y, w, h, src_x, src_y);
    }
}

// Makes 16 x p0 draws: four diagonals, p0 distances and four quarter turns. With p0 = 0 the sprite
// is drawn four times in place, and a negative p0 draws nothing.
void cEffectGlow::Draw(cSpriteRenderer* r, i32 x, i32 y, i32 w, i32 h, i32 src_x, i32 src_y) {
    static constexpr i32 kDirections[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    const i32 n = block_of(r).p[0];
    if (n < 0) return;
    for (i32 i = 0; i < 4; ++i) {
        if (n == 0) {
            effect_plain_draw(r, x, y, w, h, src_x, src_y);
            continue;
        }
        for (i32 j = n; j >= 1; --j) {
            const float px = static_cast<float>(x + static_cast<i64>(kDirections[i][0]) * j);
            const float py = static_cast<float>(y + static_cast<i64>(kDirections[i][1]) * j);
            for (i32 m = 0; m < 4; ++m) {
                float qx = px, qy = py;
                rotate_z_deg(static_cast<float>(90 * m), &qx, &qy);
                // Fades with both turn and diagonal: the first diagonal has alphas 128, 64, 42,
                // 32, the last 32, 16, 10, 8.
                effect_all_corners(r, (128 / (m + 1)) / (i + 1), 128, 128, 128);
                effect_plain_draw(r, effect_trunc(qx), effect_trunc(qy), w, h, src_x, src_y);
            }
        }
    }
}

void cEffectGrid::Draw(cSpriteRenderer* r, i32 x, i32 y, i32 w, i32 h, i32 src_x, i32 src_y) {
    const i32 p1 = block_of(r).p[1], p2 = block_of(r).p[2];
    i32 cell_w = w, cell_h = h;
    scale_point_percent(0, 0, &cell_w, &cell_h, p1, p2);
    // A cell of no size would divide by zero; such a grid shows nothing.
    if (cell_w <= 0 || cell_h <= 0) return;
    // Two spare cells each way let the grid overlap the screen edges. For w = 640 and a cell of
    // 160 there are 6 columns, starting at 320 - 480 - 80 = -240 and reaching 720.
    const i32 cols = w / cell_w + 2, rows = h / cell_h + 2;
    const i64 x0 = 320 - static_cast<i64>(cols) * cell_w / 2 - cell_w / 2;
    const i64 y0 = 240 - static_cast<i64>(rows) * cell_h / 2 - cell_h / 2;
    for (i32 c = 0; c < cols; ++c) {
        for (i32 row = 0; row < rows; ++row) {
            const i32 cx = effect_clamp(x0 + static_cast<i64>(c) * cell_w);
            const i32 cy = effect_clamp(y0 + static_cast<i64>(row) * cell_h);
            r->SetCenter(cx, cy);
            r->SetScale(p1, p2);
            effect_plain_draw(r, cx, cy, w, h, src_x, src_y);
        }
    }
}

// For n = 4 the pairs have alphas 128, 96, 64, 32 at offsets 10, 7, 5, 2. Zero is handled apart
// because the alpha step divides by n.
void cEffectBlurX::Draw(cSpriteRenderer* r, i32 x, i32 y, i32 w, i32 h, i32 src_x, i32 src_y) {
    const i32 n = block_of(r).p[0];
    if (n < 0) return;
    if (n == 0) {
        effect_plain_draw(r, x, y, w, h, src_x, src_y);
        return;
    }
    const i32 step = 128 / n;
    for (i32 k = n; k >= 1; --k) {
        const i32 a = step * k;
        const i32 offset = effect_clamp(static_cast<i64>(k) * (n + 1) / 2);
        effect_all_corners(r, a, 128, 128, 128);
        effect_plain_draw(r, effect_clamp(static_cast<i64>(x) + offset), y, w, h, src_x, src_y);
        effect_all_corners(r, a, 128, 128, 128);
        effect_plain_draw(r, effect_clamp(static_cast<i64>(x) - offset), y, w, h, src_x, src_y);
    }
}

void cEffectMosaic::Draw(cSpriteRenderer* r, i32 x, i32 y, i32 w, i32 h, i32 src_x, i32 src_y) {
    if (w <= 0 || h <= 0) return;
    const i32 c = std::max(8, block_of(r).p[0] / 2);
    // The extra row and column cover the remainder: w = 100 with blocks of 16 needs 7 columns,
    // reaching 112.
    const i32 rows = h / c + 1, cols = w / c + 1;
    // This effect moves no vertex, so when it is the one the mesh would hand each block to, the
    // blocks can go to the device together.
    if (r->GetCurrentEffect() == this) {
        cMeshDraw().DrawBlocks(r, x, y, c, c - 1, cols, rows, src_x, src_y);
        return;
    }
    // With another effect current, blocks go one at a time so that it can change each one's
    // vertices.
    for (i32 row = 0; row < rows; ++row)
        for (i32 k = 0; k < cols; ++k)
            cMeshDraw().DrawTransformed(r, x + k * c, y + row * c, c - 1, c - 1, src_x + k * c, src_y + row * c, 1,
                                        1);
}
