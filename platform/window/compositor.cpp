/*
 * Builds a software picture for native windows on the UI thread and hands it to the backend.
 * compositor_frame pulls the newest game frame, from the installed source or else the mailbox,
 * then walks the window table and composes the windows that are due: the game frame or a plain
 * fill first, the UI over it. Other threads take part by marking a surface dirty and waking the
 * queue. g_mutex guards the shared frame, the source and the surface map; it is not recursive, so
 * window table lookups, the source call, ui_draw and the present run outside it.
 */
#include "platform/window/compositor.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>

#include "platform/gfx/frame_mailbox.h"
#include "platform/window/backend.h"
#include "platform/window/menu.h"
#include "platform/window/png_writer.h"
#include "platform/window/queue.h"
#include "platform/window/ui_layer.h"
#include "platform/window/window_state.h"

namespace pf::window {

namespace {

using Clock = std::chrono::steady_clock;

struct Surface {
    std::vector<std::uint32_t> canvas;
    int width = 0;
    int height = 0;
    std::atomic<bool> dirty{true};  // set from any thread
    unsigned menu_revision = 0;
    Clock::time_point last_present{};
    std::vector<std::uint32_t> presented;  // the canvas as presented last, when kept
};

std::mutex g_mutex;  // guards the source and the surfaces' bookkeeping
FrameSource g_source;
std::map<HWND, Surface> g_surfaces;
std::vector<std::uint32_t> g_frame(640 * 480, 0xFF000000u);
int g_frame_w = 640, g_frame_h = 480;
bool g_frame_new = false;
std::atomic<bool> g_keep_presented{false};
std::atomic<unsigned long long> g_presents{0};

// Presents are paced to the display's refresh (60 Hz where it does not say).
Clock::duration frame_interval() {
    // At 144 Hz this gives 6944 microseconds; a refresh of 0 falls outside 24 to 500 and gives
    // 16666. The static keeps the first answer, so a later change of display is not picked up.
    static const Clock::duration interval = [] {
        const int hz = backend().desktop().refresh;
        return Clock::duration(std::chrono::microseconds(1000000 / (hz >= 24 && hz <= 500 ? hz : 60)));
    }();
    return interval;
}

// The render thread's newest frame from the process's mailbox.
bool take_from_mailbox(std::vector<std::uint32_t>& pixels, int& w, int& h) {
    static const bool wake_installed = [] {
        gfx::default_frame_mailbox().set_wake([](void*) { queue_wake(); }, nullptr);
        return true;
    }();
    (void)wake_installed;
    const gfx::Frame* f = gfx::default_frame_mailbox().take_newest();
    if (!f || f->width <= 0 || f->height <= 0) return false;
    pixels.resize(std::size_t(f->width) * std::size_t(f->height));
    // The back buffer is X8R8G8B8: its top byte means nothing.
    for (std::size_t i = 0; i < pixels.size() && i < f->pixels.size(); ++i) pixels[i] = f->pixels[i] | 0xFF000000u;
    w = f->width;
    h = f->height;
    return true;
}

// An installed source replaces the mailbox altogether. It is copied under the lock and called
// without it, so a slow source holds up no other thread waiting for g_mutex.
void pull_frame() {
    FrameSource source;
    {
        std::lock_guard lock(g_mutex);
        source = g_source;
    }
    if (!source) {
        // The mailbox's frame is copied straight over the last one: one frame's storage, not two.
        std::lock_guard lock(g_mutex);
        if (take_from_mailbox(g_frame, g_frame_w, g_frame_h)) g_frame_new = true;
        return;
    }
    std::vector<std::uint32_t> pixels;
    int w = 0, h = 0;
    // A buffer shorter than its claimed size is dropped and the last frame stays, as blit_frame
    // relies on the size.
    if (!source(pixels, w, h) || w <= 0 || h <= 0 || pixels.size() < std::size_t(w) * std::size_t(h)) return;
    std::lock_guard lock(g_mutex);
    g_frame = std::move(pixels);
    g_frame_w = w;
    g_frame_h = h;
    g_frame_new = true;
}

// Copies the frame unscaled to the top left of the client area, cropped to it, over black. With
// client_top 20, frame row 0 lands on canvas row 20. The height is also held to the rows left
// below client_top, or a canvas too short for the client area would be written past its end.
void blit_frame(Surface& s, const Layout& l) {
    std::fill(s.canvas.begin(), s.canvas.end(), 0xFF000000u);
    std::lock_guard lock(g_mutex);
    const int w = std::min(g_frame_w, l.client_w);
    const int h = std::min(g_frame_h, std::min(l.client_h, s.height - l.client_top));
    for (int y = 0; y < h; ++y) {
        const std::uint32_t* src = g_frame.data() + std::size_t(y) * std::size_t(g_frame_w);
        std::uint32_t* dst = s.canvas.data() + std::size_t(y + l.client_top) * std::size_t(s.width);
        std::copy(src, src + w, dst);
    }
}

void compose(HWND hwnd, const WindowRecord& r, Surface& s) {
    const Layout l = layout_of(r);
    if (s.width != l.canvas_w || s.height != l.canvas_h) {
        s.width = l.canvas_w;
        s.height = l.canvas_h;
        s.canvas.assign(std::size_t(s.width) * std::size_t(s.height), 0xFF000000u);
    }
    if (r.kind == Kind::TopLevel)
        blit_frame(s, l);
    else
        std::fill(s.canvas.begin(), s.canvas.end(), 0xFFF0F0F0u);
    ui_draw(hwnd, r, l, s.canvas.data(), s.width, s.height);
    if (g_keep_presented.load()) {
        std::lock_guard lock(g_mutex);
        s.presented = s.canvas;
    }
}

}  // namespace

void compositor_keep_presented(bool on) { g_keep_presented = on; }

unsigned long long compositor_present_count() { return g_presents.load(std::memory_order_relaxed); }

void set_frame_source(FrameSource source) {
    std::lock_guard lock(g_mutex);
    g_source = std::move(source);
}

namespace {

// A window without a native window of its own (a control, a dialog drawn over its owner) shows
// on the canvas of the first window up its chain that has one.
HWND canvas_showing(HWND hwnd) {
    WindowRecord r;
    // Eight steps bound the walk, so a loop in the parent chain ends in nullptr.
    for (int depth = 0; depth < 8 && table_get(hwnd, &r); ++depth) {
        if (r.native) return hwnd;
        hwnd = r.parent;
    }
    return nullptr;
}

}  // namespace

// Marks the window and the canvas that shows it, as a control's change appears in its owner's
// picture. The [] creates a missing surface, so a window can be marked before its first frame.
void compositor_invalidate(HWND hwnd) {
    const HWND canvas = canvas_showing(hwnd);
    std::lock_guard lock(g_mutex);
    g_surfaces[hwnd].dirty = true;
    if (canvas && canvas != hwnd) g_surfaces[canvas].dirty = true;
}

void compositor_forget(HWND hwnd) {
    ui_forget(hwnd);
    std::lock_guard lock(g_mutex);
    g_surfaces.erase(hwnd);
}

void compositor_reset() {
    ui_reset();
    std::lock_guard lock(g_mutex);
    g_surfaces.clear();
    g_source = nullptr;
    g_frame.assign(640 * 480, 0xFF000000u);
    g_frame_w = 640;
    g_frame_h = 480;
    g_frame_new = false;
}

bool compositor_route_input(HWND hwnd, const SDL_Event& event) {
    WindowRecord r;
    if (!table_get(hwnd, &r)) return false;
    return ui_route_input(hwnd, r, layout_of(r), event);
}

bool compositor_close_request(HWND hwnd) { return ui_close_request(hwnd); }

bool compositor_wants_frame_now() { return ui_wants_frame_now(); }

void compositor_frame() {
    pull_frame();
    // Read before drawing: a menu changed during compose then differs from the stored revision and
    // brings another redraw.
    const unsigned revision = menu_revision();
    const Clock::time_point now = Clock::now();
    bool frame_new;
    {
        std::lock_guard lock(g_mutex);
        frame_new = g_frame_new;
        g_frame_new = false;
    }
    for (HWND hwnd : table_all()) {
        WindowRecord r;
        if (!table_get(hwnd, &r) || r.native == 0 || !r.visible || r.minimized) continue;
        Surface* s;
        {
            std::lock_guard lock(g_mutex);
            // Inserting into a std::map leaves the other elements in place, so this pointer
            // outlives the lock as long as the window's own entry is not erased.
            s = &g_surfaces[hwnd];
        }
        const bool due = s->dirty.load() || frame_new || s->menu_revision != revision || ui_animating(hwnd);
        if (!due) continue;
        if (now - s->last_present < frame_interval()) {
            s->dirty = true;  // shown at the next frame that is due
            continue;
        }
        // Cleared before compose, so an invalidation that arrives while drawing survives for the
        // next frame.
        s->dirty = false;
        s->menu_revision = revision;
        s->last_present = now;
        compose(hwnd, r, *s);
        backend().present(r.native, s->canvas.data(), s->width, s->height);
        g_presents.fetch_add(1, std::memory_order_relaxed);
    }
    ui_after_frame();
}

// Skips the pacing but moves last_present, so the next paced present counts its interval from
// here. A hidden or minimized window returns with its dirty flag still set.
void compositor_present_now(HWND hwnd) {
    compositor_invalidate(hwnd);
    if (!on_ui_thread()) {
        queue_wake();
        return;
    }
    WindowRecord r;
    if (!table_get(hwnd, &r) || r.native == 0 || !r.visible || r.minimized) return;
    Surface* s;
    {
        std::lock_guard lock(g_mutex);
        s = &g_surfaces[hwnd];
    }
    s->dirty = false;
    s->last_present = Clock::now();
    compose(hwnd, r, *s);
    backend().present(r.native, s->canvas.data(), s->width, s->height);
    g_presents.fetch_add(1, std::memory_order_relaxed);
}

// With the UI idle and nothing pending, the wait is one interval, 17 ms at 60 Hz; a dirty surface
// presented 10 ms ago gives 7, and an overdue one the minimum of 1.
int compositor_wait_ms() {
    if (ui_active()) return 5;
    const Clock::duration interval = frame_interval();
    // A present put off by the frame interval is due once the interval has passed.
    std::vector<std::pair<HWND, Clock::time_point>> pending;
    {
        std::lock_guard lock(g_mutex);
        for (const auto& [hwnd, s] : g_surfaces)
            if (s.dirty.load()) pending.emplace_back(hwnd, s.last_present);
    }
    const Clock::time_point now = Clock::now();
    Clock::duration wait = interval;
    for (const auto& [hwnd, last] : pending) {
        WindowRecord r;
        // A surface that cannot be presented keeps its dirty flag; counting it would pin the wait
        // at 1 ms.
        if (!table_get(hwnd, &r) || r.native == 0 || !r.visible || r.minimized) continue;
        wait = std::min(wait, last + interval - now);
    }
    // Rounded up: waking a fraction early would find the interval not yet passed and put the
    // present off again.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
    return ms < 1 ? 1 : int(ms);
}

bool compositor_capture(HWND hwnd, std::vector<std::uint32_t>* pixels, int* width, int* height) {
    std::lock_guard lock(g_mutex);
    auto it = g_surfaces.find(hwnd);
    if (it == g_surfaces.end()) return false;
    // With copies kept, there is nothing to capture until a compose has stored one.
    const std::vector<std::uint32_t>& shown = g_keep_presented.load() ? it->second.presented : it->second.canvas;
    if (shown.empty()) return false;
    *pixels = shown;
    *width = it->second.width;
    *height = it->second.height;
    return true;
}

bool compositor_capture_png(HWND hwnd, const char* path) {
    std::vector<std::uint32_t> pixels;
    int w = 0, h = 0;
    if (!compositor_capture(hwnd, &pixels, &w, &h)) return false;
    return write_png(path, pixels.data(), w, h);
}

}  // namespace pf::window
