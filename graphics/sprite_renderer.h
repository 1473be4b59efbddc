#pragma once
// cSpriteRenderer: draws one rectangle of a picture onto the screen per call, through the effect
// of the draw block's number or the plain tile mesh. It keeps the state the frame passes set before
// each sprite (centre, rotation, scale, texel offset, corner colours, draw block), the 100 effect
// slots, and the one mesh buffer every tile is built in.
#include "core/types.h"
#include "graphics/draw_block.h"

class cEffect;
class cVBuffer;
class cVisual;

inline constexpr i32 EFFECT_SLOT_COUNT = 100;
// The mesh holds one full 256 x 256 tile at 16-pixel cells.
inline constexpr u32 MESH_VERTEX_COUNT = 289;
inline constexpr u32 MESH_INDEX_COUNT = 1536;

struct cRendererCorner {
    i16 a, r, g, b;  // already doubled and clamped to 0..255
    u32 packed;      // A << 24 | R << 16 | G << 8 | B
};

class cSpriteRenderer {
public:
    cSpriteRenderer();
    ~cSpriteRenderer();
    cSpriteRenderer(const cSpriteRenderer&) = delete;
    cSpriteRenderer& operator=(const cSpriteRenderer&) = delete;

    bool CreateMesh();
    // Refuses a cell whose full-tile grid would not fit in the mesh buffer.
    void SetCellSize(i32 width, i32 height);
    void SetCenter(i32 x, i32 y);
    void SetRotation(i32 x, i32 y, i32 z);
    void SetScale(i32 x, i32 y);
    // Adds to the scale, held within the i32 range.
    void AddScale(i32 dx, i32 dy);
    void SetTexelOffset(i32 u, i32 v);
    // Channels on the scale where 128 is full; each is stored doubled and clamped to 0..255.
    void SetCornerColor(i32 corner, i32 a, i32 r, i32 g, i32 b);
    // Channels already on the 0..255 scale: clamped, not doubled.
    void SetCornerColorFinal(i32 corner, i32 a, i32 r, i32 g, i32 b);
    void SetDrawBlock(i32 number, const i32 params[DRAW_BLOCK_PARAMS]);
    void CopyDrawBlock(i32 number, const cDrawBlock* block);
    // The renderer owns the object from then on (also when the number is outside the slots).
    void SetEffect(i32 number, cEffect* effect);
    void SetEffectParam(i32 number, const i32 p[5]);

    void Draw(cVisual* visual, i32 x, i32 y, i32 w, i32 h, i32 src_x, i32 src_y);
    void DrawScaled(cVisual* visual, i32 x, i32 y, i32 w, i32 h, i32 src_x, i32 src_y, i32 src_w, i32 src_h);
    void DrawTransformed(cVisual* visual, i32 x, i32 y, i32 w, i32 h, i32 src_x, i32 src_y, i32 u_step,
                         i32 v_step);

    // The state the tile mesh and the effects read and change.
    cEffect* GetEffect(i32 number) const;
    cVBuffer* GetMesh() const { return m_mesh; }
    i32 GetCellWidth() const { return m_cell_w; }
    i32 GetCellHeight() const { return m_cell_h; }
    i32 GetCenterX() const { return m_centre_x; }
    i32 GetCenterY() const { return m_centre_y; }
    i32 GetRotationX() const { return m_rot_x; }
    i32 GetRotationY() const { return m_rot_y; }
    i32 GetRotationZ() const { return m_rot_z; }
    i32 GetScaleX() const { return m_scale_x; }
    i32 GetScaleY() const { return m_scale_y; }
    float GetTexelOffsetU() const { return m_tu; }
    float GetTexelOffsetV() const { return m_tv; }
    const cRendererCorner& GetCorner(i32 k) const { return m_corner[k]; }
    const cDrawBlock& GetDrawBlockTemplate() const { return m_template; }
    cEffect* GetCurrentEffect() const { return m_current_effect; }
    cVisual* GetCurrentVisual() const { return m_current_visual; }
    void SetCurrentVisual(cVisual* visual) { m_current_visual = visual; }
    // The block of the draw in progress; null between draws.
    cDrawBlock* GetCurrentBlock() const { return m_current_block; }
    // True when an effect drawn since the last call changes by itself from frame to frame, so the
    // next frame must be drawn even when nothing else changed; clears the mark. Render thread.
    bool TakeAnimated();

private:
    cDrawBlock m_template{};
    cEffect* m_effects[EFFECT_SLOT_COUNT] = {};
    cVBuffer* m_mesh = nullptr;
    i32 m_cell_w = 16, m_cell_h = 16;
    i32 m_centre_x = 320, m_centre_y = 240;
    i32 m_rot_x = 0, m_rot_y = 0, m_rot_z = 0;
    i32 m_scale_x = 100, m_scale_y = 100;
    float m_tu = 0.0f, m_tv = 0.0f;
    cEffect* m_current_effect = nullptr;
    cVisual* m_current_visual = nullptr;
    cDrawBlock* m_current_block = nullptr;
    bool m_animated = false;
    cRendererCorner m_corner[4];
};

// Created by graphics start-up, deleted by graphics shutdown; drawn through by the render thread.
extern cSpriteRenderer* g_sprite_renderer;
