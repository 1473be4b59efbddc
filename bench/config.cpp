// The start-up load of the configuration table from the registry store, and the exit write.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "core/config.h"
#include "platform/registry/registry.h"

namespace {

// A store of its own for the run, removed at the end.
struct BenchStore {
    BenchStore() {
        char pattern[] = "/tmp/trk-bench-XXXXXX";
        path = mkdtemp(pattern);
        setenv("XDG_CONFIG_HOME", path.c_str(), 1);
        pf::registry::discard_cache();
        cTRKConfig().Load(0);
    }
    ~BenchStore() {
        pf::registry::discard_cache();
        std::filesystem::remove_all(path);
    }
    std::string path;
};

// Reading the 103 values of a store already in memory.
void BM_ConfigLoadCached(benchmark::State& state) {
    BenchStore store;
    cTRKConfig config;
    for (auto _ : state) config.Load(0);
}
BENCHMARK(BM_ConfigLoadCached);

// Parsing the store file and reading the table, as a new process does.
void BM_ConfigLoadFromFile(benchmark::State& state) {
    BenchStore store;
    cTRKConfig config;
    for (auto _ : state) {
        pf::registry::discard_cache();
        config.Load(0);
    }
}
BENCHMARK(BM_ConfigLoadFromFile);

// Writing the whole table at exit: 103 values, then one atomic file replacement.
void BM_ConfigWrite(benchmark::State& state) {
    BenchStore store;
    cTRKConfig config;
    i32 v = 0;
    for (auto _ : state) {
        config.Set(cfg::TRK_FRON, ++v & 1);
        config.Write();
    }
}
BENCHMARK(BM_ConfigWrite);

}  // namespace
