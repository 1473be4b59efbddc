#pragma once
// Runs of pixels in the sprite state: A8R8G8B8 texels modulated by one diffuse colour and blended
// over the target, four or eight pixels a step where the machine has the integer vectors for it.
// The bytes are those of SpritePixel, pixel by pixel: every lane uses the same integer formulas.
#include <cstdint>

#include "platform/raster/pixel.h"

namespace pf::raster {

enum class VectorLevel { Scalar, Sse2, Avx2 };

// The widest level this machine runs.
VectorLevel vector_level();

// dst[i] = sprite(texels[i], diffuse, dst[i]) for i < n, at vector_level().
void sprite_run(std::uint32_t* dst, const std::uint32_t* texels, int n, std::uint32_t diffuse,
                const SpritePixel& sprite);
// The same at a given level (at most vector_level()), so that tests can compare the levels.
void sprite_run_at(VectorLevel level, std::uint32_t* dst, const std::uint32_t* texels, int n, std::uint32_t diffuse,
                   const SpritePixel& sprite);

// dst[i] = sprite(row[columns[i]], diffuse, dst[i]) for i < n: the texels of one A8R8G8B8 row of
// `row_length` texels picked by a column table (every column inside the row), fetched straight
// into the vector steps.
void sprite_run_columns(std::uint32_t* dst, const std::uint32_t* row, int row_length, const int* columns, int n,
                        std::uint32_t diffuse, const SpritePixel& sprite);
void sprite_run_columns_at(VectorLevel level, std::uint32_t* dst, const std::uint32_t* row, int row_length,
                           const int* columns, int n, std::uint32_t diffuse, const SpritePixel& sprite);

}  // namespace pf::raster
