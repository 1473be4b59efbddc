// What trk costs at rest and in motion, on the demo game: percent of one core on the title's still
// screen and on a message's click wait (each over 8 s), frames presented per second while the
// first scene fades in and types its message (and the CPU share meanwhile: in full screen that
// includes scaling the picture to the desktop), and the peak resident memory of the run. Headless
// (SDL's dummy drivers); when DISPLAY names an X server, the same run again under X.
// The program and the demo game are taken from the build folder next to this benchmark.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry/registry.h"
#include "tests/support/temp_dir.h"
#include "tools/lib/install.h"

extern char** environ;

namespace {

namespace stdfs = std::filesystem;
using steady = std::chrono::steady_clock;

stdfs::path build_dir() { return stdfs::read_symlink("/proc/self/exe").parent_path().parent_path(); }

// The input script: the title settles (typed, waiting for a click), 9 s of it; a click starts
// the scene: its text clears, the title fades out, the scene fades in and its first message
// types, all in the 1.5 s measured from 0.2 s after the click; then its click wait, 9 s of it. In full screen
// the picture is scaled to the whole desktop.
std::string input_script(bool full_screen) {
    std::string in =
        "window TuvaTuva-Rook-Kernel\n"
        "answer 2 設定ダイアログを開きますか\n"
        "frame\n"
        "settle 1500\n";
    if (full_screen) in += "command 1046\nsettle 1500\n";
    in +=
        "mark title\n"
        "wait 9000\n"
        "click 320 240\n"
        "wait 200\n"
        "mark moving\n"
        "wait 1500\n"
        "mark moved\n"
        "settle 1500\n"
        "mark message\n"
        "wait 9000\n"
        "answer 1 确定要结束吗\n"
        "command 40004\n";
    return in;
}

struct Mark {
    long long ns = 0;
    long long presents = 0;
};

std::map<std::string, Mark> read_marks(const std::string& path) {
    std::map<std::string, Mark> marks;
    std::ifstream in(path);
    std::string name;
    Mark m;
    while (in >> name >> m.ns >> m.presents) marks[name] = m;
    return marks;
}

// CPU seconds (user + system) of a running process.
double cpu_seconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string f;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14) utime = std::stoll(f);
        if (i == 15) stime = std::stoll(f);
    }
    return double(utime + stime) / double(::sysconf(_SC_CLK_TCK));
}

struct Figures {
    double title_cpu = -1, message_cpu = -1, moving_fps = -1, moving_cpu = -1, peak_rss_mb = -1;
    std::string error;
};

// Waits for a mark; returns the process's CPU seconds then, or a negative value.
double cpu_at_mark(pid_t pid, const std::string& marks_path, const std::string& mark) {
    const steady::time_point limit = steady::now() + std::chrono::seconds(120);
    while (read_marks(marks_path).count(mark) == 0) {
        if (steady::now() > limit || ::waitpid(pid, nullptr, WNOHANG) == pid) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return cpu_seconds(pid);
}

// Waits for a mark, then returns the CPU share of one core over the next `seconds`.
double cpu_share_after(pid_t pid, const std::string& marks_path, const std::string& mark, double seconds) {
    const steady::time_point limit = steady::now() + std::chrono::seconds(120);
    while (read_marks(marks_path).count(mark) == 0) {
        if (steady::now() > limit || ::waitpid(pid, nullptr, WNOHANG) == pid) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Let the moment after the mark pass (the settle compares pictures meanwhile).
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const double before = cpu_seconds(pid);
    const steady::time_point start = steady::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double after = cpu_seconds(pid);
    const double wall = std::chrono::duration<double>(steady::now() - start).count();
    return before < 0 || after < 0 ? -1 : 100.0 * (after - before) / wall;
}

Figures run_once(const std::string& game, const trk_test::TempDir& dir, const char* video_driver,
                 bool full_screen) {
    Figures out;
    const std::string captures = dir.file("captures");
    stdfs::remove_all(captures);
    stdfs::create_directories(captures);
    dir.write("input.txt", input_script(full_screen));
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back("XDG_CONFIG_HOME=" + dir.file("config"));
    env.push_back("XDG_RUNTIME_DIR=" + dir.file("runtime"));
    env.push_back("TRK_TEST_INPUT=" + dir.file("input.txt"));
    env.push_back("TRK_TEST_CAPTURE=" + captures);
    env.push_back(std::string("SDL_VIDEODRIVER=") + video_driver);
    env.push_back("SDL_AUDIODRIVER=dummy");
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = (build_dir() / "trk").string();
    char* argv[] = {program.data(), nullptr};

    const pid_t pid = fork();
    if (pid == 0) {
        int null_fd = ::open("/dev/null", O_RDWR);
        if (null_fd < 0 || ::chdir(game.c_str()) != 0) _exit(126);
        ::dup2(null_fd, 0);
        ::dup2(null_fd, 1);
        ::dup2(null_fd, 2);
        ::execve(argv[0], argv, envp.data());
        _exit(127);
    }
    if (pid < 0) {
        out.error = "cannot start trk";
        return out;
    }
    const std::string marks = captures + "/marks.txt";
    out.title_cpu = cpu_share_after(pid, marks, "title", 8.0);
    const double moving = cpu_at_mark(pid, marks, "moving");
    const double moved = cpu_at_mark(pid, marks, "moved");
    out.message_cpu = cpu_share_after(pid, marks, "message", 8.0);

    int status = 0;
    rusage usage{};
    const steady::time_point limit = steady::now() + std::chrono::seconds(60);
    while (::wait4(pid, &status, WNOHANG, &usage) != pid) {
        if (steady::now() > limit) {
            ::kill(pid, SIGKILL);
            ::wait4(pid, &status, 0, &usage);
            out.error = "trk did not quit";
            return out;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    out.peak_rss_mb = double(usage.ru_maxrss) / 1024.0;
    const std::map<std::string, Mark> m = read_marks(marks);
    if (m.count("moving") && m.count("moved")) {
        const double s = double(m.at("moved").ns - m.at("moving").ns) * 1e-9;
        out.moving_fps = double(m.at("moved").presents - m.at("moving").presents) / s;
        if (moving >= 0 && moved >= 0) out.moving_cpu = 100.0 * (moved - moving) / s;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out.error = "trk did not end cleanly";
    if (out.title_cpu < 0 || out.message_cpu < 0 || out.moving_fps < 0) out.error = "the run missed its marks";
    return out;
}

void run(benchmark::State& state, const char* video_driver, bool full_screen) {
    if (std::string(video_driver) == "x11" && !std::getenv("DISPLAY")) {
        state.SkipWithError("no X server: DISPLAY is not set");
        return;
    }
    const std::string game = (build_dir() / "demo-game").string();
    trk_test::TempDir dir;
    stdfs::create_directories(dir.file("runtime"));
    stdfs::permissions(dir.file("runtime"), stdfs::perms::owner_all, stdfs::perm_options::replace);
    ::setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
    pf::registry::discard_cache();
    trk_tools::InstallResult installed;
    const bool ok = trk_tools::install_game(game, installed);
    pf::registry::discard_cache();
    if (!ok) {
        state.SkipWithError(("cannot install the demo game: " + installed.error).c_str());
        return;
    }
    for (auto _ : state) {
        const Figures f = run_once(game, dir, video_driver, full_screen);
        if (!f.error.empty()) {
            state.SkipWithError(f.error.c_str());
            return;
        }
        state.counters["title_cpu_pct"] = f.title_cpu;
        state.counters["click_wait_cpu_pct"] = f.message_cpu;
        state.counters["moving_fps"] = f.moving_fps;
        state.counters["moving_cpu_pct"] = f.moving_cpu;
        state.counters["peak_rss_mb"] = f.peak_rss_mb;
    }
}

void BM_RestAndMotionHeadless(benchmark::State& state) { run(state, "dummy", false); }
void BM_RestAndMotionX11(benchmark::State& state) { run(state, "x11", false); }
void BM_RestAndMotionX11FullScreen(benchmark::State& state) { run(state, "x11", true); }
BENCHMARK(BM_RestAndMotionHeadless)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_RestAndMotionX11)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_RestAndMotionX11FullScreen)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
