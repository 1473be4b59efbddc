#pragma once
// Triangles of projected 3-D vertices: texture coordinates and colours interpolated with
// perspective correction (linear in 1/w over the screen), the specular colour added after stage 0,
// then the alpha test and the blend of the usual pixel stages. Same snapping, fill rule, culling
// and scissor as the screen-space triangles.
#include <cstddef>
#include <cstdint>

#include "platform/raster/raster.h"

namespace pf::raster {

// A vertex after the viewport mapping; colours are channel values 0..255 (r, g, b, a).
struct ProjectedVertex {
    float x, y;
    float rhw;  // 1 / w, positive
    float diffuse[4];
    float specular[3];
    float u, v;
};

// Draws the triangles (v[0], v[1], v[2]), (v[3], v[4], v[5]), ... `specular` adds each pixel's
// specular colour to the stage-0 result, saturating.
void draw_projected_triangles(const Target& target, const State& state, bool specular, const ProjectedVertex* v,
                              std::size_t count);

}  // namespace pf::raster
