/*
 * Gathers textured screen quads into one vertex and index buffer and draws them in a single call.
 * Create must succeed first; texture size and corner colours apply to quads added afterwards, not
 * to those already stored. A grid takes over the whole batch. Draw leaves the contents in place,
 * so calling it again draws the same quads.
 */
#include "graphics/sprite_batch.h"

#include <algorithm>
#include <cmath>

#include "graphics/vbuffer.h"

i32 double_clamp255(i32 v) {
    // Doubling comes before the clamp, so v must stay within half the i32 range. 100 gives 200,
    // 128 gives 255 and negatives give 0.
    i32 d = v * 2;
    return d > 255 ? 255 : d < 0 ? 0 : d;
}

cSpriteBatch::cSpriteBatch() = default;

cSpriteBatch::~cSpriteBatch() = default;

bool cSpriteBatch::Create(u32 quads) {
    // The old buffer goes first, so after a failed call the batch has none and adding or drawing
    // does nothing.
    m_buffer.reset();
    m_max_quads = quads;
    m_quads = 0;
    // 16-bit indices reach 65536 vertices: 16384 quads.
    if (quads == 0 || quads > 16384) return false;
    m_buffer = std::make_unique<cVBuffer>();
    if (!m_buffer->Create(4 * quads, 6 * quads, kFvfScreen, 1)) {
        m_buffer.reset();
        return false;
    }
    return true;
}

void cSpriteBatch::SetTextureSize(float width, float height) {
    m_texture_width = static_cast<i32>(width);
    m_texture_height = static_cast<i32>(height);
}

void cSpriteBatch::SetTextureSizeFromDesc(const pf::gfx::D3DSURFACE_DESC* desc) {
    if (!desc) return;
    m_texture_width = static_cast<i32>(desc->Width);
    m_texture_height = static_cast<i32>(desc->Height);
}

// Corners run clockwise from the top left, 0 to 3, and 4 sets them all; other values are ignored.
void cSpriteBatch::SetColor(i32 corner, u32 r, u32 g, u32 b, u32 a) {
    if (corner < 0 || corner > 4) return;
    for (i32 k = 0; k < 4; ++k)
        if (corner == 4 || corner == k) m_corners[k] = {r, g, b, a};
}

// The angle is in degrees. The added half turn and the negated terms cancel out, leaving a plain
// rotation: at 90, a point 10 to the right of the centre moves to 10 below it, clockwise on
// screen.
void cSpriteBatch::Rotate(float* x, float* y, float centre_x, float centre_y, float angle) {
    const double a = (double(angle) + 180.0) * 3.14159 / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    // Both offsets are taken before x is overwritten, as y needs the old x.
    const double dx = *x - centre_x, dy = *y - centre_y;
    *x = static_cast<float>(centre_x - c * dx + s * dy);
    *y = static_cast<float>(centre_y - s * dx - c * dy);
}

bool cSpriteBatch::AddQuadEx(float x, float y, float width, float height, float src_x, float src_y,
                             float src_width, float src_height, float centre_x, float centre_y, float angle) {
    float px[4] = {x, x + width, x + width, x};
    float py[4] = {y, y, y + height, y + height};
    if (angle != 0.0f)
        for (int k = 0; k < 4; ++k) Rotate(&px[k], &py[k], centre_x, centre_y, angle);
    if (!m_buffer || m_quads >= m_max_quads) return false;
    cVertexScreen* v = m_buffer->GetVerticesScreen();
    u16* idx = m_buffer->GetIndices();
    if (!v || !idx) return false;
    // A zero texture size leaves the coordinates at 0 rather than dividing by it.
    float tw = m_texture_width ? float(m_texture_width) : 1.0f;
    float th = m_texture_height ? float(m_texture_height) : 1.0f;
    // Source positions are in texels: 32 with a width of 32 in a 128-wide texture gives u from
    // 0.25 to 0.5.
    float u0 = src_x / tw, u1 = (src_x + src_width) / tw;
    float v0 = src_y / th, v1 = (src_y + src_height) / th;
    const float us[4] = {u0, u1, u1, u0};
    const float vs[4] = {v0, v0, v1, v1};
    u32 q = m_quads;
    for (int k = 0; k < 4; ++k) {
        const cCorner& c = m_corners[k];
        u32 colour = (c.a & 0xFF) << 24 | (c.r & 0xFF) << 16 | (c.g & 0xFF) << 8 | (c.b & 0xFF);
        v[4 * q + k] = {px[k], py[k], 0.0f, 1.0f, colour, us[k], vs[k]};
    }
    const u16 base = static_cast<u16>(4 * q);
    // Two clockwise triangles share the diagonal from top right to bottom left. The last quad of a
    // full batch starts at 65532, so its indices still fit 16 bits.
    const u16 pattern[6] = {0, 1, 3, 1, 2, 3};
    for (int i = 0; i < 6; ++i) idx[6 * q + i] = static_cast<u16>(base + pattern[i]);
    m_quads = q + 1;
    // The buffer was created at full capacity; the counts limit drawing to the quads filled so
    // far.
    m_buffer->SetVertexCount(4 * m_quads);
    m_buffer->SetIndexCount(6 * m_quads);
    return true;
}

bool cSpriteBatch::AddQuad(float x, float y, float width, float height, float src_x, float src_y, float src_width,
                           float src_height, float angle) {
    // Turns about the fixed point (320, 240), not about the quad's own middle.
    return AddQuadEx(x, y, width, height, src_x, src_y, src_width, src_height, 320.0f, 240.0f, angle);
}

bool cSpriteBatch::AddQuadStretched(float x, float y, float width, float height, float src_x, float src_y,
                                    float src_width, float src_height) {
    return AddQuadEx(x, y, width, height, src_x, src_y, src_width, src_height, 320.0f, 240.0f, 0.0f);
}

bool cSpriteBatch::AddQuadUnscaled(float x, float y, float src_x, float src_y, float width, float height) {
    // Source and target share one size, so texels map one to one to pixels.
    return AddQuadEx(x, y, width, height, src_x, src_y, width, height, 320.0f, 240.0f, 0.0f);
}

bool cSpriteBatch::AddGrid(i32 cell, float x, float y, i32 width, i32 height, float, float, float u_scale,
                           float v_scale, float angle) {
    if (!m_buffer || m_quads >= m_max_quads || cell <= 0 || width <= 0 || height <= 0) return false;
    // Counts vertex columns: one more than the whole cells, plus one for a remainder. Width 100
    // with cell 32 gives 5, at 0, 32, 64, 96 and 100. There are at least two, so the divisions by
    // columns - 1 are valid.
    const u32 columns = u32(width / cell) + 1 + (width % cell != 0 ? 1 : 0);
    const u32 rows = u32(height / cell) + 1 + (height % cell != 0 ? 1 : 0);
    // Indices only for the cells, so that none points past the grid; the grid must fit the buffer.
    const u64 vertices = u64(columns) * rows;
    const u64 cells = u64(columns - 1) * (rows - 1);
    if (vertices > 4ull * m_max_quads || cells > m_max_quads) return false;
    cVertexScreen* v = m_buffer->GetVerticesScreen();
    u16* idx = m_buffer->GetIndices();
    if (!v || !idx) return false;
    // The whole grid takes the colour of corner 0.
    const cCorner& c = m_corners[0];
    const u32 colour = (c.a & 0xFF) << 24 | (c.r & 0xFF) << 16 | (c.g & 0xFF) << 8 | (c.b & 0xFF);
    for (u32 row = 0; row < rows; ++row) {
        for (u32 column = 0; column < columns; ++column) {
            float px = x + float(std::min<i64>(i64(column) * cell, width));
            float py = y + float(std::min<i64>(i64(row) * cell, height));
            if (angle != 0.0f) Rotate(&px, &py, 320.0f, 240.0f, angle);
            // Texture steps are equal per column, so a narrower last column spans as much of u as
            // a full one.
            const float u = u_scale * float(column) / float(columns - 1);
            const float tv = v_scale * float(row) / float(rows - 1);
            v[row * columns + column] = {px, py, 0.0f, 1.0f, colour, u, tv};
        }
    }
    u32 n = 0;
    for (u32 row = 0; row + 1 < rows; ++row) {
        for (u32 column = 0; column + 1 < columns; ++column) {
            const u16 i = static_cast<u16>(row * columns + column);
            const u16 below = static_cast<u16>(i + columns);
            // Each cell is two triangles, with the vertex below found one row of columns further
            // on.
            for (u16 k : {i, u16(i + 1), below, u16(i + 1), u16(below + 1), below}) idx[n++] = k;
        }
    }
    // The grid was written from vertex 0 over any quads already added; marking the batch full
    // refuses further ones.
    m_quads = m_max_quads;
    m_buffer->SetVertexCount(u32(vertices));
    m_buffer->SetIndexCount(n);
    return true;
}

void cSpriteBatch::Draw() {
    if (m_quads == 0 || !m_buffer || m_buffer->GetVertexCount() == 0) return;
    if (!m_buffer->SetVertices(m_buffer->GetVerticesScreen(), pf::gfx::D3DLOCK_NOSYSLOCK)) return;
    // Uploading the indices on every draw also binds them, so another mesh's indices cannot remain
    // in use.
    if (!m_buffer->SetIndices(m_buffer->GetIndices(), pf::gfx::D3DLOCK_NOSYSLOCK)) return;
    if (!m_buffer->Apply()) return;
    m_buffer->DrawTriangles();
}
