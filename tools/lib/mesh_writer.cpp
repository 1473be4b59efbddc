/*
 * Serialises meshes and keyframe models into byte vectors, all numbers as 32-bit little-endian
 * values. The mesh side wraps a counted payload in a tagged section and joins the sections, while
 * the model side writes presence bytes and shared counts ahead of bare arrays. Both build on the
 * same small put functions, which append to the vector they are given.
 */
#include "tools/lib/mesh_writer.h"

#include <cstring>

namespace trk_tools {

namespace {

using Bytes = std::vector<std::uint8_t>;

void put_u32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Copies the bit pattern instead of converting the value: 1.0f goes out as 00 00 80 3F.
void put_f32(Bytes& out, float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    put_u32(out, bits);
}

template <std::size_t N>
void put_floats(Bytes& out, const std::vector<std::array<float, N>>& items) {
    for (const auto& item : items)
        for (float f : item) put_f32(out, f);
}

void put_colours(Bytes& out, const std::vector<Rgb>& colours) {
    for (const Rgb& c : colours)
        for (std::uint32_t v : c) put_u32(out, v);
}

// The count is in items, not in floats or bytes: two positions give a count of 2 and then 24
// bytes.
template <class T>
Bytes counted(const std::vector<T>& items, void (*put)(Bytes&, const std::vector<T>&)) {
    Bytes out;
    put_u32(out, static_cast<std::uint32_t>(items.size()));
    put(out, items);
    return out;
}

}  // namespace

Bytes mesh_section(const std::string& keyword, const Bytes& payload) {
    Bytes out{'#'};
    // A keyword longer than 7 characters is cut, so the tag stays 8 bytes: "uv" becomes '#', 'u',
    // 'v' and five NULs.
    for (std::size_t i = 0; i < 7; ++i) out.push_back(i < keyword.size() ? static_cast<std::uint8_t>(keyword[i]) : 0);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Bytes mesh_vertex_payload(const std::vector<Vec3>& positions) { return counted(positions, put_floats<3>); }
Bytes mesh_normal_payload(const std::vector<Vec3>& normals) { return counted(normals, put_floats<3>); }
Bytes mesh_uv_payload(const std::vector<Vec2>& uvs) { return counted(uvs, put_floats<2>); }
Bytes mesh_color_payload(const std::vector<Rgb>& colours) { return counted(colours, put_colours); }

Bytes mesh_index_payload(const std::vector<std::uint32_t>& indices) {
    Bytes out;
    // Counts triangles, not indices: 6 indices give 2. Pass whole triangles, so that the count and
    // the indices written agree.
    put_u32(out, static_cast<std::uint32_t>(indices.size() / 3));
    for (std::uint32_t i : indices) put_u32(out, i);
    return out;
}

Bytes mesh_write(const Mesh& mesh) {
    Bytes out;
    auto add = [&](const Bytes& section) { out.insert(out.end(), section.begin(), section.end()); };
    // The vertex and index sections are written even when empty, with a count of 0.
    add(mesh_section("vertex", mesh_vertex_payload(mesh.positions)));
    add(mesh_section("index", mesh_index_payload(mesh.indices)));
    if (!mesh.normals.empty()) add(mesh_section("normal", mesh_normal_payload(mesh.normals)));
    if (!mesh.uvs.empty()) add(mesh_section("uv", mesh_uv_payload(mesh.uvs)));
    if (!mesh.colours.empty()) add(mesh_section("color", mesh_color_payload(mesh.colours)));
    return out;
}

Bytes model_write(const std::vector<ModelFrame>& frames, const std::vector<ModelTrack>& tracks) {
    Bytes out;
    put_u32(out, static_cast<std::uint32_t>(frames.size()));
    put_u32(out, static_cast<std::uint32_t>(tracks.size()));
    for (const ModelFrame& f : frames) {
        // Five presence bytes, in the order in which the arrays follow.
        for (bool present : {!f.positions.empty(), !f.indices.empty(), !f.normals.empty(), !f.uvs.empty(),
                             !f.colours.empty()})
            out.push_back(present ? 1 : 0);
        put_u32(out, static_cast<std::uint32_t>(f.positions.size()));
        // The plain number of indices here, not triangles as in the mesh file. Normals, uvs and
        // colours carry no count of their own. A frame with 3 positions and 3 indices alone takes
        // 5 + 8 + 36 + 12 = 61 bytes.
        put_u32(out, static_cast<std::uint32_t>(f.indices.size()));
        put_floats(out, f.positions);
        for (std::uint32_t i : f.indices) put_u32(out, i);
        put_floats(out, f.normals);
        put_floats(out, f.uvs);
        put_colours(out, f.colours);
    }
    for (const ModelTrack& t : tracks) {
        put_u32(out, static_cast<std::uint32_t>(t.keys.size()));
        put_u32(out, t.first_value);
        put_u32(out, t.frame_time);
        for (std::uint32_t k : t.keys) put_u32(out, k);
    }
    return out;
}

}  // namespace trk_tools
