// Start-up time of trk on the demo game: from the process's start to the first picture the main
// window shows, without the one-second wait that start-up makes before it shows the window.
// Runs the program headless (SDL's dummy drivers) with the end-to-end input player, which marks
// the moment of the first picture; the program and the demo game are taken from the build folder
// next to this benchmark.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry/registry.h"
#include "tools/lib/install.h"

extern char** environ;

namespace {

namespace stdfs = std::filesystem;

constexpr double kStartupWaitSeconds = 1.0;

// A temporary folder removed at the end.
class TempDir {
public:
    TempDir() {
        std::string pattern = (stdfs::temp_directory_path() / "trk-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data())) m_path = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        if (!m_path.empty()) stdfs::remove_all(m_path, ec);
    }
    std::string file(const std::string& relative) const { return m_path + "/" + relative; }
    void write(const std::string& relative, const std::string& text) const {
        std::ofstream(file(relative), std::ios::binary | std::ios::trunc) << text;
    }

private:
    std::string m_path;
};

stdfs::path build_dir() { return stdfs::read_symlink("/proc/self/exe").parent_path().parent_path(); }

// Runs trk once; returns the seconds from fork to the first shown picture, or a negative value.
double run_once(const std::string& game, TempDir& dir) {
    const std::string captures = dir.file("captures");
    stdfs::remove_all(captures);
    stdfs::create_directories(captures);
    dir.write("input.txt",
              "window TuvaTuva-Rook-Kernel\n"
              "answer 2 設定ダイアログを開きますか\n"
              "frame\n"
              "mark first-frame\n"
              "answer 1 确定要结束吗\n"
              "command 40004\n");
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back("XDG_CONFIG_HOME=" + dir.file("config"));
    env.push_back("XDG_RUNTIME_DIR=" + dir.file("runtime"));
    env.push_back("TRK_TEST_INPUT=" + dir.file("input.txt"));
    env.push_back("TRK_TEST_CAPTURE=" + captures);
    env.push_back("SDL_VIDEODRIVER=dummy");
    env.push_back("SDL_AUDIODRIVER=dummy");
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = (build_dir() / "trk").string();
    char* argv[] = {program.data(), nullptr};

    const auto start = std::chrono::steady_clock::now();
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
    if (pid < 0) return -1;
    int status = 0;
    const auto deadline = start + std::chrono::seconds(60);
    while (::waitpid(pid, &status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::ifstream marks(captures + "/marks.txt");
    std::string name;
    long long ns = 0;
    if (!(marks >> name >> ns) || name != "first-frame") return -1;
    const auto shown = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ns));
    return std::chrono::duration<double>(shown - start).count();
}

void BM_StartupToFirstFrame(benchmark::State& state) {
    const std::string game = (build_dir() / "demo-game").string();
    TempDir dir;
    stdfs::create_directories(dir.file("runtime"));
    stdfs::permissions(dir.file("runtime"), stdfs::perms::owner_all, stdfs::perm_options::replace);
    // The install values go into the benchmark's own store.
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
        const double seconds = run_once(game, dir);
        if (seconds < 0) {
            state.SkipWithError("trk did not show a picture and quit");
            return;
        }
        state.SetIterationTime(seconds - kStartupWaitSeconds);
    }
}
BENCHMARK(BM_StartupToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
