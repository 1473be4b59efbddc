#pragma once
// Runs of pixels in the sprite state: A8R8G8B8 texels modulated by one diffuse colour and blended
// over the target, four pixels a step where the machine has 128-bit integer vectors. The bytes are
// those of SpritePixel, pixel by pixel: every lane uses the same integer formulas.
#include <cstdint>

#include "platform/raster/pixel.h"

namespace pf::raster {

// dst[i] = sprite(texels[i], diffuse, dst[i]) for i < n.
void sprite_run(std::uint32_t* dst, const std::uint32_t* texels, int n, std::uint32_t diffuse,
                const SpritePixel& sprite);

}  // namespace pf::raster
