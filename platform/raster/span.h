#pragma once
// The spans of one set-up triangle: attribute interpolation, sampling, stage 0 and blending.
#include "platform/raster/pixel.h"
#include "platform/raster/sampler.h"
#include "platform/raster/setup.h"

namespace pf::raster {

// Draws every row of `t`. With `fast_paths` the same bytes come out of specialised loops: texel
// columns looked up once per triangle when u does not change down the triangle (and rows once per
// row when v does not change across it), a uniform colour taken as is, and the usual sprite state
// combined and blended in one step.
void draw_spans(const Target& target, const TriangleSetup& t, const Sampler& sampler, const PixelOps& ops,
                bool fast_paths);

}  // namespace pf::raster
