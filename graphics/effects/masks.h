#pragma once
// The effects that mask or wipe a sprite: plain, untextured fill, vertical alpha ramp, edge fade,
// iris and the two blinds.
#include "graphics/effects/effect_base.h"

class cEffectPlain : public cEffectBase {};

// The rectangle untextured, in the corner colours.
class cEffectFill : public cEffectBase {
public:
    void Draw(cSpriteRenderer* renderer, i32 x, i32 y, i32 w, i32 h, i32 src_x, i32 src_y) override;
};

// White, transparent at the sprite's top edge and opaque at its bottom.
class cEffectAlphaRamp : public cEffectBase {
public:
    void ModifyVertices(cDrawBlock* block, cVBuffer* mesh) override;
};

// The bottom (p0 != 0) or right (p0 = 0) 32 pixels fading out.
class cEffectEdgeFade : public cEffectBase {
public:
    void Draw(cSpriteRenderer* renderer, i32 x, i32 y, i32 w, i32 h, i32 src_x, i32 src_y) override;
};

// A circle of p0 percent of the full radius about one of three centres (p2), with a soft edge of
// p1 pixels.
class cEffectIris : public cEffectBase {
public:
    void ModifyVertices(cDrawBlock* block, cVBuffer* mesh) override;
};

// Vertical strips of p1 pixels growing leftward with progress p0 percent, the rightmost first.
class cEffectBlindV : public cEffectBase {
public:
    void Draw(cSpriteRenderer* renderer, i32 x, i32 y, i32 w, i32 h, i32 src_x, i32 src_y) override;
};

// Horizontal strips of p1 pixels growing downward with progress p0 percent, the top one first.
class cEffectBlindH : public cEffectBase {
public:
    void ModifyVertices(cDrawBlock* block, cVBuffer* mesh) override;
    void Draw(cSpriteRenderer* renderer, i32 x, i32 y, i32 w, i32 h, i32 src_x, i32 src_y) override;

private:
    i32 m_progress = 0;
    i32 m_strip = 0;
};
