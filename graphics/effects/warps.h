#pragma once
// The effects that warp a sprite by moving the tile mesh's vertices (screen positions, once per
// 256 x 256 tile): waves, ripple, stretch, swirl, twirl and a noisy wave with ghost copies.
#include "graphics/effects/effect_base.h"

// Both axes displaced by p0 pixels along a sine of their own coordinate, p0 degrees a cell.
class cEffectWave : public cEffectBase {
public:
    void ModifyVertices(cDrawBlock* block, cVBuffer* mesh) override;
    void Advance(cDrawBlock* block) override { effect_advance_phase(m_phase, 1.0f); }
    bool Animates(const cDrawBlock* block) const override { return block->p[0] != 0; }
    float Phase() const { return m_phase; }

private:
    float m_phase = 0.0f;
};

// A vertical wave of p0 pixels, p1 degrees a cell, leaving rows at 0 and at the sprite's height.
class cEffectWaveY : public cEffectBase {
public:
    void ModifyVertices(cDrawBlock* block, cVBuffer* mesh) override;
    void Advance(cDrawBlock* block) override { effect_advance_phase(m_phase, 1.0f); }
    bool Animates(const cDrawBlock* block) const override { return block->p[0] != 0; }

private:
    float m_phase = 0.0f;
};

// Rows shifted sideways by a wave of p0 pixels, p1 degrees a cell.
class cEffectWaveX : public cEffectBase {
public:
    void ModifyVertices(cDrawBlock* block, cVBuffer* mesh) override;
    void Advance(cDrawBlock* block) override { effect_advance_phase(m_phase, 1.0f); }
    bool Animates(const cDrawBlock* block) const override { return block->p[0] != 0; }

private:
    float m_phase = 0.0f;
};

// A ripple of amplitude p1 from the sprite's centre, p0 degrees a pixel of distance.
class cEffectRipple : public cEffectBase {
public:
    void ModifyVertices(cDrawBlock* block, cVBuffer* mesh) override;
    void Advance(cDrawBlock* block) override { effect_advance_phase(m_phase, 0.2f); }
    bool Animates(const cDrawBlock* block) const override { return block->p[0] != 0 && block->p[1] != 0; }
    float Phase() const { return m_phase; }

private:
    float m_phase = 0.0f;
};

// Vertices leaning by half of (p0 - 1000, p1 - 1000) times their relative distance from the centre.
class cEffectStretch : public cEffectBase {
public:
    void ModifyVertices(cDrawBlock* block, cVBuffer* mesh) override;
};

// A swirl about the screen point (p0, p1) with a ring ripple of amplitude p2.
class cEffectSwirl : public cEffectBase {
public:
    void ModifyVertices(cDrawBlock* block, cVBuffer* mesh) override;
    void Advance(cDrawBlock* block) override { effect_advance_phase(m_phase, 0.25f); }
    bool Animates(const cDrawBlock* block) const override { return true; }
    float Phase() const { return m_phase; }

private:
    float m_phase = 0.0f;
};

// A twirl of up to p0 degrees about the screen centre, with eight wrap-around copies.
class cEffectTwirl : public cEffectBase {
public:
    void ModifyVertices(cDrawBlock* block, cVBuffer* mesh) override;
    void Draw(cSpriteRenderer* renderer, i32 x, i32 y, i32 w, i32 h, i32 src_x, i32 src_y) override;
};

// A horizontal wave of random phase with up to p2 jittered white ghosts.
class cEffectNoise : public cEffectBase {
public:
    void ModifyVertices(cDrawBlock* block, cVBuffer* mesh) override;
    void Advance(cDrawBlock* block) override;
    void Draw(cSpriteRenderer* renderer, i32 x, i32 y, i32 w, i32 h, i32 src_x, i32 src_y) override;
    bool Animates(const cDrawBlock* block) const override { return true; }

private:
    float m_phase = 0.0f;
    i32 m_ghosts = 1;
};
