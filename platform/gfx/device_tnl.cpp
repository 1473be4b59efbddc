// The device's draw of untransformed vertices: the vertex stage of tnl.h, then the perspective
// rasterizer. Kept apart from the pre-transformed path, which it never touches.
#include "platform/gfx/device.h"
#include "platform/raster/perspective.h"

namespace pf::gfx {

namespace {

// Used for a transform type with no entry in m_transforms, so a matrix that was never set leaves
// the vertices unchanged.
D3DMATRIX identity() {
    D3DMATRIX m{};
    for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
    return m;
}

// A light enabled without SetLight is Direct3D's default: white, directional along +z.
D3DLIGHT8 default_light() {
    D3DLIGHT8 l{};
    l.Type = D3DLIGHT_DIRECTIONAL;
    l.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
    l.Direction = {0.0f, 0.0f, 1.0f};
    return l;
}

}  // namespace

// Returns false only for a vertex format without an untransformed layout; a draw that comes out
// empty still returns true, since its format was handled. The stream must be set and
// m_index_scratch filled beforehand. Pixels go straight into m_back, not through m_queue, so draws
// still queued at this point would later land on top of these.
bool IDirect3DDevice8::draw_untransformed(std::size_t vertex_count, std::size_t index_count) {
    VertexLayout layout;
    if (!untransformed_layout(m_vertex_shader, layout)) return false;
    VertexProcessing setup;
    auto transform = [&](DWORD type) {
        auto it = m_transforms.find(type);
        return it != m_transforms.end() ? it->second : identity();
    };
    setup.world = transform(D3DTS_WORLD);
    setup.view = transform(D3DTS_VIEW);
    setup.projection = transform(D3DTS_PROJECTION);
    const DWORD* rs = m_states.render;
    setup.lighting = rs[D3DRS_LIGHTING] != 0;
    setup.specular = rs[D3DRS_SPECULARENABLE] != 0;
    setup.local_viewer = rs[D3DRS_LOCALVIEWER] != 0;
    setup.normalize_normals = rs[D3DRS_NORMALIZENORMALS] != 0;
    setup.color_vertex = rs[D3DRS_COLORVERTEX] != 0;
    setup.diffuse_source = rs[D3DRS_DIFFUSEMATERIALSOURCE];
    setup.specular_source = rs[D3DRS_SPECULARMATERIALSOURCE];
    setup.ambient_source = rs[D3DRS_AMBIENTMATERIALSOURCE];
    setup.emissive_source = rs[D3DRS_EMISSIVEMATERIALSOURCE];
    setup.ambient = rs[D3DRS_AMBIENT];
    setup.material = m_material;
    // Lights in index order, as many as the device reports it can light with.
    for (const auto& [index, on] : m_light_enabled) {
        if (!on) continue;
        // The map is ordered by index, so the lowest enabled lights win: with MaxActiveLights at
        // 8, a ninth enabled light gets a warning and ends the loop.
        if (setup.lights.size() >= m_caps.MaxActiveLights) {
            warn_once("light past the active count", 0, index);
            break;
        }
        auto it = m_lights.find(index);
        setup.lights.push_back(it != m_lights.end() ? it->second : default_light());
    }

    const std::size_t start = static_cast<std::size_t>(m_base_vertex) * m_stride;
    const std::size_t length = m_stream->length();
    // Base vertex 100 at a stride of 32 starts at byte 3200; a stream of 3200 bytes or fewer has
    // nothing left to read. The test also keeps the unsigned length - start from wrapping.
    if (start >= length) return true;
    process_vertices(setup, m_stream->data() + start, length - start, m_stride, layout, vertex_count,
                     m_clip_vertices);
    m_projected.clear();
    const std::size_t n = m_clip_vertices.size();
    // Seven indices make two triangles; the leftover one is ignored.
    for (std::size_t p = 0; p + 3 <= index_count; p += 3) {
        const std::size_t i0 = m_index_scratch[p], i1 = m_index_scratch[p + 1], i2 = m_index_scratch[p + 2];
        // An index past the processed vertices drops its whole triangle, which keeps the reads of
        // m_clip_vertices in range.
        if (i0 >= n || i1 >= n || i2 >= n) continue;
        clip_and_project(m_clip_vertices[i0], m_clip_vertices[i1], m_clip_vertices[i2], m_states.viewport,
                         m_projected);
    }
    raster::Texture view;
    const raster::State state = raster_state(view);
    const raster::Target target{m_back->data(), static_cast<int>(m_width), static_cast<int>(m_height),
                                static_cast<int>(m_width), m_pp.BackBufferFormat == D3DFMT_A8R8G8B8};
    raster::draw_projected_triangles(target, state, setup.specular, m_projected.data(), m_projected.size());
    return true;
}

}  // namespace pf::gfx
