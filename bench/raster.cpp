// Fill rate of the rasterizer: a full-screen textured quad blended over a 640 x 480 frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/raster/raster.h"

namespace {

using namespace pf::raster;

// The state points at the scene's own texture, which points at its own texels, so a copied Scene
// would still refer to the original.
struct Scene {
    std::vector<std::uint32_t> frame = std::vector<std::uint32_t>(640 * 480, 0xFF203040u);
    std::vector<std::uint32_t> texels = std::vector<std::uint32_t>(256 * 256);
    Texture texture;
    State state;
    explicit Scene(bool opaque) {
        for (int i = 0; i < 256 * 256; ++i) {
            // The multiplication scatters the alpha values: i = 1 gives 0x9E3779B1, so alpha 0x9E,
            // and i = 2 gives 0x3C.
            std::uint32_t alpha = opaque ? 0xFF000000u : (static_cast<std::uint32_t>(i) * 2654435761u) & 0xFF000000u;
            texels[i] = alpha | (i * 40503u & 0xFFFFFFu);
        }
        // The 1024 is a row in bytes, 256 texels of 4 bytes.
        texture = {texels.data(), 256, 256, 1024, TexelFormat::A8R8G8B8};
        state.texture = &texture;
        state.blend = true;
        state.src_blend = Blend::SrcAlpha;
        state.dest_blend = Blend::InvSrcAlpha;
        state.alpha_op = StageOp::Modulate;
        state.alpha_arg2 = StageArg::Diffuse;
        state.scissor = {0, 0, 640, 480};
    }
    Target target() { return {frame.data(), 640, 480, 640, false}; }
};

// The frame is not reset between draws, so each one blends over the result of the last.
void full_screen_quad(benchmark::State& bench, bool opaque, std::uint32_t color, bool fast) {
    Scene s(opaque);
    s.state.fast_paths = fast;
    // 640 / 256 = 2.5 and 480 / 256 = 1.875, so one texel falls on each pixel without scaling.
    Vertex v[4] = {{0, 0, color, 0, 0}, {640, 0, color, 2.5f, 0}, {0, 480, color, 0, 1.875f}, {640, 480, color, 2.5f, 1.875f}};
    // Two triangles sharing the diagonal from vertex 1 to vertex 2, both wound the same way.
    const std::uint16_t idx[6] = {0, 1, 2, 1, 3, 2};
    for (auto _ : bench) {
        draw_triangles(s.target(), s.state, v, 4, idx, 6);
        benchmark::ClobberMemory();
    }
    // A draw covers 307200 pixels, so 1000 draws in one second report 307.2.
    bench.counters["Mpx/s"] = benchmark::Counter(640.0 * 480.0 * bench.iterations() / 1e6, benchmark::Counter::kIsRate);
}

}  // namespace

// Texels of every alpha value: the blend runs for nearly every pixel.
static void BM_FullScreenBlendedQuad(benchmark::State& s) { full_screen_quad(s, false, 0xFFFFFFFFu, true); }
BENCHMARK(BM_FullScreenBlendedQuad);
// Modulated by a translucent colour.
static void BM_FullScreenTintedQuad(benchmark::State& s) { full_screen_quad(s, false, 0x80C0A0FFu, true); }
BENCHMARK(BM_FullScreenTintedQuad);
// Opaque texels, as a background picture.
static void BM_FullScreenOpaqueQuad(benchmark::State& s) { full_screen_quad(s, true, 0xFFFFFFFFu, true); }
BENCHMARK(BM_FullScreenOpaqueQuad);
// The plain per-pixel path, for comparison.
static void BM_FullScreenBlendedQuadPlain(benchmark::State& s) { full_screen_quad(s, false, 0xFFFFFFFFu, false); }
BENCHMARK(BM_FullScreenBlendedQuadPlain);
