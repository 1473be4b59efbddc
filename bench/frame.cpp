// A typical frame drawn through the whole graphics stack: a full-screen background, three
// 400 x 480 characters with alpha, a message-window base and 100 glyphs of 26 x 26, as the engine
// draws them (16-pixel mesh cells per 256 x 256 texture tile, glyphs from one sprite batch), cleared,
// drawn and presented to the frame mailbox. The same meshes straight into the rasterizer show what
// the device and the mesh building cost, and the same picture as plain two-triangle quads what the
// mesh costs. A memory copy of the frame's pixel traffic gives a yardstick for the machine.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "graphics/d3d_device.h"
#include "graphics/texture.h"
#include "graphics/vbuffer.h"
#include "platform/gfx/adapter.h"
#include "platform/gfx/frame_mailbox.h"
#include "platform/raster/raster.h"
#include "scene/frame.h"

using namespace pf::gfx;

namespace {

constexpr int kCell = 16;
constexpr double kFramePixels = 640.0 * 480 + 3 * 400.0 * 480 + 600.0 * 130 + 100 * 26.0 * 26;
// Each drawn pixel reads a texel and the destination and writes the destination.
constexpr double kFrameBytes = kFramePixels * 12;

enum class Kind { Opaque, Character, Window, Glyphs };

std::uint32_t texel(Kind kind, int x, int y) {
    std::uint32_t rgb = (static_cast<std::uint32_t>(x * 7 + y * 13) * 2654435761u) >> 8;
    switch (kind) {
    case Kind::Opaque: return 0xFF000000u | rgb;
    case Kind::Window: return 0xA0000000u | (rgb & 0x3F3F7F);
    case Kind::Character: {
        // An elliptical silhouette with a soft two-pixel rim.
        double dx = (x - 200) / 180.0, dy = (y - 260) / 240.0;
        double d = (1.0 - std::sqrt(dx * dx + dy * dy)) * 90.0;
        std::uint32_t a = d <= 0 ? 0u : (d >= 1 ? 255u : static_cast<std::uint32_t>(d * 255));
        return a << 24 | rgb;
    }
    case Kind::Glyphs: {
        int gx = x % 26, gy = y % 26;  // strokes with antialiased edges
        bool stroke = (gx > 4 && gx < 9) || (gy > 11 && gy < 15);
        bool edge = gx == 4 || gx == 9 || gy == 11 || gy == 15;
        return (stroke ? 0xFF000000u : edge ? 0x80000000u : 0u) | 0xFFFFFF;
    }
    }
    return 0;
}

// A picture as a grid of 256 x 256 textures.
struct Picture {
    int width, height, across, down;
    std::vector<std::unique_ptr<cTexture>> tiles;
    Picture(int w, int h, Kind kind) : width(w), height(h), across((w + 255) / 256), down((h + 255) / 256) {
        for (int ty = 0; ty < down; ++ty)
            for (int tx = 0; tx < across; ++tx) {
                auto t = std::make_unique<cTexture>();
                t->Create(0, 256, 256, g_texture_format, D3DPOOL_MANAGED);
                D3DLOCKED_RECT r{};
                t->GetTexture()->LockRect(0, &r, nullptr, 0);
                for (int y = 0; y < 256; ++y)
                    for (int x = 0; x < 256; ++x)
                        static_cast<std::uint32_t*>(r.pBits)[y * 256 + x] = texel(kind, tx * 256 + x, ty * 256 + y);
                t->GetTexture()->UnlockRect(0);
                tiles.push_back(std::move(t));
            }
    }
};

// The tile mesh: each visible part of a tile as a grid of 16-pixel cells.
void draw_mesh(cVBuffer& mesh, Picture& pic, int x, int y, int w, int h) {
    for (int ty = 0; ty < pic.down; ++ty)
        for (int tx = 0; tx < pic.across; ++tx) {
            int iw = std::min(256, w - tx * 256), ih = std::min(256, h - ty * 256);
            if (iw <= 0 || ih <= 0) continue;
            int nx = iw / kCell + 1 + (iw % kCell ? 1 : 0), ny = ih / kCell + 1 + (ih % kCell ? 1 : 0);
            cVertexScreen* v = mesh.GetVerticesScreen();
            float cx = float(x + tx * 256), cy = float(y + ty * 256);
            for (int j = 0; j < ny; ++j)
                for (int i = 0; i < nx; ++i) {
                    float px = float(std::min(i * kCell, iw)), py = float(std::min(j * kCell, ih));
                    v[j * nx + i] = {cx + px, cy + py, 0, 1, 0xFFFFFFFFu, px / 256, py / 256};
                }
            u16* idx = mesh.GetIndices();
            int n = 0;
            for (int j = 0; j + 1 < ny; ++j)
                for (int i = 0; i + 1 < nx; ++i) {
                    u16 a = u16(j * nx + i), b = u16(a + 1), c = u16(a + nx), d = u16(c + 1);
                    const u16 six[6] = {a, b, c, b, d, c};
                    for (u16 k : six) idx[n++] = k;
                }
            mesh.SetVertexCount(u32(nx * ny));
            mesh.SetIndexCount(u32(n));
            cTexture& tex = *pic.tiles[std::size_t(ty * pic.across + tx)];
            tex.Active();
            mesh.SetVertices(mesh.GetVertices(), D3DLOCK_NOSYSLOCK);
            mesh.SetIndices(mesh.GetIndices(), D3DLOCK_NOSYSLOCK);
            mesh.Apply();
            mesh.DrawTriangles();
            tex.Unactive();
        }
}

struct Stage {
    cD3DDevice manager;
    std::unique_ptr<Picture> background, character, window, glyphs;
    cVBuffer mesh, batch;
    Stage() {
        reset_test_hooks();
        manager.Create(1, 640, 480, 0, 0, 0, 0);
        manager.SetTextureFormat(D3DFMT_A8R8G8B8);
        background = std::make_unique<Picture>(640, 480, Kind::Opaque);
        character = std::make_unique<Picture>(400, 480, Kind::Character);
        window = std::make_unique<Picture>(600, 130, Kind::Window);
        glyphs = std::make_unique<Picture>(256, 256, Kind::Glyphs);
        mesh.Create(17 * 17, 1536, kFvfScreen, 1);
        batch.Create(400, 600, kFvfScreen, 1);
        cVertexScreen* v = batch.GetVerticesScreen();
        u16* idx = batch.GetIndices();
        for (int g = 0; g < 100; ++g) {
            float x = 40.f + (g % 20) * 28, y = 350.f + (g / 20) * 28, u = (g % 9) * 26 / 256.f, w = 26 / 256.f;
            v[g * 4 + 0] = {x, y, 0, 1, 0xFFFFFFFFu, u, 0};
            v[g * 4 + 1] = {x + 26, y, 0, 1, 0xFFFFFFFFu, u + w, 0};
            v[g * 4 + 2] = {x, y + 26, 0, 1, 0xFFFFFFFFu, u, w};
            v[g * 4 + 3] = {x + 26, y + 26, 0, 1, 0xFFFFFFFFu, u + w, w};
            const u16 six[6] = {0, 1, 2, 1, 3, 2};
            for (int k = 0; k < 6; ++k) idx[g * 6 + k] = u16(g * 4 + six[k]);
        }
    }
    void frame() {
        manager.BeginFrame();
        ::set_frame_render_states();
        draw_mesh(mesh, *background, 0, 0, 640, 480);
        for (int c = 0; c < 3; ++c) draw_mesh(mesh, *character, -40 + c * 240, 0, 400, 480);
        draw_mesh(mesh, *window, 20, 340, 600, 130);
        glyphs->tiles[0]->Active();
        batch.SetVertices(batch.GetVertices(), D3DLOCK_NOSYSLOCK);
        batch.SetIndices(batch.GetIndices(), D3DLOCK_NOSYSLOCK);
        batch.Apply();
        batch.DrawTriangles();
        glyphs->tiles[0]->Unactive();
        manager.EndFrame();
    }
};

void report(benchmark::State& state) {
    state.counters["Mpx"] = kFramePixels / 1e6;
    state.counters["traffic_MB"] = kFrameBytes / 1e6;
}

}  // namespace

static void BM_TypicalFrameThroughDevice(benchmark::State& state) {
    Stage stage;
    for (auto _ : state) stage.frame();
    report(state);
}
BENCHMARK(BM_TypicalFrameThroughDevice)->Unit(benchmark::kMillisecond);

namespace {

// The picture of the typical frame straight into the rasterizer: one sprite per texture tile.
struct RasterScene {
    struct Sprite {
        std::vector<std::uint32_t> texels;
        float x, y, w, h;
    };
    std::vector<std::uint32_t> frame = std::vector<std::uint32_t>(640 * 480);
    std::vector<Sprite> sprites;
    std::vector<std::uint32_t> glyph_texels;
    std::vector<pf::raster::Vertex> glyph_vertices;
    std::vector<std::uint16_t> glyph_indices;
    pf::raster::State state;

    static std::vector<std::uint32_t> tile(Kind kind, int ox, int oy) {
        std::vector<std::uint32_t> t(256 * 256);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) t[y * 256 + x] = texel(kind, ox + x, oy + y);
        return t;
    }
    RasterScene() {
        using namespace pf::raster;
        for (int ty = 0; ty < 2; ++ty)
            for (int tx = 0; tx < 3; ++tx)
                sprites.push_back({tile(Kind::Opaque, tx * 256, ty * 256), tx * 256.f, ty * 256.f,
                                   std::min(256.f, 640.f - tx * 256), std::min(256.f, 480.f - ty * 256)});
        for (int c = 0; c < 3; ++c)
            for (int ty = 0; ty < 2; ++ty)
                for (int tx = 0; tx < 2; ++tx)
                    sprites.push_back({tile(Kind::Character, tx * 256, ty * 256), -40.f + c * 240 + tx * 256,
                                       ty * 256.f, std::min(256.f, 400.f - tx * 256),
                                       std::min(256.f, 480.f - ty * 256)});
        for (int tx = 0; tx < 3; ++tx)
            sprites.push_back({tile(Kind::Window, tx * 256, 0), 20.f + tx * 256, 340.f,
                               std::min(256.f, 600.f - tx * 256), 130.f});
        glyph_texels = tile(Kind::Glyphs, 0, 0);
        state.scissor = {0, 0, 640, 480};
        state.blend = true;
        state.src_blend = Blend::SrcAlpha;
        state.dest_blend = Blend::InvSrcAlpha;
        state.alpha_op = StageOp::Modulate;
        state.alpha_arg2 = StageArg::Diffuse;
        const std::uint16_t idx[6] = {0, 1, 2, 1, 3, 2};
        for (int g = 0; g < 100; ++g) {
            float x = 40.f + (g % 20) * 28, y = 350.f + (g / 20) * 28, u = (g % 9) * 26 / 256.f, w = 26 / 256.f;
            glyph_vertices.insert(glyph_vertices.end(),
                                  {{x, y, 0xFFFFFFFFu, u, 0}, {x + 26, y, 0xFFFFFFFFu, u + w, 0},
                                   {x, y + 26, 0xFFFFFFFFu, u, w}, {x + 26, y + 26, 0xFFFFFFFFu, u + w, w}});
            for (std::uint16_t k : idx) glyph_indices.push_back(std::uint16_t(g * 4 + k));
        }
    }
    // Clears the frame, then draws each sprite with the vertices and indices `shape` gives it.
    template <class Shape>
    void draw(const Shape& shape) {
        using namespace pf::raster;
        Target target{frame.data(), 640, 480, 640, false};
        std::fill(frame.begin(), frame.end(), 0xFF000000u);
        for (std::size_t i = 0; i < sprites.size(); ++i) {
            Texture t{sprites[i].texels.data(), 256, 256, 1024, TexelFormat::A8R8G8B8};
            state.texture = &t;
            const auto& [v, idx] = shape[i];
            draw_triangles(target, state, v.data(), v.size(), idx.data(), idx.size());
        }
        Texture gt{glyph_texels.data(), 256, 256, 1024, TexelFormat::A8R8G8B8};
        state.texture = &gt;
        draw_triangles(target, state, glyph_vertices.data(), glyph_vertices.size(), glyph_indices.data(),
                       glyph_indices.size());
    }
};

using Shape = std::pair<std::vector<pf::raster::Vertex>, std::vector<std::uint16_t>>;

// A sprite as two triangles, or as the tile mesh of 16-pixel cells.
Shape quad_shape(const RasterScene::Sprite& sp) {
    float u = sp.w / 256, v = sp.h / 256;
    return {{{sp.x, sp.y, 0xFFFFFFFFu, 0, 0}, {sp.x + sp.w, sp.y, 0xFFFFFFFFu, u, 0},
             {sp.x, sp.y + sp.h, 0xFFFFFFFFu, 0, v}, {sp.x + sp.w, sp.y + sp.h, 0xFFFFFFFFu, u, v}},
            {0, 1, 2, 1, 3, 2}};
}

Shape mesh_shape(const RasterScene::Sprite& sp) {
    int iw = int(sp.w), ih = int(sp.h);
    int nx = iw / kCell + 1 + (iw % kCell ? 1 : 0), ny = ih / kCell + 1 + (ih % kCell ? 1 : 0);
    Shape s;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            float px = float(std::min(i * kCell, iw)), py = float(std::min(j * kCell, ih));
            s.first.push_back({sp.x + px, sp.y + py, 0xFFFFFFFFu, px / 256, py / 256});
        }
    for (int j = 0; j + 1 < ny; ++j)
        for (int i = 0; i + 1 < nx; ++i) {
            std::uint16_t a = std::uint16_t(j * nx + i), b = std::uint16_t(a + 1), c = std::uint16_t(a + nx),
                          d = std::uint16_t(c + 1);
            s.second.insert(s.second.end(), {a, b, c, b, d, c});
        }
    return s;
}

template <Shape (*kShape)(const RasterScene::Sprite&)>
void frame_straight_into_the_rasterizer(benchmark::State& state) {
    RasterScene scene;
    std::vector<Shape> shapes;
    for (const auto& sp : scene.sprites) shapes.push_back(kShape(sp));
    for (auto _ : state) {
        scene.draw(shapes);
        benchmark::ClobberMemory();
    }
    report(state);
}

}  // namespace

// The same picture as one quad per texture tile, straight into the rasterizer.
static void BM_TypicalFrameAsQuads(benchmark::State& state) { frame_straight_into_the_rasterizer<quad_shape>(state); }
BENCHMARK(BM_TypicalFrameAsQuads)->Unit(benchmark::kMillisecond);

// The same meshes as through the device, straight into the rasterizer: the difference to the
// device figure is the cost of the device and of building the meshes.
static void BM_TypicalFrameAsMeshes(benchmark::State& state) { frame_straight_into_the_rasterizer<mesh_shape>(state); }
BENCHMARK(BM_TypicalFrameAsMeshes)->Unit(benchmark::kMillisecond);

// A plain copy of as many bytes as the frame reads and writes, for scale.
static void BM_MemcpyOfTheFrameTraffic(benchmark::State& state) {
    const std::size_t half = static_cast<std::size_t>(kFrameBytes / 2);
    std::vector<char> src(half, 1), dst(half);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), half);
        benchmark::ClobberMemory();
    }
    report(state);
}
BENCHMARK(BM_MemcpyOfTheFrameTraffic)->Unit(benchmark::kMillisecond);
