#include "graphics/mesh_draw.h"

// Pictures are not part of this build yet: every visual reads as empty.
i32 mesh_visual_tiles_x(const cVisual*) { return 0; }
i32 mesh_visual_tiles_y(const cVisual*) { return 0; }
cTexture* mesh_visual_tile(cVisual*, i32) { return nullptr; }
