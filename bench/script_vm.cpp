// Commands per second of the script machine on a tight loop of arithmetic, compares and jumps,
// and the assembler's speed on a large source.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "script/script_memory.h"
#include "script/vm.h"
#include "tools/lib/asm.h"

namespace {

// The file reader is a plain function with no context argument, so the assembled program reaches
// it through this global.
std::vector<u8> g_program;

// Serves the program as file 0 and returns its length in bytes. Any other number, or a program
// larger than the destination, gives 0 and writes nothing.
u32 serve_program(u16 n, u8* dest, u32 capacity) {
    if (n != 0 || g_program.size() > capacity) return 0;
    std::memcpy(dest, g_program.data(), g_program.size());
    return static_cast<u32>(g_program.size());
}

void BM_ScriptCommands(benchmark::State& state) {
    trk_tools::ScriptError error;
    // The closing JUMP starts the script over, so it never runs out of commands however many
    // iterations the benchmark asks for.
    trk_tools::assemble_script(R"(.label 0 top
top:
    MOV v100, #0
loop:
    ADD v101, v100
    MUL r1, #3
    SUB r1, [v102]
    CMP v100, #1000
    INC v100
    JB loop
    JUMP top
)", g_program, error);
    script_alloc();
    // Set before script_load_default, so that the load gets its program from g_program.
    script_set_file_reader(serve_program);
    script_load_default();
    for (auto _ : state) script_execute_command();
    // One iteration executes one command, so the item rate is commands per second.
    state.SetItemsProcessed(state.iterations());
    script_free();
    script_set_file_reader(nullptr);
}
BENCHMARK(BM_ScriptCommands);

void BM_Assemble(benchmark::State& state) {
    std::string source = ".label 0 s\ns:\n";
    // Each pass adds two lines, so the source has 4002 lines with the label header.
    for (int k = 0; k < 2000; ++k) source += "    LAYER #1, #2, #3, #4, #5, v6, #7, #8\n    MESSAGE \"你好，世界。{@}\"\n";
    std::vector<u8> out;
    trk_tools::ScriptError error;
    for (auto _ : state) benchmark::DoNotOptimize(trk_tools::assemble_script(source, out, error));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(source.size()));
}
BENCHMARK(BM_Assemble);

}  // namespace
