// A full message window of text (100 glyphs): parsing into the glyph queue with every glyph drawn
// into its cell, showing the glyphs at the cursor, and one frame of the render thread's passes; with a
// cold glyph cache (a new font for every window) and a warm one. Also glyph drawing alone.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "core/env_config.h"
#include "graphics/d3d_device.h"
#include "graphics/glyph_font.h"
#include "graphics/texture.h"
#include "platform/gfx/frame_mailbox.h"
#include "platform/text/codepage.h"
#include "scene/frame.h"
#include "scene/graphics_setup.h"
#include "scene/sprite_records.h"
#include "scene/text_sprites.h"
#include "script/script_memory.h"
#include "script/text_engine.h"

namespace {

struct cTextBench {
    pf::gfx::MemorySink sink;
    std::string span;
    std::u32string chars;

    cTextBench() {
        pf::gfx::set_frame_sink(&sink);
        g_d3d_manager = new cD3DDevice;
        g_d3d_manager->Create(1, 640, 480, 0, 0, 0, 0);
        g_d3d_manager->SetTextureFormat(pf::gfx::D3DFMT_A8R8G8B8);
        script_alloc();
        init_graphics();
        text_palette_reset();
        text_sprites_install();
        g_text_hooks.thread_alive = [] { return true; };
        g_env_config.SetTextAntiAlias(1);
        g_env_config.SetTextShadowOn(1);
        g_env_config.SetMesSpeed(0);
        // 100 different characters, so that the cold cache renders every one.
        const char* text =
            "春眠不觉晓处闻啼鸟夜来风雨声花落知多少床前明月光疑是地上霜举头望山低思故乡白日依尽黄河入海流欲穷千里目更"
            "一层楼红豆生南国发几枝愿君采撷此物最相清泉石流竹喧归浣女莲动下渔舟随意芳歇王孙自可留空新后天气晚秋松间照";
        span = pf::text::utf8_to_gbk(text);
        pf::text::to_utf32(pf::text::CodePage::GBK, span, chars);
    }

    void Window() {
        clear_window_text();
        msgwin_define(0, 25, 355, 572, 104);
        text_put(reinterpret_cast<const u8*>(span.data()), reinterpret_cast<const u8*>(span.data() + span.size()));
        text_flush();
        static cSpriteSnapshot snap;
        snapshot_sprites(&snap);
        g_d3d_device->BeginScene();
        draw_frame(snap, true);
        g_d3d_device->EndScene();
    }
};

cTextBench& bench() {
    static cTextBench b;
    return b;
}

void BM_TextWindowCold(benchmark::State& state) {
    cTextBench& b = bench();
    for (auto _ : state) {
        state.PauseTiming();
        g_glyph_font->SetFont(0, 26, 400);  // a new face: its glyph cache starts empty
        state.ResumeTiming();
        b.Window();
    }
    state.counters["glyphs"] = static_cast<double>(b.chars.size());
}
BENCHMARK(BM_TextWindowCold)->Unit(benchmark::kMillisecond);

void BM_TextWindowWarm(benchmark::State& state) {
    cTextBench& b = bench();
    b.Window();
    for (auto _ : state) b.Window();
}
BENCHMARK(BM_TextWindowWarm)->Unit(benchmark::kMillisecond);

void BM_GlyphDrawWarm(benchmark::State& state) {
    cTextBench& b = bench();
    cTexture* t = glyph_texture(7);
    for (auto _ : state)
        for (std::size_t i = 0; i + 1 < b.span.size(); i += 2) {
            const char text[3] = {b.span[i], b.span[i + 1], 0};
            g_glyph_font->DrawText(t, text, static_cast<i32>(i / 2 % 9 * 26), static_cast<i32>(i / 18 % 9 * 26),
                                   pf::RGB(255, 255, 255), 26);
        }
}
BENCHMARK(BM_GlyphDrawWarm)->Unit(benchmark::kMillisecond);

}  // namespace
