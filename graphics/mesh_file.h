#pragma once
// cMeshFile: the tagged binary mesh file of the 3-D layer, read into a cVBuffer of format 0x1D2
// with device buffers. The file is scanned byte by byte; a '#' starts a section named by the next
// 7 bytes ("vertex", "index", "normal", "uv", "color", NUL-padded), other bytes are skipped.
#include <cstdio>
#include <memory>

#include "core/types.h"

class cVBuffer;

// Binds the buffer's own index buffer: uploads bind theirs, so another mesh drawn or uploaded since
// would otherwise lend this one its indices.
void bind_own_indices(cVBuffer& buffer);

// The largest mesh file read and the most vertices a mesh may have (16-bit indices).
inline constexpr u32 MESH_FILE_LIMIT = 64u << 20;
inline constexpr u32 MESH_VERTEX_LIMIT = 65536;

class cMeshFile {
public:
    enum Part { VERTICES, INDICES, NORMALS, UVS, COLOURS, PART_COUNT };

    cMeshFile();
    ~cMeshFile();
    cMeshFile(const cMeshFile&) = delete;
    cMeshFile& operator=(const cMeshFile&) = delete;

    bool LoadFile(const char* path, u32 lock_flags);
    // Reads the rest of an open file. Refused (nothing kept): sections cut short, counts larger
    // than the data, no vertices or no triangles, more than MESH_VERTEX_LIMIT vertices, indices
    // past the vertices.
    bool Load(std::FILE* file, u32 lock_flags);
    void Release();
    void Draw();

    // Whether the file had the part (read with a non-zero vertex count for the per-vertex parts).
    bool Has(Part part) const { return m_read[part] != 0; }
    cVBuffer* GetBuffer() const { return m_buffer.get(); }

private:
    u8 m_read[PART_COUNT] = {};
    std::unique_ptr<cVBuffer> m_buffer;
};
