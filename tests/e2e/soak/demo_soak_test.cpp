// The demo left playing on its own: auto mode through the scene, back to the title, clicked on,
// round and round for three minutes, headless. Its resident memory at the title after the first
// round and at the last differs by less than 1 MB, it shows no error box, and when the session
// ends no thread of it is left running.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_support.h"

namespace trk_e2e {
namespace {

constexpr auto kSoak = std::chrono::minutes(3);
constexpr auto kSoakLimit = std::chrono::minutes(6);
// Three titles at the start and three at the end, apart: a round of the story takes about 36 s,
// so three minutes alone can end one title short on a loaded machine.
constexpr std::size_t kTitles = 7;
constexpr int kRounds = 200;  // more than three minutes hold

// The resident memory of a process in kB, -1 when it is gone.
long resident_kb(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

int count_lines(const std::string& path, const std::string& prefix) {
    std::ifstream in(path);
    int n = 0;
    for (std::string line; std::getline(in, line);) n += line.rfind(prefix, 0) == 0;
    return n;
}

// Into the scene, auto mode on at its first message (the pop-up menu's command), then at every
// return to the title (the only screen that stays still for 4 s: in auto mode a message goes on
// after 1.5 s) a mark and a click.
std::string soak_input() {
    std::string input =
        "window TuvaTuva-Rook-Kernel\n"
        "answer 2 設定ダイアログを開きますか\n"
        "frame\nsettle 1500\nmark title\nclick 320 240\nsettle 1500\ncommand 2025\n";
    for (int i = 0; i < kRounds; ++i) input += "settle 4000 120000\nmark title\nclick 320 240\nwait 2000\n";
    return input;
}

TEST(Soak, AutoModeRoundsForThreeMinutes) {
    GameRun run;
    ASSERT_TRUE(run.Install(TRK_DEMO_GAME));
    const std::string input = soak_input();
    const std::string marks = run.capture_dir() + "/marks.txt";
    // Large blocks always from mmap and back at once when freed: otherwise glibc raises its mmap
    // threshold as frames are freed and keeps their pages in the heap, a one-time step in the
    // resident size that is no leak.
    const Launched game = run.Launch(TRK_DEMO_GAME, &input, "dummy", {{"MALLOC_MMAP_THRESHOLD_", "131072"}});
    ASSERT_GT(game.pid, 0);
    std::vector<long> at_title;  // resident memory at each title, in kB
    const auto start = std::chrono::steady_clock::now();
    for (auto now = start; now < start + kSoakLimit && (now < start + kSoak || at_title.size() < kTitles);
         now = std::chrono::steady_clock::now()) {
        if (count_lines(marks, "title ") > int(at_title.size())) at_title.push_back(resident_kb(game.pid));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::kill(game.pid, SIGTERM);  // the end of the session: an ordered quit that asks nothing
    const RunResult r = run.Finish(game, 60);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.stderr_text;
    // The first-run question is the only box.
    EXPECT_EQ(r.boxes.find(" -> "), r.boxes.rfind(" -> ")) << r.boxes;
    EXPECT_NE(r.boxes.find("設定ダイアログを開きますか"), std::string::npos) << r.boxes;
    std::ifstream threads(run.capture_dir() + "/threads.txt");
    std::string left;
    std::getline(threads, left);
    EXPECT_EQ(left, "threads 1:") << "threads left at exit";
    ASSERT_GE(at_title.size(), kTitles) << "the demo did not come round to its title";
    // The least of three titles in a row: a sample may catch a picture on its way.
    const long first_round = *std::min_element(at_title.begin() + 1, at_title.begin() + 4);
    const long last_round = *std::min_element(at_title.end() - 3, at_title.end());
    std::printf("resident at the titles (kB):");
    for (long kb : at_title) std::printf(" %ld", kb);
    std::printf("\n");
    EXPECT_LT(last_round - first_round, 1024) << "resident memory grew from " << first_round << " kB to " << last_round
                                              << " kB over " << at_title.size() - 1 << " rounds";
}

}  // namespace
}  // namespace trk_e2e
