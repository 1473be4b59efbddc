#pragma once
// A windowing system without a screen, for tests: events are injected, window changes and presented
// canvases are recorded. Thread-safe.
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/window/backend.h"

namespace pf::window {

class FakeBackend : public Backend {
public:
    struct Canvas {
        std::vector<std::uint32_t> pixels;
        int width = 0;
        int height = 0;
    };

    bool interactive() const override;
    DesktopInfo desktop() const override;
    bool refresh_desktop() override;
    std::uint32_t open_window(const NativeState& state) override;
    void close_window(std::uint32_t id) override;
    void apply(std::uint32_t id, const NativeState& state) override;
    void raise(std::uint32_t id) override;
    void set_icon(std::uint32_t id, const std::uint32_t* argb, int width, int height) override;
    void drawable_size(std::uint32_t id, int* width, int* height) const override;
    void present(std::uint32_t id, const std::uint32_t* pixels, int width, int height) override;
    bool poll_event(SDL_Event* event) override;
    void wait_event(int timeout_ms) override;
    void wake() override;
    void cursor_position(int* x, int* y) const override;
    void window_position(std::uint32_t id, int* x, int* y) const override;

    // Test controls.
    void set_desktop(const DesktopInfo& info);
    void set_interactive(bool on);
    // The drawable size reported for every window (0 x 0: the canvas size, no scaling).
    void set_drawable_size(int width, int height);
    // The pointer on the desktop, and a window moved by the user (its record does not follow).
    void set_cursor_position(int x, int y);
    void move_window(std::uint32_t id, int x, int y);
    void inject(const SDL_Event& event);
    // Called by wait_event when no event is queued: a test drives modal loops from here. Without it
    // an idle modal loop is a test fault, reported through `idle_overrun` after many idle waits.
    void set_idle(std::function<void()> idle);
    int idle_overrun() const;
    // Every apply/raise/open/close as one line of text, oldest first.
    std::vector<std::string> calls() const;
    void clear_calls();
    NativeState state(std::uint32_t id) const;
    bool is_open(std::uint32_t id) const;
    Canvas last_canvas(std::uint32_t id) const;
    int present_count(std::uint32_t id) const;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    DesktopInfo desktop_;
    bool desktop_changed_ = false;  // set_desktop since the last refresh
    bool interactive_ = false;
    int drawable_w_ = 0, drawable_h_ = 0;
    int cursor_x_ = 0, cursor_y_ = 0;
    std::map<std::uint32_t, std::pair<int, int>> moved_;  // windows the user moved
    std::uint32_t next_id_ = 1;
    std::map<std::uint32_t, NativeState> windows_;
    std::map<std::uint32_t, Canvas> canvases_;
    std::map<std::uint32_t, int> presents_;
    std::deque<SDL_Event> events_;
    std::vector<std::string> calls_;
    std::function<void()> idle_;
    int idle_waits_ = 0;
    bool woken_ = false;
};

// Installs a fresh fake backend and returns it (owned by the layer until the next set_backend).
FakeBackend& use_fake_backend();

}  // namespace pf::window
