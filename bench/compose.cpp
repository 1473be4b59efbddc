// The UI thread's composition of one window picture: the game frame copied into the canvas, the
// menu bar (and optionally an open message box's window) drawn by Dear ImGui through the software
// rasterizer. Presented to the fake backend, so the SDL upload is not part of the figure.
#include <benchmark/benchmark.h>

#include "platform/window/compositor.h"
#include "tests/support/fake_backend.h"
#include "platform/window/menu.h"
#include "platform/window/window.h"

namespace {

using namespace pf;

LRESULT plain_proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

HWND make_main_window() {
    window::reset();
    window::use_fake_backend();
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = plain_proc;
    wc.lpszClassName = "BenchCompose";
    RegisterClassExA(&wc);
    HWND hwnd = CreateWindowExA(0, "BenchCompose", "bench", 0x00CA0000, 0, 0, 640, 480 + kMenuBarHeight, nullptr,
                                nullptr, nullptr, nullptr);
    HMENU bar = CreateMenu();
    const char* names[] = {"游戏(&G)", "画面(&V)", "设定(&O)", "快速保存(&S)", "快速读取(&L)", "帮助(&H)"};
    for (const char* n : names) AppendMenuA(bar, MF_STRING, 1, n);
    SetMenu(hwnd, bar);
    ShowWindow(hwnd, SW_SHOWNORMAL);
    window::set_frame_source([](std::vector<std::uint32_t>& px, int& w, int& h) {
        w = 640;
        h = 480;
        px.assign(640 * 480, 0xFF204060u);
        return true;
    });
    return hwnd;
}

void BM_ComposeWindowWithMenuBar(benchmark::State& state) {
    HWND hwnd = make_main_window();
    window::compositor_present_now(hwnd);  // builds the font atlas once
    for (auto _ : state) window::compositor_present_now(hwnd);
    state.SetItemsProcessed(state.iterations());
    window::reset();
}
BENCHMARK(BM_ComposeWindowWithMenuBar)->Unit(benchmark::kMillisecond);

}  // namespace
