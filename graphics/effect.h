#pragma once
// The interface of a sprite effect. The renderer hands a sprite whose effect slot holds an object
// to the object's Draw and then advances it one step; the tile mesh lets the current effect move
// or recolour each tile's vertices before they are uploaded.
#include "core/types.h"

class cSpriteRenderer;
class cVBuffer;
struct cDrawBlock;

class cEffect {
public:
    virtual ~cEffect() = default;
    // Five values from the script's effect-parameter command.
    virtual void SetParam(const i32 p[5]) = 0;
    // The current tile's vertices, in screen positions after rotation and scale.
    virtual void ModifyVertices(cDrawBlock* block, cVBuffer* mesh) = 0;
    virtual void Advance(cDrawBlock* block) = 0;
    virtual void Draw(cSpriteRenderer* renderer, i32 x, i32 y, i32 w, i32 h, i32 src_x, i32 src_y) = 0;
    // Asked right after Advance: whether the sprite would look different in the next frame even
    // if nothing else changed (a phase that moves on, falling particles). The frame loop keeps
    // drawing while any drawn effect says so.
    virtual bool Animates(const cDrawBlock* block) const { return false; }
};
