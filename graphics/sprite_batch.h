#pragma once
// cSpriteBatch: textured, coloured 2-D quads in screen coordinates collected into one vertex
// buffer of format 0x144 and drawn with one indexed call. All quads of one Draw share the
// texture the caller has bound. Used on the render thread.
#include <memory>

#include "core/types.h"

class cVBuffer;

namespace pf::gfx {
struct D3DSURFACE_DESC;
}

// The engine colour unit (128 = full intensity) as a channel value, 0..255.
i32 double_clamp255(i32 v);

class cSpriteBatch {
public:
    cSpriteBatch();
    ~cSpriteBatch();
    cSpriteBatch(const cSpriteBatch&) = delete;
    cSpriteBatch& operator=(const cSpriteBatch&) = delete;

    bool Create(u32 quads);
    void SetTextureSize(float width, float height);
    void SetTextureSizeFromDesc(const pf::gfx::D3DSURFACE_DESC* desc);
    void Reset() { m_quads = 0; }
    // Corners 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left; 4 all; others nothing.
    void SetColor(i32 corner, u32 r, u32 g, u32 b, u32 a);
    bool AddQuadEx(float x, float y, float width, float height, float src_x, float src_y, float src_width,
                   float src_height, float centre_x, float centre_y, float angle);
    bool AddQuad(float x, float y, float width, float height, float src_x, float src_y, float src_width,
                 float src_height, float angle);
    bool AddQuadStretched(float x, float y, float width, float height, float src_x, float src_y,
                          float src_width, float src_height);
    bool AddQuadUnscaled(float x, float y, float src_x, float src_y, float width, float height);
    // A grid of square cells over the rectangle (the last row and column cut at its edges), the
    // texture stretched over it (u and v from 0 to the scales), rotated about (320, 240), in corner
    // 0's colour. It takes the place of what the batch holds and fills it: later quads are refused
    // until Reset. False when the batch is full, the sizes are not positive or the grid does not
    // fit the buffer. The two unnamed values are not used.
    bool AddGrid(i32 cell, float x, float y, i32 width, i32 height, float, float, float u_scale, float v_scale,
                 float angle);
    void Draw();

    u32 GetQuadCount() const { return m_quads; }
    u32 GetMaxQuads() const { return m_max_quads; }
    cVBuffer* GetBuffer() const { return m_buffer.get(); }

private:
    // Rotates (x, y) by `angle` degrees about the centre, clockwise on the screen.
    static void Rotate(float* x, float* y, float centre_x, float centre_y, float angle);

    struct cCorner {
        u32 r, g, b, a;
    };
    cCorner m_corners[4] = {};
    std::unique_ptr<cVBuffer> m_buffer;
    u32 m_quads = 0;
    u32 m_max_quads = 0;
    i32 m_texture_width = 256;
    i32 m_texture_height = 256;
};
