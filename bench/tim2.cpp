// Decoding a 640 x 480 32-bit TIM2, beside a plain copy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "graphics/tim2_reader.h"
#include "tools/lib/tim2_writer.h"

namespace {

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
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond);

void BM_Tim2Decode(benchmark::State& state) {
    const std::vector<u8> file = full_screen_tim2();
    cTim2Reader reader;
    for (auto _ : state) {
        benchmark::DoNotOptimize(reader.Decode(file.data(), static_cast<u32>(file.size())));
        reader.FreePixels();
    }
}
BENCHMARK(BM_Tim2Decode)->Unit(benchmark::kMillisecond);


}  // namespace
