// Saving and loading on the demo game, played through the menus and the save/load dialog: a save
// in slot No 003 with a comment typed into the comment dialog, two messages on, then loading it
// back; and the same through the quick-save and quick-load entries. A loaded game shows the
// frame seen at the save, and clicking on continues with the message after it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/e2e/e2e_support.h"

namespace trk_e2e {
namespace {

namespace stdfs = std::filesystem;

constexpr int kTimeout = 300;

const char* const kPrelude =
    "window TuvaTuva-Rook-Kernel\n"
    "answer 2 設定ダイアログを開きますか\n";
const char* const kQuit =
    "answer 1 确定要结束吗\n"
    "command 40004\n";

std::string golden(const std::string& name) { return std::string(TRK_GOLDEN_DIR) + "/e2e/" + name + ".png"; }

// Title, then a click to each of the first two messages.
std::string to_message2() { return "settle 1500\nclick 320 240\nsettle 1500\nclick 320 240\nsettle 1500\n"; }
std::string two_messages_on() { return "click 320 240\nsettle 1500\nclick 320 240\nsettle 1500\n"; }

void expect_same(const std::string& capture, const std::string& other) {
    const std::string difference = compare_captures(capture, other);
    EXPECT_EQ(difference, "") << capture;
    if (!difference.empty()) keep_failed_capture(capture, stdfs::path(capture).stem().string());
}

TEST(E2ESaveLoad, SaveInSlotThreeWithACommentThenLoadItBack) {
    trk_test::TempDir dir;
    stdfs::copy(TRK_DEMO_GAME, dir.file("game"), stdfs::copy_options::recursive);
    const std::string game = dir.file("game");
    const std::string input = std::string(kPrelude) + to_message2() +
                              "capture at-save\n"
                              "command 40014\n"  // the save dialog
                              "wait 800\n"
                              "key 40\nkey 40\nkey 40\n"  // down to No 003
                              "button 1\n"  // OK: the comment dialog
                              "wait 800\n"
                              "type 港口之夜\n"
                              "button 1\n"  // OK: saved, both dialogs close
                              "wait 800\n"
                              "settle 1500\n"
                              "capture after-save\n" +
                              two_messages_on() +
                              "capture moved-on\n"
                              "command 40013\n"  // the load dialog, at the slot saved last
                              "wait 800\n"
                              "capture load-dialog\n"
                              "button 1\n"
                              "settle 2000\n"
                              "capture loaded\n"
                              "click 320 240\n"
                              "settle 1500\n"
                              "capture continued\n" +
                              kQuit;
    GameRun run;
    ASSERT_TRUE(run.Install(game));
    RunResult r = run.Start(game, input, kTimeout);
    EXPECT_FALSE(r.timed_out) << r.stderr_text;
    EXPECT_EQ(r.exit_code, 0) << r.stderr_text;
    EXPECT_EQ(r.boxes.find("错误"), std::string::npos) << r.boxes;
    if (std::getenv("TRK_KEEP_CAPTURES")) keep_failed_capture(run.capture("load-dialog"), "load_dialog");

    // Slot No 003 (file 2) holds the save, and only it.
    EXPECT_TRUE(stdfs::exists(game + "/sdata/S00002.TRK"));
    int slots = 0;
    for (const auto& e : stdfs::directory_iterator(game + "/sdata")) slots += e.path().extension() == ".TRK";
    EXPECT_EQ(slots, 1);
    EXPECT_EQ(run.ConfigValue("TRK_LASTSAVENO"), 2);

    expect_same(run.capture("at-save"), golden("message2"));
    expect_same(run.capture("after-save"), run.capture("at-save"));
    EXPECT_NE(compare_captures(run.capture("moved-on"), run.capture("at-save")), "");
    expect_same(run.capture("loaded"), run.capture("at-save"));
    expect_same(run.capture("continued"), golden("message3"));
}

TEST(E2ESaveLoad, QuickSaveThenQuickLoadComesBackToTheSameFrame) {
    trk_test::TempDir dir;
    stdfs::copy(TRK_DEMO_GAME, dir.file("game"), stdfs::copy_options::recursive);
    const std::string game = dir.file("game");
    const std::string input = std::string(kPrelude) + to_message2() +
                              "capture at-save\n"
                              "command 40037\n"  // quick save
                              "wait 800\n"
                              "settle 1500\n" +
                              two_messages_on() +
                              "capture moved-on\n"
                              "answer 1 确定要快速读取吗\n"
                              "command 40039\n"  // the newest quick save
                              "settle 2000\n"
                              "capture loaded\n"
                              "click 320 240\n"
                              "settle 1500\n"
                              "capture continued\n" +
                              kQuit;
    GameRun run;
    ASSERT_TRUE(run.Install(game));
    RunResult r = run.Start(game, input, kTimeout);
    EXPECT_FALSE(r.timed_out) << r.stderr_text;
    EXPECT_EQ(r.exit_code, 0) << r.stderr_text;
    EXPECT_EQ(r.boxes.find("错误"), std::string::npos) << r.boxes;
    EXPECT_NE(r.boxes.find("确定要快速读取吗？ -> 1"), std::string::npos) << r.boxes;
    expect_same(run.capture("at-save"), golden("message2"));
    EXPECT_NE(compare_captures(run.capture("moved-on"), run.capture("at-save")), "");
    expect_same(run.capture("loaded"), run.capture("at-save"));
    expect_same(run.capture("continued"), golden("message3"));
}

}  // namespace
}  // namespace trk_e2e
