#pragma once
// A mesh grid of axis-aligned cells at any scale: the tile mesh scaled about a centre, or moved
// along the axes (zoom echoes, waves). Every vertex row shares one y and one v, every vertex column
// one x and one u. Each cell gets the planes its own set-up gives it, but a mesh column's texel
// columns are worked out once while those planes stay the same, and the cells of a mesh row are
// drawn together, one call per pixel row. The bytes are those of the cells drawn one by one:
// cells share no pixel, and every pixel takes the texel its own cell gives it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/raster/pixel.h"
#include "platform/raster/raster.h"
#include "platform/raster/sampler.h"
#include "platform/raster/span.h"

namespace pf::raster {

class AxisGrid {
public:
    AxisGrid() = default;
    AxisGrid(const AxisGrid&) = delete;
    AxisGrid& operator=(const AxisGrid&) = delete;

    // False when the triangles are not such a grid, textured, in one colour, in the sprite state
    // with the fast paths on. Cells whose two triangles pick different texels somewhere are left
    // to draw as triangles: triangle_cells() lists their top-left vertices.
    bool init(const Rect& clip, const State& state, const PixelOps& ops, const Vertex* vertices,
              std::size_t vertex_count, const std::uint16_t* indices, std::size_t index_count);
    // The pixels drawn as rectangles, clipped; they fill it.
    const Rect& box() const { return m_box; }
    const std::vector<std::size_t>& triangle_cells() const { return m_triangle_cells; }
    std::size_t row_length() const { return m_nx; }
    // Draws every pixel of box(), or the pixels [x_begin, x_end) of its rows [y_begin, y_end).
    // On a target whose pixels hold the fill alpha (or have alpha of their own), blended texels
    // of alpha 0 at the ends of a row are left out when the texture gives its alpha rows.
    void draw(const Target& target) const;
    void draw(const Target& target, int y_begin, int y_end, int x_begin, int x_end) const;

private:
    // Cells of one mesh row side by side with the same texel rows, drawn from m_columns[columns]
    // on for pixel column left on.
    struct Band {
        int left, right;
        std::size_t columns;
        AxisSpans spans;
        bool sorted;  // the columns never decrease (they do not wrap)
    };
    struct MeshRow {
        int top, bottom;
        std::size_t first_band, band_count;
    };
    bool check(const Vertex* vertices);
    void add_row(const Vertex* vertices, std::size_t j);
    bool cell_columns(const Vertex* vertices, std::size_t i, std::size_t j, Plane& rows);
    const AlphaRow* clear_texel_rows(const Target& target) const;
    void draw_rows(const Target& target, const Band& band, int y_begin, int y_end, int x_begin, int x_end,
                   const AlphaRow* alpha) const;

    Sampler m_sampler;
    SpritePixel m_sprite{};
    std::uint32_t m_color = 0;
    Rect m_clip{}, m_box{};
    std::size_t m_nx = 0, m_ny = 0;
    std::vector<Band> m_bands;
    std::vector<MeshRow> m_rows;
    std::vector<std::size_t> m_row_of;  // mesh row of each pixel row of the box
    std::vector<int> m_columns;         // the mesh rows' texel columns, each row's once it changes
    std::vector<std::size_t> m_triangle_cells;
};

// Narrows [left, right) to leave out the pixels at either end whose texel column (column(px)) has
// alpha 0 in the texel row of `alpha`.
template <class Column>
void trim_clear_ends(const AlphaRow& alpha, Column column, int& left, int& right) {
    if (alpha.shown_begin >= alpha.shown_end) {
        right = left;
        return;
    }
    auto clear = [&](int px) {
        const int c = column(px);
        return c < alpha.shown_begin || c >= alpha.shown_end;
    };
    while (left < right && clear(left)) ++left;
    while (right > left && clear(right - 1)) --right;
}

// Draws the triangles when they are such a grid; false, drawing nothing, for any other draw.
bool draw_axis_grid(const Target& target, const Rect& clip, const State& state, const PixelOps& ops,
                    const Vertex* vertices, std::size_t vertex_count, const std::uint16_t* indices,
                    std::size_t index_count);

}  // namespace pf::raster
