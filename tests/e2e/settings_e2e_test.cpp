// The settings sheet as a player uses it, in one play of the demo: message 4 is read three times
// (a quick save at message 3, quick-loaded after each visit to the sheet), at the default
// settings, after the sheet made the text slowest and the music, sound effects and voices quieter
// by different amounts, and after it made the text fastest and switched all three off. What
// message 4 brings is the same each time: the page tick (a sound effect) at the click, the
// narrator's voice, the tune under it, and 18 glyphs typed one by one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"

namespace trk_e2e {
namespace {

constexpr int kTimeout = 300;

// The demo's tune plays on the chord of 262 Hz; the tick is at 1800 Hz, the narrator at 680 Hz.
constexpr double kTune[] = {262, 327.5, 393};
constexpr double kTick = 1800, kNarrator = 680;

std::string repeat(const std::string& line, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += line;
    return out;
}

// From message 3 to message 4, with the mix cleared before the click that turns the page; the
// marks time the click and the last change of the picture once it is typed.
std::string read_message4(int round) {
    const std::string r = std::to_string(round);
    return "sound before" + r + "\nmark click" + r + "\nclick 320 240\nsettle 1500\nmark typed" + r +
           " settled\nsound message4-" + r + "\n";
}

// Back to message 3: the newest quick save.
const std::string kBackToMessage3 = "answer 1 确定要快速读取吗\ncommand 40039\nsettle 2000\n";

// The sheet from the menu, driven by the keyboard: page 1 (text), Ctrl+Tab to page 2 (music and
// sound effects), Ctrl+Tab to page 3 (voices, one common setting), then OK.
std::string sheet(const std::string& text, const std::string& sound, const std::string& voice) {
    return "command 40033\nwait 500\n" + text + "key 9 ctrl\nwait 200\n" + sound + "key 9 ctrl\nwait 200\n" + voice +
           "key 13\nwait 500\n";
}

// Slowest text (Home: position 0, speed 15); music 20 dB quieter (its default -5 dB to -25 dB),
// sound effects -10 dB, voices -6 dB.
const std::string kQuieter =
    sheet("key 9\nkey 36\n", "key 9\nkey 9\n" + repeat("key 37\n", 20) + "key 9\nkey 9\n" + repeat("key 37\n", 10),
          "key 9\nkey 9\nkey 9\n" + repeat("key 37\n", 6));
// Fastest text (End: speed 0); music, sound effects and voices switched off (Space on each box).
const std::string kOff = sheet("key 9\nkey 35\n", "key 9\nkey 32\nkey 9\nkey 32\n", "key 9\nkey 9\nkey 32\n");

struct Mark {
    double seconds = 0;
    long presents = 0;
};

std::map<std::string, Mark> read_marks(const std::string& path) {
    std::map<std::string, Mark> marks;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string name;
        long long ns = 0;
        long presents = 0;
        if (fields >> name >> ns >> presents) marks[name] = Mark{double(ns) / 1e9, presents};
    }
    return marks;
}

// The magnitude of the frequency over the whole stretch: for one sound played at two volumes
// anywhere in two stretches, the ratio of the two is the ratio of the volumes.
double tone_magnitude(const std::vector<double>& mono, double hz) {
    const double step = 2 * 3.14159265358979 * hz / kCaptureRate;
    double re = 0, im = 0;
    for (std::size_t n = 0; n < mono.size(); ++n) {
        re += mono[n] * std::cos(step * double(n));
        im -= mono[n] * std::sin(step * double(n));
    }
    return std::sqrt(re * re + im * im);
}

double tune_amplitude(const std::vector<double>& mono) {
    double best = 0;
    for (double hz : kTune) best = std::max(best, peak_amplitude(mono, hz));
    return best;
}

double decibels(double ratio) { return 20 * std::log10(ratio); }

TEST(E2ESettings, TextSpeedAndVolumesFromTheSheetTakeEffectInTheSamePlay) {
    const std::string input = std::string("window TuvaTuva-Rook-Kernel\n"
                                          "answer 2 設定ダイアログを開きますか\n"
                                          "answer 1 确定要结束吗\n"
                                          "frame\nsettle 1500\n") +
                              repeat("click 320 240\nsettle 1500\n", 3) + "command 40037\nwait 800\nsettle 1500\n" +
                              read_message4(0) + kQuieter + kBackToMessage3 + read_message4(1) + kOff +
                              kBackToMessage3 + read_message4(2) + "command 40004\n";
    GameRun run;
    ASSERT_TRUE(run.Install(TRK_DEMO_GAME));
    const RunResult r = run.Finish(run.Launch(TRK_DEMO_GAME, &input, "dummy", {{"TRK_AUDIO_OUTPUT", "capture"}}), kTimeout);
    ASSERT_FALSE(r.timed_out) << r.stderr_text;
    ASSERT_EQ(r.exit_code, 0) << r.stderr_text;
    EXPECT_EQ(r.boxes.find("失败"), std::string::npos) << r.boxes;

    // The sheet stored what it showed (the last visit's values; the music's default is -5 dB).
    const auto stored = [&](const char* name) { return std::int32_t(run.ConfigValue(name)); };
    EXPECT_EQ(run.ConfigValue("TRK_MES_SPEED"), 0);
    EXPECT_EQ(stored("TRK_SBGM_VOL"), -2500);
    EXPECT_EQ(stored("TRK_SSE_VOL"), -1000);
    EXPECT_EQ(stored("CV7_VOL"), -600);
    EXPECT_EQ(run.ConfigValue("TRK_SBGM_FLAG"), 0);
    EXPECT_EQ(run.ConfigValue("TRK_TRK_SSE_FLAG"), 0);
    EXPECT_EQ(run.ConfigValue("CV7_FLAG"), 0);

    // Typing: from the click to the last change of the picture, in presented frames and seconds.
    const std::map<std::string, Mark> marks = read_marks(run.capture_dir() + "/marks.txt");
    long frames[3] = {};
    double seconds[3] = {};
    for (int i = 0; i < 3; ++i) {
        const std::string n = std::to_string(i);
        ASSERT_TRUE(marks.count("click" + n) && marks.count("typed" + n)) << "round " << i;
        frames[i] = marks.at("typed" + n).presents - marks.at("click" + n).presents;
        seconds[i] = marks.at("typed" + n).seconds - marks.at("click" + n).seconds;
    }
    std::printf("typing message 4: %ld / %ld / %ld frames, %.2f / %.2f / %.2f s\n", frames[0], frames[1], frames[2],
                seconds[0], seconds[1], seconds[2]);
    // Speed 15 holds each glyph 150 ms: 17 waits at the least.
    EXPECT_GE(seconds[1], 17 * 0.150);
    EXPECT_GT(frames[1], 2 * frames[0]);
    // Speed 0 shows the message at once: what is left is the click's own time.
    EXPECT_LT(frames[2] * 2, frames[0]);
    EXPECT_LT(seconds[2], seconds[0]);

    std::vector<double> mono[3];
    for (int i = 0; i < 3; ++i) {
        mono[i] = read_captured_mono(run.capture_dir() + "/message4-" + std::to_string(i) + ".raw");
        ASSERT_GT(mono[i].size(), std::size_t(kCaptureRate)) << "round " << i << ": less than a second of sound";
    }
    // At the defaults all three are heard (at some 6000 in sample units).
    EXPECT_GT(tune_amplitude(mono[0]), 500);
    EXPECT_GT(peak_amplitude(mono[0], kTick), 1000);
    EXPECT_GT(peak_amplitude(mono[0], kNarrator), 1000);
    // Quieter each by its own setting: the same tick and voice, so the ratio of their magnitudes
    // is the volume; the tune's loudest moment stands for its level.
    const double tune_db = decibels(tune_amplitude(mono[1]) / tune_amplitude(mono[0]));
    const double tick_db = decibels(tone_magnitude(mono[1], kTick) / tone_magnitude(mono[0], kTick));
    const double voice_db = decibels(tone_magnitude(mono[1], kNarrator) / tone_magnitude(mono[0], kNarrator));
    std::printf("quieter: music %.1f dB, sound effect %.1f dB, voice %.1f dB\n", tune_db, tick_db, voice_db);
    EXPECT_NEAR(tune_db, -20, 3);
    EXPECT_NEAR(tick_db, -10, 1.5);
    EXPECT_NEAR(voice_db, -6, 1.5);
    // Switched off: nothing of them is heard.
    double loudest = 0;
    for (double s : mono[2]) loudest = std::max(loudest, std::abs(s));
    EXPECT_LT(loudest, 1) << "the mix is silent";
}

}  // namespace
}  // namespace trk_e2e
