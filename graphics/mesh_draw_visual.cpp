/*
 * Answers the tile mesh's questions about a visual; one not yet created counts as zero tiles.
 */
#include "graphics/mesh_draw.h"
#include "graphics/visual.h"

i32 mesh_visual_tiles_x(const cVisual* visual) { return visual->IsCreated() ? visual->TilesX() : 0; }
i32 mesh_visual_tiles_y(const cVisual* visual) { return visual->IsCreated() ? visual->TilesY() : 0; }
cTexture* mesh_visual_tile(cVisual* visual, i32 index) { return visual->GetTile(index); }
