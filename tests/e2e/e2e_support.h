#pragma once
// End-to-end runs: the program `trk` started on a game folder without a display or sound card
// (SDL's dummy drivers), played by an input script (platform/window/test_driver.h), with its own
// registry store and instance lock in temporary folders.
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"

namespace trk_e2e {

struct RunResult {
    int exit_code = -1;   // the process's exit status; -1 when it died of a signal
    int signal = 0;       // the signal that ended it, 0 when it exited
    bool timed_out = false;
    std::string stderr_text;
    std::string boxes;    // the message boxes it showed, "CAPTION: TEXT -> ANSWER" a line
    double exit_after_signal_s = -1;  // from the signal to the end, when one was sent
    double wall_s = 0;    // from the start to the end
    double cpu_s = 0;     // user and system time of the process
    long peak_rss_kb = 0; // its peak resident memory
};

// A started program, not yet waited for.
struct Launched {
    int pid = -1;
    std::string err_path;
    std::chrono::steady_clock::time_point started;
};

// A signal sent to the program once its input script has written a mark.
struct SignalAtMark {
    std::string mark;
    int signal = 0;
};

// One run's folders: the registry store (XDG_CONFIG_HOME), the instance lock (XDG_RUNTIME_DIR)
// and the captures.
class GameRun {
public:
    GameRun();
    const std::string& config_home() const { return m_config; }
    const std::string& capture_dir() const { return m_captures; }
    std::string capture(const std::string& name) const { return m_captures + "/" + name + ".png"; }

    // Writes the install values of `game_dir` into this run's store.
    bool Install(const std::string& game_dir);
    // Starts trk in `game_dir` with `input` as its input script and waits for it to end, killing
    // it after `timeout_s` seconds. `video_driver` is SDL's video driver for the run.
    RunResult Start(const std::string& game_dir, const std::string& input, int timeout_s,
                    const char* video_driver = "dummy", const SignalAtMark* send = nullptr);
    // The two halves of Start: the program started (with `input` as its input script and the
    // captures folder; without one when null, as a person starts it) and then waited for.
    Launched Launch(const std::string& game_dir, const std::string* input, const char* video_driver = "dummy",
                    const std::vector<std::pair<std::string, std::string>>& extra_env = {});
    RunResult Finish(const Launched& launched, int timeout_s, const SignalAtMark* send = nullptr);
    // A DWORD value of the configuration key in this run's store, or -1 when missing.
    long ConfigValue(const char* name) const;

private:
    trk_test::TempDir m_dir;
    std::string m_config, m_runtime, m_captures;
    int m_launches = 0;
};

// Compares a captured canvas (the menu bar and the 640 x 480 game picture below it) with a golden
// one, pixel for pixel. The bar's look is pinned by the run: its entries and their greying come
// from the game (the dummy driver's 1024 x 768 desktop fits the window, so the display menu
// stays enabled), and the input script's clicks are window messages that never hover it. Returns "" when they match, else what differs. With the environment
// variable TRK_UPDATE_GOLDEN set, writes the capture as the golden instead.
std::string compare_with_golden(const std::string& capture, const std::string& golden);
// The same for two captures of runs (neither is rewritten).
std::string compare_captures(const std::string& capture, const std::string& other);

// A rectangle of a captured canvas, in canvas pixels.
struct Rect {
    int x, y, width, height;
};

// How many pixels of `area` in a captured canvas have exactly the colour `rgb` (0xRRGGBB); -1
// when the capture cannot be read.
int count_colour(const std::string& capture, const Rect& area, std::uint32_t rgb);

// Keeps a failed run's capture for inspection, in the build folder's e2e-failures.
void keep_failed_capture(const std::string& capture, const std::string& name);

// The sound a run's test driver wrote (`sound NAME`: 16-bit stereo at 44100 Hz) as mono samples;
// empty when it cannot be read.
constexpr double kCaptureRate = 44100;
std::vector<double> read_captured_mono(const std::string& path);
// The loudest amplitude of the frequency `hz` in any 4096-sample stretch of `mono` (Hann window,
// half overlap), in sample units.
double peak_amplitude(const std::vector<double>& mono, double hz);

}  // namespace trk_e2e
