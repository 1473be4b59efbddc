// The message history: recording one page (two 60-byte runs, a voice mark, a page end), and
// finding the newest and the 100th page back on a full ring.
#include <benchmark/benchmark.h>

#include <string>

#include "scene/history_ring.h"
#include "script/script_memory.h"
#include "script/sys_vars.h"

namespace {

const std::string kRun(60, 'a');

void record_page() {
    const u8* p = reinterpret_cast<const u8*>(kRun.data());
    history_append_voice(1234);
    history_append_text(p, p + kRun.size());
    history_append_text(p, p + kRun.size());
    history_end_page();
}

void BM_HistoryRecordPage(benchmark::State& state) {
    script_alloc();
    history_clear();
    for (auto _ : state) {
        record_page();
        benchmark::DoNotOptimize(g_history_write_index);
    }
    script_free();
}
BENCHMARK(BM_HistoryRecordPage);

void BM_HistoryFindPage(benchmark::State& state) {
    script_alloc();
    history_clear();
    for (int i = 0; i < 150; ++i) record_page();
    const u16 n = static_cast<u16>(state.range(0));
    std::string text;
    u16 voice = 0;
    for (auto _ : state) {
        history_find_page(n, text, voice);
        benchmark::DoNotOptimize(text.data());
    }
    script_free();
}
BENCHMARK(BM_HistoryFindPage)->Arg(0)->Arg(100);

}  // namespace
