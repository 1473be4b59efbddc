#pragma once
// The description of one sprite draw that the effects read: the renderer copies its template into
// a block of its own for each draw and fills the geometry; the tile mesh adds the size of the tile
// it is drawing.
#include "core/types.h"

inline constexpr i32 DRAW_BLOCK_PARAMS = 20;

struct cDrawBlock {
    i32 centre_x, centre_y;  // x + w / 2, y + h / 2
    i32 p[DRAW_BLOCK_PARAMS];
    i32 effect;  // index into the renderer's effect slots; 0 after a clear
    i32 x, y, w, h;
    i32 tile_w, tile_h;  // the tile being drawn, after clipping
    i32 cell_w, cell_h;
};
static_assert(sizeof(cDrawBlock) == 31 * sizeof(i32));
