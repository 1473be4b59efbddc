// The demo heard: its sound captured (TRK_AUDIO_OUTPUT=capture) while the input script plays the
// title and the first three messages, one stretch of the mix a screen. The demo's sounds are
// tones the builder synthesizes at pitches of their own, so each is found in the mix by its
// frequency: the tune (WMA, looping) on the chord of 262 Hz, the chime (PCM WAV) at 880 Hz, the
// page tick (IMA ADPCM WAV) at 1800 Hz, and the voices (Ogg Vorbis) at 680 (the narrator), 800
// (Xiaoyue) and 600 Hz (A-Lan).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"

namespace trk_e2e {
namespace {

constexpr int kTimeout = 120;

struct Heard {
    const char* stretch;
    std::vector<double> present;
    std::vector<double> absent;
};

TEST(E2ESound, TuneEffectsAndVoicesInTheirStretches) {
    const double tune[] = {262, 327.5, 393};
    const double narrator = 680, xiaoyue = 800, alan = 600, chime = 880, tick = 1800;
    std::string input =
        "window TuvaTuva-Rook-Kernel\n"
        "answer 2 設定ダイアログを開きますか\n"
        "answer 1 确定要结束吗\n"
        "frame\nsettle 1500\nsound start\nwait 2000\nsound title\n";
    for (const char* name : {"message1", "message2", "message3"})
        input += "click 320 240\nsettle 1500\nsound " + std::string(name) + "\n";
    input += "command 40004\n";
    GameRun run;
    ASSERT_TRUE(run.Install(TRK_DEMO_GAME));
    const RunResult r = run.Finish(run.Launch(TRK_DEMO_GAME, &input, "dummy", {{"TRK_AUDIO_OUTPUT", "capture"}}), kTimeout);
    ASSERT_FALSE(r.timed_out) << r.stderr_text;
    ASSERT_EQ(r.exit_code, 0) << r.stderr_text;
    // Message 3 comes more than 8 s after the tune began: it is heard there because it loops.
    const Heard heard[] = {
        {"title", {}, {narrator, xiaoyue, alan, chime, tick}},
        {"message1", {chime, narrator}, {xiaoyue, alan}},
        {"message2", {tick, xiaoyue}, {narrator, alan}},
        {"message3", {tick, alan}, {narrator, xiaoyue}},
    };
    for (const Heard& h : heard) {
        SCOPED_TRACE(h.stretch);
        const std::vector<double> mono = read_captured_mono(run.capture_dir() + "/" + h.stretch + ".raw");
        ASSERT_GT(mono.size(), std::size_t(kCaptureRate)) << "less than a second of sound";
        double music = 0;
        for (double hz : tune) music = std::max(music, peak_amplitude(mono, hz));
        EXPECT_GT(music, 500) << "the tune";
        // Heard at some 6000, a sound is there above 1000; the edges of the short chime spread
        // to some 200 at the pitches beside it, so one is missing below 500.
        for (double hz : h.present) EXPECT_GT(peak_amplitude(mono, hz), 1000) << hz << " Hz";
        for (double hz : h.absent) EXPECT_LT(peak_amplitude(mono, hz), 500) << hz << " Hz";
    }
}

}  // namespace
}  // namespace trk_e2e
