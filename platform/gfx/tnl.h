#pragma once
// Fixed-function vertex processing for untransformed vertices, as Direct3D 8 does it: world, view
// and projection with row vectors (v' = v x M), per-vertex lighting in camera space (directional,
// point and spot lights, material colours or vertex colours by the material-source states, the
// global ambient), clipping in clip space (near and far planes, a guard band at twice the viewport)
// and the viewport mapping to projected vertices.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gfx/d3d8_types.h"
#include "platform/raster/perspective.h"

namespace pf::gfx {

// Byte offsets of the parts of an untransformed vertex; -1 where the format has none.
struct VertexLayout {
    UINT size = 0;
    int normal = -1, diffuse = -1, specular = -1, tex = -1;
};
// False for a format that is not D3DFVF_XYZ based (blend weights are not processed).
bool untransformed_layout(DWORD fvf, VertexLayout& out);

struct VertexProcessing {
    D3DMATRIX world, view, projection;
    bool lighting = true;
    bool specular = false;  // D3DRS_SPECULARENABLE
    bool local_viewer = true;
    bool normalize_normals = false;
    bool color_vertex = true;
    DWORD diffuse_source = 1, specular_source = 2, ambient_source = 0, emissive_source = 0;
    DWORD ambient = 0;  // D3DRS_AMBIENT
    D3DMATERIAL8 material{};
    std::vector<D3DLIGHT8> lights;  // the enabled ones
};

// A vertex in clip space with its lit colours (channel values 0..255, r, g, b, a).
struct ClipVertex {
    float x, y, z, w;
    float diffuse[4];
    float specular[3];
    float u, v;
};

// Transforms and lights `count` vertices of `layout` read from `bytes` at `stride`; a vertex past
// `length` ends the list.
void process_vertices(const VertexProcessing& setup, const std::uint8_t* bytes, std::size_t length, UINT stride,
                      const VertexLayout& layout, std::size_t count, std::vector<ClipVertex>& out);

// Clips triangle (a, b, c) and maps what is left through the viewport, appending triangles to `out`
// in the winding of the input.
void clip_and_project(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c, const D3DVIEWPORT8& viewport,
                      std::vector<raster::ProjectedVertex>& out);

}  // namespace pf::gfx
