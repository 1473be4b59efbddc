/*
 * Draws small scenes with the software rasteriser into pixel arrays in memory and compares the
 * bytes with values worked out by hand, with a formula per pixel, or with a second draw that takes
 * another path. A Canvas owns the pixels and lends them to a draw through target(); full_state()
 * starts a State whose scissor matches the canvas, and a test then changes the fields it is about
 * before it draws. Textures and vertices are held by the test and reached through pointers, so
 * they have to outlive the draw calls. The comparisons of two paths draw one list of vertices on
 * two canvases of equal fill, with the same State but for the switch under test. Random scenes
 * come from generators with fixed seeds.
 */
#include "platform/raster/raster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

using pf::raster::Blend;
using pf::raster::Cull;
using pf::raster::State;
using pf::raster::StageArg;
using pf::raster::StageOp;
using pf::raster::Texture;
using pf::raster::TexelFormat;
using pf::raster::Vertex;

// Rows are stored without padding, so the pitch handed to the rasteriser equals the width, counted
// in pixels. The constructor fills with opaque black unless told otherwise, which is the
// background many tests count against.
struct Canvas {
    int width, height;
    std::vector<std::uint32_t> pixels;
    // False makes the target X8R8G8B8: its alpha reads as 255 in blending and a drawn pixel stores
    // 0xFF there. Tests that compare the alpha byte set it to true.
    bool alpha = false;
    Canvas(int w, int h, std::uint32_t fill = 0xFF000000u) : width(w), height(h), pixels(std::size_t(w) * h, fill) {}
    // Borrows the pixel memory and copies the alpha flag as it is now, so set alpha before the
    // draw that asks for the target.
    pf::raster::Target target() { return {pixels.data(), width, height, width, alpha}; }
    // No bounds check: callers keep x and y inside the canvas.
    std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
};

// The scissor is half-open, so {0, 0, width, height} admits the whole canvas. The other fields
// keep their defaults, on which several tests rely: wrapped texture coordinates and clockwise
// triangles drawn.
State full_state(const Canvas& c) {
    State s;
    s.scissor = {0, 0, c.width, c.height};
    return s;
}

// Two clockwise triangles (a, b, c), (b, d, c) as the tile mesh builds them.
void draw_quad(Canvas& c, const State& s, float x, float y, float w, float h, std::uint32_t color, float u0 = 0,
               float v0 = 0, float u1 = 0, float v1 = 0) {
    // Corners go top left, top right, bottom left, bottom right. A negative w mirrors the quad and
    // so turns both triangles counter-clockwise. Equal u0, u1 and v0, v1 make the whole quad
    // sample a single texel.
    Vertex v[4] = {{x, y, color, u0, v0}, {x + w, y, color, u1, v0}, {x, y + h, color, u0, v1}, {x + w, y + h, color, u1, v1}};
    const std::uint16_t idx[6] = {0, 1, 2, 1, 3, 2};
    pf::raster::draw_triangles(c.target(), s, v, 4, idx, 6);
}

// Looks at the whole canvas, so a stray pixel outside the expected shape changes the count too.
int count_not(const Canvas& c, std::uint32_t value) {
    int n = 0;
    for (std::uint32_t p : c.pixels) n += p != value;
    return n;
}

// The view points into the texels vector of the same object. Returning a local TexImage keeps it
// valid, since the object is built in place or the vector is moved along with its buffer; a copy's
// view would still point at the texels of its source.
struct TexImage {
    int width, height;
    std::vector<std::uint32_t> texels;
    Texture view;
    TexImage(int w, int h) : width(w), height(h), texels(std::size_t(w) * h) {
        // A texture's pitch is in bytes, w * 4 here, while the pitch of a Target is in pixels.
        view = {texels.data(), w, h, w * 4, TexelFormat::A8R8G8B8};
    }
};

// Every texel names its own coordinates.
TexImage coordinate_texture() {
    TexImage t(256, 256);
    // The column goes into green and the row into blue, with alpha 255: texel (30, 40) is
    // 0xFF001E28. With 256 columns and rows, both fit their byte exactly.
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) t.texels[std::size_t(y) * 256 + x] = 0xFF000000u | std::uint32_t(x) << 8 | y;
    return t;
}

}  // namespace

TEST(Raster, CoordinateTextureQuadReproducesEveryTexel) {
    TexImage tex = coordinate_texture();
    Canvas c(320, 240);
    State s = full_state(c);
    s.texture = &tex.view;
    // With texel alpha 255 the blend has to give back the source bytes, so the exact comparison
    // below still holds.
    s.blend = true;
    s.src_blend = Blend::SrcAlpha;
    s.dest_blend = Blend::InvSrcAlpha;
    // 150 x 100 pixels from source (30, 40), drawn at (10, 20): u runs over whole texels per pixel.
    draw_quad(c, s, 10, 20, 150, 100, 0xFFFFFFFFu, 30 / 256.f, 40 / 256.f, 180 / 256.f, 140 / 256.f);
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            // The right and bottom edges are exclusive: 150 columns, 10 to 159, and 100 rows, 20
            // to 119.
            bool inside = x >= 10 && x < 160 && y >= 20 && y < 120;
            // Pixel (10, 20) shows texel (30, 40) and pixel (159, 119) shows texel (179, 139). A
            // sampling position off by one texel would change green or blue by one.
            std::uint32_t want = inside ? 0xFF000000u | std::uint32_t(x - 10 + 30) << 8 | std::uint32_t(y - 20 + 40) : 0xFF000000u;
            ASSERT_EQ(c.at(x, y), want) << x << "," << y;
        }
}

TEST(Raster, TexelOffsetBeforeZeroWrapsToTheLastColumn) {
    TexImage tex = coordinate_texture();
    Canvas c(8, 4);
    State s = full_state(c);
    s.texture = &tex.view;
    // u advances one texel per pixel starting from column -1, so the four pixels read columns 255,
    // 0, 1 and 2.
    draw_quad(c, s, 0, 0, 4, 1, 0xFFFFFFFFu, -1 / 256.f, 0, 3 / 256.f, 1 / 256.f);
    EXPECT_EQ(c.at(0, 0), 0xFF00FF00u);  // texel 255
    EXPECT_EQ(c.at(1, 0), 0xFF000000u);  // texel 0
    EXPECT_EQ(c.at(3, 0), 0xFF000200u);
}

TEST(Raster, SharedEdgesCoverEveryPixelExactlyOnce) {
    // A jittered grid of sub-pixel vertices: additive blending counts how often each pixel is drawn.
    Canvas c(200, 200, 0);
    // The alpha byte counts draws just as the colours do, so the target has to keep it.
    c.alpha = true;
    State s = full_state(c);
    // Modulating by the diffuse alpha carries the vertices' 0x01 into the alpha channel.
    s.alpha_op = StageOp::Modulate;
    s.alpha_arg2 = StageArg::Diffuse;
    s.blend = true;
    s.src_blend = Blend::One;
    s.dest_blend = Blend::One;
    // The index list below mixes windings, and a culled triangle would show up as a hole.
    s.cull = Cull::None;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> jitter(-3.f, 3.f);
    const int n = 12;
    std::vector<Vertex> v;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            // Border vertices stay put, so the outline is exactly the square from 10 to 10 + 12 *
            // 15 = 190. Inside, a jitter of 3 on cells of 15 cannot fold a cell: even with the
            // first corner at (3, 3), its neighbours pull the diagonal no nearer than x + y = 9.
            bool border = i == 0 || j == 0 || i == n || j == n;
            float x = 10 + i * 15.f + (border ? 0 : jitter(rng)), y = 10 + j * 15.f + (border ? 0 : jitter(rng));
            v.push_back({x, y, 0x01010101u, 0, 0});
        }
    std::vector<std::uint16_t> idx;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // A row holds n + 1 = 13 vertices, so cell (0, 0) has a = 0, b = 1, cc = 13 and d =
            // 14.
            std::uint16_t a = std::uint16_t(j * (n + 1) + i), b = a + 1, cc = std::uint16_t(a + n + 1), d = cc + 1;
            if ((i + j) % 2) idx.insert(idx.end(), {a, b, cc, b, d, cc});
            else idx.insert(idx.end(), {a, b, d, a, d, cc});  // the other diagonal, some counter-clockwise
            // Reverses the second triangle of the cell in columns 0, 3, 6 and 9. Its shared edges
            // then run the same way in both neighbours, and the fill rule still has to give the
            // pixels on them to just one.
            if (i % 3 == 0) std::swap(idx[idx.size() - 1], idx[idx.size() - 2]);
        }
    pf::raster::draw_triangles(c.target(), s, v.data(), v.size(), idx.data(), idx.size());
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            // A pixel drawn by two triangles would hold 0x02020202, and one that falls between two
            // would stay 0.
            std::uint32_t want = (x >= 10 && x < 190 && y >= 10 && y < 190) ? 0x01010101u : 0u;
            ASSERT_EQ(c.at(x, y), want) << x << "," << y;
        }
}

TEST(Raster, TranslucentQuadBlendsOncePerPixel) {
    Canvas c(64, 64, 0xFF000000u);
    State s = full_state(c);
    s.alpha_op = StageOp::Modulate;  // as every frame sets it
    s.alpha_arg2 = StageArg::Diffuse;
    s.blend = true;
    s.src_blend = Blend::SrcAlpha;
    s.dest_blend = Blend::InvSrcAlpha;
    // No side is axis-aligned and the corners lie between pixels, so this takes general edges and
    // not a rectangle.
    Vertex v[4] = {{3.3f, 2.7f, 0x80FFFFFFu, 0, 0}, {60.1f, 5.2f, 0x80FFFFFFu, 0, 0},
                   {1.6f, 58.9f, 0x80FFFFFFu, 0, 0}, {55.5f, 61.4f, 0x80FFFFFFu, 0, 0}};
    const std::uint16_t idx[6] = {0, 1, 2, 1, 3, 2};
    pf::raster::draw_triangles(c.target(), s, v, 4, idx, 6);
    const std::uint32_t once = 0xFF808080u;  // (255 * 128 + 0 * 127 + 127) / 255 = 128
    int covered = 0;
    for (std::uint32_t p : c.pixels) {
        // A second blend over 128 would give (255 * 128 + 128 * 127 + 127) / 255 = 192, so a pixel
        // drawn twice matches neither accepted value.
        ASSERT_TRUE(p == once || p == 0xFF000000u) << std::hex << p;
        covered += p == once;
    }
    // The quad's area is about 3118 pixels; the bound leaves room at the edges but fails if one of
    // the two triangles is missing.
    EXPECT_GT(covered, 2800);
    EXPECT_EQ(c.at(30, 30), once);  // on the shared diagonal
}

TEST(Raster, CullModes) {
    // The cull mode names the winding that is dropped, so CounterClockwise draws the clockwise
    // triangle.
    struct Case { Cull cull; bool clockwise_drawn; bool counter_clockwise_drawn; };
    const Case cases[] = {
        {Cull::CounterClockwise, true, false},
        {Cull::Clockwise, false, true},
        {Cull::None, true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(int(k.cull));
        Canvas cw(16, 16), ccw(16, 16);
        State s = full_state(cw);
        s.cull = k.cull;
        Vertex v[3] = {{1, 1, 0xFFFFFFFFu, 0, 0}, {14, 1, 0xFFFFFFFFu, 0, 0}, {1, 14, 0xFFFFFFFFu, 0, 0}};
        // The same three vertices in two orders. With y growing downwards, (1, 1), (14, 1), (1,
        // 14) runs clockwise.
        const std::uint16_t order_cw[3] = {0, 1, 2}, order_ccw[3] = {0, 2, 1};
        pf::raster::draw_triangles(cw.target(), s, v, 3, order_cw, 3);
        pf::raster::draw_triangles(ccw.target(), s, v, 3, order_ccw, 3);
        EXPECT_EQ(count_not(cw, 0xFF000000u) > 0, k.clockwise_drawn);
        EXPECT_EQ(count_not(ccw, 0xFF000000u) > 0, k.counter_clockwise_drawn);
        if (k.clockwise_drawn && k.counter_clockwise_drawn) {
            // Winding decides whether a triangle is drawn, not which pixels it covers.
            EXPECT_EQ(cw.pixels, ccw.pixels);
        }
    }
}

TEST(Raster, BlendFactors) {
    struct Case { Blend src, dst; bool target_alpha; std::uint32_t source, dest, want; };
    // The last row blends alpha with the same factors as colour. Destination alpha 128 gives red
    // 255 * 128 / 255 = 128 and blue 255 * 127 / 255 = 127, while alpha becomes (255 * 128 + 128 *
    // 127 + 127) / 255 = 192, hence 0xC080007F.
    const Case cases[] = {
        {Blend::One, Blend::Zero, false, 0x40102030u, 0x00A0B0C0u, 0xFF102030u},
        {Blend::Zero, Blend::One, true, 0x40102030u, 0x11A0B0C0u, 0x11A0B0C0u},
        // (0x10 * 64 + 0xA0 * 191 + 127) / 255 = 124
        {Blend::SrcAlpha, Blend::InvSrcAlpha, false, 0x40102030u, 0xFFA0B0C0u, 0xFF7C8C9Cu},
        {Blend::One, Blend::One, false, 0xFF908070u, 0xFF908070u, 0xFFFFFFE0u},  // clamped
        // Destination alpha of an X8R8G8B8 target reads as 255.
        {Blend::DestAlpha, Blend::Zero, false, 0xFF804020u, 0x00000000u, 0xFF804020u},
        {Blend::InvDestAlpha, Blend::One, false, 0xFF804020u, 0x00010203u, 0xFF010203u},
        {Blend::DestAlpha, Blend::InvDestAlpha, true, 0xFFFF0000u, 0x800000FFu, 0xC080007Fu},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << k.source << " over " << k.dest);
        Canvas c(4, 4, k.dest);
        // Has to come before draw_quad, which takes the target from the canvas at the time of the
        // call.
        c.alpha = k.target_alpha;
        State s = full_state(c);
        s.blend = true;
        s.src_blend = k.src;
        s.dest_blend = k.dst;
        // Selecting the diffuse argument for colour and alpha makes the quad's colour the blend
        // source unchanged, so the result depends on the factors alone.
        s.color_op = StageOp::SelectArg2;  // diffuse
        s.alpha_op = StageOp::SelectArg2;
        s.color_arg2 = s.alpha_arg2 = StageArg::Diffuse;
        draw_quad(c, s, 0, 0, 4, 4, k.source);
        EXPECT_EQ(c.at(2, 2), k.want);
    }
}

TEST(Raster, StageZeroOperations) {
    // One texel 0x80FF4000 modulated with or selected against the diffuse colour.
    std::uint32_t texel = 0x80FF4000u;
    Texture tex{&texel, 1, 1, 4, TexelFormat::A8R8G8B8};
    struct Case { StageOp cop; StageOp aop; std::uint32_t diffuse; std::uint32_t want; };
    // In the second row green is (0x40 * 128 + 127) / 255 = 32, or 0x20. In the last row Disable
    // on the colour operation turns off the whole stage: alpha is the diffuse 0x12 too, although
    // the alpha operation selects the texel.
    const Case cases[] = {
        {StageOp::Modulate, StageOp::SelectArg1, 0xFFFFFFFFu, 0x80FF4000u},  // the D3D defaults
        {StageOp::Modulate, StageOp::Modulate, 0x80808080u, 0x40802000u},   // (128*128+127)/255 = 64
        {StageOp::Modulate, StageOp::Modulate, 0x00000000u, 0x00000000u},
        {StageOp::SelectArg2, StageOp::SelectArg2, 0x12345678u, 0x12345678u},
        {StageOp::Disable, StageOp::SelectArg1, 0x12345678u, 0x12345678u},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << k.want);
        // The expected value is the same with the fast paths on and off, so a failure in one pass
        // alone points to that path.
        for (bool fast : {true, false}) {
            Canvas c(2, 2, 0);
            c.alpha = true;
            State s = full_state(c);
            s.texture = &tex;
            s.color_op = k.cop;
            s.alpha_op = k.aop;
            s.alpha_arg2 = StageArg::Diffuse;
            s.fast_paths = fast;
            draw_quad(c, s, 0, 0, 2, 2, k.diffuse, 0, 0, 1, 1);
            EXPECT_EQ(c.at(1, 1), k.want);
        }
    }
}

TEST(Raster, WrapAndClampAddressing) {
    TexImage tex = coordinate_texture();
    struct Case { float u; bool clamp; int texel_x; };
    // Wrapping keeps the fraction: 1.25 gives 0.25 * 256 = 64 and -0.25 gives 0.75 * 256 = 192.
    // Clamping stops at columns 255 and 0. The last case lies near 9.99997 texels, where plain
    // truncation would pick column 9.
    const Case cases[] = {
        {0.5f, false, 128}, {1.25f, false, 64}, {-0.25f, false, 192}, {3.0f, false, 0},
        {1.25f, true, 255}, {-0.25f, true, 0},
        // A hair below a texel boundary still picks the texel the boundary starts.
        {10.0f / 256.0f - 1e-7f, false, 10},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.u);
        Canvas c(4, 4);
        State s = full_state(c);
        s.texture = &tex.view;
        s.clamp = k.clamp;
        // Both ends of the quad have the same u, so the sampled column does not depend on the
        // pixel looked at.
        draw_quad(c, s, 0, 0, 4, 4, 0xFFFFFFFFu, k.u, 0, k.u, 0);
        // Green holds the column number in the coordinate texture.
        EXPECT_EQ((c.at(1, 1) >> 8) & 255, std::uint32_t(k.texel_x));
    }
}

TEST(Raster, SixteenBitTexelsExpand) {
    const std::uint16_t argb4444 = 0x8F31, argb1555 = 0xFC1F;  // a 8, r 15, g 3, b 1; a 1, r 31, g 0, b 31
    struct Case { TexelFormat format; std::uint16_t texel; std::uint32_t want; };
    // A field widens to the full byte range: 4 bits by repeating the digit, so 8 becomes 0x88 and
    // 3 becomes 0x33, while 31 of 31 and the single alpha bit become 0xFF.
    const Case cases[] = {
        {TexelFormat::A4R4G4B4, argb4444, 0x88FF3311u},
        {TexelFormat::A1R5G5B5, argb1555, 0xFFFF00FFu},
    };
    for (const Case& k : cases) {
        // The texture borrows the texel inside the case table, and its pitch is two bytes for one
        // 16-bit texel.
        Texture tex{&k.texel, 1, 1, 2, k.format};
        Canvas c(2, 2, 0);
        c.alpha = true;
        State s = full_state(c);
        s.texture = &tex;
        draw_quad(c, s, 0, 0, 2, 2, 0xFFFFFFFFu, 0, 0, 1, 1);
        EXPECT_EQ(c.at(0, 0), k.want);
    }
}

TEST(Raster, UntexturedDrawShowsTheDiffuseColourAndCornerColoursInterpolate) {
    Canvas c(17, 1);
    State s = full_state(c);
    // Row 0 lies halfway between y = -1 and y = 1. Colours are taken at whole pixel coordinates:
    // pixel 8 of 16 gets 8 / 16 * 255 = 127.5, where a sample at 8.5 would give more.
    Vertex v[4] = {{0, -1, 0xFF000000u, 0, 0}, {16, -1, 0xFFFFFFFFu, 0, 0}, {0, 1, 0xFF000000u, 0, 0}, {16, 1, 0xFFFFFFFFu, 0, 0}};
    const std::uint16_t idx[6] = {0, 1, 2, 1, 3, 2};
    pf::raster::draw_triangles(c.target(), s, v, 4, idx, 6);
    EXPECT_EQ(c.at(0, 0), 0xFF000000u);
    EXPECT_EQ(c.at(8, 0), 0xFF808080u);  // 127.5 rounds up
    EXPECT_EQ(c.at(4, 0) & 255, 64u);   // 63.75
    EXPECT_EQ(c.at(16, 0), 0xFF000000u);  // the right edge is not drawn
}

TEST(Raster, LinesIncludeBothEnds) {
    struct Case { float x0, y0, x1, y1; int pixels; };
    // A line has one pixel per step of its longer axis plus one: (1, 1) to (9, 5) makes 8 + 1 = 9
    // either way round, and equal ends make 1. The last line spans 41 columns, of which 20 lie on
    // the canvas.
    const Case cases[] = {{5, 2, 5, 12, 11}, {1, 1, 9, 5, 9}, {9, 5, 1, 1, 9}, {4, 4, 4, 4, 1}, {-10, 3, 30, 3, 20}};
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.x0 << "," << k.y0 << " " << k.x1 << "," << k.y1);
        Canvas c(20, 16);
        State s = full_state(c);
        Vertex v[2] = {{k.x0, k.y0, 0xFFFFFFFFu, 0, 0}, {k.x1, k.y1, 0xFFFFFFFFu, 0, 0}};
        // Without an index array the vertices are taken in order, and the final 2 counts vertices,
        // not lines.
        pf::raster::draw_lines(c.target(), s, v, 2, nullptr, 2);
        EXPECT_EQ(count_not(c, 0xFF000000u), k.pixels);
        int x0 = int(k.x0), y0 = int(k.y0), x1 = int(k.x1), y1 = int(k.y1);
        // The clipped case starts at x = -10 and ends at x = 30, which at() must not be asked for.
        if (x0 >= 0) {
            EXPECT_EQ(c.at(x0, y0), 0xFFFFFFFFu);
        }
        if (x1 < 20) {
            EXPECT_EQ(c.at(x1, y1), 0xFFFFFFFFu);
        }
    }
}

TEST(Raster, OneTexelRectanglesGiveTheBytesOfTheTrianglePath) {
    TexImage tex = coordinate_texture();
    // Gives every third texel an alpha from 0 to 250 and leaves its colour alone, so sampled
    // alphas vary and the blend matters.
    for (int k = 0; k < 256 * 256; k += 3) tex.texels[k] = (tex.texels[k] & 0xFFFFFFu) | std::uint32_t(k % 251) << 24;
    struct Case { float x, y, w, h, u, v; std::uint32_t color; bool textured; };
    // Besides plain positions the rectangles start between pixels, run off the target or cover it
    // whole. The one of width -6 is counter-clockwise and culled, so both paths must leave the
    // canvas as it was; the one of width 0.2 still holds the pixel column at x = 3.
    const Case cases[] = {
        {3, 4, 7, 7, 5 / 256.0f, 9 / 256.0f, 0xFFFFFFFFu, true},   {2.5f, 3.25f, 8.5f, 7.75f, 0.3f, 0.7f, 0x80FF8040u, true},
        {-4, -3, 9, 9, -1 / 256.0f, 1.5f, 0xC0FFFFFFu, true},       {10, 12, 8, 8, 0.999f, 0.001f, 0x40204080u, true},
        {5, 5, 6, 6, 0, 0, 0x7F102030u, false},                      {0, 0, 40, 30, 0.5f, 0.5f, 0xFFFFFFFFu, true},
        {12, 2, -6, 6, 0.1f, 0.1f, 0xFFFFFFFFu, true},               {3, 3, 0.2f, 5, 0.1f, 0.1f, 0xFFFFFFFFu, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.x << "," << k.y << " " << k.w << "x" << k.h);
        // The fill is neither black nor white, so a wrong destination weight shows in the three
        // colour channels.
        Canvas fast(32, 24, 0xFF336699u), slow(32, 24, 0xFF336699u);
        State s = full_state(fast);
        if (k.textured) s.texture = &tex.view;
        s.blend = true;
        s.src_blend = pf::raster::Blend::SrcAlpha;
        s.dest_blend = pf::raster::Blend::InvSrcAlpha;
        s.alpha_op = pf::raster::StageOp::Modulate;
        s.alpha_arg2 = pf::raster::StageArg::Diffuse;
        s.cull = pf::raster::Cull::CounterClockwise;
        draw_quad(fast, s, k.x, k.y, k.w, k.h, k.color, k.u, k.v, k.u, k.v);
        // The State is reused with this one field changed, so a difference in the pixels comes
        // from the path taken.
        s.fast_paths = false;
        draw_quad(slow, s, k.x, k.y, k.w, k.h, k.color, k.u, k.v, k.u, k.v);
        EXPECT_EQ(fast.pixels, slow.pixels);
    }
}

TEST(Raster, VerticalLinesOfOneColourGiveTheBytesOfTheSteppedPath) {
    // A white texel makes the stepped path sample; without a texture the line takes its fast path.
    TexImage white(1, 1);
    white.texels[0] = 0xFFFFFFFFu;
    struct Case { float x, y0, y1; std::uint32_t color; };
    // These run downwards, upwards, past both ends, left of the target, as a single pixel in the
    // last column and row, wholly below the target, and between pixels.
    const Case cases[] = {{5, 2, 12, 0x80FFFFFFu}, {5, 12, 2, 0x40FF8020u}, {3, -20, 40, 0xC0FFFFFFu},
                          {-1, 0, 10, 0xFFFFFFFFu}, {19, 15, 15, 0x7FFFFFFFu}, {7, 30, 40, 0xFFFFFFFFu},
                          {6.6f, 3.4f, 9.5f, 0x10FFFFFFu}};
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.x << " " << k.y0 << " " << k.y1);
        Canvas fast(20, 16, 0xFF336699u), stepped(20, 16, 0xFF336699u);
        State s = full_state(fast);
        s.blend = true;
        s.src_blend = pf::raster::Blend::SrcAlpha;
        s.dest_blend = pf::raster::Blend::InvSrcAlpha;
        s.alpha_op = pf::raster::StageOp::Modulate;
        s.alpha_arg2 = pf::raster::StageArg::Diffuse;
        Vertex v[2] = {{k.x, k.y0, k.color, 0, 0}, {k.x, k.y1, k.color, 0, 0}};
        pf::raster::draw_lines(fast.target(), s, v, 2, nullptr, 2);
        // Set after the first draw, which has to run untextured. Modulating by white keeps the
        // colour, as (c * 255 + 127) / 255 = c, so the two draws differ in path and not in
        // expected bytes.
        s.texture = &white.view;
        pf::raster::draw_lines(stepped.target(), s, v, 2, nullptr, 2);
        EXPECT_EQ(fast.pixels, stepped.pixels);
    }
}

// Many vertical lines in one call, as the rain draws them: overlapping on the same columns in
// different translucent colours, running off the target, empty; the fast path draws them a band
// of rows at a time and must keep each pixel's order of lines. One slanted line among them sends
// the whole call down the per-line path.
TEST(Raster, VerticalLinesInBandsKeepTheOrderOfEachPixel) {
    std::mt19937 rng(52);
    // Order shows because these alphas differ: 0xC0204080 over opaque white leaves red at (32 *
    // 192 + 255 * 63 + 127) / 255 = 87, while white drawn last leaves 255.
    const std::uint32_t colors[] = {0x80FFFFFFu, 0x40FF8020u, 0xFFFFFFFFu, 0x10FFFFFFu, 0xC0204080u};
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        std::vector<Vertex> v;
        for (int k = 0; k < 300; ++k) {
            // Columns reach 23 on a target 20 wide, and starts run from -30 to 89 on 64 rows, so
            // part of the lines is clipped or misses the target. 300 lines on 24 columns overlap
            // often.
            const float x = float(rng() % 24), y = float(int(rng() % 120) - 30), len = float(rng() % 90);
            const std::uint32_t c = colors[rng() % 5];
            v.push_back({x, y, c, 0, 0});
            // Every third line runs upwards. A length of 0 puts both ends on the same point.
            v.push_back({x, y + (k % 3 ? len : -len), c, 0, 0});
        }
        if (round == 3) v[41].x += 3;  // slanted
        Canvas fast(20, 64, 0xFF336699u), plain(20, 64, 0xFF336699u);
        State s = full_state(fast);
        s.blend = true;
        s.src_blend = pf::raster::Blend::SrcAlpha;
        s.dest_blend = pf::raster::Blend::InvSrcAlpha;
        // Round 1 selects the first alpha argument and leaves the diffuse alpha out, so the bands
        // also run with another alpha stage.
        s.alpha_op = round == 1 ? pf::raster::StageOp::SelectArg1 : pf::raster::StageOp::Modulate;
        s.alpha_arg2 = pf::raster::StageArg::Diffuse;
        pf::raster::draw_lines(fast.target(), s, v.data(), v.size(), nullptr, v.size());
        s.fast_paths = false;
        pf::raster::draw_lines(plain.target(), s, v.data(), v.size(), nullptr, v.size());
        ASSERT_EQ(fast.pixels, plain.pixels);
    }
}

// Vertical lines over pixels of any value, as one call (bands), one line a call, and mixed with
// steep and shallow lines (the per-line path): the column steps must give the bytes of the plain
// stepped path for every alpha, for line ends on and near half pixels, for rows of any count
// (the vector steps go four rows at a time), through a scissor and a pitch wider than the target,
// with and without target alpha, blended or not, and outside the sprite state (an alpha test).
TEST(Raster, VerticalLinesGiveThePlainBytesOverAnyPixels) {
    // The pitch is in pixels and leaves 5 columns of padding after each row of 24.
    constexpr int kWidth = 24, kHeight = 48, kPitch = 29;
    const std::uint8_t alphas[] = {0, 1, 2, 127, 128, 200, 254, 255};
    // Added to whole coordinates, these put ends exactly on a half pixel and 0.01 to either side
    // of it, where rounding picks the row or column.
    const float fractions[] = {0.0f, 0.5f, 0.49f, 0.51f, -0.5f, 0.25f};
    std::mt19937 rng(24);
    // Kind 1 turns blending off, kind 2 selects the first alpha argument and kind 3 adds the alpha
    // test; kind 0 is the blended, modulated case. Shape 0 sends the lines in one call, shape 1
    // one line per call and shape 2 mixes in two slanted lines.
    for (int kind = 0; kind < 4; ++kind)
        for (int shape = 0; shape < 3; ++shape)
            for (bool target_alpha : {false, true}) {
                SCOPED_TRACE(::testing::Message() << "kind " << kind << " shape " << shape << " alpha " << target_alpha);
                std::vector<Vertex> v;
                for (int k = 0; k < 120; ++k) {
                    const float x = float(int(rng() % (kWidth + 4)) - 2) + fractions[rng() % 6];
                    const float y = float(int(rng() % (kHeight + 20)) - 10) + fractions[rng() % 6];
                    const float len = float(rng() % 41) + fractions[rng() % 6];
                    const std::uint32_t c = std::uint32_t(alphas[rng() % 8]) << 24 | (rng() & 0xFFFFFFu);
                    v.push_back({x, y, c, 0, 0});
                    v.push_back({x, k % 2 ? y + len : y - len, c, 0, 0});
                }
                if (shape == 2) {
                    // Over 19.5 columns and 37.5 rows, y is the longer axis. Both ends take the
                    // colour of the first, so the line keeps one colour.
                    v[10] = {1.5f, 3, v[10].color, 0, 0}, v[11] = {21, 40.5f, v[10].color, 0, 0};  // steep
                    // Over 33 columns and 5 rows, x is the longer axis, and both ends lie off the
                    // target.
                    v[20] = {-3, 7, v[20].color, 0, 0}, v[21] = {30, 12, v[20].color, 0, 0};       // shallow
                }
                std::vector<std::uint32_t> fast(std::size_t(kPitch) * kHeight), plain;
                for (std::uint32_t& p : fast) p = rng();
                // Copied before any drawing, so both passes start from the same random pixels.
                plain = fast;
                State s;
                // Leaves columns 3 to 19 and rows 5 to 41, so lines are cut inside the target as
                // well as at its edges.
                s.scissor = {3, 5, kWidth - 4, kHeight - 6};
                s.blend = kind != 1;
                s.src_blend = Blend::SrcAlpha;
                s.dest_blend = Blend::InvSrcAlpha;
                s.alpha_op = kind == 2 ? StageOp::SelectArg1 : StageOp::Modulate;
                s.alpha_arg2 = StageArg::Diffuse;
                s.alpha_test = kind == 3;
                s.alpha_func = pf::raster::Compare::GreaterEqual;
                // The alpha table holds 127 and 128, one on each side of this threshold.
                s.alpha_ref = 128;
                for (int pass = 0; pass < 2; ++pass) {
                    s.fast_paths = pass == 0;
                    const pf::raster::Target t{(pass == 0 ? fast : plain).data(), kWidth, kHeight, kPitch, target_alpha};
                    // Two vertices make a line, and the lines go out in the order of the single
                    // call, because overlapping blends depend on it.
                    if (shape == 1)
                        for (std::size_t k = 0; k + 2 <= v.size(); k += 2) pf::raster::draw_lines(t, s, &v[k], 2, nullptr, 2);
                    else
                        pf::raster::draw_lines(t, s, v.data(), v.size(), nullptr, v.size());
                }
                // Compares the padding and the pixels outside the scissor too, so a write beyond
                // the allowed area fails here.
                ASSERT_EQ(fast, plain);
            }
}

TEST(Raster, NonFiniteHugeAndOutOfRangePrimitivesDrawNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    TexImage tex = coordinate_texture();
    struct Case { float x, y, u; };
    // One bad coordinate on the first vertex must drop the whole primitive, not clip it. 5e6,
    // -1e30 and the u of 1e9 are finite but out of range.
    const Case cases[] = {{nan, 0, 0}, {0, inf, 0}, {5e6f, 0, 0}, {-1e30f, 0, 0}, {0, 0, nan}, {0, 0, 1e9f}};
    for (const Case& k : cases) {
        Canvas c(32, 32);
        State s = full_state(c);
        s.texture = &tex.view;
        Vertex v[3] = {{k.x, k.y, 0xFFFFFFFFu, k.u, 0}, {30, 0, 0xFFFFFFFFu, 0, 0}, {0, 30, 0xFFFFFFFFu, 0, 0}};
        pf::raster::draw_triangles(c.target(), s, v, 3, nullptr, 3);
        // A count of 2 draws the one line from vertex 0, the bad vertex, to vertex 1.
        pf::raster::draw_lines(c.target(), s, v, 3, nullptr, 2);
        EXPECT_EQ(count_not(c, 0xFF000000u), 0) << k.x << " " << k.y << " " << k.u;
    }
    // An index past the vertex count skips its triangle only.
    Canvas c(32, 32);
    State s = full_state(c);
    Vertex v[3] = {{0, 0, 0xFFFFFFFFu, 0, 0}, {30, 0, 0xFFFFFFFFu, 0, 0}, {0, 30, 0xFFFFFFFFu, 0, 0}};
    // With three vertices, index 3 is the first one out of range. The good triangle comes second,
    // so the draw has to carry on after the skip.
    const std::uint16_t idx[6] = {0, 1, 3, 0, 1, 2};
    pf::raster::draw_triangles(c.target(), s, v, 3, idx, 6);
    // The remaining triangle has an area of 30 * 30 / 2 = 450 pixels.
    EXPECT_GT(count_not(c, 0xFF000000u), 400);
}

TEST(Raster, ScissorBoundsTheDraw) {
    Canvas c(32, 32);
    State s = full_state(c);
    // Left, top, right, bottom, with right and bottom exclusive: columns 4 to 9 and rows 6 to 8,
    // which is 6 * 3 = 18 pixels.
    s.scissor = {4, 6, 10, 9};
    // Spans -640 to 1360 on both axes, so the scissor alone decides what is drawn.
    draw_quad(c, s, -640, -640, 2000, 2000, 0xFFFFFFFFu);
    EXPECT_EQ(count_not(c, 0xFF000000u), 6 * 3);
    EXPECT_EQ(c.at(4, 6), 0xFFFFFFFFu);
    EXPECT_EQ(c.at(9, 8), 0xFFFFFFFFu);
}

TEST(Raster, AlphaTest) {
    struct Case { pf::raster::Compare func; std::uint8_t ref; bool drawn; };
    // The quad's alpha is 0x80: GreaterEqual passes at an equal reference and fails at 0x81, which
    // Less accepts.
    const Case cases[] = {{pf::raster::Compare::GreaterEqual, 0x80, true}, {pf::raster::Compare::GreaterEqual, 0x81, false},
                          {pf::raster::Compare::Less, 0x81, true}, {pf::raster::Compare::Never, 0, false}};
    for (const Case& k : cases) {
        Canvas c(4, 4);
        State s = full_state(c);
        s.alpha_test = true;
        s.alpha_func = k.func;
        s.alpha_ref = k.ref;
        // Makes the tested alpha the quad's own diffuse alpha.
        s.alpha_op = StageOp::SelectArg2;
        s.alpha_arg2 = StageArg::Diffuse;
        draw_quad(c, s, 0, 0, 4, 4, 0x80FFFFFFu);
        // Blending is off and the target has no alpha, so a pixel that passes is stored as
        // 0xFFFFFFFF although its source alpha is 0x80.
        EXPECT_EQ(c.at(1, 1) == 0xFFFFFFFFu, k.drawn) << int(k.func) << " " << int(k.ref);
    }
}

TEST(Raster, FastPathsGiveTheSameBytesAsThePlainPath) {
    TexImage tex = coordinate_texture();
    // The mask scrambles alpha and blue and leaves red and green, so sampled texels differ in
    // opacity from one to the next.
    for (std::size_t i = 0; i < tex.texels.size(); ++i) tex.texels[i] ^= std::uint32_t(i * 2654435761u) & 0xFF0000FFu;
    std::uint16_t small[9 * 7];
    for (int i = 0; i < 63; ++i) small[i] = std::uint16_t(i * 40503u);
    // 9 by 7 texels of two bytes, a pitch of 18: neither side is a power of two, so coordinates
    // cannot be wrapped with a bit mask.
    Texture odd{small, 9, 7, 18, TexelFormat::A4R4G4B4};
    std::mt19937 rng(11);
    // Positions run past a canvas of 256 by 200 on all sides, and texture coordinates span several
    // repeats in both directions.
    std::uniform_real_distribution<float> pos(-40.f, 300.f), uv(-2.f, 3.f);
    std::uniform_int_distribution<int> pick(0, 7);
    const std::uint32_t colors[] = {0xFFFFFFFFu, 0x80FFFFFFu, 0xFF808080u, 0x40FF2010u};
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        Canvas plain(256, 200, 0xFF102030u), fast(256, 200, 0xFF102030u);
        State s = full_state(plain);
        // Kind 7 draws without a texture, 6 with the small 16-bit one, 5 clamps and 4 does not
        // blend; odd kinds also modulate alpha. The rest use the large texture, wrapped and
        // blended.
        int kind = pick(rng);
        s.texture = kind == 7 ? nullptr : (kind == 6 ? &odd : &tex.view);
        s.clamp = kind == 5;
        // Random corners and negative widths or heights give both windings, and culling would
        // leave some rounds with nothing to compare.
        s.cull = Cull::None;
        s.blend = kind != 4;
        s.src_blend = Blend::SrcAlpha;
        s.dest_blend = Blend::InvSrcAlpha;
        s.alpha_op = kind % 2 ? StageOp::Modulate : StageOp::SelectArg1;
        s.alpha_arg2 = StageArg::Diffuse;
        std::vector<Vertex> v;
        if (round % 2) {
            // Axis-aligned quads with u along x and v along y, at fractional positions and scales.
            float x = pos(rng), y = pos(rng), w = pos(rng) / 2, h = pos(rng) / 2, u0 = uv(rng), v0 = uv(rng);
            // u moves 1, 2 or 3 texels per pixel depending on the round, while v moves one per
            // row.
            float u1 = u0 + w / 256.f * (1 + round % 3), v1 = v0 + h / 256.f;
            // In rounds 1, 5, 9 and so on the bottom edge picks its own colour, so the diffuse can
            // change from row to row; the other axis-aligned rounds keep one colour.
            std::uint32_t c0 = colors[pick(rng) % 4], c1 = round % 4 == 1 ? colors[pick(rng) % 4] : c0;
            v = {{x, y, c0, u0, v0}, {x + w, y, c0, u1, v0}, {x, y + h, c1, u0, v1}, {x + w, y + h, c1, u1, v1}};
        } else {
            // Four unrelated corners, so position, colour and texture coordinates change along
            // both axes and the triangles may overlap.
            for (int k = 0; k < 4; ++k) v.push_back({pos(rng), pos(rng), colors[pick(rng) % 4], uv(rng), uv(rng)});
        }
        const std::uint16_t idx[6] = {0, 1, 2, 1, 3, 2};
        pf::raster::draw_triangles(fast.target(), s, v.data(), 4, idx, 6);
        s.fast_paths = false;
        pf::raster::draw_triangles(plain.target(), s, v.data(), 4, idx, 6);
        // Stops at the first round that differs, and the trace gives its number.
        ASSERT_EQ(plain.pixels, fast.pixels);
    }
}
