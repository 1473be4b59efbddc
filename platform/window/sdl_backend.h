#pragma once
// The SDL2 windowing backend: one SDL window and renderer per native window, the composed canvas
// uploaded to a streaming texture and drawn letterboxed. Full screen is SDL's desktop full screen;
// the desktop mode is never changed.
#include <SDL.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

#include "platform/window/backend.h"

namespace pf::window {

class SdlBackend : public Backend {
public:
    // Null when SDL's video subsystem does not start.
    static std::unique_ptr<SdlBackend> create();
    ~SdlBackend() override;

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

private:
    struct Native {
        SDL_Window* window = nullptr;
        SDL_Renderer* renderer = nullptr;
        SDL_Texture* texture = nullptr;
        int tex_w = 0, tex_h = 0;
        NativeState state;
    };
    SdlBackend() = default;
    Native* find(std::uint32_t id);
    const Native* find(std::uint32_t id) const;
    // Keeps the window's desktop position where other threads may read it.
    void note_position(std::uint32_t id, SDL_Window* window);
    static bool read_desktop(int display, DesktopInfo& out);

    bool interactive_ = false;
    Uint32 wake_event_ = 0;
    // Without a windowing system nothing but wake() can end a wait: it blocks here instead of in
    // SDL, which would poll every millisecond.
    std::mutex wait_mutex_;
    std::condition_variable wait_signal_;
    bool woken_ = false;
    mutable std::mutex mutex_;  // the desktop figures and window positions, read from any thread
    DesktopInfo desktop_;
    std::map<std::uint32_t, SDL_Point> positions_;
    std::map<std::uint32_t, Native> windows_;  // UI thread only
};

}  // namespace pf::window
