#pragma once
// cMeshDraw: the stateless tile-mesh drawer through which every sprite and every effect draws.
// Each visible part of each 256 x 256 texture of the renderer's current visual becomes a grid of
// cells (16 x 16 pixels) in the renderer's mesh buffer: coloured from the four corners, rotated and
// scaled about the renderer's centre, handed to the current effect, then uploaded and drawn.
#include "core/types.h"

class cSpriteRenderer;
struct cVertexScreen;

class cMeshDraw {
public:
    // The w x h part of the current visual from picture point (src_x, src_y) at screen (x, y).
    void Draw(cSpriteRenderer* renderer, i32 x, i32 y, i32 w, i32 h, i32 src_x, i32 src_y);
    // A w x h grid whose texture coordinates advance by u_step, v_step texels per cell (mosaic).
    void DrawTransformed(cSpriteRenderer* renderer, i32 x, i32 y, i32 w, i32 h, i32 src_x, i32 src_y, i32 u_step,
                         i32 v_step);
    // cols x rows blocks of size x size pixels, `pitch` apart, drawn as DrawTransformed draws each
    // with steps of one texel, but gathered into as few draws as their textures allow. The
    // current effect's ModifyVertices is not called: callers are effects that change no vertex.
    void DrawBlocks(cSpriteRenderer* renderer, i32 x, i32 y, i32 pitch, i32 size, i32 cols, i32 rows, i32 src_x,
                    i32 src_y);
    // The bilinear blend of the renderer's four corner colours at (px, py) of the rectangle.
    static u32 CornerColor(const cSpriteRenderer* renderer, i32 px, i32 py, i32 x, i32 y, i32 w, i32 h);
};

// Vertex columns (or rows) of a tile part `size` pixels across at cells of `cell` pixels.
inline i32 mesh_grid_count(i32 size, i32 cell) { return size / cell + 1 + (size % cell != 0 ? 1 : 0); }

class cTexture;
class cVisual;
// How the tile mesh sees a picture: its grid of tiles and the texture of one of them (null when
// the tile has none).
i32 mesh_visual_tiles_x(const cVisual* visual);
i32 mesh_visual_tiles_y(const cVisual* visual);
cTexture* mesh_visual_tile(cVisual* visual, i32 index);
