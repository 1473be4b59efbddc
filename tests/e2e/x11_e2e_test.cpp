// The demo under a real X server (Xvfb, SDL's x11 driver): the first-run question is a window of
// its own, sized to its text and kept above the main window, answered with the pointer through
// the X server (xdotool); then the title, a message and the quit from the menu.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/e2e/e2e_support.h"

namespace trk_e2e {
namespace {

constexpr int kTimeout = 180;
const char* const kQuestion = "設定ダイアログを開きますか";
// The question's caption, as the game's data spells it.
const char* const kQuestionCaption = "Inforamtion";

bool on_path(const char* program) {
    return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

// The output of a shell command, "" when it fails.
std::string output_of(const std::string& command) {
    std::string out;
    if (std::FILE* p = popen(command.c_str(), "r")) {
        char buffer[512];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
        if (pclose(p) != 0) out.clear();
    }
    return out;
}

// An Xvfb server on a display number it chooses itself; DISPLAY names it while it runs.
class XServer {
public:
    XServer() {
        int fds[2];
        if (::pipe(fds) != 0) return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                     static_cast<char*>(nullptr));
            _exit(127);
        }
        ::close(fds[1]);
        std::string number;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (!number.empty()) m_display.emplace("DISPLAY", (":" + number).c_str());
    }
    ~XServer() {
        m_display.reset();
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    bool running() const { return m_display.has_value(); }

private:
    pid_t m_pid = -1;
    std::optional<trk_test::ScopedEnv> m_display;
};

struct Geometry {
    long x = 0, y = 0, width = 0, height = 0;
};

// The first window whose name is `name`, waited for; 0 when none came.
long await_window(const std::string& name, int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
        const std::string ids = output_of("xdotool search --name '^" + name + "$' 2>/dev/null");
        if (!ids.empty()) return std::strtol(ids.c_str(), nullptr, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
}

bool window_exists(long id) { return !output_of("xdotool getwindowname " + std::to_string(id) + " 2>/dev/null").empty(); }

Geometry geometry_of(long id) {
    std::map<std::string, long> v;
    const std::string text = output_of("xdotool getwindowgeometry --shell " + std::to_string(id));
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        if (std::size_t eq = line.find('='); eq != std::string::npos)
            v[line.substr(0, eq)] = std::strtol(line.c_str() + eq + 1, nullptr, 10);
        start = end + 1;
    }
    return {v["X"], v["Y"], v["WIDTH"], v["HEIGHT"]};
}

// The window the box is transient for (the main window), 0 when it has none.
long transient_for(long id) {
    const std::string text = output_of("xprop -id " + std::to_string(id) + " WM_TRANSIENT_FOR");
    const std::size_t hash = text.find("# ");
    return hash == std::string::npos ? 0 : std::strtol(text.c_str() + hash + 2, nullptr, 16);
}

// Clicks the box's second button (Cancel) with the X server's own pointer: the buttons, 80 wide
// and 10 apart, are centred on the box's last row, 8 pixels above its bottom.
void click_cancel(const Geometry& box) {
    const long x = box.x + box.width / 2 + 45, y = box.y + box.height - 8 - 10;
    output_of("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
}

void screenshot(const std::string& name) {
    output_of("import -window root '" + std::string(TRK_FAILURE_DIR) + "/" + name + ".png' 2>/dev/null");
}

// Checks the question's window while it is up: sized to its two lines of text and two buttons
// (before, a 420 x 150 window with the text in its corner) and kept above the main window.
void expect_question_window(long box) {
    const Geometry g = geometry_of(box);
    EXPECT_GE(g.width, 200);
    EXPECT_LE(g.width, 320);
    EXPECT_GE(g.height, 50);
    EXPECT_LE(g.height, 90);
    const long owner = transient_for(box);
    ASSERT_NE(owner, 0) << "the box is not kept above the main window";
    EXPECT_NE(owner, box);
    const Geometry main = geometry_of(owner);
    EXPECT_EQ(main.width, 640);
    EXPECT_EQ(main.height, 500);  // the menu bar above the picture
}

// SDL's x11 driver starts D-Bus, whose library keeps a buffer to the end: a leak of the system's,
// not ours, that LeakSanitizer would make the exit status of.
std::vector<std::pair<std::string, std::string>> x11_environment(const trk_test::TempDir& dir) {
    dir.write("lsan.supp", "leak:libdbus-1.so\n");
    return {{"LSAN_OPTIONS", "suppressions=" + dir.file("lsan.supp")}};
}

class X11Demo : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool", "xprop"})
            if (!on_path(tool)) GTEST_SKIP() << tool << " is missing (scripts/setup-deps installs it)";
        server.emplace();
        ASSERT_TRUE(server->running());
        ASSERT_TRUE(run.Install(TRK_DEMO_GAME));
    }

    std::optional<XServer> server;
    GameRun run;
    trk_test::TempDir scratch;
};

TEST_F(X11Demo, FirstRunQuestionTitleMessageAndQuit) {
    const std::string input = std::string("window TuvaTuva-Rook-Kernel\n") + "answer 0 " + kQuestion +
                              "\nanswer 1 确定要结束吗\n"
                              "frame 120000\nsettle 1500\ncapture title\nclick 320 240\nsettle 1500\ncapture message1\n"
                              "command 40004\n";
    const Launched game = run.Launch(TRK_DEMO_GAME, &input, "x11", x11_environment(scratch));
    const long box = await_window(kQuestionCaption, 90);
    ASSERT_NE(box, 0) << "no first-run question";
    expect_question_window(box);
    if (HasFailure()) screenshot("x11-question");
    click_cancel(geometry_of(box));
    RunResult r = run.Finish(game, kTimeout);
    EXPECT_FALSE(r.timed_out) << r.stderr_text;
    EXPECT_EQ(r.exit_code, 0) << r.stderr_text;
    EXPECT_NE(r.boxes.find(std::string(kQuestion) + "。 -> 2"), std::string::npos) << r.boxes;
    EXPECT_NE(r.boxes.find("确定要结束吗。 -> 1"), std::string::npos) << r.boxes;
    for (const char* frame : {"title", "message1"}) {
        SCOPED_TRACE(frame);
        const std::string capture = run.capture(frame);
        const std::string difference =
            compare_with_golden(capture, std::string(TRK_GOLDEN_DIR) + "/e2e/" + frame + ".png");
        EXPECT_EQ(difference, "");
        if (!difference.empty()) keep_failed_capture(capture, std::string("x11-") + frame);
    }
    EXPECT_EQ(run.ConfigValue("TRK_NORM"), 0);
}

// A second start while the first still asks its question ends at once (the instance lock) and
// leaves the question up; answered afterwards, the first goes on to its title.
TEST_F(X11Demo, SecondStartDuringTheQuestionLeavesItUp) {
    const std::string input = std::string("window TuvaTuva-Rook-Kernel\n") + "answer 0 " + kQuestion +
                              "\nanswer 1 确定要结束吗\nframe 120000\nsettle 1500\ncapture title\ncommand 40004\n";
    const Launched first = run.Launch(TRK_DEMO_GAME, &input, "x11", x11_environment(scratch));
    const long box = await_window(kQuestionCaption, 90);
    ASSERT_NE(box, 0) << "no first-run question";
    RunResult second = run.Finish(run.Launch(TRK_DEMO_GAME, nullptr, "x11", x11_environment(scratch)), 60);
    EXPECT_FALSE(second.timed_out);
    EXPECT_EQ(second.exit_code, 0) << second.stderr_text;
    EXPECT_EQ(second.stderr_text.find(kQuestion), std::string::npos) << "the second start asked too";
    ASSERT_TRUE(window_exists(box)) << "the question went away";
    expect_question_window(box);
    click_cancel(geometry_of(box));
    RunResult r = run.Finish(first, kTimeout);
    EXPECT_FALSE(r.timed_out) << r.stderr_text;
    EXPECT_EQ(r.exit_code, 0) << r.stderr_text;
    EXPECT_NE(r.boxes.find(std::string(kQuestion) + "。 -> 2"), std::string::npos) << r.boxes;
    EXPECT_EQ(compare_with_golden(run.capture("title"), std::string(TRK_GOLDEN_DIR) + "/e2e/title.png"), "");
}

}  // namespace
}  // namespace trk_e2e
