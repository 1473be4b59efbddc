// A typical frame through the scene's own passes: a full-screen background, three 400 x 480
// characters with alpha and a message-window base, placed as sprite records, drawn from a copy of
// the table by the back, text and front passes (no text yet) with the sprite renderer's tile mesh,
// cleared and presented. One core. The second benchmark puts the heaviest effects on the same
// frame: a zoom echo, a mosaic and a wave on the characters, and rain over them; the third puts
// each of the four on the plain frame alone, to show what each adds.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "graphics/d3d_device.h"
#include "graphics/texture.h"
#include "graphics/visual_bank.h"
#include "platform/gfx/adapter.h"
#include "scene/frame.h"
#include "scene/graphics_setup.h"
#include "scene/sprite_records.h"

using namespace pf::gfx;

namespace {

enum class Kind { Opaque, Character, Window };

u32 texel(Kind kind, int x, int y) {
    const u32 rgb = (static_cast<u32>(x * 7 + y * 13) * 2654435761u) >> 8;
    switch (kind) {
    case Kind::Opaque: return 0xFF000000u | rgb;
    case Kind::Window: return 0xA0000000u | (rgb & 0x3F3F7F);
    case Kind::Character: {
        const double dx = (x - 200) / 180.0, dy = (y - 260) / 240.0;
        const double d = (1.0 - std::sqrt(dx * dx + dy * dy)) * 90.0;
        const u32 a = d <= 0 ? 0u : (d >= 1 ? 255u : static_cast<u32>(d * 255));
        return a << 24 | rgb;
    }
    }
    return 0;
}

// A bank slot holding a w x h picture of the given kind.
void fill_slot(i32 slot, int w, int h, Kind kind) {
    g_visual_bank->CreateBankSpace(slot, w, h, D3DPOOL_MANAGED);
    cVisual* v = g_visual_bank->GetVisual(slot);
    for (i32 t = 0; t < v->TilesX() * v->TilesY(); ++t) {
        D3DLOCKED_RECT r{};
        v->GetTile(t)->GetTexture()->LockRect(0, &r, nullptr, 0);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                static_cast<u32*>(r.pBits)[y * r.Pitch / 4 + x] =
                    texel(kind, (t % v->TilesX()) * 256 + x, (t / v->TilesX()) * 256 + y);
        v->GetTile(t)->GetTexture()->UnlockRect(0);
    }
}

struct Stage {
    cD3DDevice manager;
    std::unique_ptr<cSpriteSnapshot> snap = std::make_unique<cSpriteSnapshot>();
    Stage() {
        reset_test_hooks();
        manager.Create(1, 640, 480, 0, 0, 0, 0);
        manager.SetTextureFormat(D3DFMT_A8R8G8B8);
        init_graphics();
        fill_slot(1, 640, 480, Kind::Opaque);
        fill_slot(2, 400, 480, Kind::Character);
        fill_slot(9, 600, 130, Kind::Window);
        set_sprite(layer_record(0), 0, 0, 640, 480, 1, 0, 0);
        for (int c = 0; c < 3; ++c) set_sprite(layer_record(2 + 2 * c), -40 + c * 240, 0, 400, 480, 2, 0, 0);
        set_sprite(368, 20, 340, 600, 130, 9, 0, 0);
        commit_sprites();
    }
    ~Stage() { release_graphics(); }
    enum Effects { kEcho = 1, kMosaic = 2, kWave = 4, kRain = 8, kHeavy = 15 };
    void use_heavy_effects(int effects = kHeavy) {
        if (effects & kEcho) set_sprite_effect(layer_record(2), 3, 3, 0, 0);  // zoom echo, three copies
        if (effects & kMosaic) set_sprite_effect(layer_record(4), 2, 16, 0, 0);  // mosaic of 8-pixel blocks
        if (effects & kWave) set_sprite_effect(layer_record(6), 23, 6, 0, 0);  // wave
        if (effects & kRain) {
            set_sprite(layer_record(8), 0, 0, 640, 480, 1, 0, 0);
            set_sprite_effect(layer_record(8), 52, 400, 0, 0);  // rain
        }
        commit_sprites();
        // Let the rain fill up before measuring.
        for (int k = 0; k < 60; ++k) frame();
    }
    void frame() {
        manager.BeginFrame();
        snapshot_sprites(snap.get());
        draw_frame(*snap, true);
        manager.EndFrame();
    }
};

}  // namespace

static void BM_SceneFrame(benchmark::State& state) {
    Stage stage;
    for (auto _ : state) stage.frame();
}
BENCHMARK(BM_SceneFrame)->Unit(benchmark::kMillisecond);

static void BM_SceneFrameHeavyEffects(benchmark::State& state) {
    Stage stage;
    stage.use_heavy_effects();
    for (auto _ : state) stage.frame();
}
BENCHMARK(BM_SceneFrameHeavyEffects)->Unit(benchmark::kMillisecond);

// Argument: 1 zoom echo, 2 mosaic, 4 wave, 8 rain.
static void BM_SceneFrameOneEffect(benchmark::State& state) {
    Stage stage;
    stage.use_heavy_effects(static_cast<int>(state.range(0)));
    for (auto _ : state) stage.frame();
}
BENCHMARK(BM_SceneFrameOneEffect)->Arg(Stage::kEcho)->Arg(Stage::kMosaic)->Arg(Stage::kWave)->Arg(Stage::kRain)
    ->Unit(benchmark::kMillisecond);
