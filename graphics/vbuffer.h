#pragma once
// cVBuffer: a vertex buffer and a 16-bit index buffer with system-memory copies of both, in one of
// four vertex formats. Callers fill the copy of their format and the index copy, then upload,
// apply and draw.
#include "core/types.h"
#include "platform/gfx/d3d8_types.h"
#include "platform/gfx/resources.h"

inline constexpr u32 kFvfTex = 0x102;      // x, y, z; u, v
inline constexpr u32 kFvfNormalTex = 0x112;  // x, y, z; normal; u, v
inline constexpr u32 kFvfScreen = 0x144;     // screen x, y, z, rhw; diffuse; u, v
inline constexpr u32 kFvfModel = 0x1D2;      // x, y, z; normal; diffuse, specular; u, v

struct cVertexTex {
    float x, y, z;
    float u, v;
};
struct cVertexNormalTex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
struct cVertexScreen {
    float x, y, z, rhw;
    u32 diffuse;
    float u, v;
};
struct cVertexModel {
    float x, y, z;
    float nx, ny, nz;
    u32 diffuse, specular;
    float u, v;
};

// The pool of every vertex buffer; set by graphics start-up.
extern pf::gfx::D3DPOOL g_vertex_pool;

class cVBuffer {
public:
    cVBuffer() = default;
    ~cVBuffer() { Release(); }
    cVBuffer(const cVBuffer&) = delete;
    cVBuffer& operator=(const cVBuffer&) = delete;

    bool Create(u32 vertex_count, u32 index_count, u32 fvf, u8 create_device_buffers);
    bool CreateDeviceBuffers();
    bool SetVertices(const void* vertices, u32 lock_flags);
    bool SetIndices(const u16* indices, u32 lock_flags);
    bool Apply();
    void DrawTriangles();
    void DrawLines();
    void Release();

    // The system-memory copies; null when not allocated for this format.
    cVertexTex* GetVerticesTex() { return m_vertices_102; }
    cVertexNormalTex* GetVerticesNormalTex() { return m_vertices_112; }
    cVertexScreen* GetVerticesScreen() { return m_vertices_144; }
    cVertexModel* GetVerticesModel() { return m_vertices_1d2; }
    // The copy of the buffer's own format.
    void* GetVertices();
    u16* GetIndices() { return m_indices; }

    u32 GetVertexCount() const { return m_vertex_count; }
    u32 GetIndexCount() const { return m_index_count; }
    // The most vertices and indices the counts may be set to.
    u32 GetVertexCapacity() const { return m_vertex_capacity; }
    u32 GetIndexCapacity() const { return m_index_capacity; }
    // Fewer vertices or indices than were created may be drawn; more are refused.
    bool SetVertexCount(u32 count);
    bool SetIndexCount(u32 count);
    u32 GetStride() const { return m_stride; }
    u32 GetFvf() const { return m_fvf; }
    pf::gfx::IDirect3DVertexBuffer8* GetVertexBuffer() const { return m_vb; }
    pf::gfx::IDirect3DIndexBuffer8* GetIndexBuffer() const { return m_ib; }

private:
    void free_arrays();

    pf::gfx::IDirect3DVertexBuffer8* m_vb = nullptr;
    pf::gfx::IDirect3DIndexBuffer8* m_ib = nullptr;
    u32 m_vertex_count = 0;
    u32 m_index_count = 0;
    cVertexNormalTex* m_vertices_112 = nullptr;
    cVertexTex* m_vertices_102 = nullptr;
    cVertexScreen* m_vertices_144 = nullptr;
    cVertexModel* m_vertices_1d2 = nullptr;
    u16* m_indices = nullptr;
    u32 m_stride = 0;
    u32 m_fvf = 0;
    u32 m_vertex_capacity = 0;  // counts the device buffers and copies were made for
    u32 m_index_capacity = 0;
};
