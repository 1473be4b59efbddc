// Decoding a 640 x 480 32-bit TIM2 and loading it into a visual (tiles created and filled), beside
// a plain copy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "graphics/d3d_device.h"
#include "graphics/tim2_reader.h"
#include "graphics/visual_bank.h"
#include "platform/gfx/frame_mailbox.h"
#include "tools/lib/tim2_writer.h"

namespace {

// Byte i is the low 8 bits of i * 31 + (i >> 11). The first term alone repeats every 256 bytes,
// which would make all the 2560-byte rows equal; the second moves the pattern on every 2048 bytes,
// so byte 0 is 0 and byte 2048 is 1.
std::vector<u8> full_screen_tim2() {
    std::vector<u8> rgba(640 * 480 * 4);
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<u8>(i * 31 + (i >> 11));
    return trk_tools::tim2_write(trk_tools::kTim2Type32, 640, 480, rgba);
}

void BM_PlainCopy(benchmark::State& state) {
    const std::vector<u8> file = full_screen_tim2();
    std::vector<u8> out(file.size());
    for (auto _ : state) {
        std::memcpy(out.data(), file.data(), file.size());
        benchmark::DoNotOptimize(out.data());
        // Makes the compiler treat the copied bytes as read, so that it can't drop the memcpy
        // whose result nothing uses.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond);

void BM_Tim2Decode(benchmark::State& state) {
    const std::vector<u8> file = full_screen_tim2();
    cTim2Reader reader;
    for (auto _ : state) {
        benchmark::DoNotOptimize(reader.Decode(file.data(), static_cast<u32>(file.size())));
        // Freed inside the timed loop, so the figure covers the release of the pixels too, and
        // each pass starts with none held.
        reader.FreePixels();
    }
}
BENCHMARK(BM_Tim2Decode)->Unit(benchmark::kMillisecond);

void BM_Tim2LoadVisual(benchmark::State& state) {
    pf::gfx::MemorySink sink;
    pf::gfx::set_frame_sink(&sink);
    g_d3d_manager = new cD3DDevice;
    if (!g_d3d_manager->Create(1, 640, 480, 0, 0, 0, 0) || !g_d3d_manager->SetTextureFormat(pf::gfx::D3DFMT_A8R8G8B8)) {
        state.SkipWithError("no device");
        return;
    }
    const std::vector<u8> file = full_screen_tim2();
    {
        // The bank has a scope of its own so that it is destroyed before the device is deleted
        // below.
        cVisualBank bank;
        bank.Create(1, 25);
        for (auto _ : state)
            benchmark::DoNotOptimize(bank.LoadVisual(file.data(), static_cast<u32>(file.size()), 1,
                                                     pf::gfx::D3DPOOL_MANAGED));
    }
    delete g_d3d_manager;
    g_d3d_manager = nullptr;
    pf::gfx::set_frame_sink(nullptr);
}
BENCHMARK(BM_Tim2LoadVisual)->Unit(benchmark::kMillisecond);

}  // namespace
