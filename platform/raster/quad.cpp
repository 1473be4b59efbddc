#include "platform/raster/quad.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/raster/kernel.h"
#include "platform/raster/setup.h"

namespace pf::raster {

namespace {

// The first pixel at or after a snapped coordinate (the shift floors, as a negative one must).
std::int64_t ceil_pixel(std::int64_t a) { return (a + kSubpixel - 1) >> kSubpixelBits; }

// Under the top-left rule the two triangles together cover x in [x0, x1) and y in [y0, y1) of
// their snapped corners: these pixels, clipped.
struct PixelBox {
    int left, top, right, bottom;
    PixelBox(const Rect& clip, std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1)
        : left(static_cast<int>(std::max<std::int64_t>(ceil_pixel(x0), clip.left))),
          top(static_cast<int>(std::max<std::int64_t>(ceil_pixel(y0), clip.top))),
          right(static_cast<int>(std::min<std::int64_t>(ceil_pixel(x1), clip.right))),
          bottom(static_cast<int>(std::min<std::int64_t>(ceil_pixel(y1), clip.bottom))) {}
    bool empty() const { return left >= right || top >= bottom; }
};

// Draws the box's rows; with `alpha` (the sampler, giving alpha rows) without the pixels at either
// end whose texel has alpha 0.
void draw_box(const Target& target, const PixelBox& box, const AxisSpans& spans, const Sampler* alpha) {
    for (int py = box.top; py < box.bottom; ++py) {
        int left = box.left, right = box.right;
        if (alpha) {
            const AlphaRow& a = *alpha->alpha_row(spans.texel_row_index(py));
            if (spans.consecutive()) {
                left = std::max(left, a.shown_begin - spans.column_offset());
                right = std::min(right, a.shown_end - spans.column_offset());
            } else {
                trim_clear_ends(a, [&](int px) { return spans.column(px); }, left, right);
            }
            if (left >= right) continue;
        }
        spans.draw(target.pixels + static_cast<std::ptrdiff_t>(py) * target.pitch, spans.texel_row(py), left, right);
    }
}

}  // namespace

namespace {

// The row length of a grid whose index list names its cells in row order; 0 for any other list.
std::size_t grid_pattern(const std::uint16_t* indices, std::size_t index_count) {
    const std::size_t nx = indices[2];
    const std::size_t cells = index_count / 6;
    if (nx < 2 || cells % (nx - 1) != 0) return 0;
    const std::uint16_t* idx = indices;
    for (std::size_t j = 0; j < cells / (nx - 1); ++j) {
        for (std::size_t i = 0; i + 1 < nx; ++i, idx += 6) {
            const std::size_t a = j * nx + i, b = a + 1, c = a + nx, d = c + 1;
            if (idx[0] != a || idx[1] != b || idx[2] != c || idx[3] != b || idx[4] != d || idx[5] != c) return 0;
        }
    }
    return nx;
}

}  // namespace

// The grid's row length when the index list is that of a grid in row order; 0 otherwise. Every
// tile of a picture draws the same list, so the last list found to be a grid is kept and a list
// equal to it is known at the cost of comparing the two.
std::size_t grid_row_length(const std::uint16_t* indices, std::size_t index_count, std::size_t vertex_count) {
    if (indices == nullptr || index_count < 6 || index_count % 6 != 0 || indices[0] != 0) return 0;
    thread_local std::vector<std::uint16_t> known;
    thread_local std::size_t known_nx = 0;
    std::size_t nx = 0;
    if (known.size() == index_count && std::memcmp(known.data(), indices, index_count * 2) == 0) {
        nx = known_nx;
    } else {
        nx = grid_pattern(indices, index_count);
        if (nx == 0) return 0;
        known.assign(indices, indices + index_count);
        known_nx = nx;
    }
    return (index_count / 6 / (nx - 1) + 1) * nx > vertex_count ? 0 : nx;
}

namespace {

// A whole pixel position whose texel coordinate lies `offset` texels on, the first setting it.
bool unit_step(float position, float coordinate, int size, bool first, double& offset) {
    const double p = position, t = static_cast<double>(coordinate) * size;
    if (!is_whole(p) || !(std::fabs(p) <= kMaxCoordinate) || !(std::fabs(t) < kMaxTexel) || !is_whole(t)) return false;
    if (first) offset = t - p;
    return t - p == offset;
}

}  // namespace

bool unit_grid(const Vertex* vertices, std::size_t vertex_count, const std::uint16_t* indices, std::size_t index_count,
               const Sampler& sampler, Vertex corners[4]) {
    if (!sampler.active() || vertices == nullptr) return false;
    const std::size_t nx = grid_row_length(indices, index_count, vertex_count);
    if (nx == 0) return false;
    const std::size_t ny = index_count / 6 / (nx - 1) + 1;
    const Vertex& first = vertices[0];
    double ou = 0, ov = 0;
    for (std::size_t i = 0; i < nx; ++i) {
        const Vertex& top = vertices[i];
        if (!unit_step(top.x, top.u, sampler.width(), i == 0, ou)) return false;
        if (i > 0 && !(top.x > vertices[i - 1].x)) return false;
    }
    for (std::size_t j = 0; j < ny; ++j) {
        const Vertex& left = vertices[j * nx];
        if (!unit_step(left.y, left.v, sampler.height(), j == 0, ov)) return false;
        if (j > 0 && !(left.y > vertices[(j - 1) * nx].y)) return false;
        for (std::size_t i = 0; i < nx; ++i) {
            const Vertex& p = vertices[j * nx + i];
            const Vertex& top = vertices[i];
            if (p.x != top.x || p.u != top.u || p.y != left.y || p.v != left.v || p.color != first.color) return false;
        }
    }
    corners[0] = vertices[0];
    corners[1] = vertices[nx - 1];
    corners[2] = vertices[(ny - 1) * nx];
    corners[3] = vertices[ny * nx - 1];
    return true;
}

namespace {

std::vector<std::uint32_t>& block_sources() {
    thread_local std::vector<std::uint32_t> sources;
    return sources;
}

std::vector<std::pair<int, int>>& block_gaps() {
    thread_local std::vector<std::pair<int, int>> gaps;
    return gaps;
}

}  // namespace

RectangleRun::RectangleRun(const Target& target, const Rect& clip, const State& state, const Sampler& sampler,
                           const PixelOps& ops)
    : m_target(target), m_clip(clip), m_state(state), m_sampler(sampler), m_ops(ops),
      m_fast(state.fast_paths && ops.sprite_state()),
      m_leaves_clear(m_fast && ops.sprite_pixel().blend && (target.has_alpha || target.filled)),
      m_block_source{false, ops.sprite_pixel().alpha_modulate, 0}, m_block_sources(block_sources()),
      m_block_gaps(block_gaps()) {}

void RectangleRun::draw_triangle(const Vertex& a, const Vertex& b, const Vertex& c) {
    TriangleSetup t;
    if (setup_triangle(a, b, c, m_state.cull, m_clip, m_sampler.width(), m_sampler.height(), t))
        draw_spans(m_target, t, m_sampler, m_ops, m_state.fast_paths);
}

// When both triangles pick the same texel for every pixel, which of them owns a pixel does not
// matter. False otherwise.
bool RectangleRun::draw_rectangle(const TriangleSetup& t1, const AxisSpans& s1, const AxisSpans& s2) {
    const PixelBox box(m_clip, std::min({t1.X[0], t1.X[1], t1.X[2]}), std::min({t1.Y[0], t1.Y[1], t1.Y[2]}),
                       std::max({t1.X[0], t1.X[1], t1.X[2]}), std::max({t1.Y[0], t1.Y[1], t1.Y[2]}));
    if (box.empty()) return true;
    if (!s1.same_rows(s2) || !s1.same_columns(s2, box.left, box.right)) return false;
    draw_box(m_target, box, s1, clear_texel_rows());
    return true;
}

namespace {

bool same_vertex(const Vertex& p, const Vertex& q) {
    return p.x == q.x && p.y == q.y && p.color == q.color && p.u == q.u && p.v == q.v;
}

}  // namespace

// A cell that starts at the right-hand corners of the last kept one, on the same rows, with the
// same colour, is kept too when its two triangles put every pixel at the kept column offset and
// rows. What its own setup would decide is decided again from the same values: the first
// triangle's planes by the same code, the second's as setup_rectangle derives them.
bool RectangleRun::extend(const Vertex& a, const Vertex& b, const Vertex& c, const Vertex& d) {
    if (!m_open || !same_vertex(a, m_b) || !same_vertex(c, m_d)) return false;
    if (!(b.y == a.y && d.y == c.y && d.x == b.x && b.color == a.color && d.color == a.color)) return false;
    std::int64_t xb;
    if (!snap(b.x, xb) || xb <= m_x1) return false;  // clockwise, like the kept cells
    if (m_sampler.active() && !texels_continue(a, b, c, d, xb)) return false;
    m_x1 = xb;
    m_b = b;
    m_d = d;
    return true;
}

bool RectangleRun::texels_continue(const Vertex& a, const Vertex& b, const Vertex& c, const Vertex& d,
                                   std::int64_t xb) {
    // Texture coordinates along the axes at the corners, as setup_rectangle asks to derive the
    // second triangle's gradients from the first's.
    if (!m_spans.consecutive() || !(a.u == c.u && b.u == d.u && a.v == b.v && c.v == d.v)) return false;
    // a and c are the last cell's b and d, already checked; the v values are the run's.
    const double ua = static_cast<double>(a.u) * m_sampler.width(), ub = static_cast<double>(b.u) * m_sampler.width();
    if (!(std::fabs(ub) < kMaxTexel)) return false;
    if (xb - m_x1 != m_shape_width || ub - ua != m_shape_du) {
        TriangleSetup t;  // the corners of (a, b, c)
        t.X[0] = m_x1, t.X[1] = xb, t.X[2] = m_x1;
        t.Y[0] = m_y0, t.Y[1] = m_y0, t.Y[2] = m_y1;
        const PlaneBasis basis = plane_basis(t, signed_area(t));
        Plane u, v;
        if (!texel_plane(basis, a.u, b.u, c.u, m_sampler.width(), u) ||
            !texel_plane(basis, a.v, b.v, c.v, m_sampler.height(), v))
            return false;
        const Plane& rows = m_spans.row_plane();
        if (u.dx != 1.0 || u.dy != 0.0 || v.dx != 0.0 || v.at0 != rows.at0 || v.dy != rows.dy) return false;
        m_shape_width = xb - m_x1;
        m_shape_du = ub - ua;
    }
    // Unit scale from whole texels at pixel centres, anchored at a for the first triangle and at
    // b for the second: both exact, both at the kept offset.
    const int offset = m_spans.column_offset();
    if (m_x1 % kSubpixel != 0 || xb % kSubpixel != 0 || !is_whole(ua) || !is_whole(ub)) return false;
    if (ua - static_cast<double>(m_x1 / kSubpixel) != offset || ub - static_cast<double>(xb / kSubpixel) != offset)
        return false;
    // The new pixels take columns inside the texture: no wrap or clamp among them.
    const std::int64_t left = std::max<std::int64_t>(m_x1 / kSubpixel, m_clip.left);
    const std::int64_t right = std::min<std::int64_t>(xb / kSubpixel, m_clip.right);
    return left >= right || (left + offset >= 0 && right - 1 + offset < m_sampler.width());
}

// Gaps wider than this end the band: drawing over them and putting them back costs more than a
// run of its own.
constexpr int kMaxBlockGap = 16;

[[gnu::always_inline]] inline void RectangleRun::add_block(int left, int top, int right, int bottom, std::uint32_t source) {
    const bool continues = m_blocks_open && top == m_blocks_top && bottom == m_blocks_bottom &&
                           left >= m_blocks_right && left - m_blocks_right <= kMaxBlockGap;
    if (!continues) start_blocks(left, top, bottom);
    std::uint32_t* sources = m_block_sources.data() + (left - m_blocks_left);
    if (left > m_blocks_right) add_block_gap(left);
    std::fill(sources, sources + (right - left), source);
    m_blocks_right = right;
}

void RectangleRun::start_blocks(int left, int top, int bottom) {
    flush();
    m_blocks_open = true;
    m_blocks_left = m_blocks_right = left;
    m_blocks_top = top;
    m_blocks_bottom = bottom;
    m_block_gaps.clear();
    // Every block lies inside the clip.
    const auto width = static_cast<std::size_t>(m_clip.right - m_clip.left);
    if (m_block_sources.size() < width) m_block_sources.resize(width);
}

void RectangleRun::add_block_gap(int left) {
    m_block_gaps.emplace_back(m_blocks_right, left);
    std::uint32_t* sources = m_block_sources.data();
    std::fill(sources + (m_blocks_right - m_blocks_left), sources + (left - m_blocks_left), 0u);
}

// Adds the last block's box from `left` on, in one texel under one colour, clipped.
[[gnu::always_inline]] inline void RectangleRun::add_texel_block(std::int64_t left, std::uint32_t texel,
                                                                 std::uint32_t color) {
    const BlockEdges& last = m_last_block;
    const std::int64_t right = std::min<std::int64_t>(last.pixel_right, m_clip.right);
    if (left >= right || last.pixel_top >= last.pixel_bottom) return;
    // The texel modulated without blending: blended under a white diffuse colour it gives the
    // bytes of the texel blended under the block's colour.
    const std::uint32_t source = m_block_source(texel, color, 0);
    // A blended source of alpha 0 leaves the pixels as they are on a target holding the fill alpha.
    if (source >> 24 != 0 || !m_leaves_clear)
        add_block(static_cast<int>(left), last.pixel_top, static_cast<int>(right), last.pixel_bottom, source);
}

// A rectangle of one colour whose corners all name one texel (a mosaic block): every pixel of the
// two triangles gets the same source, so the box is blended with it directly. False when the pair
// is not such a rectangle drawn left to right and top to bottom.
bool RectangleRun::draw_one_texel(const Vertex& a, const Vertex& b, const Vertex& c, const Vertex& d) {
    if (!(a.color == b.color && a.color == c.color && a.color == d.color)) return false;
    if (!(a.u == b.u && a.u == c.u && a.u == d.u && a.v == b.v && a.v == c.v && a.v == d.v)) return false;
    if (!is_rectangle_pair(a, b, c, d) || m_state.cull == Cull::Clockwise) return false;
    // A block on the rows of the last one, starting at its right-hand edge or on its texel row,
    // takes what was worked out for it: the same values give the same results.
    BlockEdges& last = m_last_block;
    if (!(a.y == last.top && c.y == last.bottom)) {
        std::int64_t y0, y1;
        if (!snap(a.y, y0) || !snap(c.y, y1) || y1 <= y0) return false;
        last.top = a.y, last.bottom = c.y;
        last.pixel_top = static_cast<int>(std::max<std::int64_t>(ceil_pixel(y0), m_clip.top));
        last.pixel_bottom = static_cast<int>(std::min<std::int64_t>(ceil_pixel(y1), m_clip.bottom));
    }
    std::int64_t x0, x1, left;
    if (a.x == last.right) {
        x0 = last.x1, left = last.pixel_right;
    } else {
        if (!snap(a.x, x0)) return false;
        left = ceil_pixel(x0);
    }
    if (!snap(b.x, x1) || x1 <= x0) return false;
    last.right = b.x, last.x1 = x1, last.pixel_right = ceil_pixel(x1);
    std::uint32_t texel = kOpaqueWhite;
    if (m_sampler.active()) {
        if (!(a.v == last.v)) {
            const double v = static_cast<double>(a.v) * m_sampler.height();
            if (!(std::fabs(v) < kMaxTexel)) return false;
            last.v = a.v, last.texel_row = m_sampler.row(m_sampler.address_v(texel_index(v)));
        }
        const double u = static_cast<double>(a.u) * m_sampler.width();
        if (!(std::fabs(u) < kMaxTexel)) return false;
        texel = m_sampler.fetch(last.texel_row, m_sampler.address_u(texel_index(u)));
    }
    // The pixels of PixelBox.
    add_texel_block(std::max<std::int64_t>(left, m_clip.left), texel, a.color);
    return true;
}

namespace {

// The bits of the 4-byte fields [first, first + count) of a vertex.
[[gnu::always_inline]] inline bool same_fields(const Vertex& p, const Vertex& q, int first, int count) {
    static_assert(sizeof(Vertex) == 20);
    return std::memcmp(reinterpret_cast<const char*>(&p) + 4 * first, reinterpret_cast<const char*>(&q) + 4 * first,
                       4 * static_cast<std::size_t>(count)) == 0;
}

}  // namespace

// draw_one_texel for a textured block on the rows of the last one, starting at its right-hand edge,
// on its texel row, while the band of blocks is open (so nothing else is kept, and the cull lets
// blocks through): every check it makes, in an order that changes nothing when one fails. The
// corners are compared bit for bit (a value that is equal but not the same bits, such as -0,
// takes the long path); a NaN never passes, as the float compares with the last block, the snap
// and the range of u turn it away.
[[gnu::always_inline]] inline bool RectangleRun::continue_blocks(const Vertex& a, const Vertex& b, const Vertex& c,
                                                                 const Vertex& d) {
    BlockEdges& last = m_last_block;
    if (!(a.y == last.top && c.y == last.bottom && a.x == last.right && a.v == last.v)) return false;
    // b is a moved along x, c along y, and d takes b's x and c's y; every one has a's colour and
    // texel coordinates.
    if (!same_fields(a, b, 1, 4) || !same_fields(a, c, 0, 1) || !same_fields(a, c, 2, 3) ||
        !same_fields(b, d, 0, 1) || !same_fields(c, d, 1, 4))
        return false;
    std::int64_t x1;
    if (!snap(b.x, x1) || x1 <= last.x1) return false;
    const double u = static_cast<double>(a.u) * m_sampler.width();
    if (!(std::fabs(u) < kMaxTexel)) return false;
    const std::int64_t left = std::max<std::int64_t>(last.pixel_right, m_clip.left);
    last.right = b.x, last.x1 = x1, last.pixel_right = ceil_pixel(x1);
    add_texel_block(left, m_sampler.fetch(last.texel_row, m_sampler.address_u(texel_index(u))), a.color);
    return true;
}

void RectangleRun::add_quads(const Vertex* v, std::size_t quads) {
    for (std::size_t k = 0; k < quads; ++k, v += 4) {
        const Vertex &a = v[0], &b = v[1], &c = v[2], &d = v[3];
        if (!is_rectangle_pair(a, b, c, d)) {
            flush();
            draw_triangle(a, b, c);
            draw_triangle(b, d, c);
            continue;
        }
        if (m_blocks_open && continue_blocks(a, b, c, d)) continue;
        add(a, b, c, d);
    }
}

void RectangleRun::flush_blocks() {
    if (!m_blocks_open) return;
    m_blocks_open = false;
    const SpritePixel sprite = m_ops.sprite_pixel();
    thread_local std::vector<std::uint32_t> kept;
    for (int py = m_blocks_top; py < m_blocks_bottom; ++py) {
        std::uint32_t* row = m_target.pixels + static_cast<std::ptrdiff_t>(py) * m_target.pitch;
        kept.clear();
        for (const auto& [first, last] : m_block_gaps) kept.insert(kept.end(), row + first, row + last);
        sprite_run(row + m_blocks_left, m_block_sources.data(), m_blocks_right - m_blocks_left, kOpaqueWhite, sprite);
        const std::uint32_t* k = kept.data();
        for (const auto& [first, last] : m_block_gaps) {
            std::copy(k, k + (last - first), row + first);
            k += last - first;
        }
    }
}

void RectangleRun::add(const Vertex& a, const Vertex& b, const Vertex& c, const Vertex& d) {
    if (m_fast && extend(a, b, c, d)) return;
    if (m_fast && draw_one_texel(a, b, c, d)) return;
    TriangleSetup t1, t2;
    thread_local std::vector<int> table1, table2;
    AxisSpans s1, s2;
    const SpritePixel sprite = m_ops.sprite_pixel();
    if (m_fast && a.color == b.color && a.color == c.color && a.color == d.color &&
        setup_rectangle(a, b, c, d, m_state.cull, m_clip, m_sampler.width(), m_sampler.height(), t1, t2) &&
        s1.init(t1, m_sampler, sprite, table1) && s2.init(t2, m_sampler, sprite, table2)) {
        // setup_rectangle keeps (a, b, c) in order unless it turned the pair clockwise.
        const bool left_to_right = t1.X[1] > t1.X[0] && t1.Y[2] > t1.Y[0];
        if (left_to_right && s1.continues(s2)) {
            if (!(m_open && t1.Y[0] == m_y0 && t1.Y[2] == m_y1 && t1.X[0] == m_x1 && m_spans.continues(s1))) {
                flush();
                m_open = true;
                m_spans = s1;
                m_x0 = t1.X[0], m_y0 = t1.Y[0], m_y1 = t1.Y[2];
                m_shape_width = 0;
            }
            m_x1 = t1.X[1];
            m_b = b;
            m_d = d;
            return;
        }
        if (add_to_band(t1, s1, s2)) return;
        flush();
        if (draw_rectangle(t1, s1, s2)) return;
    } else {
        flush();
    }
    draw_triangle(a, b, c);
    draw_triangle(b, d, c);
}

// A cell that draw_rectangle would draw as one box from a column table is kept in the band when it
// starts at the band's right edge on the same rows, or starts a new band.
bool RectangleRun::add_to_band(const TriangleSetup& t1, const AxisSpans& s1, const AxisSpans& s2) {
    if (!m_sampler.active() || s1.consecutive() || s1.wrapping()) return false;
    const PixelBox box(m_clip, std::min({t1.X[0], t1.X[1], t1.X[2]}), std::min({t1.Y[0], t1.Y[1], t1.Y[2]}),
                       std::max({t1.X[0], t1.X[1], t1.X[2]}), std::max({t1.Y[0], t1.Y[1], t1.Y[2]}));
    if (box.empty() || !s1.same_rows(s2) || !s1.same_columns(s2, box.left, box.right)) return false;
    const bool continues = m_band_open && box.top == m_band_top && box.bottom == m_band_bottom &&
                           box.left == m_band_right && s1.same_rows(m_band_spans) && s1.continues_colour(m_band_spans);
    if (!continues) {
        flush();
        m_band_open = true;
        m_band_spans = s1;
        m_band_left = box.left;
        m_band_top = box.top;
        m_band_bottom = box.bottom;
        m_band_columns.clear();
    }
    for (int px = box.left; px < box.right; ++px) m_band_columns.push_back(s1.column(px));
    m_band_right = box.right;
    return true;
}

void RectangleRun::flush_band() {
    if (!m_band_open) return;
    m_band_open = false;
    const Sampler* alpha = clear_texel_rows();
    const int* columns = m_band_columns.data() - m_band_left;
    for (int py = m_band_top; py < m_band_bottom; ++py) {
        int left = m_band_left, right = m_band_right;
        if (alpha) {
            trim_clear_ends(*alpha->alpha_row(m_band_spans.texel_row_index(py)), [&](int px) { return columns[px]; },
                            left, right);
            if (left == right) continue;
        }
        m_band_spans.draw_columns(m_target.pixels + static_cast<std::ptrdiff_t>(py) * m_target.pitch,
                                  m_band_spans.texel_row(py), left, right, columns + left);
    }
}

// True when a blended texel of alpha 0 leaves its pixel as it is, so that it need not be drawn.
bool RectangleRun::leaves_clear_texels() const { return m_leaves_clear; }

// The sampler when rows drawn by the run may leave out the texels of alpha 0 at their ends (its
// texture gives alpha rows); null otherwise.
const Sampler* RectangleRun::clear_texel_rows() const {
    return leaves_clear_texels() && m_sampler.alpha_row(0) ? &m_sampler : nullptr;
}

void RectangleRun::flush() {
    flush_band();
    flush_blocks();
    if (!m_open) return;
    m_open = false;
    const PixelBox box(m_clip, m_x0, m_y0, m_x1, m_y1);
    if (!box.empty()) draw_box(m_target, box, m_spans, clear_texel_rows());
}

// The unit grid as draw_triangles draws it: RectangleRun::add with nothing kept takes the one cell
// of the corners into its open run when it is drawn left to right with spans that continue one
// another, and flush() draws the run's box with the first triangle's spans. Otherwise, when both
// triangles take the same texels, add_to_band or draw_rectangle draws the box of the corners with
// those spans' columns, which are the first triangle's too.
bool UnitRectangle::init(const Target& target, const State& state, const Vertex* vertices, std::size_t vertex_count,
                         const std::uint16_t* indices, std::size_t index_count) {
    const Rect clip = clip_rect(target, state);
    if (!vertices || !usable(target, clip) || !state.fast_paths) return false;
    m_sampler = Sampler(state.texture, state.clamp);
    const PixelOps ops(state, target.has_alpha);
    m_is_grid = false;
    Vertex g[4];
    if (!ops.sprite_state()) return false;
    if (!unit_grid(vertices, vertex_count, indices, index_count, m_sampler, g))
        return init_grid(clip, state, ops, vertices, vertex_count, indices, index_count);
    const SpritePixel sprite = ops.sprite_pixel();
    TriangleSetup t1, t2;
    AxisSpans s2;
    if (!setup_rectangle(g[0], g[1], g[2], g[3], state.cull, clip, m_sampler.width(), m_sampler.height(), t1, t2) ||
        !m_spans.init(t1, m_sampler, sprite, m_table1) || !s2.init(t2, m_sampler, sprite, m_table2))
        return false;
    if (t1.X[1] > t1.X[0] && t1.Y[2] > t1.Y[0] && m_spans.continues(s2)) {
        const PixelBox box(clip, t1.X[0], t1.Y[0], t1.X[1], t1.Y[2]);
        if (box.empty()) return false;
        m_box = {box.left, box.top, box.right, box.bottom};
    } else {
        const PixelBox box(clip, std::min({t1.X[0], t1.X[1], t1.X[2]}), std::min({t1.Y[0], t1.Y[1], t1.Y[2]}),
                           std::max({t1.X[0], t1.X[1], t1.X[2]}), std::max({t1.Y[0], t1.Y[1], t1.Y[2]}));
        if (box.empty() || !m_spans.same_rows(s2) || !m_spans.same_columns(s2, box.left, box.right)) return false;
        m_box = {box.left, box.top, box.right, box.bottom};
    }
    // Rows at unit scale from a whole texel row: every later row is exact too, one texel on.
    const double top = m_spans.row_plane().at0 + m_spans.row_plane().dy * (m_box.top - t1.y0);
    m_unit_rows = m_spans.row_plane().dy == 1.0 && is_whole(top);
    m_row_shift = m_unit_rows ? static_cast<std::int64_t>(top) - m_box.top : 0;
    m_unit_rows = m_unit_rows &&
                  m_spans.texel_row_index(m_box.bottom - 1) == m_sampler.address_v(m_box.bottom - 1 + m_row_shift);
    // The box's columns at one offset, so that a run of texels maps to a run of pixels.
    m_offset = m_spans.column(m_box.left) - m_box.left;
    bool consecutive = true;
    for (int px = m_box.left + 1; px < m_box.right && consecutive; ++px)
        consecutive = m_spans.column(px) == px + m_offset;
    // Full source alpha blends to the source alone; without blending every pixel is the source.
    const std::uint32_t color = g[0].color;
    if (!sprite.blend) m_cover = Cover::All;
    else if (consecutive && (!sprite.alpha_modulate || color >> 24 == 255)) m_cover = Cover::OpaqueTexels;
    else m_cover = Cover::None;
    m_blends_at_offset = sprite.blend && consecutive;
    // The box's columns consecutive inside the texture, whether m_spans keeps them as consecutive,
    // wrapping or from a table: every path takes the same texels to sprite_run.
    m_direct = m_sampler.active() && m_sampler.format() == TexelFormat::A8R8G8B8 && consecutive;
    m_color = t1.color0;
    m_sprite = sprite;
    return true;
}

// A grid of scaled or moved cells that draw_triangles draws as rectangles, every one of them:
// drawn in parts from its bands. It covers what it draws only when it does not blend.
bool UnitRectangle::init_grid(const Rect& clip, const State& state, const PixelOps& ops, const Vertex* vertices,
                              std::size_t vertex_count, const std::uint16_t* indices, std::size_t index_count) {
    if (!m_grid.init(clip, state, ops, vertices, vertex_count, indices, index_count) ||
        !m_grid.triangle_cells().empty())
        return false;
    m_box = m_grid.box();
    if (m_box.left >= m_box.right || m_box.top >= m_box.bottom) return false;
    m_is_grid = true;
    m_cover = ops.sprite_pixel().blend ? Cover::None : Cover::All;
    m_blends_at_offset = false;
    m_offset = 0;
    m_unit_rows = false;
    m_row_shift = 0;
    m_direct = false;
    return true;
}

void UnitRectangle::draw(const Target& target, int y_begin, int y_end, int x_begin, int x_end) const {
    if (m_is_grid) {
        m_grid.draw(target, y_begin, y_end, x_begin, x_end);
        return;
    }
    std::uint32_t* row = target.pixels + static_cast<std::ptrdiff_t>(y_begin) * target.pitch;
    if (!m_direct) {
        for (int py = y_begin; py < y_end; ++py, row += target.pitch)
            m_spans.draw(row, m_sampler.row(texel_row(py)), x_begin, x_end);
        return;
    }
    const int n = x_end - x_begin, first = x_begin + m_offset;
    if (n <= 0) return;
    for (int py = y_begin; py < y_end; ++py, row += target.pitch)
        sprite_run(row + x_begin, reinterpret_cast<const std::uint32_t*>(m_sampler.row(texel_row(py))) + first, n,
                   m_color, m_sprite);
}

}  // namespace pf::raster
