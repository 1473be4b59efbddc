#pragma once
// A mesh grid of axis-aligned cells at any scale: the tile mesh scaled about a centre, or moved
// along the axes (zoom echoes, waves). Every vertex row shares one y and one v, every vertex column
// one x and one u. Each cell gets the planes its own set-up gives it, but a mesh column's texel
// columns are worked out once while those planes stay the same, and the cells of a mesh row are
// drawn together, one call per pixel row. The bytes are those of the cells drawn one by one:
// cells share no pixel, and every pixel takes the texel its own cell gives it.
#include <cstddef>
#include <cstdint>

#include "platform/raster/pixel.h"
#include "platform/raster/raster.h"
#include "platform/raster/sampler.h"

namespace pf::raster {

// Draws the triangles when they are such a grid, textured, in one colour, in the sprite state with
// the fast paths on; false, drawing nothing, for any other draw.
bool draw_axis_grid(const Target& target, const Rect& clip, const State& state, const Sampler& sampler,
                    const PixelOps& ops, const Vertex* vertices, std::size_t vertex_count,
                    const std::uint16_t* indices, std::size_t index_count);

}  // namespace pf::raster
