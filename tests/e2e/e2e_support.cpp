/*
 * Starts the program as a child process in folders of its own and turns what it leaves behind into
 * values a test can check. Launch forks and executes it, Finish polls until it ends or the
 * deadline passes and gathers the outcome, and Start chains the two. Registry calls go through
 * with_store, so the test process and the child use the same store. The other functions work on
 * files: pictures are compared or counted by colour, and sound is measured at one frequency.
 */
#include "tests/e2e/e2e_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "core/config.h"
#include "platform/registry/registry.h"
#include "tools/lib/install.h"
#include "tools/lib/png_io.h"

extern char** environ;

namespace trk_e2e {

namespace {

namespace stdfs = std::filesystem;

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The environment of the child: ours, with the given names replaced.
std::vector<std::string> child_environment(const std::vector<std::pair<std::string, std::string>>& overrides) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        bool replaced = false;
        // The = belongs to the prefix, so replacing SDL_VIDEODRIVER leaves a longer name that
        // merely starts with it alone.
        for (const auto& [name, value] : overrides) replaced = replaced || entry.rfind(name + "=", 0) == 0;
        if (!replaced) env.push_back(entry);
    }
    for (const auto& [name, value] : overrides) env.push_back(name + "=" + value);
    return env;
}

// Calls `fn` with XDG_CONFIG_HOME pointing at `config`, reading the store afresh.
template <typename Fn>
auto with_store(const std::string& config, Fn fn) {
    trk_test::ScopedEnv xdg("XDG_CONFIG_HOME", config.c_str());
    // The first discard drops values cached from another store; the second keeps this run's values
    // from outliving the temporary XDG_CONFIG_HOME.
    pf::registry::discard_cache();
    auto result = fn();
    pf::registry::discard_cache();
    return result;
}

// marks.txt holds a line for `mark`.
bool has_mark(const std::string& path, const std::string& mark) {
    std::ifstream in(path);
    // The space ends the name, so begin1 does not match a begin10 line.
    for (std::string line; std::getline(in, line);)
        if (line.rfind(mark + " ", 0) == 0) return true;
    return false;
}

}  // namespace

// m_dir is declared before the three paths, so it is ready when their initialisers call it.
GameRun::GameRun() : m_config(m_dir.file("config")), m_runtime(m_dir.file("runtime")), m_captures(m_dir.file("captures")) {
    for (const std::string& d : {m_config, m_runtime, m_captures}) stdfs::create_directories(d);
    // Mode 0700 is what the XDG specification requires of XDG_RUNTIME_DIR.
    stdfs::permissions(m_runtime, stdfs::perms::owner_all, stdfs::perm_options::replace);
}

bool GameRun::Install(const std::string& game_dir) {
    return with_store(m_config, [&] {
        trk_tools::InstallResult result;
        return trk_tools::install_game(game_dir, result);
    });
}

RunResult GameRun::Start(const std::string& game_dir, const std::string& input, int timeout_s,
                         const char* video_driver, const SignalAtMark* send) {
    return Finish(Launch(game_dir, &input, video_driver), timeout_s, send);
}

// Returns right after the fork, so a program that could not be started shows up only in Finish, as
// exit code 126 or 127.
Launched GameRun::Launch(const std::string& game_dir, const std::string* input, const char* video_driver,
                         const std::vector<std::pair<std::string, std::string>>& extra_env) {
    Launched launched;
    const std::string input_path = m_dir.file("input.txt");
    launched.err_path = m_dir.file("stderr" + std::to_string(m_launches++) + ".txt");
    std::vector<std::pair<std::string, std::string>> overrides = {
        {"XDG_CONFIG_HOME", m_config},
        {"XDG_RUNTIME_DIR", m_runtime},
        {"SDL_VIDEODRIVER", video_driver},
        {"SDL_AUDIODRIVER", "dummy"},
    };
    if (input != nullptr) {
        m_dir.write("input.txt", *input);
        overrides.push_back({"TRK_TEST_INPUT", input_path});
        overrides.push_back({"TRK_TEST_CAPTURE", m_captures});
    }
    overrides.insert(overrides.end(), extra_env.begin(), extra_env.end());
    std::vector<std::string> env = child_environment(overrides);
    // Runs after extra_env is merged, so it removes TRK_TEST_ names inherited from the test
    // process and those passed in extra_env alike.
    if (input == nullptr) std::erase_if(env, [](const std::string& e) { return e.rfind("TRK_TEST_", 0) == 0; });
    std::vector<char*> envp;
    // The pointers lead into the strings of env, so env must not change from here until execve.
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = TRK_PROGRAM;
    char* argv[] = {program.data(), nullptr};

    const pid_t pid = fork();
    if (pid == 0) {
        int err = ::open(launched.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int null_in = ::open("/dev/null", O_RDONLY);
        if (err < 0 || null_in < 0 || ::chdir(game_dir.c_str()) != 0) _exit(126);
        ::dup2(err, 2);
        ::dup2(err, 1);
        ::dup2(null_in, 0);
        ::execve(argv[0], argv, envp.data());
        // Reached only when execve fails. _exit skips the exit handlers and stdio buffers copied
        // from the parent.
        _exit(127);
    }
    launched.pid = pid;
    launched.started = std::chrono::steady_clock::now();
    return launched;
}

RunResult GameRun::Finish(const Launched& launched, int timeout_s, const SignalAtMark* send) {
    RunResult result;
    const pid_t pid = launched.pid;
    // A failed fork leaves -1 here. Passed on, it would make wait4 take any child and kill signal
    // every process the user may signal.
    if (pid <= 0) return result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
    int status = 0;
    struct rusage usage {};
    std::optional<std::chrono::steady_clock::time_point> signalled;
    for (;;) {
        // WNOHANG returns 0 while the child runs. Once it has ended, this call reaps it and fills
        // in its status and usage.
        pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) {
            if (signalled)
                result.exit_after_signal_s =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - *signalled).count();
            break;
        }
        // Comes after the wait, so pid still names an unreaped child and cannot have been reused.
        // Setting signalled makes the signal go out once.
        if (send && !signalled && has_mark(m_captures + "/marks.txt", send->mark)) {
            signalled = std::chrono::steady_clock::now();
            ::kill(pid, send->signal);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            result.timed_out = true;
            ::kill(pid, SIGKILL);
            ::wait4(pid, &status, 0, &usage);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    result.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - launched.started).count();
    // Seconds and microseconds are summed apart: 1 s 250000 us of user time and 0 s 500000 us of
    // system time give 1 + 0.75 = 1.75.
    result.cpu_s = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    result.peak_rss_kb = usage.ru_maxrss;
    result.stderr_text = read_all(launched.err_path);
    result.boxes = read_all(m_captures + "/boxes.txt");
    return result;
}

// The value stays -1 when the key cannot be opened, the name is missing or its type is not
// REG_DWORD.
long GameRun::ConfigValue(const char* name) const {
    return with_store(m_config, [&] {
        pf::HKEY key = nullptr;
        long value = -1;
        if (pf::RegOpenKeyExA(pf::HKEY_CURRENT_USER, CONFIG_KEY, 0, pf::KEY_READ, &key) != pf::ERROR_SUCCESS)
            return value;
        pf::DWORD type = 0, data = 0, size = sizeof data;
        if (pf::RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<pf::BYTE*>(&data), &size) ==
                pf::ERROR_SUCCESS &&
            type == pf::REG_DWORD)
            value = static_cast<long>(data);
        pf::RegCloseKey(key);
        return value;
    });
}

// `what` names the other picture in a size mismatch, `name` where pixels differ.
std::string compare_images(const trk_tools::RgbaImage& got, const trk_tools::RgbaImage& want, const std::string& what,
                           const std::string& name);

std::string compare_with_golden(const std::string& capture, const std::string& golden) {
    trk_tools::RgbaImage got, want;
    std::string error;
    // The capture is read before anything else, so an unreadable one never overwrites the golden
    // picture.
    if (!trk_tools::read_png(capture, got, error)) return "no capture: " + error;
    // Only the presence of the variable counts, so an empty value also switches to writing, and
    // nothing is compared.
    if (std::getenv("TRK_UPDATE_GOLDEN")) {
        std::error_code ec;
        stdfs::create_directories(stdfs::path(golden).parent_path(), ec);
        return trk_tools::write_png(golden, got, error) ? "" : error;
    }
    if (!trk_tools::read_png(golden, want, error))
        return "no golden image (" + error + "); make it with TRK_UPDATE_GOLDEN=1";
    return compare_images(got, want, "golden", golden);
}

std::string compare_images(const trk_tools::RgbaImage& got, const trk_tools::RgbaImage& want, const std::string& what,
                           const std::string& name) {
    // Must come first: the loop below indexes want by the size of got.
    if (got.width != want.width || got.height != want.height)
        return "size " + std::to_string(got.width) + " x " + std::to_string(got.height) + ", " + what + " " +
               std::to_string(want.width) + " x " + std::to_string(want.height);
    // Runs are deterministic to the byte (measured over repeated runs): every pixel must match.
    std::size_t differing = 0, first = 0;
    for (std::size_t i = 0; i < got.rgba.size(); i += 4) {
        if (std::memcmp(&got.rgba[i], &want.rgba[i], 4) == 0) continue;
        if (differing++ == 0) first = i / 4;
    }
    if (differing == 0) return "";
    // Turns the pixel index back into a column and a row: index 2520 at width 640 gives 2520 % 640
    // = 600 and 2520 / 640 = 3, so (600, 3).
    return std::to_string(differing) + " pixels differ from " + name + ", the first at (" +
           std::to_string(first % got.width) + ", " + std::to_string(first / got.width) + ")";
}

std::string compare_captures(const std::string& capture, const std::string& other) {
    trk_tools::RgbaImage got, want;
    std::string error;
    if (!trk_tools::read_png(capture, got, error)) return "no capture: " + error;
    if (!trk_tools::read_png(other, want, error)) return "no capture: " + error;
    return compare_images(got, want, other, other);
}

int count_colour(const std::string& capture, const Rect& area, std::uint32_t rgb) {
    trk_tools::RgbaImage image;
    std::string error;
    if (!trk_tools::read_png(capture, image, error)) return -1;
    int count = 0;
    // The area is clipped to the picture: x 630 with width 100 on a 640-pixel canvas visits
    // columns 630 to 639.
    for (int y = std::max(area.y, 0); y < std::min<int>(area.y + area.height, int(image.height)); ++y) {
        for (int x = std::max(area.x, 0); x < std::min<int>(area.x + area.width, int(image.width)); ++x) {
            const std::uint8_t* p = &image.rgba[(std::size_t(y) * image.width + std::size_t(x)) * 4];
            const std::uint32_t here = std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
            if (here == rgb) ++count;
        }
    }
    return count;
}

std::vector<double> read_captured_mono(const std::string& path) {
    const std::string bytes = read_all(path);
    std::vector<double> out(bytes.size() / 4);
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Joins two bytes, low one first, into a signed sample: 00 80 gives 0x8000, which is
        // -32768.
        const auto at = [&](std::size_t k) {
            return double(std::int16_t(std::uint8_t(bytes[k]) | std::uint8_t(bytes[k + 1]) << 8));
        };
        out[i] = (at(4 * i) + at(4 * i + 2)) / 2;
    }
    return out;
}

// Correlates each stretch with a cosine and a sine of exactly hz, so the frequency need not fall
// on a Fourier bin. Input shorter than 4096 samples gives 0.
double peak_amplitude(const std::vector<double>& mono, double hz) {
    constexpr std::size_t kFrame = 4096;
    const double pi = 3.14159265358979;
    double best = 0;
    // The window fades to 0 at both ends, so a short tone weakened there lies nearer the middle of
    // an overlapping stretch.
    for (std::size_t start = 0; start + kFrame <= mono.size(); start += kFrame / 2) {
        double re = 0, im = 0;
        for (std::size_t n = 0; n < kFrame; ++n) {
            const double w = 0.5 - 0.5 * std::cos(2 * pi * double(n) / (kFrame - 1));
            const double phase = 2 * pi * hz * double(n) / kCaptureRate;
            re += mono[start + n] * w * std::cos(phase);
            im -= mono[start + n] * w * std::sin(phase);
        }
        // A steady tone of amplitude 1000 sums to about 1000 * 4096 / 4 = 1024000, and 2 * 1024000
        // / 2048 gives back 1000.
        best = std::max(best, 2 * std::sqrt(re * re + im * im) / (kFrame / 2.0));  // the window's gain is 1/2
    }
    return best;
}

void keep_failed_capture(const std::string& capture, const std::string& name) {
    std::error_code ec;
    const stdfs::path dir = stdfs::path(TRK_FAILURE_DIR);
    stdfs::create_directories(dir, ec);
    stdfs::copy_file(capture, dir / (name + ".png"), stdfs::copy_options::overwrite_existing, ec);
}

}  // namespace trk_e2e
