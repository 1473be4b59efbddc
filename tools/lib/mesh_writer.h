#pragma once
// Writers of the 3-D layer's two file formats, for test fixtures and the gallery: the tagged mesh
// file (sections '#' + 7-byte keyword + payload, in any order) and the keyframe model file.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace trk_tools {

using Vec3 = std::array<float, 3>;
using Vec2 = std::array<float, 2>;
using Rgb = std::array<std::uint32_t, 3>;

// One section: '#', the keyword NUL-padded to 7 bytes, the payload as given.
std::vector<std::uint8_t> mesh_section(const std::string& keyword, const std::vector<std::uint8_t>& payload);
// The payloads of the five known sections; the per-vertex ones start with their (unused) count.
std::vector<std::uint8_t> mesh_vertex_payload(const std::vector<Vec3>& positions);
std::vector<std::uint8_t> mesh_index_payload(const std::vector<std::uint32_t>& indices);  // 3 per triangle
std::vector<std::uint8_t> mesh_normal_payload(const std::vector<Vec3>& normals);
std::vector<std::uint8_t> mesh_uv_payload(const std::vector<Vec2>& uvs);
std::vector<std::uint8_t> mesh_color_payload(const std::vector<Rgb>& colours);

struct Mesh {
    std::vector<Vec3> positions;
    std::vector<std::uint32_t> indices;
    std::vector<Vec3> normals;  // empty: no section
    std::vector<Vec2> uvs;
    std::vector<Rgb> colours;
};
// Sections vertex, index, normal, uv, color, the empty ones left out.
std::vector<std::uint8_t> mesh_write(const Mesh& mesh);

struct ModelFrame {
    std::vector<Vec3> positions;  // each part written only when not empty
    std::vector<std::uint32_t> indices;
    std::vector<Vec3> normals;
    std::vector<Vec2> uvs;
    std::vector<Rgb> colours;
};
struct ModelTrack {
    std::uint32_t first_value = 0;
    std::uint32_t frame_time = 0;  // ms
    std::vector<std::uint32_t> keys;
};
std::vector<std::uint8_t> model_write(const std::vector<ModelFrame>& frames, const std::vector<ModelTrack>& tracks);

}  // namespace trk_tools
