/*
 * Simulates falling lines in a fixed particle array and draws them as one line list, ignoring the
 * sprite's rectangle. Advance starts, moves and retires particles as p[2] directs; Draw packs the
 * active ones into the line buffer and records their number, which Animates compares with the
 * active count.
 */
#include "graphics/effects/rain.h"

#include <algorithm>
#include <new>

#include "graphics/vbuffer.h"

cEffectRain::cEffectRain() : m_lines(new (std::nothrow) cVBuffer) {
    // Two vertices and two indices a particle, so the buffer holds the full array.
    if (m_lines && !m_lines->Create(2 * RAIN_PARTICLES, 2 * RAIN_PARTICLES, kFvfScreen, 1)) m_lines.reset();
}

cEffectRain::~cEffectRain() = default;

i32 cEffectRain::ActiveCount() const {
    return static_cast<i32>(std::count_if(std::begin(m_particles), std::end(m_particles),
                                          [](const cRainParticle& p) { return p.active != 0; }));
}

void cEffectRain::Advance(cDrawBlock* block) {
    if (block->p[2] == 1) {
        for (cRainParticle& p : m_particles) p.active = 0;
        return;
    }
    if (block->p[2] != 0) return;
    // Particles from n upward are not visited: an active one stays visible but stands still.
    const i32 n = std::clamp(block->p[0], 0, RAIN_PARTICLES);
    for (i32 i = 0; i < n; ++i) {
        cRainParticle& p = m_particles[i];
        if (p.active == 0) {
            // An idle particle has one chance in ten a step, which spreads the starts out.
            if (effect_rand() % 10 != 0) continue;
            // A new drop starts above the screen and first moves with the next step.
            p.active = 1;
            p.length = static_cast<u16>(effect_rand() % 64 + 128);
            p.x = effect_rand() % 640;
            // The lower end starts at y = 0; a length of 128 then falls 64 pixels a step.
            p.y = -p.length;
            p.alpha = static_cast<u16>(effect_rand() % 128);
            p.speed = static_cast<u16>(p.length / 2);
        } else if (p.y > 480) {
            // Only freed here; it can start again from the next step.
            p.active = 0;
        } else {
            p.y += p.speed;
        }
    }
}

void cEffectRain::Draw(cSpriteRenderer* renderer, i32 x, i32 y, i32 w, i32 h, i32 src_x, i32 src_y) {
    m_drawn = 0;
    if (!m_lines || m_lines->GetVerticesScreen() == nullptr || m_lines->GetIndices() == nullptr) return;
    cVertexScreen* v = m_lines->GetVerticesScreen();
    u16* idx = m_lines->GetIndices();
    i32 n = 0;
    for (const cRainParticle& p : m_particles) {
        if (p.active == 0) continue;
        const u32 colour = static_cast<u32>(p.alpha) << 24 | 0xFFFFFFu;
        const float px = static_cast<float>(p.x), py = static_cast<float>(p.y);
        // Active lines are packed from the front, so gaps in the particle array leave none in the
        // buffer.
        v[2 * n] = {px, py, 0.0f, 1.0f, colour, 0.0f, 0.0f};
        v[2 * n + 1] = {px, py + static_cast<float>(p.length), 0.0f, 1.0f, colour, 0.0f, 0.0f};
        idx[2 * n] = static_cast<u16>(2 * n);
        idx[2 * n + 1] = static_cast<u16>(2 * n + 1);
        ++n;
    }
    // Recorded before the buffer calls, so it counts the lines prepared even if an upload then
    // fails.
    m_drawn = n;
    if (!m_lines->SetVertexCount(static_cast<u32>(2 * n)) || !m_lines->SetIndexCount(static_cast<u32>(2 * n))) return;
    if (n == 0) return;
    if (m_lines->SetVertices(v, pf::gfx::D3DLOCK_NOSYSLOCK) && m_lines->SetIndices(idx, pf::gfx::D3DLOCK_NOSYSLOCK) &&
        m_lines->Apply())
        m_lines->DrawLines();
}

bool cEffectRain::Animates(const cDrawBlock* block) const {
    // Falling rain moves on; a cleared or frozen rain changes once more only if the last frame
    // still showed lines that are now gone.
    return block->p[2] == 0 || m_drawn != ActiveCount();
}
