#pragma once
// One source colour blended down a column of pixels (vertical lines of one colour, as falling rain
// draws them) in the sprite state. The bytes are those of SpritePixel with a white texel, pixel by
// pixel; the blend steps four pixels at a time where the machine has the integer vectors for it.
#include <cstddef>
#include <cstdint>

#include "platform/raster/pixel.h"

namespace pf::raster {

// px[k * pitch] = sprite(source, 0xFFFFFFFF, px[k * pitch]) for 0 <= k < rows.
void sprite_column(std::uint32_t* px, std::ptrdiff_t pitch, std::int64_t rows, std::uint32_t source,
                   const SpritePixel& sprite);

}  // namespace pf::raster
