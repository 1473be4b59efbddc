// The program on a small game whose script puts a background and a character on the screen: the
// frames it presents show them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/main_window.h"
#include "core/window_proc.h"
#include "app/winmain.h"
#include "platform/gfx/frame_mailbox.h"
#include "platform/registry/registry.h"
#include "platform/window/message_box.h"
#include "platform/window/messages.h"
#include "platform/window/window.h"
#include "tests/support/temp_dir.h"
#include "tools/lib/asm.h"
#include "tools/lib/install.h"
#include "tools/lib/pac.h"
#include "tools/lib/tim2_writer.h"

namespace {

using trk_test::ScopedCwd;
using trk_test::ScopedEnv;
using trk_test::TempDir;


constexpr u32 kBackground = 0x3060C0;  // R 0x30, G 0x60, B 0xC0
constexpr u32 kCharacter = 0xF0D020;

// An ASSERT_* macro can only be used in a function returning void, so a failed encode is recorded
// with EXPECT_TRUE and whatever is in `out` is still returned.
std::vector<u8> solid_picture(u32 w, u32 h, u32 rgb) {
    trk_tools::RgbaImage img{w, h, {}};
    // Splits 0xRRGGBB into bytes in R, G, B, A order: 0x3060C0 becomes 0x30, 0x60, 0xC0, 255, with
    // alpha 255 making it opaque.
    for (u32 i = 0; i < w * h; ++i) img.rgba.insert(img.rgba.end(), {u8(rgb >> 16), u8(rgb >> 8), u8(rgb), 255});
    std::vector<u8> out;
    std::string error;
    EXPECT_TRUE(trk_tools::tim2_encode(img, 32, out, error)) << error;
    return out;
}

void make_game(const TempDir& game) {
    std::vector<u8> script;
    trk_tools::ScriptError error;
    // Layer 2 puts picture 2 at (200, 100) with size 120 x 300, so it covers x 200 to 319 and y
    // 100 to 399; the pixels checked in run_until_shown depend on these numbers. The closing loop
    // keeps the script running, so the scene stays up until the window is closed.
    const char* source =
        ".label 0 start\n"
        "start: VBLOAD #1, #1\n"
        "VBLOAD #2, #2\n"
        "LAYER #0, #0, #0, #640, #480, #1, #0, #0\n"
        "LAYER #2, #200, #100, #120, #300, #2, #0, #0\n"
        "FRAME\n"
        "idle: WAIT #100\n"
        "JUMP idle\n";
    ASSERT_TRUE(trk_tools::assemble_script(source, script, error)) << trk_tools::format_script_error(error);
    trk_tools::PacBuilder vis;
    // Both pictures have exactly the size of their LAYER rectangles, so changing one means
    // changing the other.
    ASSERT_TRUE(vis.Add("V00001.EXT", solid_picture(640, 480, kBackground), false)) << vis.error();
    ASSERT_TRUE(vis.Add("V00002.EXT", solid_picture(120, 300, kCharacter), true)) << vis.error();
    ASSERT_TRUE(vis.Write(game.file("pac/vis."))) << vis.error();
    // The script plays no sound or movie, so these entries carry only a few filler bytes; the
    // script archive is the one with real content.
    const struct {
        const char* prefix;
        const char* entry;
        std::vector<u8> data;
    } archives[] = {
        {"pac/tak.", "T00000.BIN", script},
        {"pac/se.", "W00001.WAV", {1, 2, 3}},
        {"pac/snd.", "S00001.WMA", {1, 2, 3}},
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
    ASSERT_TRUE(pf::registry::flush());
}

// Keeps only the newest presented frame.
class LastFrame : public pf::gfx::FrameSink {
public:
    void present(const std::uint32_t* pixels, int width, int height, int pitch, const pf::gfx::PresentInfo&) override {
        // The program presents frames while the watcher thread reads pixels, so both sides take
        // the lock.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pixels.resize(std::size_t(width) * height);
        // `pitch` counts pixels, not bytes, because it is added to a 32-bit pointer. Rows are
        // packed to `width` pixels, dropping any padding, which lets pixel() index with y * 640 +
        // x.
        for (int y = 0; y < height; ++y)
            std::memcpy(&m_pixels[std::size_t(y) * width], pixels + std::size_t(y) * pitch, std::size_t(width) * 4);
        m_width = width;
    }
    u32 pixel(int x, int y) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Until a 640-wide frame has arrived this returns 0xFFFFFFFF, which can't equal a colour
        // masked to 24 bits, and the empty vector is never indexed.
        return m_width == 640 ? m_pixels[std::size_t(y) * 640 + x] & 0xFFFFFF : 0xFFFFFFFFu;
    }

private:
    std::mutex m_mutex;
    std::vector<u32> m_pixels;
    int m_width = 0;
};

// Runs the program in this (forked) process until a presented frame shows the background and the
// character, then closes the window. Exits 0 when they were seen and the program ended normally.
[[noreturn]] void run_until_shown() {
    // Answers each box without a user: rfind with position 0 tests only for a prefix, so the box
    // starting with that text is cancelled and the others get OK.
    pf::set_message_box_hook([&](const pf::MessageBoxCall& call) {
        std::fprintf(stderr, "box: %s | %s\n", call.caption.c_str(), call.text.c_str());
        return call.text.rfind("初回起動もしくは", 0) == 0 ? pf::IDCANCEL : pf::IDOK;
    });
    LastFrame sink;
    pf::gfx::set_frame_sink(&sink);
    std::atomic<bool> shown{false};
    // WinMain occupies this thread until the window closes, so the polling needs its own.
    std::thread watcher([&] {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < limit) {
            // (250, 200) lies inside the character, while (330, 200) is just past its right edge
            // at x 320, so a character drawn too wide or too far right fails.
            if (sink.pixel(10, 10) == kBackground && sink.pixel(250, 200) == kCharacter &&
                sink.pixel(330, 200) == kBackground) {
                shown = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!shown) std::fprintf(stderr, "frame shows %06x %06x\n", sink.pixel(10, 10), sink.pixel(250, 200));
        // Posted on success and on timeout alike; otherwise WinMain would not return after a
        // failed wait.
        pf::PostMessageA(g_main_hwnd, pf::WM_CLOSE, 0, 0);
    });
    const int result = WinMain(nullptr, nullptr, "", pf::SW_SHOWNORMAL);
    watcher.join();
    std::fflush(stderr);
    // _Exit skips static destructors and exit handlers, hence the explicit flush before it. Code 4
    // marks a scene not seen in time; otherwise WinMain's own result decides.
    std::_Exit(shown ? result : 4);
}

TEST(GameScene, ScriptPutsABackgroundAndACharacterOnTheScreen) {
    TempDir home, game;
    // The directories are redirected before make_game installs the game and flushes the registry.
    ScopedEnv config_home{"XDG_CONFIG_HOME", home.path().c_str()};
    ScopedEnv runtime{"XDG_RUNTIME_DIR", home.path().c_str()};
    ScopedEnv video{"SDL_VIDEODRIVER", "dummy"};
    ScopedEnv audio{"SDL_AUDIODRIVER", "dummy"};
    pf::registry::discard_cache();
    make_game(game);
    ScopedCwd cwd(game.path());
    ::testing::FLAGS_gtest_death_test_style = "fast";
    // The fast style forks and runs the statement directly in the child, which inherits the
    // environment, working directory and installed game, while the state WinMain changes stays out
    // of the test process.
    EXPECT_EXIT(run_until_shown(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
