#pragma once
// Falling rain lines drawn in place of the sprite: up to 400 particles in one line list.
#include <memory>

#include "graphics/effects/effect_base.h"

class cVBuffer;

inline constexpr i32 RAIN_PARTICLES = 400;

struct cRainParticle {
    u8 active;
    i32 x, y;  // top end of the line, screen pixels
    u16 speed;  // pixels a step
    u16 length;
    u16 alpha;  // 0..127
};

class cEffectRain : public cEffectBase {
public:
    // The line buffer needs the device; without it the effect draws nothing.
    cEffectRain();
    ~cEffectRain() override;

    // p2 = 0: particles 0 .. p0 - 1 start and fall; p2 = 1: all stop; otherwise they stand still.
    void Advance(cDrawBlock* block) override;
    void Draw(cSpriteRenderer* renderer, i32 x, i32 y, i32 w, i32 h, i32 src_x, i32 src_y) override;
    bool Animates(const cDrawBlock* block) const override;

    const cRainParticle& Particle(i32 k) const { return m_particles[k]; }
    i32 ActiveCount() const;

private:
    cRainParticle m_particles[RAIN_PARTICLES] = {};
    std::unique_ptr<cVBuffer> m_lines;
    i32 m_drawn = 0;  // lines of the last draw
};
