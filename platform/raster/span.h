#pragma once
// The spans of one set-up triangle: attribute interpolation, sampling, stage 0 and blending.
#include <cstdint>
#include <vector>

#include "platform/raster/pixel.h"
#include "platform/raster/sampler.h"
#include "platform/raster/setup.h"

namespace pf::raster {

// Draws every row of `t`. With `fast_paths` the same bytes come out of specialised loops: texel
// columns looked up once per triangle when u does not change down the triangle (and rows once per
// row when v does not change across it), a uniform colour taken as is, and the usual sprite state
// combined and blended in runs of pixels.
void draw_spans(const Target& target, const TriangleSetup& t, const Sampler& sampler, const PixelOps& ops,
                bool fast_paths);

// The rows of a triangle in the sprite state with a uniform colour whose texture coordinates follow
// the screen axes (u changes along x only, v along y only): the texel column of each pixel is
// found once per triangle, the texel row once per row, and runs of pixels are drawn by sprite_run.
// Every pixel gets exactly the texel the per-pixel path computes from the same planes.
class AxisSpans {
public:
    // False when `t` is not of that kind. `table` holds the columns when they are not consecutive.
    bool init(const TriangleSetup& t, const Sampler& sampler, const SpritePixel& sprite, std::vector<int>& table);
    // Spans of a textured uniform colour that draw only given columns (draw_columns), with the
    // texel rows of plane `v` anchored at row y0.
    void init_rows(const Plane& v, double y0, const Sampler& sampler, const SpritePixel& sprite, std::uint32_t color);
    // The texel row of pixel row py (null without a texture), and its index (with a texture).
    const std::uint8_t* texel_row(int py) const;
    int texel_row_index(int py) const { return m_sampler->address_v(texel_index(m_v.at0 + m_v.dy * (py - m_y0))); }
    // True when `other` picks the same texel rows, or the same columns between `x_begin` and `x_end`.
    bool same_rows(const AxisSpans& other) const;
    bool same_columns(const AxisSpans& other, int x_begin, int x_end) const;
    // True when both take consecutive columns at the same offset, the same rows and the same
    // colour: a rectangle drawn with these spans may then cover the pixels of `other` too.
    bool continues(const AxisSpans& other) const {
        return same_rows(other) && m_color == other.m_color &&
               (!m_sampler->active() || (m_consecutive && other.m_consecutive && m_offset == other.m_offset));
    }
    // True when both draw in the same colour.
    bool continues_colour(const AxisSpans& other) const { return m_color == other.m_color; }
    // Column = px + column_offset() for every pixel when consecutive(); the plane of the rows.
    bool consecutive() const { return m_consecutive; }
    // Columns at unit scale that wrap inside the texture (drawn from the texel row directly).
    bool wrapping() const { return m_wrapping; }
    int column_offset() const { return m_offset; }
    const Plane& row_plane() const { return m_v; }
    // The texel column of pixel column px, inside the triangle's columns (with a texture).
    int column(int px) const { return m_consecutive ? px + m_offset : m_table[px - m_min_x]; }
    // Draws the pixels [x_begin, x_end) of a target row from a texel row.
    void draw(std::uint32_t* target_row, const std::uint8_t* texel_row, int x_begin, int x_end) const;
    // The same with the columns given, columns[0] for x_begin (with a texture).
    void draw_columns(std::uint32_t* target_row, const std::uint8_t* texel_row, int x_begin, int x_end,
                      const int* columns) const;

private:
    template <TexelFormat kFormat>
    void gathered(std::uint32_t* target_row, const std::uint8_t* texel_row, int x_begin, int x_end,
                  const int* columns) const;

    const Sampler* m_sampler = nullptr;
    SpritePixel m_sprite{};
    std::uint32_t m_color = 0;
    Plane m_v;                    // texel rows
    double m_y0 = 0;
    int m_min_x = 0;
    bool m_argb = false;          // texels need no conversion
    bool m_consecutive = false;   // column = px + m_offset
    int m_offset = 0;
    const int* m_table = nullptr;  // else column = m_table[px - m_min_x]
    bool m_wrapping = false;       // and also column = address_u(px + m_shift)
    std::int64_t m_shift = 0;
};

}  // namespace pf::raster
