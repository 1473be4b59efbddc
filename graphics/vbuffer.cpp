/*
 * Keeps vertices and indices in memory arrays and moves them to Direct3D buffers for drawing.
 * Create allocates the array of the chosen format and, on request, the device buffers, which start
 * without the arrays' contents. The usual order is to fill the arrays, set the counts, call
 * SetVertices and SetIndices, then Apply and a draw call. A Direct3D failure on the way releases
 * buffers and arrays together, so the object needs a new Create before further use.
 */
#include "graphics/vbuffer.h"

#include <cstring>
#include <new>

#include "core/message_boxes.h"
#include "core/trace.h"
#include "graphics/d3d_device.h"

using namespace pf;
using namespace pf::gfx;

D3DPOOL g_vertex_pool = D3DPOOL_MANAGED;

// The sizes double as stream strides, so they must match the FVF layouts without padding: the
// screen vertex has seven 4-byte fields, 28 bytes.
static_assert(sizeof(cVertexTex) == 20 && sizeof(cVertexNormalTex) == 32 && sizeof(cVertexScreen) == 28 &&
              sizeof(cVertexModel) == 40);

namespace {

template <class T>
bool reallocate(T*& array, u32 count) {
    // Frees before allocating, so old contents are lost even on failure, when the pointer becomes
    // null. The new elements start zeroed.
    delete[] array;
    array = new (std::nothrow) T[count]();
    return array != nullptr;
}

template <class T>
void free_array(T*& array) {
    delete[] array;
    array = nullptr;
}

}  // namespace

void cVBuffer::free_arrays() {
    free_array(m_vertices_112);
    free_array(m_vertices_102);
    free_array(m_vertices_144);
    free_array(m_vertices_1d2);
    free_array(m_indices);
}

bool cVBuffer::Create(u32 vertex_count, u32 index_count, u32 fvf, u8 create_device_buffers) {
    m_vertex_count = m_vertex_capacity = vertex_count;
    m_index_count = m_index_capacity = index_count;
    m_fvf = fvf;
    bool ok = true;
    switch (fvf) {
    case kFvfTex: ok = reallocate(m_vertices_102, vertex_count), m_stride = sizeof(cVertexTex); break;
    case kFvfNormalTex: ok = reallocate(m_vertices_112, vertex_count), m_stride = sizeof(cVertexNormalTex); break;
    case kFvfScreen: ok = reallocate(m_vertices_144, vertex_count), m_stride = sizeof(cVertexScreen); break;
    case kFvfModel: ok = reallocate(m_vertices_1d2, vertex_count), m_stride = sizeof(cVertexModel); break;
    default: break;  // no copy; the stride stays
    }
    if (!ok) {
        trace("cVBuffer::Create : Capture vertex buffer error");
        // With zero capacity, SetVertexCount refuses anything above 0.
        m_vertex_count = m_vertex_capacity = 0;
        return false;
    }
    // One entry more than the count.
    if (!reallocate(m_indices, index_count + 1)) {
        trace("cVBuffer::Create : Captuer index buffer error");
        m_index_count = m_index_capacity = 0;
        return false;
    }
    if (create_device_buffers) return CreateDeviceBuffers();
    return true;
}

bool cVBuffer::CreateDeviceBuffers() {
    // Without a device nothing is released and the memory arrays survive, unlike the failures
    // below.
    if (!g_d3d_device) return false;
    if (m_vb) m_vb->Release(), m_vb = nullptr;
    // Sized by capacity, not by the current count, so a lowered count can rise again without new
    // buffers. 289 screen vertices take 28 * 289 = 8092 bytes.
    if (FAILED(g_d3d_device->CreateVertexBuffer(m_stride * m_vertex_capacity, 0, m_fvf, g_vertex_pool, &m_vb))) {
        m_vb = nullptr;
        trace("バ－テックスバッファの作成に失敗");
        Release();
        return false;
    }
    if (m_ib) m_ib->Release(), m_ib = nullptr;
    if (FAILED(g_d3d_device->CreateIndexBuffer(m_index_capacity * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                               D3DPOOL_SYSTEMMEM, &m_ib))) {
        m_ib = nullptr;
        trace("インデックスバッファの作成に失敗");
        Release();
        return false;
    }
    return true;
}

void* cVBuffer::GetVertices() {
    // Returns null for an unknown format and also after Release, so a pointer must be fetched
    // again after a failed call.
    switch (m_fvf) {
    case kFvfTex: return m_vertices_102;
    case kFvfNormalTex: return m_vertices_112;
    case kFvfScreen: return m_vertices_144;
    case kFvfModel: return m_vertices_1d2;
    default: return nullptr;
    }
}

bool cVBuffer::SetVertexCount(u32 count) {
    if (count > m_vertex_capacity) return false;
    m_vertex_count = count;
    return true;
}

bool cVBuffer::SetIndexCount(u32 count) {
    if (count > m_index_capacity) return false;
    m_index_count = count;
    return true;
}

bool cVBuffer::SetVertices(const void* vertices, u32 lock_flags) {
    if (!m_vb || !vertices) return false;
    BYTE* data = nullptr;
    // Uploads the current count only, so SetVertexCount must come first: 4 screen vertices copy
    // 112 bytes.
    u32 bytes = m_vertex_count * m_stride;
    // A Lock size of 0 would mean the whole buffer to Direct3D, so an empty upload ends here as a
    // success.
    if (bytes == 0) return true;
    if (FAILED(m_vb->Lock(0, bytes, &data, lock_flags))) {
        trace("バ－テックスバッファのロックに失敗しました");
        Release();
        return false;
    }
    std::memcpy(data, vertices, bytes);
    m_vb->Unlock();
    return true;
}

bool cVBuffer::SetIndices(const u16* indices, u32 lock_flags) {
    if (!m_ib || !indices || !g_d3d_device) return false;
    u32 bytes = m_index_count * 2;
    if (bytes > 0) {
        BYTE* data = nullptr;
        if (FAILED(m_ib->Lock(0, bytes, &data, lock_flags))) {
            trace("インデックスバッファのロックに失敗しました");
            Release();
            return false;
        }
        std::memcpy(data, indices, bytes);
        m_ib->Unlock();
    }
    // Selecting the index buffer happens here and not in Apply, even for a count of 0. After
    // another buffer has been selected, this call must be repeated before drawing.
    if (FAILED(g_d3d_device->SetIndices(m_ib, 0))) {
        trace("インデックスデ－タソ－スの設定に失敗しました");
        Release();
        return false;
    }
    return true;
}

bool cVBuffer::Apply() {
    if (!g_d3d_device) return false;
    const char* failure = nullptr;
    // Pixel shader 0 and an FVF code as the vertex shader select the fixed-function pipeline. The
    // chain stops at the first failure, so one message is shown.
    if (FAILED(g_d3d_device->SetPixelShader(0))) failure = "ピクセルシェ－ダ－の設定に失敗しました";
    else if (FAILED(g_d3d_device->SetStreamSource(0, m_vb, m_stride))) failure = "ストリ－ムソ－スの設定に失敗しました";
    else if (FAILED(g_d3d_device->SetVertexShader(m_fvf))) failure = "バ－テックスシェ－ダ－の設定に失敗しました";
    if (!failure) return true;
    error_box(failure);
    Release();
    return false;
}

void cVBuffer::DrawTriangles() {
    // Fewer than three indices make no triangle; 1536 indices make 512.
    if (!m_vb || !m_ib || m_index_count < 3 || m_vertex_count == 0 || !g_d3d_device) return;
    g_d3d_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, m_vertex_count, 0, m_index_count / 3);
}

void cVBuffer::DrawLines() {
    if (!m_vb || !m_ib || !g_d3d_device) return;
    g_d3d_device->DrawIndexedPrimitive(D3DPT_LINELIST, 0, m_vertex_count, 0, m_index_count / 2);
}

// Pointers are nulled, so a second call does nothing. Counts, format and stride keep their values.
void cVBuffer::Release() {
    if (m_vb) m_vb->Release(), m_vb = nullptr;
    if (m_ib) m_ib->Release(), m_ib = nullptr;
    free_arrays();
}
