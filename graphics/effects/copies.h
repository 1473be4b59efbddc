#pragma once
// The effects that draw a sprite several times with changed colour, position, centre or scale,
// or as mosaic blocks. Centres, scales and corner colours they set stay set in the renderer.
#include "graphics/effects/effect_base.h"

// p0 fading copies growing about the screen centre by p0 x k percent each.
class cEffectZoomEcho : public cEffectBase {
public:
    void Draw(cSpriteRenderer* renderer, i32 x, i32 y, i32 w, i32 h, i32 src_x, i32 src_y) override;
};

// As the zoom echo with p1 copies and steps of (p0 x k) / 2 percent.
class cEffectZoomEcho2 : public cEffectBase {
public:
    void Draw(cSpriteRenderer* renderer, i32 x, i32 y, i32 w, i32 h, i32 src_x, i32 src_y) override;
};

// p0 after-images to the right, k x k x p1 pixels apart.
class cEffectTrail : public cEffectBase {
public:
    void Draw(cSpriteRenderer* renderer, i32 x, i32 y, i32 w, i32 h, i32 src_x, i32 src_y) override;
};

// Copies 1 to p0 pixels out along the four diagonals, each also turned about the screen origin.
class cEffectGlow : public cEffectBase {
public:
    void Draw(cSpriteRenderer* renderer, i32 x, i32 y, i32 w, i32 h, i32 src_x, i32 src_y) override;
};

// A screen-filling grid of copies scaled to p1 x p2 percent.
class cEffectGrid : public cEffectBase {
public:
    void Draw(cSpriteRenderer* renderer, i32 x, i32 y, i32 w, i32 h, i32 src_x, i32 src_y) override;
};

// p0 pairs of copies to the left and right, the farthest first and most opaque.
class cEffectBlurX : public cEffectBase {
public:
    void Draw(cSpriteRenderer* renderer, i32 x, i32 y, i32 w, i32 h, i32 src_x, i32 src_y) override;
};

// Blocks of p0 / 2 pixels (at least 8), each one texel of its top-left source point.
class cEffectMosaic : public cEffectBase {
public:
    void Draw(cSpriteRenderer* renderer, i32 x, i32 y, i32 w, i32 h, i32 src_x, i32 src_y) override;
};
