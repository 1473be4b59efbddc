// Saves survive a crash: the demo saves to its slots from the save dialog again and again while
// it is killed with SIGKILL at moments a seeded generator picks. After every kill each slot file
// and the flag file read back whole (as `trk-save check` reads them): the old one or the new one,
// never a torn one, and no slot that was there is lost.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "tests/e2e/e2e_support.h"
#include "tools/lib/save_inspect.h"

namespace trk_e2e {
namespace {

namespace stdfs = std::filesystem;

constexpr int kSaves = 50;
constexpr int kSavesPerRun = 16;

// marks.txt lines that start with `name`.
int count_marks(const std::string& path, const std::string& name) {
    std::ifstream in(path);
    int n = 0;
    for (std::string line; std::getline(in, line);) n += line.rfind(name + " ", 0) == 0;
    return n;
}

std::set<std::string> slot_files(const std::string& game) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : stdfs::directory_iterator(game + "/sdata", ec))
        if (e.path().extension() == ".TRK") names.insert(e.path().filename().string());
    return names;
}

// One run's input: into the scene, then saves from the dialog, each to the row below or above
// the one saved last (rows 1, 2, 1, 0, 1, 2, ...), so most overwrite a slot and answer its question.
std::string save_loop_input(int run) {
    std::string input =
        "window TuvaTuva-Rook-Kernel\n"
        "answer 2 設定ダイアログを開きますか\n";
    for (int i = 0; i < kSavesPerRun; ++i) input += "answer 1 上書き\n";
    input += "frame\nsettle 1000\nclick 320 240\nsettle 1000\nmark begin" + std::to_string(run) + "\n";
    for (int i = 0; i < kSavesPerRun; ++i) {
        input += "command 40014\nwait 200\n";
        input += i % 4 < 2 ? "key 40\n" : "key 38\n";  // down, up
        input += "key 13\nwait 200\nkey 13\nwait 150\nmark saved\n";
    }
    return input + "wait 60000\n";
}

TEST(E2ESaveCrash, EverySlotReadsBackWholeAfterEachKill) {
    trk_test::TempDir dir;
    const std::string game = dir.file("game");
    stdfs::copy(TRK_DEMO_GAME, game, stdfs::copy_options::recursive);
    GameRun run;
    ASSERT_TRUE(run.Install(game));
    const std::string marks = run.capture_dir() + "/marks.txt";
    std::mt19937 random(20261219);
    std::set<std::string> kept;
    int runs = 0;
    while (count_marks(marks, "saved") < kSaves && runs < 12) {
        SCOPED_TRACE("run " + std::to_string(runs));
        const std::string input = save_loop_input(runs);
        const Launched launched = run.Launch(game, &input);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (count_marks(marks, "begin" + std::to_string(runs)) == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Somewhere in its saves: a save takes about 0.8 s.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(500, 13000)(random)));
        ::kill(launched.pid, SIGKILL);
        const RunResult r = run.Finish(launched, 30);
        ++runs;
        ASSERT_EQ(r.signal, SIGKILL) << r.stderr_text;
        std::string out, err;
        EXPECT_EQ(trk_tools::save_inspect({"check", game}, out, err), 0) << out << err;
        const std::set<std::string> now = slot_files(game);
        for (const std::string& name : kept) EXPECT_TRUE(now.count(name)) << name << " was lost";
        kept = now;
        if (HasFailure()) break;
    }
    EXPECT_GE(count_marks(marks, "saved"), kSaves);
    EXPECT_GE(kept.size(), 3u);
    EXPECT_TRUE(stdfs::exists(game + "/ttrk.flg"));
}

}  // namespace
}  // namespace trk_e2e
