#include "platform/raster/grid.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "platform/raster/kernel.h"
#include "platform/raster/quad.h"
#include "platform/raster/setup.h"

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
// their texel columns (in GridScratch::columns) and whether both triangles pick them.
struct ColumnKey {
    bool valid = false;
    double dx = 0, row_u1 = 0, row_u2 = 0;
    bool agree = false;
};

// Worked out by AxisGrid::init and kept between draws, so that a frame's draws allocate nothing.
struct GridScratch {
    // Snapped vertex columns and rows, and the pixel columns and rows where their cells start,
    // inside the clip: cell (i, j) covers [left[i], left[i + 1]) x [top[j], top[j + 1]).
    std::vector<std::int64_t> x, y;
    std::vector<int> left, top;
    std::vector<ColumnKey> keys;
    std::vector<int> columns;  // the texel column of every pixel column from the clip's left
    bool changed = true;       // columns changed since the last mesh row took them
};

thread_local GridScratch t_grid;

}  // namespace

bool AxisGrid::init(const Rect& clip, const State& state, const PixelOps& ops, const Vertex* vertices,
                    std::size_t vertex_count, const std::uint16_t* indices, std::size_t index_count) {
    m_sampler = Sampler(state.texture, state.clamp);
    m_bands.clear(), m_rows.clear(), m_row_of.clear(), m_columns.clear(), m_triangle_cells.clear();
    if (!state.fast_paths || !ops.sprite_state() || !m_sampler.active() || state.cull == Cull::Clockwise || !vertices)
        return false;
    m_nx = grid_row_length(indices, index_count, vertex_count);
    if (m_nx == 0) return false;
    m_ny = index_count / 6 / (m_nx - 1) + 1;
    m_clip = clip;
    m_sprite = ops.sprite_pixel();
    m_color = vertices[0].color;
    if (!check(vertices)) return false;
    GridScratch& g = t_grid;
    g.keys.assign(m_nx - 1, ColumnKey{});
    g.columns.resize(static_cast<std::size_t>(clip.right - clip.left));
    g.changed = true;
    m_box = {g.left[0], g.top[0], g.left[m_nx - 1], g.top[m_ny - 1]};
    if (m_box.left >= m_box.right || m_box.top >= m_box.bottom) return true;
    for (std::size_t j = 0; j + 1 < m_ny; ++j)
        if (g.top[j] < g.top[j + 1]) add_row(vertices, j);
    m_row_of.resize(static_cast<std::size_t>(m_box.bottom - m_box.top));
    for (std::size_t k = 0; k < m_rows.size(); ++k)
        std::fill(m_row_of.begin() + (m_rows[k].top - m_box.top), m_row_of.begin() + (m_rows[k].bottom - m_box.top), k);
    return true;
}

// Every vertex matches its column's x and u, its row's y and v and the first colour bit for bit;
// the snapped positions grow strictly; the texture coordinates are in range.
bool AxisGrid::check(const Vertex* vertices) {
    GridScratch& g = t_grid;
    const int w = m_sampler.width(), h = m_sampler.height();
    g.x.resize(m_nx), g.y.resize(m_ny), g.left.resize(m_nx), g.top.resize(m_ny);
    for (std::size_t i = 0; i < m_nx; ++i) {
        const Vertex& p = vertices[i];
        if (!snap(p.x, g.x[i]) || (i > 0 && g.x[i] <= g.x[i - 1]) || !in_texel_range(p.u, w)) return false;
        g.left[i] = static_cast<int>(std::clamp<std::int64_t>(ceil_pixel(g.x[i]), m_clip.left, m_clip.right));
    }
    for (std::size_t j = 0; j < m_ny; ++j) {
        const Vertex* row = vertices + j * m_nx;
        if (!snap(row->y, g.y[j]) || (j > 0 && g.y[j] <= g.y[j - 1]) || !in_texel_range(row->v, h)) return false;
        g.top[j] = static_cast<int>(std::clamp<std::int64_t>(ceil_pixel(g.y[j]), m_clip.top, m_clip.bottom));
        for (std::size_t i = 0; i < m_nx; ++i) {
            const Vertex &q = row[i], &top = vertices[i];
            if (!same_bits(q.x, top.x) || !same_bits(q.u, top.u) || !same_bits(q.y, row->y) ||
                !same_bits(q.v, row->v) || q.color != m_color)
                return false;
        }
    }
    return true;
}

// The cells of mesh row j in bands, as RectangleRun keeps scaled cells: side by side with the same
// texel rows.
void AxisGrid::add_row(const Vertex* vertices, std::size_t j) {
    GridScratch& g = t_grid;
    const MeshRow row{g.top[j], g.top[j + 1], m_bands.size(), 0};
    const double y0 = static_cast<double>(g.y[j]) / kSubpixel;
    bool open = false;
    for (std::size_t i = 0; i + 1 < m_nx; ++i) {
        const int left = g.left[i], right = g.left[i + 1];
        if (left >= right) continue;
        Plane rows;
        if (!cell_columns(vertices, i, j, rows)) {
            m_triangle_cells.push_back(j * m_nx + i);
            open = false;
            continue;
        }
        if (open) {
            Band& last = m_bands.back();
            if (left == last.right && rows.at0 == last.spans.row_plane().at0 && rows.dy == last.spans.row_plane().dy) {
                last.right = right;
                continue;
            }
        }
        Band band{left, right, 0, AxisSpans{}, false};
        band.spans.init_rows(rows, y0, m_sampler, m_sprite, m_color);
        m_bands.push_back(band);
        open = true;
    }
    // The row's columns, kept once for as many rows as they stay the same.
    if (g.changed || m_columns.empty()) {
        m_columns.insert(m_columns.end(), g.columns.begin() + (m_box.left - m_clip.left),
                         g.columns.begin() + (m_box.right - m_clip.left));
        g.changed = false;
    }
    const std::size_t base = m_columns.size() - static_cast<std::size_t>(m_box.right - m_box.left);
    for (std::size_t k = row.first_band; k < m_bands.size(); ++k) {
        Band& band = m_bands[k];
        band.columns = base + static_cast<std::size_t>(band.left - m_box.left);
        const auto first = m_columns.begin() + static_cast<std::ptrdiff_t>(band.columns);
        band.sorted = std::is_sorted(first, first + (band.right - band.left));
    }
    m_rows.push_back(row);
    m_rows.back().band_count = m_bands.size() - row.first_band;
}

// The planes of cell (i, j) as setup_rectangle makes them, its texel rows in `rows`, and its texel
// columns in the scratch columns; false when its triangles are to be drawn as they are.
bool AxisGrid::cell_columns(const Vertex* vertices, std::size_t i, std::size_t j, Plane& rows) {
    GridScratch& g = t_grid;
    const Vertex &a = vertices[j * m_nx + i], &b = (&a)[1], &c = (&a)[m_nx];
    TriangleSetup t1;  // (a, b, c), clockwise
    t1.X[0] = g.x[i], t1.X[1] = g.x[i + 1], t1.X[2] = g.x[i];
    t1.Y[0] = g.y[j], t1.Y[1] = g.y[j], t1.Y[2] = g.y[j + 1];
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
    t2.x0 = static_cast<double>(g.x[i + 1]) / kSubpixel;
    t2.y0 = t1.y0;
    rows = t1.v;
    // Both span tables start at the cell's first pixel row.
    const int top = g.top[j];
    const double row_u1 = plane_row(t1.u, t1, top), row_u2 = plane_row(t2.u, t2, top);
    ColumnKey& key = g.keys[i];
    if (!key.valid || !same_bits(key.dx, t1.u.dx) || !same_bits(key.row_u1, row_u1) || !same_bits(key.row_u2, row_u2)) {
        key = {true, t1.u.dx, row_u1, row_u2, true};
        int* out = g.columns.data() - m_clip.left;
        for (int px = g.left[i]; px < g.left[i + 1]; ++px) {
            const int c1 = m_sampler.address_u(texel_index(plane_at(t1.u, t1, row_u1, px)));
            const int c2 = m_sampler.address_u(texel_index(plane_at(t2.u, t2, row_u2, px)));
            key.agree = key.agree && c1 == c2;
            out[px] = c1;
        }
        g.changed = true;
    }
    return key.agree;
}

// The texture's alpha rows when blended texels of alpha 0 leave their pixels as they are.
const AlphaRow* AxisGrid::clear_texel_rows(const Target& target) const {
    return m_sprite.blend && (target.has_alpha || target.filled) ? m_sampler.alpha_row(0) : nullptr;
}

// Rows [y_begin, y_end) of a band between x_begin and x_end: the same columns on every row, each
// row from its own texel row, without the texels of alpha 0 at its ends when `alpha` is set.
void AxisGrid::draw_rows(const Target& target, const Band& band, int y_begin, int y_end, int x_begin, int x_end,
                         const AlphaRow* alpha) const {
    const int* columns = m_columns.data() + band.columns + (x_begin - band.left);
    const int n = x_end - x_begin;
    const bool argb = m_sampler.format() == TexelFormat::A8R8G8B8;
    std::uint32_t* row = target.pixels + static_cast<std::ptrdiff_t>(y_begin) * target.pitch;
    for (int py = y_begin; py < y_end; ++py, row += target.pitch) {
        const int ty = band.spans.texel_row_index(py);
        int begin = 0, end = n;
        if (alpha) {
            const AlphaRow& a = alpha[ty];
            if (!band.sorted) {
                trim_clear_ends(a, [columns](int k) { return columns[k]; }, begin, end);
            } else {
                // The texels shown lie between the first column at or after shown_begin and the
                // first at or after shown_end; most rows show both of their ends.
                if (columns[0] < a.shown_begin)
                    begin = static_cast<int>(std::lower_bound(columns, columns + n, a.shown_begin) - columns);
                if (begin < end && columns[end - 1] >= a.shown_end)
                    end = static_cast<int>(std::lower_bound(columns + begin, columns + n, a.shown_end) - columns);
            }
            if (begin >= end) continue;
        }
        if (argb)
            sprite_run_columns(row + x_begin + begin, reinterpret_cast<const std::uint32_t*>(m_sampler.row(ty)),
                               m_sampler.width(), columns + begin, end - begin, m_color, m_sprite);
        else
            band.spans.draw_columns(row, m_sampler.row(ty), x_begin + begin, x_begin + end, columns + begin);
    }
}

void AxisGrid::draw(const Target& target) const {
    const AlphaRow* alpha = clear_texel_rows(target);
    for (const MeshRow& row : m_rows)
        for (std::size_t k = row.first_band; k < row.first_band + row.band_count; ++k)
            draw_rows(target, m_bands[k], row.top, row.bottom, m_bands[k].left, m_bands[k].right, alpha);
}

void AxisGrid::draw(const Target& target, int y_begin, int y_end, int x_begin, int x_end) const {
    const AlphaRow* alpha = clear_texel_rows(target);
    for (int py = y_begin; py < y_end;) {
        const MeshRow& row = m_rows[m_row_of[static_cast<std::size_t>(py - m_box.top)]];
        const int last = std::min(row.bottom, y_end);
        for (std::size_t k = row.first_band; k < row.first_band + row.band_count; ++k) {
            const Band& band = m_bands[k];
            const int left = std::max(band.left, x_begin), right = std::min(band.right, x_end);
            if (left < right) draw_rows(target, band, py, last, left, right, alpha);
        }
        py = last;
    }
}

bool draw_axis_grid(const Target& target, const Rect& clip, const State& state, const PixelOps& ops,
                    const Vertex* vertices, std::size_t vertex_count, const std::uint16_t* indices,
                    std::size_t index_count) {
    thread_local AxisGrid grid;
    if (!grid.init(clip, state, ops, vertices, vertex_count, indices, index_count)) return false;
    grid.draw(target);
    // The cells whose triangles pick different texels, each triangle as it is.
    const Sampler sampler(state.texture, state.clamp);
    const std::size_t nx = grid.row_length();
    for (std::size_t k : grid.triangle_cells()) {
        const Vertex &a = vertices[k], &b = vertices[k + 1], &c = vertices[k + nx], &d = vertices[k + nx + 1];
        TriangleSetup t;
        if (setup_triangle(a, b, c, state.cull, clip, sampler.width(), sampler.height(), t))
            draw_spans(target, t, sampler, ops, true);
        if (setup_triangle(b, d, c, state.cull, clip, sampler.width(), sampler.height(), t))
            draw_spans(target, t, sampler, ops, true);
    }
    return true;
}

}  // namespace pf::raster
