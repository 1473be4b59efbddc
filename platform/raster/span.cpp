/*
 * Draws the pixels of a set-up triangle row by row, with the loop chosen from its colour, texture
 * planes and blend state. With fast paths on, a uniform colour in the sprite state goes to
 * AxisSpans, or to per-pixel sampling when the texture is not along the axes; the rest becomes one
 * instance of draw_rows. The row walker gives each row's pixel range and has to be called once for
 * every row from min_y down. AxisSpans must be initialised before use and keeps pointers to the
 * sampler and the caller's column table, so both must outlive it. Scaled column tables are also
 * cached per thread.
 */
#include "platform/raster/span.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/raster/kernel.h"

namespace pf::raster {

namespace {

// Both lookup modes need u to depend on x alone and v on y alone: one column table serves the
// whole triangle, and each screen row reads one texel row. kLookupArgb also skips the format
// conversion. kPerPixel works out both indices for each pixel.
enum TexMode { kNoTexture, kLookup, kLookupArgb, kPerPixel };

// Pixels converted a chunk at a time for sprite_run.
constexpr int kChunk = 64;

constexpr std::array<std::uint32_t, kChunk> kWhiteChunk = [] {
    std::array<std::uint32_t, kChunk> a{};
    a.fill(kOpaqueWhite);
    return a;
}();

// Untextured: every texel is opaque white.
void white_run(std::uint32_t* dst, int n, std::uint32_t diffuse, const SpritePixel& sprite) {
    for (int i = 0; i < n; i += kChunk)
        sprite_run(dst + i, kWhiteChunk.data(), std::min(kChunk, n - i), diffuse, sprite);
}


// Rounds to the nearest integer, then clamps, since a rounding error past 0 or 255 would spill
// into the neighbouring byte of the colour word.
std::uint32_t channel_value(double v) {
    double r = exact_floor(v + 0.5);
    return r <= 0 ? 0u : (r >= 255 ? 255u : static_cast<std::uint32_t>(r));
}

std::uint32_t interpolated_color(const TriangleSetup& t, const double row[4], int px) {
    std::uint32_t c = 0;
    for (int i = 0; i < 4; ++i) c |= channel_value(plane_at(t.color[i], t, row[i], px)) << (8 * i);
    return c;
}

// The template arguments settle the per-triangle choices at compile time and keep them out of the
// pixel loop. With kUniform the colour planes are not read.
template <TexMode kTex, bool kUniform, bool kSprite>
void draw_rows(const Target& target, const TriangleSetup& t, const Sampler& sampler, const PixelOps& ops,
               std::vector<int>& columns) {
    if constexpr (kTex == kLookup || kTex == kLookupArgb) {
        // u has no y gradient in the lookup modes, so the value of the first row holds for all
        // rows.
        double row_u = plane_row(t.u, t, t.min_y);
        columns.resize(static_cast<std::size_t>(t.max_x - t.min_x + 1));
        for (int px = t.min_x; px <= t.max_x; ++px)
            columns[px - t.min_x] = sampler.address_u(texel_index(plane_at(t.u, t, row_u, px)));
    }
    RowWalker rows(t);
    for (int py = t.min_y; py <= t.max_y; ++py) {
        int xb, xe;
        // next() has already moved on, so skipping an empty row keeps py and the walker in step.
        if (!rows.next(xb, xe)) continue;
        // The target pitch counts pixels, whereas the texture pitch counts bytes.
        std::uint32_t* dst = target.pixels + static_cast<std::ptrdiff_t>(py) * target.pitch;
        double color_row[4];
        if constexpr (!kUniform)
            for (int i = 0; i < 4; ++i) color_row[i] = plane_row(t.color[i], t, py);
        double row_u = 0, row_v = 0;
        const std::uint8_t* texel_row = nullptr;
        if constexpr (kTex == kPerPixel) {
            row_u = plane_row(t.u, t, py);
            row_v = plane_row(t.v, t, py);
        } else if constexpr (kTex == kLookup || kTex == kLookupArgb) {
            // v does not change along the row: adding its zero x gradient changes no bit that matters.
            row_v = plane_row(t.v, t, py);
            texel_row = sampler.row(sampler.address_v(texel_index(row_v)));
        }
        const int* col = columns.data();  // indexed by px - min_x
        const SpritePixel sprite = ops.sprite_pixel();
        for (int px = xb; px < xe; ++px) {
            std::uint32_t diffuse;
            if constexpr (kUniform) diffuse = t.color0;
            else diffuse = interpolated_color(t, color_row, px);
            std::uint32_t texel;
            if constexpr (kTex == kNoTexture) {
                texel = kOpaqueWhite;
            } else if constexpr (kTex == kLookupArgb) {
                texel = reinterpret_cast<const std::uint32_t*>(texel_row)[col[px - t.min_x]];
            } else if constexpr (kTex == kLookup) {
                texel = sampler.fetch(texel_row, col[px - t.min_x]);
            } else {
                int tx = sampler.address_u(texel_index(plane_at(t.u, t, row_u, px)));
                int ty = sampler.address_v(texel_index(plane_at(t.v, t, row_v, px)));
                texel = sampler.fetch(tx, ty);
            }
            if constexpr (kSprite) {
                dst[px] = sprite(texel, diffuse, dst[px]);
            } else {
                std::uint32_t src = ops.combine(texel, diffuse);
                // The test sees the combined colour, and a pixel that fails keeps its old value.
                if (ops.passes_alpha_test(src)) dst[px] = ops.blend(src, dst[px]);
            }
        }
    }
}

// Without fast, a uniform colour runs through its zero-gradient planes, which yield the same
// colour.
template <TexMode kTex>
void dispatch_color(const Target& target, const TriangleSetup& t, const Sampler& s, const PixelOps& ops,
                    bool fast, std::vector<int>& columns) {
    // A uniform colour in the sprite state is drawn by AxisSpans or draw_sampled_sprite_rows.
    bool uniform = fast && t.uniform_color;
    bool sprite = fast && ops.sprite_state();
    if (uniform) draw_rows<kTex, true, false>(target, t, s, ops, columns);
    else if (sprite) draw_rows<kTex, false, true>(target, t, s, ops, columns);
    else draw_rows<kTex, false, false>(target, t, s, ops, columns);
}

// A uniform colour in the sprite state with texture coordinates at any angle: texels sampled pixel
// by pixel, then combined and blended in runs.
void draw_sampled_sprite_rows(const Target& target, const TriangleSetup& t, const Sampler& sampler,
                              const SpritePixel& sprite) {
    RowWalker rows(t);
    std::uint32_t texels[kChunk];
    for (int py = t.min_y; py <= t.max_y; ++py) {
        int xb, xe;
        if (!rows.next(xb, xe)) continue;
        std::uint32_t* dst = target.pixels + static_cast<std::ptrdiff_t>(py) * target.pitch;
        const double row_u = plane_row(t.u, t, py), row_v = plane_row(t.v, t, py);
        for (int x = xb; x < xe; x += kChunk) {
            const int n = std::min(kChunk, xe - x);
            for (int i = 0; i < n; ++i) {
                // Each coordinate is evaluated from the anchor rather than accumulated, so the
                // split into chunks cannot alter a texel.
                int tx = sampler.address_u(texel_index(plane_at(t.u, t, row_u, x + i)));
                int ty = sampler.address_v(texel_index(plane_at(t.v, t, row_v, x + i)));
                texels[i] = sampler.fetch(tx, ty);
            }
            sprite_run(dst + x, texels, n, t.color0, sprite);
        }
    }
}

// Column tables of scaled cells, kept by everything they are worked out from: the cells of one
// mesh column have the same planes, so most of their tables are found here.
struct ColumnTable {
    // n = -1 marks an entry not yet filled, since a real table has at least one column.
    double row_u = 0, dx = 0, x0 = 0;
    int min_x = 0, n = -1, width = 0;
    bool clamp = false;
    std::vector<int> columns;
};

constexpr std::size_t kColumnTables = 64;
thread_local std::array<ColumnTable, kColumnTables> t_tables;

// Compares representations: 0.0 and -0.0 differ, which costs at most a rebuilt table.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::size_t table_slot(double row_u, double x0, int min_x) {
    std::uint64_t a, b;
    std::memcpy(&a, &row_u, sizeof a);
    std::memcpy(&b, &x0, sizeof b);
    // Only part of the key is hashed; the lookup compares the rest. The top 6 bits give slots 0 to
    // 63, so raising the table count above 64 would gain nothing.
    const std::uint64_t h = (a ^ (b * 0x9E3779B97F4A7C15ull) ^ static_cast<std::uint64_t>(min_x)) * 0xFF51AFD7ED558CCDull;
    return static_cast<std::size_t>(h >> 58) % kColumnTables;
}

}  // namespace

// Returns false only for a texture that is not along the axes; nothing may then be drawn with
// these spans. Columns are described in the simplest form that fits: a constant offset, an offset
// with wraps, or a table with one entry per pixel of the bounds.
bool AxisSpans::init(const TriangleSetup& t, const Sampler& sampler, const SpritePixel& sprite,
                     std::vector<int>& table) {
    m_sampler = &sampler;
    m_sprite = sprite;
    m_color = t.color0;
    m_v = t.v;
    m_y0 = t.y0;
    m_min_x = t.min_x;
    m_table = nullptr;
    m_consecutive = m_wrapping = false;
    if (!sampler.active()) return true;
    if (t.u.dy != 0.0 || t.v.dx != 0.0) return false;
    m_argb = sampler.format() == TexelFormat::A8R8G8B8;
    const int n = t.max_x - t.min_x + 1;
    const double row_u = plane_row(t.u, t, t.min_y);
    // At unit scale from a whole texel at a pixel centre every value is exact: the columns are
    // consecutive, or consecutive between the wraps.
    const bool unit = t.u.dx == 1.0 && is_whole(row_u) && t.X[0] % kSubpixel == 0;
    std::int64_t first = 0;
    if (unit) {
        // The unwrapped texel of pixel min_x: row_u = 10 at X[0] = 768 (pixel 3) and min_x = 5
        // give 12.
        first = static_cast<std::int64_t>(row_u) + t.min_x - t.X[0] / kSubpixel;
        const std::int64_t last = first + n - 1;
        int a = sampler.address_u(first), b = sampler.address_u(last);
        // The ends are n - 1 apart only if no wrap or clamp comes between: at width 16, texels 14
        // to 17 wrap to 14 and 1, which fails.
        if (b - a == n - 1) {
            m_consecutive = true;
            m_offset = a - t.min_x;
            return true;
        }
        // Clamped columns repeat the edge texel instead of starting over, so they rely on the
        // table.
        m_wrapping = !sampler.clamps();
        m_shift = first - t.min_x;
    }
    table.resize(static_cast<std::size_t>(n));
    if (unit) {
        for (int i = 0; i < n; ++i) table[i] = sampler.address_u(first + i);
    } else {
        ColumnTable& kept = t_tables[table_slot(row_u, t.x0, t.min_x)];
        // The texture itself is not in the key: columns depend only on its width and the address
        // mode.
        if (kept.n == n && kept.min_x == t.min_x && same_bits(kept.row_u, row_u) && same_bits(kept.dx, t.u.dx) &&
            same_bits(kept.x0, t.x0) && kept.width == sampler.width() && kept.clamp == sampler.clamps()) {
            std::copy(kept.columns.begin(), kept.columns.end(), table.begin());
        } else {
            for (int i = 0; i < n; ++i) table[i] = sampler.address_u(texel_index(plane_at(t.u, t, row_u, t.min_x + i)));
            kept.row_u = row_u, kept.dx = t.u.dx, kept.x0 = t.x0;
            kept.min_x = t.min_x, kept.n = n, kept.width = sampler.width(), kept.clamp = sampler.clamps();
            kept.columns.assign(table.begin(), table.end());
        }
    }
    bool consecutive = true;
    // A scaled table can still come out consecutive over a short range, and then draws as one run.
    for (int i = 0; i < n; ++i) consecutive = consecutive && table[i] == table[0] + i;
    m_consecutive = consecutive;
    m_offset = table[0] - t.min_x;
    // Points into the caller's vector, which must not be resized while these spans are in use.
    m_table = table.data();
    return true;
}

// Prepares the rows only. No table, offset or wrap shift is set, so a textured row needs its
// columns passed to draw_columns() instead of going through draw().
void AxisSpans::init_rows(const Plane& v, double y0, const Sampler& sampler, const SpritePixel& sprite,
                          std::uint32_t color) {
    m_sampler = &sampler;
    m_sprite = sprite;
    m_color = color;
    m_v = v;
    m_y0 = y0;
    m_min_x = 0;
    m_argb = sampler.format() == TexelFormat::A8R8G8B8;
    m_table = nullptr;
    m_consecutive = m_wrapping = false;
}

const std::uint8_t* AxisSpans::texel_row(int py) const {
    if (!m_sampler->active()) return nullptr;
    return m_sampler->row(texel_row_index(py));
}

// Equal planes give equal texel rows over the same texture. False means only that they were not
// shown equal, as different planes may still pick the same rows.
bool AxisSpans::same_rows(const AxisSpans& o) const {
    if (!m_sampler->active()) return true;
    return m_v.at0 == o.m_v.at0 && m_v.dy == o.m_v.dy && m_y0 == o.m_y0;
}

// Compares the texel columns over [x_begin, x_end), which must lie within both tables where a
// table is used. Two consecutive spans need only one comparison; otherwise it goes pixel by pixel,
// and a wrapping span has a table for this too.
bool AxisSpans::same_columns(const AxisSpans& o, int x_begin, int x_end) const {
    if (!m_sampler->active()) return true;
    if (m_consecutive && o.m_consecutive) return m_offset == o.m_offset;
    for (int px = x_begin; px < x_end; ++px) {
        int a = m_consecutive ? px + m_offset : m_table[px - m_min_x];
        int b = o.m_consecutive ? px + o.m_offset : o.m_table[px - o.m_min_x];
        if (a != b) return false;
    }
    return true;
}

void AxisSpans::draw(std::uint32_t* target_row, const std::uint8_t* texel_row, int x_begin, int x_end) const {
    const int n = x_end - x_begin;
    if (n <= 0) return;
    const std::uint32_t color = m_color;
    if (!texel_row) {
        white_run(target_row + x_begin, n, color, m_sprite);
    } else if (m_argb && m_consecutive) {
        sprite_run(target_row + x_begin, reinterpret_cast<const std::uint32_t*>(texel_row) + x_begin + m_offset, n,
                   color, m_sprite);
    } else if (m_argb && m_wrapping) {
        // Each run ends at the texture's right edge: with width 16, starting at column 14, 20
        // pixels are drawn as runs of 2, 16 and 2.
        for (int x = x_begin; x < x_end;) {
            int column = m_sampler->address_u(x + m_shift);
            int k = std::min(x_end - x, m_sampler->width() - column);
            sprite_run(target_row + x, reinterpret_cast<const std::uint32_t*>(texel_row) + column, k, color, m_sprite);
            x += k;
        }
    } else {
        // Shifted so that columns[0] belongs to x_begin; null stands for the consecutive offset.
        draw_columns(target_row, texel_row, x_begin, x_end, m_consecutive ? nullptr : m_table + (x_begin - m_min_x));
    }
}

void AxisSpans::draw_columns(std::uint32_t* target_row, const std::uint8_t* texel_row, int x_begin, int x_end,
                             const int* columns) const {
    const auto* argb = reinterpret_cast<const std::uint32_t*>(texel_row);
    switch (m_sampler->format()) {
    case TexelFormat::A8R8G8B8:  // no conversion: the texels go straight into the blend
        if (columns)
            sprite_run_columns(target_row + x_begin, argb, m_sampler->width(), columns, x_end - x_begin, m_color,
                               m_sprite);
        else
            sprite_run(target_row + x_begin, argb + x_begin + m_offset, x_end - x_begin, m_color, m_sprite);
        break;
    case TexelFormat::X8R8G8B8: gathered<TexelFormat::X8R8G8B8>(target_row, texel_row, x_begin, x_end, columns); break;
    case TexelFormat::A4R4G4B4: gathered<TexelFormat::A4R4G4B4>(target_row, texel_row, x_begin, x_end, columns); break;
    case TexelFormat::A1R5G5B5: gathered<TexelFormat::A1R5G5B5>(target_row, texel_row, x_begin, x_end, columns); break;
    }
}

// Texels fetched by column, from `columns` (columns[0] for x_begin) or at the consecutive offset
// when it is null.
template <TexelFormat kFormat>
void AxisSpans::gathered(std::uint32_t* target_row, const std::uint8_t* texel_row, int x_begin, int x_end,
                         const int* columns) const {
    std::uint32_t texels[kChunk];
    for (int x = x_begin; x < x_end; x += kChunk) {
        const int k = std::min(kChunk, x_end - x);
        if (columns == nullptr) {
            const int first = x + m_offset;
            for (int i = 0; i < k; ++i) texels[i] = Sampler::fetch_as<kFormat>(texel_row, first + i);
        } else {
            const int* col = columns + (x - x_begin);
            for (int i = 0; i < k; ++i) texels[i] = Sampler::fetch_as<kFormat>(texel_row, col[i]);
        }
        sprite_run(target_row + x, texels, k, m_color, m_sprite);
    }
}

void draw_spans(const Target& target, const TriangleSetup& t, const Sampler& sampler, const PixelOps& ops,
                bool fast_paths) {
    // Keeps its capacity from one draw to the next; each user resizes it first.
    thread_local std::vector<int> columns;
    if (fast_paths && t.uniform_color && ops.sprite_state()) {
        AxisSpans spans;
        if (spans.init(t, sampler, ops.sprite_pixel(), columns)) {
            RowWalker rows(t);
            for (int py = t.min_y; py <= t.max_y; ++py) {
                int xb, xe;
                if (!rows.next(xb, xe)) continue;
                spans.draw(target.pixels + static_cast<std::ptrdiff_t>(py) * target.pitch, spans.texel_row(py), xb, xe);
            }
        } else {
            draw_sampled_sprite_rows(target, t, sampler, ops.sprite_pixel());
        }
        return;
    }
    if (!sampler.active()) {
        dispatch_color<kNoTexture>(target, t, sampler, ops, fast_paths, columns);
    } else if (fast_paths && t.u.dy == 0.0 && t.v.dx == 0.0) {
        if (sampler.format() == TexelFormat::A8R8G8B8)
            dispatch_color<kLookupArgb>(target, t, sampler, ops, fast_paths, columns);
        else
            dispatch_color<kLookup>(target, t, sampler, ops, fast_paths, columns);
    } else {
        // Also the route for axis-aligned textures when fast_paths is off.
        dispatch_color<kPerPixel>(target, t, sampler, ops, fast_paths, columns);
    }
}

}  // namespace pf::raster
