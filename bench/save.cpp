// Slot saves, loads and the 200-slot scan of the save manager in a temporary folder (the atomic
// replace flushes each file, so a save's time is mostly the disk's).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/window/message_box.h"
#include "save/save_data.h"
#include "save/save_format.h"
#include "tests/support/temp_dir.h"

namespace {

// The folder is declared before the manager, so it is destroyed after it and still exists while
// the manager shuts down.
struct cBenchSaves {
    trk_test::TempDir dir;
    cTRKSaveData manager;
    u8 read_bits[3750] = {};
    u8 flags_b[256] = {};
    u16 vars[2048] = {};
    u8 flags_a[256] = {};

    cBenchSaves() {
        // Answers message boxes with IDOK, so a run never waits for a user.
        pf::set_message_box_hook([](const pf::MessageBoxCall&) { return pf::IDOK; });
        std::string key(4096, '\0');
        // The bytes run 7, 138, 13 and so on (2 * 131 + 7 = 269, cut to 13). As 131 is odd, all
        // 256 values appear before the pattern repeats, 16 times in the 4096 bytes.
        for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<char>(i * 131 + 7);
        dir.write("vis.pac", key);
        manager.SetFolder(dir.path());
        manager.SetFlagArea1(read_bits, sizeof read_bits);
        manager.SetFlagArea2(flags_b, sizeof flags_b);
        manager.Init(200, 2, 0, dir.file("vis.pac").c_str());
        // Both kinds get the same two blocks: 4096 bytes of vars (2048 u16 values) and 256 bytes
        // of flags_a.
        for (int kind = 0; kind < 2; ++kind) {
            manager.RegisterBlock(kind, 0, reinterpret_cast<u8*>(vars), 0, sizeof vars);
            manager.RegisterBlock(kind, 1, flags_a, 0, sizeof flags_a);
        }
        // The largest value is 2047 * 7 = 14329, so the cast to u16 loses nothing.
        for (u32 i = 0; i < 2048; ++i) vars[i] = static_cast<u16>(i * 7);
    }
    // Takes the hook off again, so that it does not stay in force for the benchmarks that follow.
    ~cBenchSaves() { pf::set_message_box_hook(nullptr); }
};

void BM_SlotEncodeDecode(benchmark::State& state) {
    std::vector<u8> key(SAVE_KEY_SIZE, 0x5A), a(4096, 3), b(256, 4);
    cSaveSpan blocks[2] = {{a.data(), 4096}, {b.data(), 256}};
    // Must agree with the span lengths above, in the same order: the decoder is given these sizes,
    // not the spans.
    const u32 sizes[2] = {4096, 256};
    pf::SYSTEMTIME t{};
    std::vector<u8> plain;
    for (auto _ : state) {
        // Each pass encodes a fresh file and decodes it at once, so the reported time is the sum
        // of both directions.
        std::vector<u8> file = slot_encode(key.data(), "title", "comment", "line", t, nullptr, blocks, 2);
        benchmark::DoNotOptimize(slot_decode_blocks(key.data(), file.data(), static_cast<u32>(file.size()), sizes, 2,
                                                    plain, nullptr));
    }
}
BENCHMARK(BM_SlotEncodeDecode);

void BM_SaveSlot(benchmark::State& state) {
    cBenchSaves s;
    // Each pass saves to slot 1 again, so all but the first replace an existing save.
    for (auto _ : state) benchmark::DoNotOptimize(s.manager.Save(nullptr, 0, 1, "t", "c", "l", nullptr));
}
BENCHMARK(BM_SaveSlot)->Unit(benchmark::kMillisecond);

void BM_LoadSlot(benchmark::State& state) {
    cBenchSaves s;
    s.manager.Save(nullptr, 0, 1, "t", "c", "l", nullptr);
    // The slot is written and scanned once before the loop, so the timing holds the loads alone.
    s.manager.ScanSlots();
    for (auto _ : state) benchmark::DoNotOptimize(s.manager.Load(nullptr, 1, 1, nullptr));
}
BENCHMARK(BM_LoadSlot)->Unit(benchmark::kMicrosecond);

// The scan of the save/load dialog and SCANSLOTS, over 200 used slots.
void BM_ScanSlots(benchmark::State& state) {
    cBenchSaves s;
    // Fills slots 0 to 199, as many as the 200 given to Init, outside the timed loop.
    for (int slot = 0; slot < 200; ++slot) s.manager.Save(nullptr, 0, slot, "t", "c", "l", nullptr);
    for (auto _ : state) benchmark::DoNotOptimize(s.manager.ScanSlots());
}
BENCHMARK(BM_ScanSlots)->Unit(benchmark::kMillisecond);

}  // namespace
