// The program on the demo game, played by input scripts: start-up, the title, the scene's
// messages, quitting from the menu with its question, and broken game folders.
#include <SDL.h>
#include <signal.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "core/types.h"
#include "tests/e2e/e2e_support.h"
#include "tools/lib/demo_build.h"

namespace trk_e2e {
namespace {

namespace stdfs = std::filesystem;

// Sanitizer builds run several times slower.
constexpr int kTimeout = 180;

// Every run starts on a fresh store, so the program first asks whether to open the settings
// dialog (the previous run "did not end normally"); the scripts say no.
const char* const kPrelude =
    "window TuvaTuva-Rook-Kernel\n"
    "answer 2 設定ダイアログを開きますか\n";
const char* const kQuit =
    "answer 1 确定要结束吗\n"
    "command 40004\n";

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string golden(const std::string& name) { return std::string(TRK_GOLDEN_DIR) + "/e2e/" + name + ".png"; }

void expect_clean_exit(const RunResult& r) {
    EXPECT_FALSE(r.timed_out) << r.stderr_text;
    EXPECT_EQ(r.signal, 0) << r.stderr_text;
    EXPECT_EQ(r.exit_code, 0) << r.stderr_text;
}

TEST(E2EDemo, StartsAndQuitsFromTheMenuWithItsQuestion) {
    GameRun run;
    ASSERT_TRUE(run.Install(TRK_DEMO_GAME));
    RunResult r = run.Start(TRK_DEMO_GAME, std::string(kPrelude) + "frame\n" + kQuit, kTimeout);
    expect_clean_exit(r);
    EXPECT_NE(r.boxes.find("确定要结束吗。 -> 1"), std::string::npos) << r.boxes;
    // A normal exit writes TRK_NORM 0, so the next start asks nothing.
    EXPECT_EQ(run.ConfigValue("TRK_NORM"), 0);
    // SDL's offscreen driver serves a headless run as well as the dummy one.
    RunResult again =
        run.Start(TRK_DEMO_GAME, "window TuvaTuva-Rook-Kernel\nframe\n" + std::string(kQuit), kTimeout, "offscreen");
    expect_clean_exit(again);
    EXPECT_EQ(again.boxes.find("設定ダイアログ"), std::string::npos) << again.boxes;
}

// SIGTERM, SIGINT and SIGHUP while the title waits for a click end the session as a quit whose
// question was answered yes: nothing is asked, the program ends with 0 well before the script's
// minute-long wait would, and the ordered shutdown wrote TRK_NORM 0. The bound only tells a prompt
// end from a hang, with room for a loaded machine and the sanitizer builds.
TEST(E2EDemo, EndOfSessionSignalsQuitWithoutAsking) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        GameRun run;
        ASSERT_TRUE(run.Install(TRK_DEMO_GAME));
        const SignalAtMark send{"waiting", sig};
        RunResult r = run.Start(TRK_DEMO_GAME, std::string(kPrelude) + "frame\nsettle 1500\nmark waiting\nwait 60000\n",
                                kTimeout, "dummy", &send);
        expect_clean_exit(r);
        EXPECT_GE(r.exit_after_signal_s, 0.0);
        EXPECT_LT(r.exit_after_signal_s, 10.0);
        EXPECT_EQ(r.boxes.find("确定要结束吗"), std::string::npos) << r.boxes;
        EXPECT_EQ(run.ConfigValue("TRK_NORM"), 0);
    }
}

// The game folder may be anywhere the system can open: a name GBK cannot spell, or a path longer
// than a Windows path could be, starts the demo as a plain one does.
TEST(E2EDemo, StartsFromAGameFolderOfAnyName) {
    const std::string deep = std::string(100, 'd') + "/" + std::string(100, 'e') + "/" + std::string(100, 'f');
    const char* const names[] = {"plain", "游戏", "café", "spöl", "게임", "🎮", deep.c_str()};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        trk_test::TempDir dir;
        const std::string game = dir.file(name);
        stdfs::create_directories(game);
        stdfs::copy(TRK_DEMO_GAME, game, stdfs::copy_options::recursive);
        GameRun run;
        ASSERT_TRUE(run.Install(game));
        RunResult r = run.Start(game, std::string(kPrelude) + "frame\n" + kQuit, kTimeout);
        expect_clean_exit(r);
        EXPECT_EQ(r.boxes.find("ゲームが正常に"), std::string::npos) << r.boxes;
        EXPECT_NE(r.boxes.find("确定要结束吗。 -> 1"), std::string::npos) << r.boxes;
    }
}

// Without a display (here a video driver that does not exist) the program says why, in SDL's own
// words, and ends with status 1 before it touches the registry store; it never runs unseen.
TEST(E2EDemo, WithoutADisplayItReportsSdlsErrorAndEndsUntouched) {
    std::string sdl_message;
    {
        trk_test::ScopedEnv driver("SDL_VIDEODRIVER", "no-such-driver");
        ASSERT_NE(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
        sdl_message = SDL_GetError();
    }
    ASSERT_FALSE(sdl_message.empty());
    GameRun run;
    ASSERT_TRUE(run.Install(TRK_DEMO_GAME));
    const std::string store = run.config_home() + "/trk/registry.ini";
    const std::string before = read_file(store);
    ASSERT_FALSE(before.empty());
    const auto stamp = stdfs::last_write_time(store);
    RunResult r = run.Start(TRK_DEMO_GAME, std::string(kPrelude) + "frame\n" + kQuit, kTimeout, "no-such-driver");
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_code, 1) << r.stderr_text;
    EXPECT_NE(r.stderr_text.find("cannot open the display: " + sdl_message), std::string::npos) << r.stderr_text;
    EXPECT_EQ(r.boxes, "");
    EXPECT_EQ(read_file(store), before);
    EXPECT_EQ(stdfs::last_write_time(store), stamp);
    const auto files = std::distance(stdfs::directory_iterator(run.config_home() + "/trk"), stdfs::directory_iterator());
    EXPECT_EQ(files, 1) << "no file beside the store";
}

// Where the demo's frames hold what the player reads, in canvas pixels (the 20-row menu bar on
// top), and the colours of its text: colour codes 10 white, 50 yellow and 70 light cyan; Xiaoyue
// speaks in rose, A-Lan in lavender. The click-wait mark is filled with the mark's colour.
constexpr Rect kTitleBanner{190, 180, 260, 90};
constexpr Rect kTitleStart{250, 415, 140, 35};
constexpr Rect kMessageText{15, 360, 585, 100};
constexpr Rect kClickWaitMark{600, 432, 24, 20};
constexpr Rect kPicture{0, 40, 640, 400};  // inside the game picture, below the menu bar
constexpr u32 kWhite = 0xFFFFFF, kYellow = 0xFFFF00, kCyan = 0xB9FBFF, kRose = 0xF1CDC9, kLavender = 0xF0C1FD;
constexpr u32 kMarkColour = 0xFFE6A0;

struct Ink {
    Rect area;
    u32 colour;
    int at_least;  // pixels of exactly that colour
};

// The pitches of the demo's synthesized sounds (demo/sounds.txt): the tune on the chord of 262 Hz,
// the chime as the scene begins, the page tick, and the voices of the narrator, Xiaoyue and A-Lan.
constexpr double kTune[] = {262, 327.5, 393};
constexpr double kChime = 880, kTick = 1800, kNarrator = 680, kXiaoyue = 800, kAlan = 600;
constexpr double kVoices[] = {kNarrator, kXiaoyue, kAlan};

// One screen of a play-through: reached by `reach` from the input that led away from the screen
// before, then captured as a frame and, with the sound the program played since the screen
// before, as a stretch of the mix (`sound NAME`).
struct Screen {
    const char* name;
    const char* golden;  // null: no golden frame (a movie frame's moment is not pinned)
    std::vector<Ink> ink;
    bool click_wait_mark;
    bool tune;                    // the tune is heard in the stretch (else it must be silent)
    std::vector<double> present;  // the effects and voices heard; the other voices are not
    std::string then;             // the input that leads on
    std::string reach = "settle 1500\n";
    int black_at_most = -1;  // when set: black pixels of the picture below the menu bar
};

// Where the choice's two boxes lie (the hit map's), in client points, and the rows of their texts
// in canvas pixels.
const std::string kChoosePier = "click 320 142\n";
const std::string kChooseMoon = "click 320 198\n";
constexpr Rect kChoiceTexts{192, 140, 256, 104};
const std::string kOn = "click 320 240\n";

// Plays the screens in turn with the sound captured, and checks each: its golden frame, its text
// in its colours, the click-wait mark exactly where a message waits for a click (checks that do
// not come from the golden frames), and its sounds by their pitches.
void play_screens(const std::vector<Screen>& screens) {
    std::string input = kPrelude;
    for (const Screen& s : screens)
        input += s.reach + "capture " + s.name + "\nsound " + s.name + "\n" + s.then;
    input += kQuit;
    GameRun run;
    ASSERT_TRUE(run.Install(TRK_DEMO_GAME));
    const RunResult r = run.Finish(run.Launch(TRK_DEMO_GAME, &input, "dummy", {{"TRK_AUDIO_OUTPUT", "capture"}}),
                                   4 * kTimeout);
    expect_clean_exit(r);
    EXPECT_EQ(run.ConfigValue("TRK_NORM"), 0);
    // The first-run question and the quit question are the only boxes.
    std::size_t answered = 0;
    for (std::size_t at = r.boxes.find(" -> "); at != std::string::npos; at = r.boxes.find(" -> ", at + 1)) ++answered;
    EXPECT_EQ(answered, 2u) << r.boxes;
    for (const Screen& s : screens) {
        SCOPED_TRACE(s.name);
        const std::string capture = run.capture(s.name);
        if (s.golden) {
            const std::string difference = compare_with_golden(capture, golden(s.golden));
            EXPECT_EQ(difference, "");
            if (!difference.empty()) keep_failed_capture(capture, s.name);
        }
        for (const Ink& ink : s.ink) {
            EXPECT_GE(count_colour(capture, ink.area, ink.colour), ink.at_least)
                << std::hex << "colour " << ink.colour << " at " << std::dec << ink.area.x << ", " << ink.area.y;
        }
        if (s.black_at_most >= 0) {
            EXPECT_LE(count_colour(capture, kPicture, 0x000000), s.black_at_most);
        }
        const int mark = count_colour(capture, kClickWaitMark, kMarkColour);
        if (s.click_wait_mark) {
            EXPECT_GE(mark, 100);
        } else {
            EXPECT_EQ(mark, 0);
        }
        // A sound is heard at some 6000; one that is missing stays below 500 (the edges of the
        // short chime spread to some 200 at the pitches beside it).
        const std::vector<double> mono = read_captured_mono(run.capture_dir() + "/" + s.name + ".raw");
        ASSERT_GT(mono.size(), std::size_t(22050)) << "less than half a second of sound";
        double music = 0;
        for (double hz : kTune) music = std::max(music, peak_amplitude(mono, hz));
        if (s.tune) {
            EXPECT_GT(music, 500) << "the tune";
        } else {
            EXPECT_LT(music, 100) << "the tune";
        }
        for (double hz : s.present) EXPECT_GT(peak_amplitude(mono, hz), 1000) << hz << " Hz";
        for (double hz : kVoices) {
            if (std::find(s.present.begin(), s.present.end(), hz) == s.present.end()) {
                EXPECT_LT(peak_amplitude(mono, hz), 500) << hz << " Hz";
            }
        }
    }
}

const std::vector<Ink> kTitleInk = {{kTitleBanner, kYellow, 150}, {kTitleBanner, kCyan, 150}, {kTitleStart, kWhite, 150}};

// The title, then the scene's first five messages, the last of them the question with the
// choice: the screens both play-throughs share.
std::vector<Screen> to_the_choice() {
    return {
        {"title", "title", kTitleInk, false, true, {}, kOn},
        {"message1", "message1", {{kMessageText, kWhite, 300}}, true, true, {kChime, kNarrator}, kOn},
        {"message2", "message2", {{kMessageText, kRose, 300}}, true, true, {kTick, kXiaoyue}, kOn},
        {"message3", "message3", {{kMessageText, kLavender, 300}, {kMessageText, kYellow, 80}}, true, true, {kTick, kAlan}, kOn},
        {"message4", "message4", {{kMessageText, kWhite, 300}}, true, true, {kTick, kNarrator}, kOn},
        // The question waits for the choice, not for a click: no click-wait mark.
        {"message5", "message5", {{kMessageText, kRose, 300}, {kChoiceTexts, kWhite, 200}}, false, true, {kTick, kXiaoyue}, ""},
    };
}

std::vector<Screen> plus(std::vector<Screen> screens, const std::vector<Screen>& more) {
    screens.insert(screens.end(), more.begin(), more.end());
    return screens;
}

// The first branch: the box "to the pier" clicked; the harbour fades into the pier, the two come
// back onto it, two messages, the end, and the title again. A click beside the boxes first
// chooses nothing.
TEST(E2EDemo, ThePierBranchMatchesTheGoldenFramesAndSounds) {
    play_screens(plus(to_the_choice(), {
        {"beside", "message5", {}, false, true, {}, kChoosePier, "settle 1000\n"},
        {"message6", "message6", {{kMessageText, kLavender, 300}}, true, true, {kTick, kAlan}, kOn},
        {"message7", "message7", {{kMessageText, kWhite, 300}}, true, true, {kTick, kNarrator}, kOn},
        {"message8", "message8", {{kMessageText, kRose, 300}}, true, true, {kTick, kXiaoyue}, kOn},
        {"message12-pier", "message12-pier", {{kMessageText, kCyan, 300}}, true, true, {kTick, kNarrator}, kOn},
        {"title-again", "title", kTitleInk, false, true, {kTick}, ""},
    }));
}

// The second branch: the pointer over the second box lights it, a click takes it; A-Lan's line,
// then the screen goes dark and the movie plays with the music stopped, and the story goes on
// after it under the risen moon, with the tune again, to the end and the title.
TEST(E2EDemo, TheMoonBranchPlaysTheMovieAndComesBackToTheStory) {
    std::vector<Screen> screens = to_the_choice();
    screens.back().then = "move 320 198\n";
    // The movie's night sky fills the picture (black only before its first frame), no text.
    Screen movie{"movie", nullptr, {}, false, false, {}, ""};
    movie.black_at_most = 20000;
    // Into the movie: the page tick, 0.7 s of fading out, then the movie's 2 s.
    movie.reach = "wait 1000\nsound to-the-movie\nwait 700\n";
    const Screen message10{"message10", "message10", {{kMessageText, kWhite, 300}, {kMessageText, kYellow, 80}}, true, true, {kNarrator}, kOn};
    play_screens(plus(screens, {
        {"choice-lit", "choice-lit", {{kChoiceTexts, kWhite, 200}}, false, true, {}, kChooseMoon, "settle 800\n"},
        {"message9", "message9", {{kMessageText, kLavender, 300}}, true, true, {kTick, kAlan}, kOn},
        movie,
        message10,
        {"message11", "message11", {{kMessageText, kRose, 300}}, true, true, {kTick, kXiaoyue}, kOn},
        {"message12-moon", "message12-moon", {{kMessageText, kCyan, 300}}, true, true, {kTick, kNarrator}, kOn},
        {"title-again", "title", kTitleInk, false, true, {kTick}, ""},
    }));
}

// A copy of the demo sources with one file replaced (or removed when `text` is null), built into
// a game folder of its own.
// The demo built from its sources with files replaced (a null text removes the file).
std::string build_variant(trk_test::TempDir& dir, const std::vector<std::pair<std::string, const char*>>& files) {
    stdfs::copy(TRK_DEMO_SOURCE, dir.file("src"), stdfs::copy_options::recursive);
    for (const auto& [file, text] : files) {
        if (text)
            dir.write("src/" + file, text);
        else
            stdfs::remove(dir.file("src/" + file));
    }
    trk_tools::DemoBuildOptions options{dir.file("src"), dir.file("game"), dir.file("work"), true};
    trk_tools::DemoBuildReport report;
    std::string error;
    EXPECT_TRUE(trk_tools::build_demo(options, report, error)) << error;
    return dir.file("game");
}

std::string build_variant(trk_test::TempDir& dir, const std::string& file, const char* text) {
    return build_variant(dir, {{file, text}});
}

TEST(E2EBrokenInput, CorruptedArchiveIsReportedAndTheProgramEnds) {
    trk_test::TempDir dir;
    stdfs::copy(TRK_DEMO_GAME, dir.file("game"), stdfs::copy_options::recursive);
    stdfs::resize_file(dir.file("game/pac/tak.hed"), 20);  // less than one index entry
    GameRun run;
    ASSERT_TRUE(run.Install(dir.file("game")));
    RunResult r = run.Start(dir.file("game"), kPrelude, kTimeout);
    expect_clean_exit(r);
    EXPECT_NE(r.boxes.find("スクリプト情報(pac\\tak.)の読み込みに失敗しました"), std::string::npos) << r.boxes;
}

TEST(E2EBrokenInput, ScriptWithABadLabelIsReportedAndTheMenuStillQuits) {
    trk_test::TempDir dir;
    const std::string game = build_variant(dir, "scripts/t00000.txt",
                                           ".labels 1\n.label 0 boot\nboot:\n    MOV v23, #2\n    JUMPF #1, #30000\n");
    GameRun run;
    ASSERT_TRUE(run.Install(game));
    RunResult r = run.Start(game, std::string(kPrelude) + "await ラベル 30000 がファイルの外です\n" + kQuit, kTimeout);
    expect_clean_exit(r);
    EXPECT_NE(r.boxes.find("ラベル 30000 がファイルの外です"), std::string::npos) << r.boxes;
}

TEST(E2EBrokenInput, MissingPictureIsReportedAndTheProgramEnds) {
    trk_test::TempDir dir;
    // The title's picture is missing: the first screen loads it.
    const std::string game = build_variant(dir, "pictures/v10000.txt", nullptr);
    GameRun run;
    ASSERT_TRUE(run.Install(game));
    RunResult r = run.Start(game, kPrelude, kTimeout);
    expect_clean_exit(r);
    EXPECT_NE(r.boxes.find("画像ファイルの読み込みに失敗しました"), std::string::npos) << r.boxes;
}

}  // namespace
}  // namespace trk_e2e

namespace trk_e2e {
namespace {

// The settings sheet from the menu: the text-speed track bar moved by the keyboard, Apply, OK;
// the store holds the new speed after the run. Opened again and cancelled, nothing changes.
TEST(E2EDemo, SettingsSheetFromTheMenuAppliesAndCancels) {
    GameRun run;
    ASSERT_TRUE(run.Install(TRK_DEMO_GAME));
    ASSERT_EQ(run.ConfigValue("TRK_MES_SPEED"), -1);  // not stored yet: the default 2 applies
    const std::string change = std::string(kPrelude) +
                               "frame\n"
                               "command 40033\n"
                               "wait 500\n"
                               "key 9\n"        // Tab: the text-speed track bar
                               "key 37\nkey 37\nkey 37\n"  // three steps slower
                               "key 65 alt\n"   // Apply
                               "wait 200\n"
                               "capture sheet\n"
                               "key 13\n"       // OK
                               "wait 300\n" +
                               kQuit;
    RunResult r = run.Start(TRK_DEMO_GAME, change, kTimeout);
    expect_clean_exit(r);
    EXPECT_EQ(run.ConfigValue("TRK_MES_SPEED"), 5);
    if (std::getenv("TRK_KEEP_CAPTURES")) keep_failed_capture(run.capture("sheet"), "settings_sheet");
    const std::string cancel = std::string("window TuvaTuva-Rook-Kernel\nframe\ncommand 40033\nwait 500\n") +
                               "key 9\nkey 39\nkey 39\n"
                               "key 27\n"  // Escape: Cancel
                               "wait 300\n" +
                               kQuit;
    RunResult again = run.Start(TRK_DEMO_GAME, cancel, kTimeout);
    expect_clean_exit(again);
    EXPECT_EQ(run.ConfigValue("TRK_MES_SPEED"), 5);
}

}  // namespace
}  // namespace trk_e2e

namespace trk_e2e {
namespace {


// The resident file with a movie before the title: the script ends while it plays and goes on
// after it on a new script thread.
std::string boot_with_movie(int number) {
    return ".labels 1\n.label 0 boot\nboot:\n    MOV v22, #1\n    MOV v23, #2\n"
           "    WINDOW #0, #25, #355, #572, #104, #0, #2\n    MOVIE #" +
           std::to_string(number) + "\n    JUMPF #1, #0\n";
}

TEST(E2EMovie, PlaysBeforeTheTitleAndTheScriptGoesOnAfterIt) {
    trk_test::TempDir dir;
    const std::string game = build_variant(dir, "scripts/t00000.txt", boot_with_movie(1).c_str());
    GameRun run;
    ASSERT_TRUE(run.Install(game));
    const std::string input = std::string(kPrelude) + "frame\nwait 1000\ncapture movie\nsettle 1500\ncapture title\n" + kQuit;
    RunResult r = run.Start(game, input, kTimeout);
    expect_clean_exit(r);
    // The movie's night sky fills the picture while it plays (black only before its first frame);
    // the title follows it.
    EXPECT_LT(count_colour(run.capture("movie"), kPicture, 0x000000), 20000);
    EXPECT_EQ(count_colour(run.capture("movie"), kTitleBanner, kYellow), 0);
    EXPECT_GE(count_colour(run.capture("title"), kTitleBanner, kYellow), 150);
    EXPECT_EQ(r.boxes.find("ムービー"), std::string::npos) << r.boxes;
}

// The quit question holds the movie; answered No, the movie goes on to its end and the title.
TEST(E2EMovie, TheQuitQuestionPausesItAndNoResumesIt) {
    trk_test::TempDir dir;
    const std::string game = build_variant(dir, "scripts/t00000.txt", boot_with_movie(1).c_str());
    GameRun run;
    ASSERT_TRUE(run.Install(game));
    const std::string input = std::string(kPrelude) +
                              "answer 2 确定要结束吗\nframe\nwait 500\nclose\nawait 确定要结束吗\n"
                              "settle 1500\ncapture title\n" + kQuit;
    RunResult r = run.Start(game, input, kTimeout);
    expect_clean_exit(r);
    EXPECT_NE(r.boxes.find("确定要结束吗。 -> 2"), std::string::npos) << r.boxes;
    EXPECT_GE(count_colour(run.capture("title"), kTitleBanner, kYellow), 150);
}

// The demo's movie stretched to 20 s: skipped a second in, the title is up long before it would
// have ended.
std::string skippable_game(trk_test::TempDir& dir) {
    std::string movie = read_file(std::string(TRK_DEMO_SOURCE) + "/movie/m00001.txt");
    const std::string first = "movie 320 240 25 50\n";
    EXPECT_EQ(movie.rfind(first, 0), 0u);
    movie.replace(0, first.size(), "movie 320 240 25 500\n");
    const std::string boot = boot_with_movie(1);
    return build_variant(dir, {{"scripts/t00000.txt", boot.c_str()}, {"movie/m00001.txt", movie.c_str()}});
}

TEST(E2EMovie, AClickInsideThePictureOrEnterSkipsIt) {
    trk_test::TempDir dir;
    const std::string game = skippable_game(dir);
    const struct {
        const char* how;
        const char* input;
    } skips[] = {{"click", "click 320 240\n"}, {"enter", "press 13\n"}};
    for (const auto& skip : skips) {
        SCOPED_TRACE(skip.how);
        GameRun run;
        ASSERT_TRUE(run.Install(game));
        const std::string input = std::string(kPrelude) + "frame\nwait 1500\ncapture movie\n" + skip.input +
                                  "wait 8000\ncapture title\n" + kQuit;
        RunResult r = run.Start(game, input, kTimeout);
        expect_clean_exit(r);
        EXPECT_LT(count_colour(run.capture("movie"), kPicture, 0x000000), 20000);
        EXPECT_EQ(count_colour(run.capture("movie"), kTitleBanner, kYellow), 0);
        EXPECT_GE(count_colour(run.capture("title"), kTitleBanner, kYellow), 150);
    }
}

TEST(E2EMovie, AMissingMovieIsReportedAndTheGameGoesOn) {
    trk_test::TempDir dir;
    const std::string game = build_variant(dir, "scripts/t00000.txt", boot_with_movie(7).c_str());
    GameRun run;
    ASSERT_TRUE(run.Install(game));
    const std::string input = std::string(kPrelude) + "await ムービーの再生に失敗しました\nsettle 1500\ncapture title\n" + kQuit;
    RunResult r = run.Start(game, input, kTimeout);
    expect_clean_exit(r);
    EXPECT_NE(r.boxes.find("ムービーの再生に失敗しました。[movie\\m00007.mpg]"), std::string::npos) << r.boxes;
    EXPECT_GE(count_colour(run.capture("title"), kTitleBanner, kYellow), 150);
}

}  // namespace
}  // namespace trk_e2e

namespace trk_e2e {
namespace {

// Reading back in the demo: at message 4, Up (or the wheel turned forward) hides the message and
// shows the page before it in its place, each Up one page further back as far as the scene's
// first message, each Down one page forward; past the newest page the message shows again as it
// was, and a click goes on with the story.
TEST(E2EDemo, TheHistoryShowsThePagesReadAndGivesBackTheMessage) {
    const std::string up = "press 38\nsettle 1000\n", down = "press 40\nsettle 1000\n";
    std::string input = std::string(kPrelude) + "settle 1500\n";
    for (int i = 0; i < 4; ++i) input += "click 320 240\nsettle 1500\n";
    input += up + "capture back1\n" + up + "capture back2\n" + up + "capture back3\n" + up + "capture oldest\n" +
             down + "capture forward2\n" + down + down + "capture current\n" + "click 320 240\nsettle 1500\n" +
             "capture next\n" + kQuit;
    GameRun run;
    ASSERT_TRUE(run.Install(TRK_DEMO_GAME));
    const RunResult r = run.Start(TRK_DEMO_GAME, input, 2 * kTimeout);
    expect_clean_exit(r);
    // Message 3 (A-Lan, with its yellow words), message 2 and message 1 in the message window,
    // without the click-wait mark.
    const struct {
        const char* capture;
        const char* golden;
    } pages[] = {{"back1", "history-message3"}, {"back2", "history-message2"}, {"back3", "history-message1"}};
    for (const auto& p : pages) {
        SCOPED_TRACE(p.capture);
        const std::string difference = compare_with_golden(run.capture(p.capture), golden(p.golden));
        EXPECT_EQ(difference, "");
        if (!difference.empty()) keep_failed_capture(run.capture(p.capture), p.capture);
        EXPECT_EQ(count_colour(run.capture(p.capture), kClickWaitMark, kMarkColour), 0);
    }
    EXPECT_GE(count_colour(run.capture("back1"), kMessageText, kYellow), 80);
    EXPECT_EQ(count_colour(run.capture("back2"), kMessageText, kYellow), 0);
    // Up at the first page stays there; Down comes forward again.
    EXPECT_EQ(compare_captures(run.capture("oldest"), run.capture("back3")), "");
    EXPECT_EQ(compare_captures(run.capture("forward2"), run.capture("back2")), "");
    // Past the newest page: message 4 as it was, mark and all; then message 5 follows.
    EXPECT_EQ(compare_with_golden(run.capture("current"), golden("message4")), "");
    EXPECT_EQ(compare_with_golden(run.capture("next"), golden("message5")), "");
}

}  // namespace
}  // namespace trk_e2e
