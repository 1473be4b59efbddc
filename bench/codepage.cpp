/*
 * Times converting one GBK string to UTF-8; the input is built once, outside the measured loop.
 */
#include <benchmark/benchmark.h>

#include "platform/text/codepage.h"

static void BM_GbkToUtf8(benchmark::State& state) {
    std::string gbk;
    pf::text::from_utf8(pf::text::CodePage::GBK, "设置信息的写入失败。ゲームが正常にインストールされていません。", gbk);
    for (auto _ : state) benchmark::DoNotOptimize(pf::text::gbk_to_utf8(gbk));
}
BENCHMARK(BM_GbkToUtf8);
