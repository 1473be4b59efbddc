/*
 * Starts the whole program through WinMain and checks how it ends. EXPECT_EXIT runs each start in
 * a forked child, so windows, threads and globals vanish with it, and the parent judges only the
 * exit code and what the child left in the registry store. Two tests first build a small game
 * folder and then quit by a posted message, while the third starts in an empty folder. The working
 * directory, environment and fixture must be ready before the fork, because the child inherits
 * them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/main_window.h"
#include "core/window_proc.h"
#include "app/winmain.h"
#include "platform/registry/registry.h"
#include "platform/window/message_box.h"
#include "platform/window/messages.h"
#include "platform/window/window.h"
#include "tests/support/temp_dir.h"
#include "tools/lib/asm.h"
#include "tools/lib/install.h"
#include "tools/lib/pac.h"

namespace {

using trk_test::ScopedCwd;
using trk_test::ScopedEnv;
using trk_test::TempDir;

constexpr const char* CONFIG_KEY = "SOFTWARE\\NorthQuill\\Harbor\\TTRK_CONFIG";

// A game folder the engine accepts: five archives, the movie the installation check looks for,
// a resident script that idles, and the install values in the registry store. The picture archive
// is large enough for the save key (80 bytes at least).
void make_fixture(const TempDir& game) {
    std::vector<u8> script;
    trk_tools::ScriptError error;
    // ASSERT macros leave the function with a plain return, which is why this helper has to be
    // void.
    ASSERT_TRUE(trk_tools::assemble_script(".label 0 start\nstart: WAIT #100\nJUMP start\n", script, error))
        << trk_tools::format_script_error(error);
    const struct {
        const char* prefix;
        const char* entry;
        std::vector<u8> data;
    } archives[] = {
        {"pac/tak.", "T00000.BIN", script},       {"pac/vis.", "V00001.EXT", std::vector<u8>(128, 7)},
        {"pac/se.", "W00001.WAV", {1, 2, 3}},     {"pac/snd.", "S00001.WMA", {1, 2, 3}},
        {"pac/voice.", "00001.WAV", {1, 2, 3}},
    };
    for (const auto& a : archives) {
        trk_tools::PacBuilder builder;
        ASSERT_TRUE(builder.Add(a.entry, a.data, false)) << builder.error();
        ASSERT_TRUE(builder.Write(game.file(a.prefix))) << builder.error();
    }
    game.write("movie/m00001.mpg", "not a real movie");

    trk_tools::InstallResult installed;
    ASSERT_TRUE(trk_tools::install_game(game.path(), installed)) << installed.error;
    // Without this the install values could exist only in this process's cache, which
    // registry_norm() throws away.
    ASSERT_TRUE(pf::registry::flush());
}

i32 registry_norm() {
    // The child changed the store, not this process's memory, so a cached value would be from
    // before the run.
    pf::registry::discard_cache();
    pf::HKEY key = nullptr;
    if (pf::RegOpenKeyExA(pf::HKEY_CURRENT_USER, CONFIG_KEY, 0, pf::KEY_READ, &key) != 0) return -1;
    // The all-ones start value becomes -1 after the cast, so a missing value reads like a missing
    // key and cannot pass for 0.
    pf::DWORD value = 0xFFFFFFFFu, size = sizeof value, type = 0;
    pf::RegQueryValueExA(key, "TRK_NORM", nullptr, &type, reinterpret_cast<pf::BYTE*>(&value), &size);
    pf::RegCloseKey(key);
    return static_cast<i32>(value);
}

// Runs the program in this (forked) process: once the script thread has announced itself, the
// window gets `message`; the quit question is answered OK. Exits with WinMain's result, or 3 when
// an unexpected box appeared.
[[noreturn]] void run_and_quit(pf::UINT message, pf::WPARAM wparam) {
    std::atomic<bool> unexpected{false};
    pf::set_message_box_hook([&](const pf::MessageBoxCall& call) {
        std::fprintf(stderr, "box: %s | %s\n", call.caption.c_str(), call.text.c_str());
        // rfind with start position 0 can match only at the very beginning, so this is a prefix
        // test.
        if (call.text.rfind("Moon harbor tale Version 1.0", 0) == 0) return pf::IDOK;
        // The first start asks whether to open the settings: no.
        if (call.text.rfind("初回起動もしくは", 0) == 0) return pf::IDCANCEL;
        unexpected = true;
        return pf::IDCANCEL;
    });
    // WinMain keeps this thread busy until the program quits, so the message has to come from a
    // second thread.
    std::thread poster([&] {
        // After 30 seconds the message is posted even if the flag never came, so the poster always
        // ends and can be joined.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!g_init_finished.load() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        pf::PostMessageA(g_main_hwnd, message, wparam, 0);
    });
    const int result = WinMain(nullptr, nullptr, "", pf::SW_SHOWNORMAL);
    poster.join();
    std::fflush(stderr);
    // _Exit skips static destructors and exit handlers the child inherited from the test runner;
    // it need not flush streams either, hence the fflush before it.
    std::_Exit(unexpected ? 3 : result);
}

class GameRun : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse, so the directories exist before
    // their paths are used and outlast the variables naming them.
    TempDir home;
    TempDir game;
    ScopedEnv config_home{"XDG_CONFIG_HOME", home.path().c_str()};
    ScopedEnv runtime{"XDG_RUNTIME_DIR", home.path().c_str()};
    ScopedEnv video{"SDL_VIDEODRIVER", "dummy"};
    ScopedEnv audio{"SDL_AUDIODRIVER", "dummy"};
};

TEST_F(GameRun, QuitsFromTheMenuAndMarksANormalExit) {
    pf::registry::discard_cache();
    make_fixture(game);
    ScopedCwd cwd(game.path());
    ::testing::FLAGS_gtest_death_test_style = "fast";
    // The "fast" style forks right here without running the test again from the top, so the child
    // sees the fixture just built.
    EXPECT_EXIT(run_and_quit(pf::WM_COMMAND, IDM_EXIT), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(registry_norm(), 0);
}

TEST_F(GameRun, QuitsFromTheCloseBox) {
    pf::registry::discard_cache();
    make_fixture(game);
    ScopedCwd cwd(game.path());
    ::testing::FLAGS_gtest_death_test_style = "fast";
    EXPECT_EXIT(run_and_quit(pf::WM_CLOSE, 0), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(registry_norm(), 0);
}

TEST_F(GameRun, WithoutGameDataReportsTheInstallation) {
    pf::registry::discard_cache();
    ScopedCwd cwd(game.path());
    std::vector<std::string> boxes;
    // The child fills its own copy of boxes, so the comparison has to happen in the child and
    // travel back as exit code 0 or 3.
    pf::set_message_box_hook([&](const pf::MessageBoxCall& call) {
        boxes.push_back(call.text);
        return pf::IDOK;
    });
    ::testing::FLAGS_gtest_death_test_style = "fast";
    EXPECT_EXIT(
        {
            const int rc = WinMain(nullptr, nullptr, "", pf::SW_SHOWNORMAL);
            std::_Exit(boxes.size() == 1 && boxes[0] == "ゲームが正常にインストールされていません。" ? rc : 3);
        },
        ::testing::ExitedWithCode(0), "");
    // The hook refers to the local vector, so it must be gone before the test returns.
    pf::set_message_box_hook(nullptr);
}

}  // namespace
