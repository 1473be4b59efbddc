#pragma once
// What the registered sprite effects share: a base whose operations do nothing but the plain draw,
// the helpers they draw and read vertices with, and the program's one random generator.
#include "core/types.h"
#include "graphics/draw_block.h"
#include "graphics/effect.h"

class cSpriteRenderer;
struct cVertexScreen;

// Degrees to radians as the effects have always turned them (pi taken as 3.14159).
inline constexpr double kEffectDegToRad = 0.01745327777777778;

class cEffectBase : public cEffect {
public:
    void SetParam(const i32 p[5]) override {}
    void ModifyVertices(cDrawBlock* block, cVBuffer* mesh) override {}
    void Advance(cDrawBlock* block) override {}
    // The plain draw.
    void Draw(cSpriteRenderer* renderer, i32 x, i32 y, i32 w, i32 h, i32 src_x, i32 src_y) override;
};

// The tile mesh with the renderer's current state.
void effect_plain_draw(cSpriteRenderer* renderer, i32 x, i32 y, i32 w, i32 h, i32 src_x, i32 src_y);
// All four corners, on the scale where 128 is full.
void effect_all_corners(cSpriteRenderer* renderer, i32 a, i32 r, i32 g, i32 b);
// The mesh's vertices and their count; null when there are none to change.
cVertexScreen* effect_vertices(cVBuffer* mesh, u32& count);
// A float truncated toward zero, held within the i32 range (non-finite values give 0).
i32 effect_trunc(double v);
// A sum or product of script values that cannot overflow.
i32 effect_clamp(i64 v);
// 0..32767 from the program's one generator, which the script thread shares; each call takes one
// step even when both threads draw at once, and a seed makes the sequence repeatable.
i32 effect_rand();
// Adds `step` to a phase and brings it back below 360.
void effect_advance_phase(float& phase, float step);
