/*
 * Bends a sprite by moving the vertices of its mesh, leaving their colours and texture coordinates
 * alone. Each ModifyVertices takes its strengths from the block's p values and does nothing when
 * there are no vertices. The waves shift a coordinate by the sine of a coordinate; ripple,
 * stretch, swirl and twirl work from the distance to a centre. Where m_phase is used it shifts the
 * pattern, and the noise sets it at random in its own Advance. Twirl and noise also draw the
 * sprite several times.
 */
#include "graphics/effects/warps.h"

#include <cmath>
#include <cstring>

#include "graphics/math.h"
#include "graphics/sprite_renderer.h"
#include "graphics/vbuffer.h"

namespace {

// p x sin((coord / cell x step + phase) degrees): the coordinate in cells, the sine in double.
double wave(i32 amplitude, float coord, i32 cell, i32 step, float phase) {
    // A coordinate of 64 with cell 32, step 30 and phase 30 gives 90 degrees, so the result is
    // about the full amplitude.
    const float angle = coord / static_cast<float>(cell) * static_cast<float>(step) + phase;
    return amplitude * std::sin(angle * kEffectDegToRad);
}

// Adds in double and rounds to float once.
float shifted(float v, double by) { return static_cast<float>(v + by); }

// wave() at the coordinates of one tile's vertices, each distinct coordinate worked out once: the
// mesh's columns share their x and its rows their y. Values are told apart by their bits, so each
// is the result of wave() for exactly that coordinate.
class cWaveMemo {
public:
    cWaveMemo(i32 amplitude, i32 cell, i32 step, float phase)
        : m_amplitude(amplitude), m_cell(cell), m_step(step), m_phase(phase) {}
    double at(float coord) {
        u32 bits;
        std::memcpy(&bits, &coord, sizeof bits);
        // Bit 32 is set in every stored key, so the coordinate 0.0, whose bits are all zero,
        // cannot match an empty slot.
        const u64 key = u64{1} << 32 | bits;
        // The multiplication spreads the bits and the shift keeps the top 6 as the slot number.
        // Two coordinates that meet in one slot replace each other, which costs a recalculation
        // but never a wrong value.
        Slot& slot = m_slots[(bits * 2654435761u) >> (32 - kSlotBits)];
        if (slot.key != key) slot = {key, wave(m_amplitude, coord, m_cell, m_step, m_phase)};
        return slot.value;
    }

private:
    static constexpr int kSlotBits = 6;
    struct Slot {
        u64 key;  // 0: empty
        double value;
    };
    i32 m_amplitude, m_cell, m_step;
    float m_phase;
    Slot m_slots[1 << kSlotBits] = {};
};

// The distance of two integer points, squares in 64 bits.
double int_distance(i64 dx, i64 dy) { return std::sqrt(static_cast<double>(dx * dx + dy * dy)); }

}  // namespace

void cEffectWave::ModifyVertices(cDrawBlock* block, cVBuffer* mesh) {
    u32 count = 0;
    cVertexScreen* v = effect_vertices(mesh, count);
    if (v == nullptr) return;
    const i32 p0 = block->p[0];
    // A memo is valid for one amplitude, cell, step and phase, so it lives only for this call.
    // Here p0 is both the amplitude and the degrees per cell.
    cWaveMemo across(p0, block->cell_w, p0, m_phase), down(p0, block->cell_h, p0, m_phase);
    for (u32 k = 0; k < count; ++k) {
        const float x = v[k].x, y = v[k].y;
        // The x shift depends on x alone and the y shift on y alone, so columns and rows stay
        // straight and are only squeezed or spread.
        v[k].x = shifted(x, across.at(x));
        v[k].y = shifted(y, down.at(y));
    }
}

void cEffectWaveY::ModifyVertices(cDrawBlock* block, cVBuffer* mesh) {
    u32 count = 0;
    cVertexScreen* v = effect_vertices(mesh, count);
    if (v == nullptr) return;
    const float bottom = static_cast<float>(block->h);
    cWaveMemo down(block->p[0], block->cell_h, block->p[1], m_phase);
    for (u32 k = 0; k < count; ++k) {
        const float y = v[k].y;
        // Holds vertices exactly at 0 or at the block's height, so those edges stay straight.
        if (y == 0.0f || y == bottom) continue;
        v[k].y = shifted(y, down.at(y));
    }
}

void cEffectWaveX::ModifyVertices(cDrawBlock* block, cVBuffer* mesh) {
    u32 count = 0;
    cVertexScreen* v = effect_vertices(mesh, count);
    if (v == nullptr) return;
    cWaveMemo down(block->p[0], block->cell_h, block->p[1], m_phase);
    // The shift comes from y, so whole rows slide sideways; no edge is held, and the sprite's
    // sides follow the wave.
    for (u32 k = 0; k < count; ++k) v[k].x = shifted(v[k].x, down.at(v[k].y));
}

void cEffectRipple::ModifyVertices(cDrawBlock* block, cVBuffer* mesh) {
    u32 count = 0;
    cVertexScreen* v = effect_vertices(mesh, count);
    if (v == nullptr) return;
    const i32 p0 = block->p[0], p1 = block->p[1];
    if (p1 == 0) return;
    const float cx = static_cast<float>(block->centre_x), cy = static_cast<float>(block->centre_y);
    // Distance from the centre to the block's top-left corner. It makes q 0 at the centre and 1 at
    // that corner, so the displacement grows outward.
    const double radius =
        int_distance(static_cast<i64>(block->centre_x) - block->x, static_cast<i64>(block->centre_y) - block->y);
    for (u32 k = 0; k < count; ++k) {
        const float dx = v[k].x - cx, dy = v[k].y - cy;
        const double d = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
        const double q = radius != 0.0 ? d / radius : 0.0;
        // With p0 = 0 the angle is a fixed 1 degree, an even push of about 0.017 * p1 without
        // rings. Otherwise p0 is the degrees per pixel of distance.
        const double a = p0 == 0 ? p1 * std::sin(kEffectDegToRad) : p1 * std::sin((d + m_phase) * p0 * kEffectDegToRad);
        if (a == 0.0) continue;
        // The sign follows the side of the centre: a positive a pushes outward on both axes, a
        // negative one pulls inward.
        v[k].x = static_cast<float>(cx + dx + a * q * (dx > 0 ? 1 : -1));
        v[k].y = static_cast<float>(cy + dy + a * q * (dy > 0 ? 1 : -1));
    }
}

void cEffectStretch::ModifyVertices(cDrawBlock* block, cVBuffer* mesh) {
    u32 count = 0;
    cVertexScreen* v = effect_vertices(mesh, count);
    if (v == nullptr) return;
    const float cx = static_cast<float>(block->centre_x), cy = static_cast<float>(block->centre_y);
    // Measured from the centre to the screen origin, not to the block's corner as in the ripple.
    const double radius = int_distance(block->centre_x, block->centre_y);
    // 1000 is neutral: p[0] = 1200 gives ax = 100, which moves a vertex one radius away 100 pixels
    // right, while one at the centre stays.
    const double ax = (block->p[0] - 1000) * 0.5, ay = (block->p[1] - 1000) * 0.5;
    for (u32 k = 0; k < count; ++k) {
        const float dx = v[k].x - cx, dy = v[k].y - cy;
        const double d = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
        const double q = radius != 0.0 ? d / radius : 0.0;
        v[k].x = static_cast<float>(ax * q + dx + cx);
        v[k].y = static_cast<float>(ay * q + dy + cy);
    }
}

void cEffectSwirl::ModifyVertices(cDrawBlock* block, cVBuffer* mesh) {
    u32 count = 0;
    cVertexScreen* v = effect_vertices(mesh, count);
    if (v == nullptr) return;
    const i32 p0 = block->p[0], p1 = block->p[1], p2 = block->p[2];
    // The centre is the point (p0, p1) on the screen, not the block's own centre.
    const double radius = int_distance(static_cast<i64>(p0) - block->x, static_cast<i64>(p1) - block->y);
    const double turn_x = std::sin(m_phase * kEffectDegToRad), turn_y = std::cos(m_phase * kEffectDegToRad);
    for (u32 k = 0; k < count; ++k) {
        const float dx = v[k].x - static_cast<float>(p0), dy = v[k].y - static_cast<float>(p1);
        const double d = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
        // A centre on the sprite's top-left corner has no radius: the circling is then full everywhere.
        const double q = radius != 0.0 ? d / radius : 0.0;
        // The factor is 16 degrees in radians, so a ring repeats every 22.5 pixels of distance.
        const double s = p2 * std::sin(d * 0.27925244444444447);
        // The circling offset is 32 * f * f: 32 pixels at the centre, 8 at half the radius and 0
        // at the radius.
        const double f = 1.0 - q, g = 32.0 * f;
        const double x1 = turn_x * g * f + dx, y1 = turn_y * g * f + dy;
        // Weighted by q, so the rings vanish at the centre, where the circling is strongest. Their
        // signs below come from the position after the circling.
        const double t = s * q;
        v[k].x = static_cast<float>(t * (x1 < 0 ? -1 : 1) + x1 + p0);
        v[k].y = static_cast<float>(t * (y1 < 0 ? -1 : 1) + y1 + p1);
    }
}

void cEffectTwirl::ModifyVertices(cDrawBlock* block, cVBuffer* mesh) {
    u32 count = 0;
    cVertexScreen* v = effect_vertices(mesh, count);
    if (v == nullptr) return;
    for (u32 k = 0; k < count; ++k) {
        float dx = v[k].x - 320.0f, dy = v[k].y - 240.0f;
        const double d = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
        // 400 is half the screen's diagonal.
        const double q = d <= 400.0 ? d / 400.0 : 1.0;
        // The turn grows with distance: p[0] = 90 gives 45 degrees at 200 pixels from the screen
        // centre and the full 90 from 400 outward.
        rotate_z_deg(static_cast<float>(block->p[0] * q), &dx, &dy);
        v[k].x = dx + 320.0f;
        v[k].y = dy + 240.0f;
    }
}

void cEffectTwirl::Draw(cSpriteRenderer* r, i32 x, i32 y, i32 w, i32 h, i32 src_x, i32 src_y) {
    // The neighbours fill in what the twirl carries off the screen.
    static constexpr i32 kOffsets[9][2] = {{0, 0},      {-640, 0},   {640, 0},   {0, -480},  {0, 480},
                                           {-640, -480}, {640, -480}, {-640, 480}, {640, 480}};
    // The first offset draws the sprite in place, the others one 640 x 480 screen away on each
    // side and corner.
    for (const auto& o : kOffsets) effect_plain_draw(r, x + o[0], y + o[1], w, h, src_x, src_y);
}

void cEffectNoise::ModifyVertices(cDrawBlock* block, cVBuffer* mesh) {
    // Stored ahead of the vertex check, so Draw gets the ghost number even from a call without
    // vertices.
    m_ghosts = block->p[2];
    u32 count = 0;
    cVertexScreen* v = effect_vertices(mesh, count);
    if (v == nullptr) return;
    cWaveMemo down(block->p[0], block->cell_h, block->p[1], m_phase);
    for (u32 k = 0; k < count; ++k) {
        // Vertices on the left and right screen edges are held.
        if (v[k].x == 0.0f || v[k].x == 640.0f) continue;
        v[k].x = shifted(v[k].x, down.at(v[k].y));
    }
}

// A fresh random phase makes the wave jump instead of travel.
void cEffectNoise::Advance(cDrawBlock* block) { m_phase = static_cast<float>(effect_rand() % 360); }

void cEffectNoise::Draw(cSpriteRenderer* r, i32 x, i32 y, i32 w, i32 h, i32 src_x, i32 src_y) {
    // No ghosts asked for still makes one.
    const i32 ghosts = m_ghosts > 0 ? m_ghosts : 1;
    // Three ghosts asked for give one to three in a frame.
    const i32 count = effect_rand() % ghosts + 1;
    effect_plain_draw(r, x, y, w, h, src_x, src_y);
    // The value is dropped, but the call moves the shared generator on; removing it would change
    // all later numbers of a seeded run.
    effect_rand();
    for (i32 k = 0; k < count; ++k) {
        // The spread grows with k: k = 0 gives offsets of -2..1, k = 4 gives -4..1.
        const i32 half = k / 2;
        const i32 m = half + 4;
        const i32 ox = effect_rand() % m - half - 2;
        const i32 oy = effect_rand() % m - half - 2;
        // Set after the plain draw, which keeps its own colours. A ghost fades from half alpha at
        // the top to an eighth at the bottom.
        r->SetCornerColor(0, 64, 255, 255, 255);
        r->SetCornerColor(1, 64, 255, 255, 255);
        r->SetCornerColor(2, 16, 255, 255, 255);
        r->SetCornerColor(3, 16, 255, 255, 255);
        effect_plain_draw(r, x + ox, y + oy, w, h, src_x, src_y);
    }
}
