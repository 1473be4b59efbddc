// Whole frames drawn as the engine draws them (pictures as 16-pixel cell meshes per 256 x 256 tile,
// glyphs as quads from one batch), once with the fast paths and once with the plain per-pixel path:
// every byte must agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "platform/raster/quad.h"
#include "platform/raster/raster.h"
#include "platform/raster/sampler.h"

namespace {

using pf::raster::Blend;
using pf::raster::Cull;
using pf::raster::StageArg;
using pf::raster::StageOp;
using pf::raster::State;
using pf::raster::TexelFormat;
using pf::raster::Texture;
using pf::raster::Vertex;

constexpr int kCell = 16;

// A 256 x 256 tile in either texel format, with every alpha value somewhere.
struct Tile {
    std::vector<std::uint32_t> argb;
    std::vector<std::uint16_t> argb4444;
    Texture view;
    Tile(TexelFormat format, std::uint32_t seed, int alpha_style) {
        argb.resize(256 * 256);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                std::uint32_t h = (std::uint32_t(x * 7 + y * 13) + seed) * 2654435761u;
                // Opaque, mostly 0 or 255, or any alpha.
                std::uint32_t a = alpha_style == 0   ? 255u
                                  : alpha_style == 1 ? (h >> 28 < 6 ? 0u : h >> 28 < 13 ? 255u : h >> 24)
                                                     : h >> 24;
                // An opaque oval with soft edges, transparent around it and in some whole rows.
                const double dx = (x - 128) / 100.0, dy = (y - 120) / 110.0, d = (1 - std::sqrt(dx * dx + dy * dy)) * 9;
                if (alpha_style == 3) a = d <= 0 || y % 61 == 7 ? 0u : d >= 1 ? 255u : std::uint32_t(d * 255);
                argb[std::size_t(y) * 256 + x] = a << 24 | (h >> 8 & 0xFFFFFFu);
            }
        if (format == TexelFormat::A4R4G4B4) {
            argb4444.resize(argb.size());
            for (std::size_t i = 0; i < argb.size(); ++i) argb4444[i] = std::uint16_t(argb[i] >> 16 ^ argb[i]);
            view = {argb4444.data(), 256, 256, 512, format};
        } else {
            view = {argb.data(), 256, 256, 1024, format};
        }
    }
    // Gives the view its alpha rows (the texels as the rasterizer reads them), as the device does.
    void give_alpha_rows() {
        const pf::raster::Sampler sampler(&view, false);
        rows.assign(256, {0, 0, 256, 256});
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                if (sampler.fetch(x, y) >> 24 != 0) {
                    if (rows[std::size_t(y)].shown_begin == 256) rows[std::size_t(y)].shown_begin = x;
                    rows[std::size_t(y)].shown_end = x + 1;
                }
        view.alpha_rows = rows.data();
    }
    std::vector<pf::raster::AlphaRow> rows;
};

using Transform = std::function<void(float& x, float& y)>;

// The tile mesh of one tile: a grid of cells, triangles (a, b, c), (b, d, c). `corner` gives each
// grid vertex its colour.
void tile_mesh(std::vector<Vertex>& v, std::vector<std::uint16_t>& idx, int ox, int oy, int iw, int ih,
               const Transform& place, const std::function<std::uint32_t(int, int)>& corner, float u0, float v0) {
    int nx = iw / kCell + 1 + (iw % kCell ? 1 : 0), ny = ih / kCell + 1 + (ih % kCell ? 1 : 0);
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            int px = std::min(i * kCell, iw), py = std::min(j * kCell, ih);
            float x = float(ox + px), y = float(oy + py);
            place(x, y);
            v.push_back({x, y, corner(px, py), u0 + px / 256.f, v0 + py / 256.f});
        }
    for (int j = 0; j + 1 < ny; ++j)
        for (int i = 0; i + 1 < nx; ++i) {
            auto a = std::uint16_t(j * nx + i), b = std::uint16_t(a + 1), c = std::uint16_t(a + nx),
                 d = std::uint16_t(c + 1);
            idx.insert(idx.end(), {a, b, c, b, d, c});
        }
}

void draw_tile_mesh(const pf::raster::Target& target, State s, const Texture* tex, int ox, int oy, int iw, int ih,
                    const Transform& place, const std::function<std::uint32_t(int, int)>& corner, float u0 = 0,
                    float v0 = 0) {
    std::vector<Vertex> v;
    std::vector<std::uint16_t> idx;
    tile_mesh(v, idx, ox, oy, iw, ih, place, corner, u0, v0);
    s.texture = tex;
    pf::raster::draw_triangles(target, s, v.data(), v.size(), idx.data(), idx.size());
}

State sprite_state() {
    State s;
    s.scissor = {0, 0, 640, 480};
    s.blend = true;
    s.src_blend = Blend::SrcAlpha;
    s.dest_blend = Blend::InvSrcAlpha;
    s.alpha_op = StageOp::Modulate;
    s.alpha_arg2 = StageArg::Diffuse;
    return s;
}

struct Frame {
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(640 * 480, 0xFF000000u);
    bool alpha = false;
    bool filled = false;  // may leave out blended texels of alpha 0
    pf::raster::Target target() { return {pixels.data(), 640, 480, 640, alpha, filled}; }
};

// A picture of w x h at (x, y) through `place`, tile by tile.
void draw_picture(Frame& f, const State& s, const std::vector<Tile>& tiles, int w, int h, const Transform& place,
                  const std::function<std::uint32_t(int, int)>& corner, float u0 = 0, float v0 = 0) {
    int across = (w + 255) / 256;
    for (int ty = 0; ty * 256 < h; ++ty)
        for (int tx = 0; tx < across; ++tx)
            draw_tile_mesh(f.target(), s, &tiles[std::size_t(ty * across + tx) % tiles.size()].view, tx * 256,
                           ty * 256, std::min(256, w - tx * 256), std::min(256, h - ty * 256), place, corner, u0, v0);
}

void draw_glyphs(Frame& f, State s, const Texture& glyphs, float x0, float y0, std::uint32_t color) {
    std::vector<Vertex> v;
    std::vector<std::uint16_t> idx;
    for (int g = 0; g < 100; ++g) {
        float x = x0 + (g % 20) * 28, y = y0 + (g / 20) * 28, u = (g % 9) * 26 / 256.f, w = 26 / 256.f;
        v.insert(v.end(), {{x, y, color, u, 0}, {x + 26, y, color, u + w, 0}, {x, y + 26, color, u, w},
                           {x + 26, y + 26, color, u + w, w}});
        for (int k : {0, 1, 2, 1, 3, 2}) idx.push_back(std::uint16_t(g * 4 + k));
    }
    s.texture = &glyphs;
    pf::raster::draw_triangles(f.target(), s, v.data(), v.size(), idx.data(), idx.size());
}

std::vector<Tile> tiles(TexelFormat format, int count, std::uint32_t seed, int alpha_style) {
    std::vector<Tile> t;
    for (int i = 0; i < count; ++i) t.emplace_back(format, seed + std::uint32_t(i) * 977u, alpha_style);
    return t;
}

// The typical frame: background, three characters, the message window base and 100 glyphs.
void typical_frame(Frame& f, TexelFormat format, bool fast, std::uint32_t tint) {
    static const std::vector<Tile> background = tiles(TexelFormat::A8R8G8B8, 6, 1, 0);
    static const std::vector<Tile> character = tiles(TexelFormat::A8R8G8B8, 4, 2, 1);
    static const std::vector<Tile> window = tiles(TexelFormat::A8R8G8B8, 3, 3, 2);
    static const std::vector<Tile> glyph = tiles(TexelFormat::A8R8G8B8, 1, 4, 1);
    static const std::vector<Tile> character16 = tiles(TexelFormat::A4R4G4B4, 4, 2, 1);
    State s = sprite_state();
    s.fast_paths = fast;
    std::function<std::uint32_t(int, int)> white = [](int, int) { return 0xFFFFFFFFu; };
    std::function<std::uint32_t(int, int)> tinted = [tint](int, int) { return tint; };
    auto at = [](float dx, float dy) { return [dx, dy](float& x, float& y) { x += dx, y += dy; }; };
    draw_picture(f, s, background, 640, 480, at(0, 0), white);
    const auto& chars = format == TexelFormat::A4R4G4B4 ? character16 : character;
    for (int c = 0; c < 3; ++c) draw_picture(f, s, chars, 400, 480, at(-40.f + c * 240, 0), c == 1 ? tinted : white);
    draw_picture(f, s, window, 600, 130, at(20, 340), tinted);
    draw_glyphs(f, s, glyph[0].view, 40, 350, 0xFFFFFFFFu);
    draw_glyphs(f, s, glyph[0].view, 41.5f, 351.25f, tint);
}

}  // namespace

TEST(RasterFrame, TypicalFrameIsTheSameWithAndWithoutFastPaths) {
    struct Case {
        TexelFormat format;
        std::uint32_t tint;
        bool alpha;
    };
    const Case cases[] = {
        {TexelFormat::A8R8G8B8, 0xFFFFFFFFu, false},
        {TexelFormat::A8R8G8B8, 0x80C0A0FFu, false},
        {TexelFormat::A4R4G4B4, 0xFF808080u, false},
        {TexelFormat::A8R8G8B8, 0x40FF2010u, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.tint << " " << int(c.format) << " " << c.alpha);
        Frame fast, plain;
        fast.alpha = plain.alpha = c.alpha;
        typical_frame(fast, c.format, true, c.tint);
        typical_frame(plain, c.format, false, c.tint);
        ASSERT_EQ(fast.pixels, plain.pixels);
    }
}

namespace {

// One-texel blocks of 7 x 6 pixels over a w x h picture at (ox, oy), as the mosaic draws them: each
// block takes the texel at its top-left corner.
void draw_blocks(Frame& f, const State& s, const Texture& tex, float ox, float oy, int w, int h, std::uint32_t color) {
    std::vector<Vertex> v;
    std::vector<std::uint16_t> idx;
    for (int by = 0; by < h; by += 6)
        for (int bx = 0; bx < w; bx += 7) {
            const float x = ox + float(bx), y = oy + float(by), u = float(bx) / 256, t = float(by) / 256;
            const auto k = std::uint16_t(v.size());
            v.insert(v.end(), {{x, y, color, u, t}, {x + 7, y, color, u, t}, {x, y + 6, color, u, t},
                               {x + 7, y + 6, color, u, t}});
            for (int j : {0, 1, 2, 1, 3, 2}) idx.push_back(std::uint16_t(k + j));
        }
    State st = s;
    st.texture = &tex;
    pf::raster::draw_triangles(f.target(), st, v.data(), v.size(), idx.data(), idx.size());
}

// Pictures moved, scaled, mirrored and rotated as the effects do, with every sprite state the
// fast paths know and a few they do not. With `clear_ends` the pictures are soft ovals whose
// textures give their alpha rows, the fast frame may leave out blended texels of alpha 0 (its
// pixels all hold the fill alpha), and one-texel blocks are drawn too.
void random_mesh_frames(bool clear_ends) {
    std::vector<Tile> pics[] = {tiles(TexelFormat::A8R8G8B8, 2, 7, clear_ends ? 3 : 2),
                                tiles(TexelFormat::A4R4G4B4, 2, 8, clear_ends ? 3 : 1),
                                tiles(TexelFormat::X8R8G8B8, 1, 9, 2),
                                tiles(TexelFormat::A1R5G5B5, 1, 10, clear_ends ? 3 : 1)};
    if (clear_ends)
        for (std::vector<Tile>& pic : pics)
            for (Tile& t : pic) t.give_alpha_rows();
    std::mt19937 rng(clear_ends ? 6 : 5);
    std::uniform_real_distribution<float> unit(0.f, 1.f);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    const std::uint32_t colors[] = {0xFFFFFFFFu, 0x80FFFFFFu, 0xFF808080u, 0x40FF2010u, 0x00FFFFFFu};
    std::size_t drawn = 0;
    for (int round = 0; round < 32; ++round) {
        SCOPED_TRACE(round);
        Frame fast, plain;
        fast.alpha = plain.alpha = round % 5 == 4;
        fast.filled = clear_ends;
        for (int draw = 0; draw < 3; ++draw) {
            State s = sprite_state();
            s.blend = pick(6) != 0;
            s.alpha_op = pick(2) ? StageOp::Modulate : StageOp::SelectArg1;
            s.clamp = pick(5) == 0;
            s.cull = pick(2) == 0 ? Cull::None : Cull::CounterClockwise;
            if (pick(8) == 0) s.dest_blend = Blend::One;  // not a sprite state
            int w = 40 + pick(300), h = 40 + pick(300);
            float ox = pick(2) ? float(pick(400) - 80) : unit(rng) * 500 - 80;
            float oy = pick(2) ? float(pick(300) - 80) : unit(rng) * 400 - 80;
            // Unit, doubled, halved and odd scales, mirrored in either axis now and then (kept on
            // screen); rotation in a third.
            const float scales[] = {1.f, 2.f, 0.5f, 0.37f + unit(rng) * 2};
            float sx = scales[pick(4)], sy = pick(4) ? sx : scales[pick(4)];
            if (pick(4) == 0) sx = -sx, ox += float(w) * -sx;
            if (pick(4) == 0) sy = -sy, oy += float(h) * -sy;
            float angle = pick(3) == 0 ? unit(rng) * 6.2831853f : 0.f;
            if (clear_ends && pick(3) == 0) sx = sy = 1, ox = std::floor(ox), oy = std::floor(oy), angle = 0;  // unit grids
            float c = std::cos(angle), sn = std::sin(angle);
            Transform place = [=](float& x, float& y) {
                float px = x * sx, py = y * sy;
                x = ox + (angle != 0 ? px * c - py * sn : px);
                y = oy + (angle != 0 ? px * sn + py * c : py);
            };
            std::uint32_t c0 = colors[pick(5)], c1 = colors[pick(5)];
            bool gradient = pick(4) == 0;
            auto corner = [=](int px, int py) { return gradient && (px + py) % 32 == 16 ? c1 : c0; };
            // No offset, whole texels (wrapping inside a row) or any fraction.
            auto offset = [&] {
                int k = pick(3);
                return k == 0 ? 0.f : k == 1 ? float(pick(512) - 256) / 256 : unit(rng) * 2 - 1;
            };
            float u0 = offset(), v0 = offset();
            const std::vector<Tile>& pic = pics[std::size_t(pick(4))];
            if (clear_ends && pick(4) == 0) {
                s.fast_paths = true;
                draw_blocks(fast, s, pic[0].view, ox, oy, std::min(w, 256), std::min(h, 256), c0);
                s.fast_paths = false;
                draw_blocks(plain, s, pic[0].view, ox, oy, std::min(w, 256), std::min(h, 256), c0);
                continue;
            }
            s.fast_paths = true;
            draw_picture(fast, s, pic, w, h, place, corner, u0, v0);
            s.fast_paths = false;
            draw_picture(plain, s, pic, w, h, place, corner, u0, v0);
        }
        ASSERT_EQ(fast.pixels, plain.pixels);
        for (std::uint32_t p : fast.pixels) drawn += p != 0xFF000000u;
    }
    EXPECT_GT(drawn, 32u * 640 * 480 / 8);  // the draws cover a good part of the frames
}

}  // namespace

TEST(RasterFrame, RandomMeshFramesAreTheSameWithAndWithoutFastPaths) { random_mesh_frames(false); }

// The fast paths leave out the blended texels of alpha 0 at the ends of rows (and blocks of such
// a texel) on a target whose pixels hold the fill alpha: the bytes stay those of the plain path,
// which blends them.
TEST(RasterFrame, TexelsOfAlphaZeroLeftOutAtRowEndsGiveTheSameFrames) { random_mesh_frames(true); }

// A cell whose two triangles round one texel column apart: 7 texels over 2560 pixels puts pixel
// 365 exactly on a texel boundary in the second triangle's plane and a hair before it in the
// first's. Each pixel must keep the texel of the triangle that covers it.
TEST(RasterFrame, CellWhoseTrianglesRoundAColumnApartKeepsEachTrianglesTexel) {
    std::vector<std::uint32_t> texels(256 * 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            texels[std::size_t(y) * 256 + x] = 0xFF000000u | std::uint32_t(x) << 8 | std::uint32_t(y);
    Texture tex{texels.data(), 256, 256, 1024, TexelFormat::A8R8G8B8};
    const float x = -300, y = 10, w = 2560, h = 64;
    const Vertex v[4] = {{x, y, 0xFFFFFFFFu, 0, 0}, {x + w, y, 0xFFFFFFFFu, 7 / 256.f, 0},
                         {x, y + h, 0xFFFFFFFFu, 0, h / 256}, {x + w, y + h, 0xFFFFFFFFu, 7 / 256.f, h / 256}};
    const std::uint16_t idx[6] = {0, 1, 2, 1, 3, 2};
    Frame fast, plain;
    State s = sprite_state();
    s.texture = &tex;
    pf::raster::draw_triangles(fast.target(), s, v, 4, idx, 6);
    s.fast_paths = false;
    pf::raster::draw_triangles(plain.target(), s, v, 4, idx, 6);
    EXPECT_EQ(plain.pixels[10 * 640 + 65] >> 8 & 255, 0u);  // first triangle
    EXPECT_EQ(plain.pixels[70 * 640 + 65] >> 8 & 255, 1u);  // second triangle, same column
    EXPECT_EQ(fast.pixels, plain.pixels);
}

// Quads side by side along a row, each with its own four vertices as a sprite batch draws them:
// the fast paths draw a row of quads that continue one another as one rectangle. Where a quad
// does not continue the last one, each must keep its own texels and colour. Quad 5 is the odd one:
// moved, or with its right-hand corners (b, d) changed while a and c continue quad 4.
TEST(RasterFrame, QuadsSideBySideKeepTheirOwnMapping) {
    using Corners = Vertex[4];  // a, b, c, d
    struct Case {
        const char* name;
        float u_shift;  // texels added to every u
        bool clamp;
        bool textured;
        std::function<void(Corners&)> fifth;
    };
    auto texels = [](float t) { return t / 256; };
    const Case cases[] = {
        {"continuous", 0, false, true, [](Corners&) {}},
        {"wraps where a quad starts", 128, false, true, [](Corners&) {}},
        {"wraps inside a quad", 120, false, true, [](Corners&) {}},
        {"runs into the clamped edge", 100, true, true, [](Corners&) {}},
        {"colour changes", 0, false, true, [](Corners& q) { for (Vertex& v : q) v.color = 0x80FFC0FFu; }},
        {"colour changes at b and d", 0, false, true, [](Corners& q) { q[1].color = q[3].color = 0x80FFC0FFu; }},
        {"texture jumps", 0, false, true, [&](Corners& q) { for (Vertex& v : q) v.u += texels(64); }},
        {"texture stretched", 0, false, true, [&](Corners& q) { q[1].u += texels(16), q[3].u += texels(16); }},
        {"texture skewed at d", 0, false, true, [&](Corners& q) { q[3].u += texels(3); }},
        {"rows skewed at b", 0, false, true, [&](Corners& q) { q[1].v += texels(3); }},
        {"rows stretched at d", 0, false, true, [&](Corners& q) { q[3].v += texels(5); }},
        {"rows change", 0, false, true, [&](Corners& q) { for (Vertex& v : q) v.v += texels(3); }},
        {"a row lower", 0, false, true, [](Corners& q) { for (Vertex& v : q) v.y += 1; }},
        {"narrower", 0, false, true,
         [&](Corners& q) { q[1].x -= 11, q[3].x -= 11, q[1].u -= texels(11), q[3].u -= texels(11); }},
        {"a pixel apart", 0, false, true, [&](Corners& q) { for (Vertex& v : q) v.x += 1, v.u += texels(1); }},
        {"half a pixel wider", 0, false, true, [&](Corners& q) { q[1].x += 0.5f, q[3].x += 0.5f; }},
        {"half-texel mapping", 0.5f, false, true, [](Corners&) {}},
        {"untextured", 0, false, false, [](Corners&) {}},
        {"untextured, colour changes at b and d", 0, false, false,
         [](Corners& q) { q[1].color = q[3].color = 0x80FFC0FFu; }},
        {"untextured, mirrored back to the left", 0, false, false, [](Corners& q) { q[1].x -= 32, q[3].x -= 32; }},
    };
    Tile tile(TexelFormat::A8R8G8B8, 21, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Vertex> v;
        std::vector<std::uint16_t> idx;
        for (int i = 0; i < 12; ++i) {
            // Translucent without a texture, so that an overlap would show.
            const std::uint32_t color = c.textured ? 0xFFFFFFFFu : 0x80FFFFFFu;
            float x = 8.f + 16 * i, y = 10, u0 = texels(16.f * i + c.u_shift), u1 = texels(16.f * i + 16 + c.u_shift);
            Corners q = {{x, y, color, u0, 0}, {x + 16, y, color, u1, 0},
                         {x, y + 20, color, u0, texels(20)}, {x + 16, y + 20, color, u1, texels(20)}};
            if (i == 5) c.fifth(q);
            auto k = std::uint16_t(v.size());
            v.insert(v.end(), std::begin(q), std::end(q));
            for (int j : {0, 1, 2, 1, 3, 2}) idx.push_back(std::uint16_t(k + j));
        }
        Frame fast, plain;
        State s = sprite_state();
        s.texture = c.textured ? &tile.view : nullptr;
        s.clamp = c.clamp;
        pf::raster::draw_triangles(fast.target(), s, v.data(), v.size(), idx.data(), idx.size());
        s.fast_paths = false;
        pf::raster::draw_triangles(plain.target(), s, v.data(), v.size(), idx.data(), idx.size());
        ASSERT_EQ(fast.pixels, plain.pixels);
    }
}

// Scaled cells with the same texture coordinates, a fraction of a pixel apart or scaled a little
// differently, on rows of their own: the columns of one must never serve another (the fast path
// keeps column tables by what they are worked out from).
TEST(RasterFrame, ScaledCellsOfTheSameTexelsKeepTheirOwnColumns) {
    Tile tile(TexelFormat::A8R8G8B8, 5, 0);
    std::vector<Vertex> v;
    std::vector<std::uint16_t> idx;
    const float u0 = 3 / 256.f, u1 = 19 / 256.f;
    for (int k = 0; k < 48; ++k) {
        const float x = 10.f + float(k % 8) / 8, y = 4.f + 9 * float(k), w = 16 * (1.37f + float(k / 8) / 4096);
        const std::uint32_t c = 0xFFFFFFFFu;
        const Vertex q[4] = {{x, y, c, u0, 0}, {x + w, y, c, u1, 0}, {x, y + 8, c, u0, 8 / 256.f},
                             {x + w, y + 8, c, u1, 8 / 256.f}};
        auto n = std::uint16_t(v.size());
        v.insert(v.end(), std::begin(q), std::end(q));
        for (int j : {0, 1, 2, 1, 3, 2}) idx.push_back(std::uint16_t(n + j));
    }
    Frame fast, plain;
    State s = sprite_state();
    s.texture = &tile.view;
    pf::raster::draw_triangles(fast.target(), s, v.data(), v.size(), idx.data(), idx.size());
    s.fast_paths = false;
    pf::raster::draw_triangles(plain.target(), s, v.data(), v.size(), idx.data(), idx.size());
    EXPECT_EQ(fast.pixels, plain.pixels);
}

// Tile meshes scaled about the screen centre by whole percents as the zoom echo scales them, or
// moved along each axis by a wave: every cell is an axis-aligned rectangle, most of them scaled,
// at sub-pixel positions, partly off the target or outside a partial viewport.
TEST(RasterFrame, ScaledAndWavedGridsAreTheSameWithAndWithoutFastPaths) {
    struct Case {
        const char* name;
        TexelFormat format;
        int alpha_style;
        std::uint32_t color;
        bool clamp;
        float u0, v0;  // texel offsets
        float ox, oy;  // where the picture's top-left corner is before scaling
        int w, h;
        pf::raster::Rect scissor;
        float wave;  // amplitude in pixels; 0 for a plain zoom
        bool alpha_target = false;
        bool alpha_rows = false;  // the textures give their alpha rows
        bool filled = false;      // the fast frame's pixels hold the fill alpha
    };
    const float third = 1 / 3.f, texel = 1 / 256.f;
    const Case cases[] = {
        {"echo copy", TexelFormat::A8R8G8B8, 1, 0xBFFFFFFFu, false, 0, 0, -40, 0, 400, 480, {0, 0, 640, 480}, 0},
        {"faint copy, alpha target", TexelFormat::A8R8G8B8, 2, 0x7FFFFFFFu, false, 0, 0, 200, -10, 300, 300,
         {0, 0, 640, 480}, 0, true},
        {"tinted, sub-pixel corner", TexelFormat::A8R8G8B8, 2, 0x80FFC0A0u, false, 0, 0, 100.25f, 60 + third, 300,
         270, {0, 0, 640, 480}, 0},
        {"4444", TexelFormat::A4R4G4B4, 1, 0xC0FFFFFFu, false, 0, 0, 150.5f, 100.75f, 260, 200, {0, 0, 640, 480}, 0},
        {"X8R8G8B8 opaque", TexelFormat::X8R8G8B8, 0, 0xFFFFFFFFu, false, 0, 0, 300, 200, 300, 280, {0, 0, 640, 480},
         0},
        {"whole texel offsets wrap", TexelFormat::A8R8G8B8, 2, 0xFFFFFFFFu, false, -37 * texel, 90 * texel, 50, 40,
         290, 270, {0, 0, 640, 480}, 0},
        {"fractional texel offsets clamp", TexelFormat::A8R8G8B8, 2, 0xFFFFFFFFu, true, 10.3f * texel, -5.5f * texel,
         50, 40, 290, 270, {0, 0, 640, 480}, 0},
        {"half texel offsets wrap", TexelFormat::A8R8G8B8, 1, 0xE0FFFFFFu, false, 0.5f * texel, 0.5f * texel, 10, 10,
         300, 300, {0, 0, 640, 480}, 0},
        // At unit and doubled scale every pixel centre lands where texels are rounded apart.
        {"a 512th of a texel back wraps", TexelFormat::A8R8G8B8, 2, 0xFFFFFFFFu, false, -texel / 512, -texel / 512, 0,
         0, 300, 300, {0, 0, 640, 480}, 0},
        {"partial viewport", TexelFormat::A8R8G8B8, 2, 0xA0FFFFFFu, false, 0, 0, 100, 80, 400, 300,
         {131, 97, 517, 389}, 0},
        {"over every edge", TexelFormat::A8R8G8B8, 1, 0xFFFFFFFFu, false, 0, 0, -30.5f, -20.25f, 700, 530,
         {0, 0, 640, 480}, 0},
        {"wave", TexelFormat::A8R8G8B8, 1, 0xFFFFFFFFu, false, 0, 0, 440, 0, 400, 480, {0, 0, 640, 480}, 6},
        {"wave, 4444, clamped, tinted, alpha target", TexelFormat::A4R4G4B4, 2, 0x90FF8040u, true, 3 * texel, 0,
         -60, 20, 300, 400, {0, 0, 640, 480}, 9.5f, true},
        // Soft ovals with transparent row ends and whole transparent rows: where the fast frame may
        // leave out blended texels of alpha 0, and where it may not.
        {"soft oval, filled", TexelFormat::A8R8G8B8, 3, 0xBFFFFFFFu, false, 0, 0, -40, 0, 400, 480, {0, 0, 640, 480},
         0, false, true, true},
        {"soft oval, whole texel offsets wrap, filled", TexelFormat::A8R8G8B8, 3, 0xFFFFFFFFu, false, -37 * texel,
         90 * texel, 50, 40, 290, 270, {0, 0, 640, 480}, 0, false, true, true},
        {"soft oval, 4444, clamped, partial viewport, filled", TexelFormat::A4R4G4B4, 3, 0x90FF8040u, true, 3 * texel,
         -5.5f * texel, 100, 80, 400, 300, {131, 97, 517, 389}, 0, false, true, true},
        {"soft oval, a 512th of a texel back, alpha target", TexelFormat::A8R8G8B8, 3, 0xE0FFFFFFu, false,
         -texel / 512, -texel / 512, 0, 0, 300, 300, {0, 0, 640, 480}, 0, true, true, false},
        {"soft oval waved, filled", TexelFormat::A8R8G8B8, 3, 0xFFFFFFFFu, false, 0.5f * texel, 0, 200, -10, 300,
         300, {0, 0, 640, 480}, 6, false, true, true},
        {"soft oval on a target without the fill", TexelFormat::A8R8G8B8, 3, 0xFFFFFFFFu, false, 0, 0, 200, -10, 300,
         300, {0, 0, 640, 480}, 0, false, true, false},
    };
    // Unit, enlarged, shrunk, and the x and y scales apart.
    const int scales[][2] = {{100, 100}, {103, 103}, {106, 106}, {109, 109}, {97, 97},  {91, 91},
                             {50, 50},   {75, 75},   {133, 133}, {200, 200}, {251, 251}, {112, 88}, {100, 137}};
    std::uint32_t seed = 31;
    for (const Case& c : cases) {
        std::vector<Tile> pic = tiles(c.format, 4, seed++, c.alpha_style);
        if (c.alpha_rows)
            for (Tile& t : pic) t.give_alpha_rows();
        for (const auto& scale : scales) {
            SCOPED_TRACE(testing::Message() << c.name << " at " << scale[0] << " x " << scale[1] << "%");
            const float sx = static_cast<float>(scale[0]), sy = static_cast<float>(scale[1]);
            const float ox = c.ox, oy = c.oy, wave = c.wave;
            Transform place = [=](float& x, float& y) {
                x += ox, y += oy;
                if (wave != 0) {
                    x += static_cast<float>(wave * std::sin((x / 16 * 6 + 3) * 0.017453292519943295));
                    y += static_cast<float>(wave * std::sin((y / 16 * 6 + 3) * 0.017453292519943295));
                }
                x = (x - 320) * sx * 0.01f + 320;
                y = (y - 240) * sy * 0.01f + 240;
            };
            const std::uint32_t color = c.color;
            auto corner = [color](int, int) { return color; };
            Frame fast, plain;
            fast.alpha = plain.alpha = c.alpha_target;
            fast.filled = c.filled;
            // Without the fill every pixel drawn gets it: a texel of alpha 0 left out would show.
            if (!c.filled) std::fill(fast.pixels.begin(), fast.pixels.end(), 0x00405060u), plain.pixels = fast.pixels;
            State s = sprite_state();
            s.clamp = c.clamp;
            s.scissor = c.scissor;
            draw_picture(fast, s, pic, c.w, c.h, place, corner, c.u0, c.v0);
            s.fast_paths = false;
            draw_picture(plain, s, pic, c.w, c.h, place, corner, c.u0, c.v0);
            ASSERT_EQ(fast.pixels, plain.pixels);
        }
    }
}

// Blocks of one texel each, as the mosaic draws them: rows of blocks in one draw, side by side or
// a few pixels apart, overlapping now and then, at whole and fractional positions, of uneven sizes,
// running off the target and out of the scissor, with texels that wrap and clamp and every alpha,
// in translucent colours. The fast path draws a row of blocks as one band; the target starts with
// every alpha value, so that a pixel between two blocks that the band touched would show.
TEST(RasterFrame, OneTexelBlocksInBandsGiveTheBytesOfThePlainPath) {
    const std::vector<Tile> pics[] = {tiles(TexelFormat::A8R8G8B8, 1, 31, 2), tiles(TexelFormat::A8R8G8B8, 1, 32, 1),
                                      tiles(TexelFormat::A4R4G4B4, 1, 33, 1), tiles(TexelFormat::X8R8G8B8, 1, 34, 2)};
    const std::uint32_t colors[] = {0xFFFFFFFFu, 0x80FFFFFFu, 0xFF808080u, 0x40FF2010u, 0x00FFFFFFu, 0xC0A0C0E0u};
    std::mt19937 rng(2);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    std::size_t drawn = 0;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        State s = sprite_state();
        s.blend = pick(5) != 0;
        s.alpha_op = pick(3) ? StageOp::Modulate : StageOp::SelectArg1;
        s.clamp = pick(4) == 0;
        if (pick(3) == 0) s.scissor = {37, 21, 600, 455};
        const int pic = pick(5);  // the last without a texture
        s.texture = pic < 4 ? &pics[pic][0].view : nullptr;
        std::vector<Vertex> v;
        std::vector<std::uint16_t> idx;
        const bool whole = pick(2) == 0;
        auto at = [&](float p) { return whole ? std::floor(p) : p + float(pick(8)) / 8; };
        const float size = float(2 + pick(10)), x0 = float(pick(60)) - 40;
        const std::uint32_t row_color = colors[pick(6)];
        const bool colour_per_block = pick(3) == 0;
        for (float y = float(pick(40)) - 30; y < 500; y += size + float(pick(3))) {
            float x = x0;
            const float top = at(y), bottom = at(y + size);
            const float row_v = pick(2) ? float(pick(700) - 200) / 256 : -1000.f;  // the mosaic's rows share v
            while (x < 680) {
                // Mostly side by side; sometimes a gap up to past the band's limit, or an overlap.
                const int g = pick(12);
                const float gap = g < 7 ? 0.f : g == 7 ? 1.f : g == 8 ? 16.f : g == 9 ? 17.f : g == 10 ? 5.5f : -3.f;
                const float left = at(x + gap), right = at(x + gap + size + float(pick(3)));
                const float u = float(pick(700) - 200) / 256 + (pick(4) == 0 ? 0.3f / 256 : 0.f);
                const float tv = row_v > -1000.f ? row_v : float(pick(700) - 200) / 256;
                const std::uint32_t c = colour_per_block ? colors[pick(6)] : row_color;
                // Now and then a block off the band's rows, or one of the same top but taller.
                const float lower = pick(40) == 0 ? 1.f : 0.f, taller = pick(40) == 0 ? 1.5f : 0.f;
                const Vertex q[4] = {{left, top + lower, c, u, tv}, {right, top + lower, c, u, tv},
                                     {left, bottom + lower + taller, c, u, tv},
                                     {right, bottom + lower + taller, c, u, tv}};
                auto n = std::uint16_t(v.size());
                if (n > 60000) break;
                v.insert(v.end(), std::begin(q), std::end(q));
                for (int j : {0, 1, 2, 1, 3, 2}) idx.push_back(std::uint16_t(n + j));
                x = right;
            }
        }
        Frame fast, plain;
        fast.alpha = plain.alpha = pick(4) == 0;
        for (std::size_t i = 0; i < fast.pixels.size(); ++i) fast.pixels[i] = plain.pixels[i] = std::uint32_t(i * 2654435761u);
        pf::raster::draw_triangles(fast.target(), s, v.data(), v.size(), idx.data(), idx.size());
        s.fast_paths = false;
        pf::raster::draw_triangles(plain.target(), s, v.data(), v.size(), idx.data(), idx.size());
        ASSERT_EQ(fast.pixels, plain.pixels);
        for (std::size_t i = 0; i < fast.pixels.size(); ++i) drawn += fast.pixels[i] != std::uint32_t(i * 2654435761u);
    }
    EXPECT_GT(drawn, 40u * 640 * 480 / 4);
}

// Lists of quads (4k, 4k + 1, 4k + 2), (4k + 1, 4k + 3, 4k + 2) whose blocks continue one another,
// but now and then one corner differs from what a one-texel block needs in one field (its x, y,
// colour, u or v, by a hair, or as -0 where the others hold 0), or the pair is no rectangle; also
// a list naming more vertices than the draw has, and one whose pattern breaks at one index. Each
// must give the bytes of the plain path.
TEST(RasterFrame, QuadListsGiveTheBytesOfThePlainPath) {
    const std::vector<Tile> pic = tiles(TexelFormat::A8R8G8B8, 1, 35, 2);
    std::mt19937 rng(7);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE(round);
        State s = sprite_state();
        s.texture = &pic[0].view;
        s.alpha_op = round % 2 ? StageOp::Modulate : StageOp::SelectArg1;
        if (round % 3 == 0) s.cull = Cull::None;  // pairs turned the other way are drawn
        std::vector<Vertex> v;
        std::vector<std::uint16_t> idx;
        const float size = float(3 + pick(8));
        for (float y = float(pick(4)) * -0.f; y < 480; y += size) {
            // Rows from 0 (and -0) down; u from 0 with -0 now and then; v shared by the row.
            const float tv = float(pick(300)) / 256;
            for (float x = round % 3 == 0 ? -0.f : 0.f; x < 640; x += size) {
                const float u = pick(6) == 0 ? -0.f : float(pick(300)) / 256;
                const std::uint32_t c = 0xC0FFFFFFu;
                Vertex q[4] = {{x, y, c, u, tv}, {x + size, y, c, u, tv}, {x, y + size, c, u, tv},
                               {x + size, y + size, c, u, tv}};
                if (pick(5) == 0) {
                    Vertex& w = q[1 + pick(3)];
                    switch (pick(6)) {
                    case 0: w.x += 0.25f; break;
                    case 1: w.y += 0.25f; break;
                    case 2: w.color = 0x80FF8040u; break;
                    case 3: w.u += 3.f / 256; break;
                    case 4: w.v += 5.f / 256; break;
                    default: w.u = w.u == 0 ? -0.f : w.u; w.x = w.x == 0 ? -0.f : w.x; break;
                    }
                } else if (pick(8) == 0) {
                    // Both bottom corners in another colour or texel, or both right corners at or
                    // before the left ones: still a rectangle pair.
                    switch (pick(4)) {
                    case 0: q[2].color = q[3].color = 0x80FF8040u; break;
                    case 1: q[2].u = q[3].u = u + 3.f / 256; break;
                    case 2: q[2].v = q[3].v = tv + 5.f / 256; break;
                    default: q[1].x = q[3].x = x - float(pick(2)) * size; break;
                    }
                }
                auto n = std::uint16_t(v.size());
                v.insert(v.end(), std::begin(q), std::end(q));
                for (int j : {0, 1, 2, 1, 3, 2}) idx.push_back(std::uint16_t(n + j));
            }
        }
        std::size_t vertex_count = v.size();
        if (round % 4 == 1) vertex_count -= 1 + std::size_t(pick(40));  // the last quads name missing vertices
        if (round % 4 == 2) idx[6 * std::size_t(pick(int(idx.size() / 6))) + std::size_t(pick(6))] ^= 1;
        Frame fast, plain;
        for (std::size_t i = 0; i < fast.pixels.size(); ++i) fast.pixels[i] = plain.pixels[i] = std::uint32_t(i * 2654435761u);
        pf::raster::draw_triangles(fast.target(), s, v.data(), vertex_count, idx.data(), idx.size());
        s.fast_paths = false;
        pf::raster::draw_triangles(plain.target(), s, v.data(), vertex_count, idx.data(), idx.size());
        ASSERT_EQ(fast.pixels, plain.pixels);
    }
}

// Tile meshes drawn one after another, each index list as long as the one before: a list that
// only looks like the last grid (a cell named twice, another left out), or the grid's list with
// fewer vertices than it names, must be drawn as what it is.
TEST(RasterFrame, IndexListsAfterAGridAreTakenForWhatTheyAre) {
    Tile tile(TexelFormat::A8R8G8B8, 11, 2);
    std::vector<Vertex> v;
    const int n = 5;  // 5 x 5 vertices, 16 cells of 16 pixels
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            v.push_back({20.f + 16 * i, 30.f + 16 * j, 0xC0FFFFFFu, 16 * i / 256.f, 16 * j / 256.f});
    std::vector<std::uint16_t> grid;
    for (int j = 0; j + 1 < n; ++j)
        for (int i = 0; i + 1 < n; ++i) {
            auto a = std::uint16_t(j * n + i), b = std::uint16_t(a + 1), c = std::uint16_t(a + n),
                 d = std::uint16_t(c + 1);
            grid.insert(grid.end(), {a, b, c, b, d, c});
        }
    std::vector<std::uint16_t> twice = grid;
    std::copy(grid.begin() + 6 * 5, grid.begin() + 6 * 6, twice.begin() + 6 * 9);  // cell 5 again, cell 9 gone
    struct Case {
        const char* name;
        const std::vector<std::uint16_t>* indices;
        std::size_t vertex_count;
    };
    const Case cases[] = {{"grid", &grid, v.size()},
                          {"a cell twice", &twice, v.size()},
                          {"grid again", &grid, v.size()},
                          {"too few vertices", &grid, v.size() - 1},
                          {"grid once more", &grid, v.size()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frame fast, plain;
        State s = sprite_state();
        s.texture = &tile.view;
        pf::raster::draw_triangles(fast.target(), s, v.data(), c.vertex_count, c.indices->data(), c.indices->size());
        s.fast_paths = false;
        pf::raster::draw_triangles(plain.target(), s, v.data(), c.vertex_count, c.indices->data(), c.indices->size());
        ASSERT_EQ(fast.pixels, plain.pixels);
    }
}

// Two cells of one mesh column whose rows differ in height: the u gradient that each cell's set-up
// gives comes out one bit apart, and at pixel column 188 that puts the texel of the lower cell's
// first triangle one column before the upper cell's. The lower cell's triangles then pick different
// texels there and must be drawn as they are, not from the columns of the cell above.
TEST(RasterFrame, CellsOfAMeshColumnOfOtherHeightsTakeTheirOwnTexelColumns) {
    const Tile tile(TexelFormat::A8R8G8B8, 3, 0);
    const float ua = 0x1.000002p-54f, ub = 0x1.35fecp-1f, ys[3] = {0.f, 3005.f / 256, 3005.f / 256 + 16};
    std::vector<Vertex> v;
    for (float y : ys) v.insert(v.end(), {{0.f, y, 0xFFFFFFFFu, ua, y / 256}, {235.f, y, 0xFFFFFFFFu, ub, y / 256}});
    const std::uint16_t idx[12] = {0, 1, 2, 1, 3, 2, 2, 3, 4, 3, 5, 4};
    Frame fast, plain;
    State s = sprite_state();
    s.texture = &tile.view;
    pf::raster::draw_triangles(fast.target(), s, v.data(), v.size(), idx, 12);
    s.fast_paths = false;
    pf::raster::draw_triangles(plain.target(), s, v.data(), v.size(), idx, 12);
    ASSERT_EQ(fast.pixels, plain.pixels);
}

// Scaled and waved grids kept to be drawn in parts, as the device's queue draws what later calls do
// not overwrite: every row cut at random places and its parts drawn in any order must give the
// bytes of the whole draw. A grid with a cell whose triangles pick different texels is not taken.
TEST(RasterFrame, GridRowsDrawnInPartsGiveTheBytesOfTheWholeDraw) {
    struct Case {
        const char* name;
        TexelFormat format;
        float scale_x, scale_y, wave;
        bool clamp, blend;
        std::uint32_t color;
        pf::raster::Rect scissor;
        // Soft ovals whose textures give their alpha rows, drawn on a target holding the fill.
        bool soft_oval = false;
        float u0 = 0.3f / 256;
    };
    const Case cases[] = {
        {"echo copy", TexelFormat::A8R8G8B8, 1.03f, 1.03f, 0, false, true, 0xBFFFFFFFu, {0, 0, 640, 480}},
        {"shrunk, 4444, clamped", TexelFormat::A4R4G4B4, 0.61f, 0.77f, 0, true, true, 0x80FFC0A0u, {0, 0, 640, 480}},
        {"wave in a partial viewport", TexelFormat::A8R8G8B8, 1, 1, 6, false, true, 0xFFFFFFFFu, {100, 50, 283, 207}},
        {"enlarged, not blended", TexelFormat::A8R8G8B8, 2.3f, 1.7f, 0, false, false, 0xFF8080FFu, {0, 0, 640, 480}},
        {"soft oval echo copy", TexelFormat::A8R8G8B8, 1.06f, 1.06f, 0, false, true, 0x80FFFFFFu, {0, 0, 640, 480},
         true},
        {"soft oval wrapping, 4444", TexelFormat::A4R4G4B4, 0.9f, 1.2f, 0, false, true, 0xC0FFFFFFu, {0, 0, 640, 480},
         true, -41.f / 256},
        {"soft oval, not blended", TexelFormat::A8R8G8B8, 1.03f, 1.03f, 0, false, false, 0xFFFFFFFFu,
         {0, 0, 640, 480}, true},
    };
    std::mt19937 rng(77);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tile tile(c.format, 123, c.soft_oval ? 3 : 2);
        if (c.soft_oval) tile.give_alpha_rows();
        const float sx = c.scale_x, sy = c.scale_y, wave = c.wave;
        Transform place = [=](float& x, float& y) {
            x += wave * std::sin(x * 0.1f), y += wave * std::sin(y * 0.07f);
            x = (x - 120) * sx + 120, y = (y - 100) * sy + 100;
        };
        std::vector<Vertex> v;
        std::vector<std::uint16_t> idx;
        const std::uint32_t color = c.color;
        tile_mesh(v, idx, 60, 40, 256, 256, place, [color](int, int) { return color; }, c.u0, 0);
        Frame parts, whole;
        parts.filled = c.soft_oval;
        // Not blended, every texel is drawn: a target whose pixels lack the fill shows it.
        if (!c.blend) std::fill(parts.pixels.begin(), parts.pixels.end(), 0x00405060u), whole.pixels = parts.pixels;
        State s = sprite_state();
        s.texture = &tile.view;
        s.clamp = c.clamp;
        s.blend = c.blend;
        s.scissor = c.scissor;
        pf::raster::UnitRectangle rect;
        ASSERT_TRUE(rect.init(parts.target(), s, v.data(), v.size(), idx.data(), idx.size()));
        const pf::raster::Rect box = rect.box();
        for (int py = box.top; py < box.bottom; ++py) {
            std::vector<int> cuts = {box.left, box.right};
            for (int k = int(rng() % 6); k > 0; --k) cuts.push_back(box.left + int(rng() % unsigned(box.right - box.left)));
            std::sort(cuts.begin(), cuts.end());
            std::vector<std::size_t> order(cuts.size() - 1);
            for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
            std::shuffle(order.begin(), order.end(), rng);
            for (std::size_t k : order)
                if (cuts[k] < cuts[k + 1]) rect.draw(parts.target(), py, py + 1, cuts[k], cuts[k + 1]);
        }
        s.fast_paths = false;
        pf::raster::draw_triangles(whole.target(), s, v.data(), v.size(), idx.data(), idx.size());
        ASSERT_EQ(parts.pixels, whole.pixels);
    }
    // The cell of CellWhoseTrianglesRoundAColumnApartKeepsEachTrianglesTexel, as a grid of one cell.
    const Tile tile(TexelFormat::A8R8G8B8, 5, 0);
    const Vertex v[4] = {{-300, 10, 0xFFFFFFFFu, 0, 0}, {2260, 10, 0xFFFFFFFFu, 7 / 256.f, 0},
                         {-300, 74, 0xFFFFFFFFu, 0, 0.25f}, {2260, 74, 0xFFFFFFFFu, 7 / 256.f, 0.25f}};
    const std::uint16_t idx[6] = {0, 1, 2, 1, 3, 2};
    Frame f;
    State s = sprite_state();
    s.texture = &tile.view;
    pf::raster::UnitRectangle rect;
    EXPECT_FALSE(rect.init(f.target(), s, v, 4, idx, 6));
}
