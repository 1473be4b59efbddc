#pragma once
// Two triangles (a, b, c), (b, d, c) on an axis-aligned rectangle, as the tile mesh and the sprite
// batches build every cell. Such a pair is set up as the two triangles it is, then drawn as one
// rectangle when both map every pixel to the same texel; and cells that continue one another along
// a mesh row at unit scale are drawn as one wider rectangle. The bytes are those of the triangles
// drawn one after the other: adjacent cells share no pixel, so their order does not matter.
#include <limits>
#include <utility>
#include <vector>

#include "platform/raster/grid.h"
#include "platform/raster/pixel.h"
#include "platform/raster/raster.h"
#include "platform/raster/sampler.h"
#include "platform/raster/span.h"

namespace pf::raster {

// True when a and b share a row, c and d share another, a and c a column, b and d a column.
inline bool is_rectangle_pair(const Vertex& a, const Vertex& b, const Vertex& c, const Vertex& d) {
    return a.y == b.y && c.y == d.y && a.x == c.x && b.x == d.x;
}

// The row length nx of a mesh grid whose index list names every cell in row order as (a, b, c),
// (b, d, c) over vertices in rows of nx, all of them below vertex_count; 0 for any other list.
std::size_t grid_row_length(const std::uint16_t* indices, std::size_t index_count, std::size_t vertex_count);

// A mesh grid drawn at unit scale: nx x ny vertices in rows, the index list naming every cell in
// row order as (a, b, c), (b, d, c), one colour, columns and rows at whole pixels with strictly
// growing positions, and texel coordinates at one whole offset from them. Every pixel of such a
// grid takes the texel at that offset, so the grid gives the bytes of its cells when it is drawn
// as the one rectangle of its corners, which this returns as a, b, c, d.
bool unit_grid(const Vertex* vertices, std::size_t vertex_count, const std::uint16_t* indices, std::size_t index_count,
               const Sampler& sampler, Vertex corners[4]);

// A draw that draw_triangles takes as one unit-scale rectangle drawn from one set of spans, or as an
// axis grid whose every cell it draws as a rectangle, so that a caller may draw any part of its
// rows with the bytes of the whole draw: every pixel of it is worked out on its own.
class UnitRectangle {
public:
    UnitRectangle() = default;
    UnitRectangle(const UnitRectangle&) = delete;
    UnitRectangle& operator=(const UnitRectangle&) = delete;

    // False when draw_triangles would draw these triangles some other way.
    bool init(const Target& target, const State& state, const Vertex* vertices, std::size_t vertex_count,
              const std::uint16_t* indices, std::size_t index_count);
    // The pixels it draws, clipped.
    const Rect& box() const { return m_box; }
    // Draws the pixels [x_begin, x_end) of rows [y_begin, y_end), all inside box().
    void draw(const Target& target, int y_begin, int y_end, int x_begin, int x_end) const;
    // Which of its pixels come out the same whatever the target held: all of them, none, or those
    // whose texel has full alpha; for the last, texel column = px + column_offset() across the box
    // and the texel row of pixel row py is texel_row(py).
    enum class Cover { None, All, OpaqueTexels };
    Cover cover() const { return m_cover; }
    // True when it blends with columns at column_offset(): a pixel whose texel has alpha 0 then
    // keeps the target's pixel, with the target's fill alpha or-ed in.
    bool blends_at_offset() const { return m_blends_at_offset; }
    int column_offset() const { return m_offset; }
    int texel_row(int py) const {
        return m_unit_rows ? m_sampler.address_v(py + m_row_shift) : m_spans.texel_row_index(py);
    }
    // True when texel_row(py) is the texture's row py + row_shift(), wrapped or clamped as
    // clamps() says: the rows are then known from these two values and the texture.
    bool unit_rows() const { return m_unit_rows; }
    std::int64_t row_shift() const { return m_row_shift; }
    bool clamps() const { return m_sampler.clamps(); }

private:
    bool init_grid(const Rect& clip, const State& state, const PixelOps& ops, const Vertex* vertices,
                   std::size_t vertex_count, const std::uint16_t* indices, std::size_t index_count);

    Sampler m_sampler;
    AxisSpans m_spans;  // reads m_sampler
    AxisGrid m_grid;    // drawn instead when m_is_grid
    bool m_is_grid = false;
    std::vector<int> m_table1, m_table2;
    Rect m_box{};
    Cover m_cover = Cover::None;
    bool m_blends_at_offset = false;
    int m_offset = 0;
    bool m_unit_rows = false;  // texel row = address_v(py + m_row_shift)
    std::int64_t m_row_shift = 0;
    // A8R8G8B8 columns px + m_offset across the box: each row is one sprite_run in m_color with
    // m_sprite, as m_spans.draw would make it.
    bool m_direct = false;
    std::uint32_t m_color = 0;
    SpritePixel m_sprite{};
};

class RectangleRun {
public:
    RectangleRun(const Target& target, const Rect& clip, const State& state, const Sampler& sampler,
                 const PixelOps& ops);
    RectangleRun(const RectangleRun&) = delete;
    RectangleRun& operator=(const RectangleRun&) = delete;

    // Draws the triangles (a, b, c) and (b, d, c) of a rectangle pair, or keeps the cell to draw
    // with the next ones.
    void add(const Vertex& a, const Vertex& b, const Vertex& c, const Vertex& d);
    // The pairs (a, b, c), (b, d, c) of vertices 4k .. 4k + 3, k < quads, as draw_triangles draws
    // them one after the other: rectangle pairs as add() takes them, the triangles of any other
    // pair on their own. A one-texel block that continues the open band of blocks takes a short
    // path.
    void add_quads(const Vertex* vertices, std::size_t quads);
    // Draws the kept cells; called before anything else is drawn.
    void flush();

private:
    bool extend(const Vertex& a, const Vertex& b, const Vertex& c, const Vertex& d);
    bool draw_one_texel(const Vertex& a, const Vertex& b, const Vertex& c, const Vertex& d);
    bool continue_blocks(const Vertex& a, const Vertex& b, const Vertex& c, const Vertex& d);
    bool texels_continue(const Vertex& a, const Vertex& b, const Vertex& c, const Vertex& d, std::int64_t xb);
    void draw_triangle(const Vertex& a, const Vertex& b, const Vertex& c);
    bool draw_rectangle(const TriangleSetup& t1, const AxisSpans& s1, const AxisSpans& s2);
    bool add_to_band(const TriangleSetup& t1, const AxisSpans& s1, const AxisSpans& s2);
    void flush_band();
    void add_texel_block(std::int64_t left, std::uint32_t texel, std::uint32_t color);
    void add_block(int left, int top, int right, int bottom, std::uint32_t source);
    void start_blocks(int left, int top, int bottom);
    void add_block_gap(int left);
    void flush_blocks();
    bool leaves_clear_texels() const;
    const Sampler* clear_texel_rows() const;

    const Target& m_target;
    const Rect& m_clip;
    const State& m_state;
    const Sampler& m_sampler;
    const PixelOps& m_ops;
    const bool m_fast;  // the sprite state with the fast paths on
    const bool m_leaves_clear;  // leaves_clear_texels()
    // A block's texel modulated by its colour without blending (see draw_one_texel).
    const SpritePixel m_block_source;
    // The kept cells: one rectangle of snapped corners drawn with m_spans, and the right-hand
    // corners of the last cell, where the next one may start.
    bool m_open = false;
    AxisSpans m_spans;
    std::int64_t m_x0 = 0, m_x1 = 0, m_y0 = 0, m_y1 = 0;
    Vertex m_b{}, m_d{};
    // The last continuing cell whose planes passed: its width (1/256 pixel) and its change of u
    // (texels). Within a run nothing else goes into the planes, so a cell of the same shape passes.
    std::int64_t m_shape_width = 0;
    double m_shape_du = 0;
    // Kept cells whose columns come from a table (scaled ones), side by side on the same pixel
    // rows: drawn row by row over the whole band, each pixel from its own cell's column.
    bool m_band_open = false;
    AxisSpans m_band_spans;  // the rows and colour of every cell in the band
    int m_band_left = 0, m_band_right = 0, m_band_top = 0, m_band_bottom = 0;
    std::vector<int> m_band_columns;  // for pixel columns m_band_left and on
    // Kept one-texel blocks (a mosaic) left to right on the same pixel rows, none overlapping
    // another: each pixel row of the band is drawn in one run from one row of sources, the block's
    // texel modulated once; the pixels of the gaps between blocks are put back after each run.
    bool m_blocks_open = false;
    int m_blocks_left = 0, m_blocks_right = 0, m_blocks_top = 0, m_blocks_bottom = 0;
    // For pixel columns m_blocks_left and on, and the pixel columns [first, second) left alone:
    // the thread's own, so that their room stays from one draw to the next.
    std::vector<std::uint32_t>& m_block_sources;
    std::vector<std::pair<int, int>>& m_block_gaps;
    // The last one-texel block's rows (their clipped pixels), its right-hand edge (snapped, and
    // the first pixel after it) and its texel row.
    struct BlockEdges {
        float top = std::numeric_limits<float>::quiet_NaN(), bottom = top, right = top, v = top;
        int pixel_top = 0, pixel_bottom = 0;
        std::int64_t x1 = 0, pixel_right = 0;
        const std::uint8_t* texel_row = nullptr;
    };
    BlockEdges m_last_block;
};

}  // namespace pf::raster
