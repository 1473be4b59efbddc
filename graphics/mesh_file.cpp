/*
 * Turns a mesh file into a drawable vertex and index buffer. The bytes are scanned for '#', the
 * seven bytes after it choose a section reader, and each reader fills one shared MeshData.
 * Vertices must come before normals, uvs and colours, since those take their item count from the
 * vertices read so far. Only a mesh that parses and uploads completely is kept; a later draw binds
 * its indices and issues the triangles.
 */
#include "graphics/mesh_file.h"

#include <cstring>
#include <vector>

#include "core/trace.h"
#include "graphics/d3d_device.h"
#include "graphics/file_bytes.h"
#include "graphics/vbuffer.h"

namespace {

constexpr std::size_t kKeywordBytes = 7;

struct MeshData {
    u32 vertex_count = 0;
    std::vector<cVertexModel> vertices;
    std::vector<u16> indices;
    u8 read[cMeshFile::PART_COUNT] = {};
};

// Keeps the low byte of each channel and sets alpha to 255: (255, 128, 0) gives 0xFFFF8000, and a
// channel of 256 becomes 0.
u32 colour_word(u32 r, u32 g, u32 b) { return 0xFF000000u | (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF); }

bool read_floats(cByteReader& in, float* out, int n) {
    for (int i = 0; i < n; ++i)
        if (!in.F32(out[i])) return false;
    return true;
}

bool read_vertices(cByteReader& in, MeshData& m) {
    u32 n;
    // The count is checked against the limit and the bytes left before it sizes an allocation,
    // which is also why the float reads below ignore their results.
    if (!in.U32(n) || n > MESH_VERTEX_LIMIT || !in.Has(n, 12)) return false;
    m.vertex_count = n;
    m.vertices.assign(n, cVertexModel{});
    for (cVertexModel& v : m.vertices) read_floats(in, &v.x, 3);
    m.read[cMeshFile::VERTICES] = 1;
    return true;
}

bool read_indices(cByteReader& in, MeshData& m) {
    u32 triangles;
    if (!in.U32(triangles) || !in.Has(triangles, 12)) return false;
    m.indices.resize(static_cast<std::size_t>(triangles) * 3);
    for (u16& index : m.indices) {
        u32 value;
        in.U32(value);
        index = static_cast<u16>(value);  // the low 16 bits
    }
    m.read[cMeshFile::INDICES] = 1;
    return true;
}

// "normal", "uv" and "color": a count that is not used, then one item per vertex read so far.
template <class Fn>
bool read_per_vertex(cByteReader& in, MeshData& m, u32 item_size, cMeshFile::Part part, Fn read_one) {
    u32 unused;
    if (!in.U32(unused) || !in.Has(m.vertex_count, item_size)) return false;
    for (cVertexModel& v : m.vertices) read_one(v);
    // Ahead of any vertices only the count is consumed: the section succeeds unmarked, and the
    // scan in parse_mesh runs on through its data.
    if (m.vertex_count != 0) m.read[part] = 1;
    return true;
}

// One section whose 7-byte keyword starts at the reader; false for a known one cut short.
bool read_section(cByteReader& in, MeshData& m) {
    char keyword[kKeywordBytes + 1] = {};
    std::memcpy(keyword, in.At(), kKeywordBytes);
    in.Skip(kKeywordBytes);
    // strncpy fills the rest with zeros, so "uv" matches only when five zero bytes follow it in
    // the file.
    auto is = [&](const char* name) {
        char padded[kKeywordBytes] = {};
        std::strncpy(padded, name, kKeywordBytes);
        return std::memcmp(padded, keyword, kKeywordBytes) == 0;
    };
    if (is("vertex")) return read_vertices(in, m);
    if (is("index")) return read_indices(in, m);
    if (is("normal"))
        return read_per_vertex(in, m, 12, cMeshFile::NORMALS, [&](cVertexModel& v) { read_floats(in, &v.nx, 3); });
    if (is("uv")) return read_per_vertex(in, m, 8, cMeshFile::UVS, [&](cVertexModel& v) { read_floats(in, &v.u, 2); });
    if (is("color"))
        return read_per_vertex(in, m, 12, cMeshFile::COLOURS, [&](cVertexModel& v) {
            u32 r, g, b;
            in.U32(r), in.U32(g), in.U32(b);
            v.diffuse = v.specular = colour_word(r, g, b);
        });
    return true;  // an unknown keyword starts nothing
}

bool parse_mesh(const std::vector<u8>& bytes, MeshData& m) {
    cByteReader in(bytes.data(), bytes.size());
    u8 byte;
    while (in.U8(byte)) {
        if (byte != '#') continue;
        // read_section copies the keyword without checking the length, so seven bytes must remain
        // here.
        if (in.Left() < kKeywordBytes) return false;
        if (!read_section(in, m)) return false;
    }
    // Checked once all sections are in, because indices may precede the vertices they refer to.
    if (m.vertex_count == 0 || m.indices.empty()) return false;
    for (u16 index : m.indices)
        if (index >= m.vertex_count) return false;
    return true;
}

}  // namespace

void bind_own_indices(cVBuffer& buffer) {
    if (g_d3d_device != nullptr && buffer.GetIndexBuffer() != nullptr)
        g_d3d_device->SetIndices(buffer.GetIndexBuffer(), 0);
}

cMeshFile::cMeshFile() = default;
cMeshFile::~cMeshFile() { Release(); }

bool cMeshFile::LoadFile(const char* path, u32 lock_flags) {
    if (path == nullptr || path[0] == '\0') return false;
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    const bool ok = Load(file, lock_flags);
    std::fclose(file);
    return ok;
}

// Reads from the file's current position and leaves closing to the caller. The old mesh goes
// first, so any failure leaves the object empty.
bool cMeshFile::Load(std::FILE* file, u32 lock_flags) {
    Release();
    std::vector<u8> bytes;
    MeshData m;
    if (!read_rest_of_file(file, MESH_FILE_LIMIT, bytes) || !parse_mesh(bytes, m)) {
        trace("cMeshFile::Load : Bad mesh file");
        return false;
    }
    // Held locally until the upload succeeds; an early return frees it and m_buffer stays null.
    auto buffer = std::make_unique<cVBuffer>();
    const u32 index_count = static_cast<u32>(m.indices.size());
    if (!buffer->Create(m.vertex_count, index_count, kFvfModel, 1)) return false;
    std::memcpy(buffer->GetVerticesModel(), m.vertices.data(), m.vertices.size() * sizeof(cVertexModel));
    std::memcpy(buffer->GetIndices(), m.indices.data(), m.indices.size() * sizeof(u16));
    if (!buffer->SetVertices(buffer->GetVerticesModel(), lock_flags) ||
        !buffer->SetIndices(buffer->GetIndices(), lock_flags) || !buffer->Apply())
        return false;
    m_buffer = std::move(buffer);
    std::memcpy(m_read, m.read, sizeof m_read);
    return true;
}

void cMeshFile::Release() {
    std::memset(m_read, 0, sizeof m_read);
    m_buffer.reset();
}

void cMeshFile::Draw() {
    if (!m_buffer) return;
    bind_own_indices(*m_buffer);
    m_buffer->Apply();
    m_buffer->DrawTriangles();
}
