// The whole demo played in auto mode, headless (SDL's dummy drivers): from the click on the title
// through every message of the scene, on its own, back to the title. Reports the seconds of play,
// the CPU time it took per minute of play (percent of one core = cpu_s_per_min / 0.6), the frames
// presented per second, and the peak resident memory of the run.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "tests/e2e/e2e_support.h"

namespace {

struct Mark {
    double seconds = 0;  // the steady clock
    long presents = 0;
};

std::map<std::string, Mark> read_marks(const std::string& path) {
    std::map<std::string, Mark> marks;
    std::ifstream in(path);
    std::string name;
    long long ns = 0;
    long presents = 0;
    while (in >> name >> ns >> presents) marks[name] = {double(ns) / 1e9, presents};
    return marks;
}

// User and system time of a process so far, in seconds; -1 when it is gone.
double cpu_seconds(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string skip;
    for (int i = 3; i < 14; ++i) fields >> skip;  // state .. cmajflt
    double utime = 0, stime = 0;
    fields >> utime >> stime;
    return (utime + stime) / double(sysconf(_SC_CLK_TCK));
}

void BM_DemoAutoPlay(benchmark::State& state) {
    for (auto _ : state) {
        trk_e2e::GameRun run;
        if (!run.Install(TRK_DEMO_GAME)) {
            state.SkipWithError("cannot install the demo");
            return;
        }
        const std::string input =
            "window TuvaTuva-Rook-Kernel\n"
            "answer 2 設定ダイアログを開きますか\n"
            "answer 1 确定要结束吗\n"
            "frame\nsettle 1500\nmark start\nclick 320 240\nsettle 1500\ncommand 2025\n"
            "settle 4000 300000\nmark end\ncommand 40004\n";
        const trk_e2e::Launched game = run.Launch(TRK_DEMO_GAME, &input);
        const std::string marks_path = run.capture_dir() + "/marks.txt";
        double cpu_start = -1, cpu_end = -1;
        for (;;) {
            const auto marks = read_marks(marks_path);
            if (cpu_start < 0 && marks.count("start")) cpu_start = cpu_seconds(game.pid);
            if (marks.count("end")) {
                cpu_end = cpu_seconds(game.pid);
                break;
            }
            if (cpu_seconds(game.pid) < 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        const trk_e2e::RunResult r = run.Finish(game, 120);
        const auto marks = read_marks(marks_path);
        if (cpu_start < 0 || cpu_end < 0 || !marks.count("end") || r.exit_code != 0) {
            state.SkipWithError(("the run did not play through: " + r.stderr_text).c_str());
            return;
        }
        // The last 4 s are the title settling, still part of the play measured.
        const double play_s = marks.at("end").seconds - marks.at("start").seconds;
        state.counters["play_s"] = play_s;
        state.counters["cpu_s_per_min"] = (cpu_end - cpu_start) / (play_s / 60);
        state.counters["fps"] = double(marks.at("end").presents - marks.at("start").presents) / play_s;
        state.counters["peak_rss_mb"] = double(r.peak_rss_kb) / 1024;
    }
}
BENCHMARK(BM_DemoAutoPlay)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
