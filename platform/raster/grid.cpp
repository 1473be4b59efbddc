#include "platform/raster/grid.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "platform/raster/quad.h"
#include "platform/raster/setup.h"
#include "platform/raster/span.h"

namespace pf::raster {

namespace {

// The first pixel centre at or after a snapped coordinate.
std::int64_t ceil_pixel(std::int64_t a) {
    const std::int64_t q = a / kSubpixel;
    return a % kSubpixel > 0 ? q + 1 : q;
}

bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }
bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

bool in_texel_range(float c, int size) { return std::fabs(static_cast<double>(c) * size) < kMaxTexel; }

// What the cells of one mesh column take from their planes, kept while the planes stay the same:
// their texel columns (in the grid's column array) and whether both triangles pick them.
struct ColumnKey {
    bool valid = false;
    double dx = 0, row_u1 = 0, row_u2 = 0;
    bool agree = false;
};

// The per-draw arrays, kept between draws so that a frame's draws allocate nothing.
struct GridScratch {
    std::vector<std::int64_t> x, y;
    std::vector<int> left, top;
    std::vector<ColumnKey> keys;
    std::vector<int> columns;
};

thread_local GridScratch t_scratch;

class GridDraw {
public:
    GridDraw(const Target& target, const Rect& clip, const State& state, const Sampler& sampler, const PixelOps& ops,
             const Vertex* vertices)
        : m_target(target), m_clip(clip), m_state(state), m_sampler(sampler), m_ops(ops), m_sprite(ops.sprite_pixel()),
          m_vertices(vertices) {}

    // False when the vertices are not such a grid of nx x ny.
    bool check(std::size_t nx, std::size_t ny);
    void draw();

private:
    const Vertex& vertex(std::size_t i, std::size_t j) const { return m_vertices[j * m_nx + i]; }
    void draw_row(std::size_t j);
    // The planes of cell (i, j) as setup_rectangle makes them; false to draw its triangles.
    bool cell_columns(std::size_t i, std::size_t j, Plane& rows);
    void draw_triangles_of(std::size_t i, std::size_t j);
    void flush_band(std::size_t j);

    const Target& m_target;
    const Rect& m_clip;
    const State& m_state;
    const Sampler& m_sampler;
    const PixelOps& m_ops;
    const SpritePixel m_sprite;
    const Vertex* m_vertices;
    std::size_t m_nx = 0, m_ny = 0;
    // Snapped vertex columns and rows, and the pixel columns and rows where their cells start,
    // inside the clip: cell (i, j) covers [m_left[i], m_left[i + 1]) x [m_top[j], m_top[j + 1]).
    std::vector<std::int64_t>& m_x = t_scratch.x;
    std::vector<std::int64_t>& m_y = t_scratch.y;
    std::vector<int>& m_left = t_scratch.left;
    std::vector<int>& m_top = t_scratch.top;
    std::vector<ColumnKey>& m_keys = t_scratch.keys;
    std::vector<int>& m_columns = t_scratch.columns;  // texel column of every pixel column, from m_clip.left
    // Cells of the current mesh row kept to draw together: same texel rows, side by side.
    bool m_band_open = false;
    int m_band_left = 0, m_band_right = 0;
    Plane m_band_rows;
};

bool GridDraw::check(std::size_t nx, std::size_t ny) {
    m_nx = nx, m_ny = ny;
    const int w = m_sampler.width(), h = m_sampler.height();
    m_x.resize(nx), m_y.resize(ny), m_left.resize(nx), m_top.resize(ny);
    for (std::size_t i = 0; i < nx; ++i) {
        const Vertex& p = vertex(i, 0);
        if (!snap(p.x, m_x[i]) || (i > 0 && m_x[i] <= m_x[i - 1]) || !in_texel_range(p.u, w)) return false;
        m_left[i] = static_cast<int>(std::clamp<std::int64_t>(ceil_pixel(m_x[i]), m_clip.left, m_clip.right));
    }
    const std::uint32_t color = m_vertices[0].color;
    for (std::size_t j = 0; j < ny; ++j) {
        const Vertex& p = vertex(0, j);
        if (!snap(p.y, m_y[j]) || (j > 0 && m_y[j] <= m_y[j - 1]) || !in_texel_range(p.v, h)) return false;
        m_top[j] = static_cast<int>(std::clamp<std::int64_t>(ceil_pixel(m_y[j]), m_clip.top, m_clip.bottom));
        for (std::size_t i = 0; i < nx; ++i) {
            const Vertex& q = vertex(i, j);
            const Vertex& top = vertex(i, 0);
            if (!same_bits(q.x, top.x) || !same_bits(q.u, top.u) || !same_bits(q.y, p.y) || !same_bits(q.v, p.v) ||
                q.color != color)
                return false;
        }
    }
    return true;
}

void GridDraw::draw() {
    m_keys.assign(m_nx - 1, ColumnKey{});
    m_columns.resize(static_cast<std::size_t>(m_clip.right - m_clip.left));
    for (std::size_t j = 0; j + 1 < m_ny; ++j)
        if (m_top[j] < m_top[j + 1]) draw_row(j);
}

void GridDraw::draw_row(std::size_t j) {
    m_band_open = false;
    for (std::size_t i = 0; i + 1 < m_nx; ++i) {
        const int left = m_left[i], right = m_left[i + 1];
        if (left >= right) continue;
        Plane rows;
        if (!cell_columns(i, j, rows)) {
            flush_band(j);
            draw_triangles_of(i, j);
            continue;
        }
        // As a band of RectangleRun goes on: side by side with the same texel rows.
        if (m_band_open && left == m_band_right && rows.at0 == m_band_rows.at0 && rows.dy == m_band_rows.dy) {
            m_band_right = right;
            continue;
        }
        flush_band(j);
        m_band_open = true;
        m_band_left = left;
        m_band_right = right;
        m_band_rows = rows;
    }
    flush_band(j);
}

bool GridDraw::cell_columns(std::size_t i, std::size_t j, Plane& rows) {
    const Vertex &a = vertex(i, j), &b = vertex(i + 1, j), &c = vertex(i, j + 1);
    TriangleSetup t1;  // (a, b, c), clockwise
    t1.X[0] = m_x[i], t1.X[1] = m_x[i + 1], t1.X[2] = m_x[i];
    t1.Y[0] = m_y[j], t1.Y[1] = m_y[j], t1.Y[2] = m_y[j + 1];
    const PlaneBasis basis = plane_basis(t1, signed_area(t1));
    if (!texel_plane(basis, a.u, b.u, c.u, m_sampler.width(), t1.u) ||
        !texel_plane(basis, a.v, b.v, c.v, m_sampler.height(), t1.v) || t1.u.dy != 0.0 || t1.v.dx != 0.0)
        return false;
    t1.x0 = static_cast<double>(t1.X[0]) / kSubpixel;
    t1.y0 = static_cast<double>(t1.Y[0]) / kSubpixel;
    // (b, d, c) with the same gradients anchored at b, as setup_rectangle derives them.
    TriangleSetup t2;
    t2.u = t1.u;
    t2.u.at0 = static_cast<double>(b.u) * m_sampler.width();
    t2.x0 = static_cast<double>(m_x[i + 1]) / kSubpixel;
    t2.y0 = t1.y0;
    rows = t1.v;
    // Both span tables start at the cell's first pixel row.
    const int top = m_top[j];
    const double row_u1 = plane_row(t1.u, t1, top), row_u2 = plane_row(t2.u, t2, top);
    ColumnKey& key = m_keys[i];
    if (!key.valid || !same_bits(key.dx, t1.u.dx) || !same_bits(key.row_u1, row_u1) || !same_bits(key.row_u2, row_u2)) {
        key = {true, t1.u.dx, row_u1, row_u2, true};
        int* out = m_columns.data() - m_clip.left;
        for (int px = m_left[i]; px < m_left[i + 1]; ++px) {
            const int c1 = m_sampler.address_u(texel_index(plane_at(t1.u, t1, row_u1, px)));
            const int c2 = m_sampler.address_u(texel_index(plane_at(t2.u, t2, row_u2, px)));
            key.agree = key.agree && c1 == c2;
            out[px] = c1;
        }
    }
    return key.agree;
}

// A cell whose triangles pick different texels somewhere: each drawn as it is.
void GridDraw::draw_triangles_of(std::size_t i, std::size_t j) {
    const Vertex &a = vertex(i, j), &b = vertex(i + 1, j), &c = vertex(i, j + 1), &d = vertex(i + 1, j + 1);
    TriangleSetup t;
    if (setup_triangle(a, b, c, m_state.cull, m_clip, m_sampler.width(), m_sampler.height(), t))
        draw_spans(m_target, t, m_sampler, m_ops, true);
    if (setup_triangle(b, d, c, m_state.cull, m_clip, m_sampler.width(), m_sampler.height(), t))
        draw_spans(m_target, t, m_sampler, m_ops, true);
}

void GridDraw::flush_band(std::size_t j) {
    if (!m_band_open) return;
    m_band_open = false;
    AxisSpans spans;
    spans.init_rows(m_band_rows, static_cast<double>(m_y[j]) / kSubpixel, m_sampler, m_sprite, m_vertices[0].color);
    const int* columns = m_columns.data() + (m_band_left - m_clip.left);
    for (int py = m_top[j]; py < m_top[j + 1]; ++py)
        spans.draw_columns(m_target.pixels + static_cast<std::ptrdiff_t>(py) * m_target.pitch, spans.texel_row(py),
                           m_band_left, m_band_right, columns);
}

}  // namespace

bool draw_axis_grid(const Target& target, const Rect& clip, const State& state, const Sampler& sampler,
                    const PixelOps& ops, const Vertex* vertices, std::size_t vertex_count,
                    const std::uint16_t* indices, std::size_t index_count) {
    if (!state.fast_paths || !ops.sprite_state() || !sampler.active() || state.cull == Cull::Clockwise || !vertices)
        return false;
    const std::size_t nx = grid_row_length(indices, index_count, vertex_count);
    if (nx == 0) return false;
    GridDraw grid(target, clip, state, sampler, ops, vertices);
    if (!grid.check(nx, index_count / 6 / (nx - 1) + 1)) return false;
    grid.draw();
    return true;
}

}  // namespace pf::raster
