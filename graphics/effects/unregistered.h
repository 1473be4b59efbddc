#pragma once
// The sprite effects that no effect number uses: graphics start-up registers none of them, and a
// caller that wants one installs it into a free slot of the renderer. A timed colour fade, a
// colour cycle with a vertical wave, a lit 3-D triangle, a random wave, a tiled noise pattern, a
// second plain effect, a pulsing alpha and a tangent bend.
#include <memory>

#include "core/types.h"
#include "graphics/effects/effect_base.h"

class cSpriteBatch;
class cVBuffer;

// The sprite's colour from white to a target over a time (the only effect that takes SetParam).
class cEffectColorFade : public cEffectBase {
public:
    // p[0..2] the target colour, p[3] the duration in ms; the fade starts now.
    void SetParam(const i32 p[5]) override;
    void Advance(cDrawBlock* block) override;
    void Draw(cSpriteRenderer* renderer, i32 x, i32 y, i32 w, i32 h, i32 src_x, i32 src_y) override;
    bool Animates(const cDrawBlock*) const override;

    i32 GetCurrent(int channel) const { return m_current[channel]; }

private:
    i32 m_target[3] = {255, 255, 255};
    i32 m_current[3] = {255, 255, 255};
    u32 m_duration = 0;
    u32 m_start = 0;
};

// Seven colours in turn, one a second, blended over the second, with a vertical wave.
class cEffectRainbow : public cEffectBase {
public:
    void ModifyVertices(cDrawBlock* block, cVBuffer* mesh) override;
    void Advance(cDrawBlock* block) override;
    void Draw(cSpriteRenderer* renderer, i32 x, i32 y, i32 w, i32 h, i32 src_x, i32 src_y) override;
    bool Animates(const cDrawBlock*) const override { return true; }

    i32 GetIndexA() const { return m_index_a; }
    i32 GetCurrent(int channel) const { return m_current[channel]; }

private:
    i32 m_index_a = 0;
    i32 m_index_b = 1;
    i32 m_phase = 0;
    i32 m_current[3] = {255, 255, 255};
    bool m_started = false;
    u32 m_last_step = 0;
};

// A lit, rotating 3-D triangle drawn in place of the sprite through the 3-D layer.
class cEffectGlass : public cEffectBase {
public:
    cEffectGlass();
    ~cEffectGlass() override;
    // Fills the effect's own buffer with the triangle (its arguments are not used).
    void ModifyVertices(cDrawBlock* block, cVBuffer* mesh) override;
    void Draw(cSpriteRenderer* renderer, i32 x, i32 y, i32 w, i32 h, i32 src_x, i32 src_y) override;
    bool Animates(const cDrawBlock*) const override { return true; }

    cVBuffer* GetBuffer() const { return m_buffer.get(); }
    float GetAngle() const { return m_angle; }

private:
    std::unique_ptr<cVBuffer> m_buffer;
    float m_angle = 0.0f;
};

// A horizontal wave whose amplitude and frequency change at random every frame.
class cEffectJitter : public cEffectBase {
public:
    void ModifyVertices(cDrawBlock* block, cVBuffer* mesh) override;
    void Advance(cDrawBlock* block) override;
    bool Animates(const cDrawBlock*) const override { return true; }

private:
    float m_phase = 0.0f;
    float m_amplitude = 1.0f;
    float m_frequency = 1.0f;
};

// The whole screen in 64 x 64 tiles, all showing one random block of the picture.
class cEffectTileNoise : public cEffectBase {
public:
    cEffectTileNoise();
    ~cEffectTileNoise() override;
    void Advance(cDrawBlock* block) override;
    void Draw(cSpriteRenderer* renderer, i32 x, i32 y, i32 w, i32 h, i32 src_x, i32 src_y) override;
    bool Animates(const cDrawBlock*) const override { return true; }

    i32 GetSourceX() const { return m_source_x; }
    i32 GetSourceY() const { return m_source_y; }

private:
    std::unique_ptr<cSpriteBatch> m_batch;
    i32 m_source_x = 0;
    i32 m_source_y = 0;
};

class cEffectPlainB : public cEffectBase {};

// Alpha swinging between 49 and 101 (p0 = 1 restarts it, p0 = 0 runs it).
class cEffectPulse : public cEffectBase {
public:
    void Advance(cDrawBlock* block) override;
    void Draw(cSpriteRenderer* renderer, i32 x, i32 y, i32 w, i32 h, i32 src_x, i32 src_y) override;
    bool Animates(const cDrawBlock* block) const override { return block->p[0] == 0; }

    i32 GetLevel() const { return m_level; }

private:
    i32 m_level = 0;
    i32 m_direction = 1;
};

// A tangent bulge about the block centre by p1 (rows) and p2 (distance from the centre).
class cEffectBend : public cEffectBase {
public:
    void ModifyVertices(cDrawBlock* block, cVBuffer* mesh) override;
};
