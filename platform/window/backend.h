#pragma once
// What the window layer needs from a windowing system: native windows, events and a place to put
// the composed picture. The SDL backend is the real one (SDL's dummy and offscreen drivers serve
// headless runs); tests install their own.
#include <SDL_events.h>

#include <cstdint>
#include <memory>
#include <string>

namespace pf::window {

struct DesktopInfo {
    int width = 1920;
    int height = 1080;
    int bits_per_pixel = 32;
    int refresh = 60;
};

enum class ShowState { Hidden, Normal, Minimized };

// Everything a native window shows, applied as a whole whenever it changes.
struct NativeState {
    std::string title;
    int x = 0, y = 0;
    int width = 640, height = 480;  // the canvas size in window mode
    ShowState show = ShowState::Hidden;
    bool fullscreen = false;
    bool topmost = false;
    // The native window this one stays above and is modal for (0: none); drivers without the
    // notion ignore it.
    std::uint32_t modal_for = 0;
};

class Backend {
public:
    virtual ~Backend() = default;
    // A person can answer message boxes (false for the dummy and offscreen drivers and in tests).
    virtual bool interactive() const = 0;
    virtual DesktopInfo desktop() const = 0;
    // Reads the desktop's figures again after the window system reported a display change;
    // true when they differ from the ones held before.
    virtual bool refresh_desktop() = 0;
    // Returns a native window id (non-zero), or 0 on failure.
    virtual std::uint32_t open_window(const NativeState& state) = 0;
    virtual void close_window(std::uint32_t id) = 0;
    virtual void apply(std::uint32_t id, const NativeState& state) = 0;
    virtual void raise(std::uint32_t id) = 0;
    virtual void set_icon(std::uint32_t id, const std::uint32_t* argb, int width, int height) = 0;
    // The window's drawable size in pixels (the letterbox is fitted into it).
    virtual void drawable_size(std::uint32_t id, int* width, int* height) const = 0;
    // Shows a composed A8R8G8B8 canvas, scaled into the drawable area with its aspect kept.
    virtual void present(std::uint32_t id, const std::uint32_t* pixels, int width, int height) = 0;
    // The next event, if any. Window events carry the native id in `window.windowID`.
    virtual bool poll_event(SDL_Event* event) = 0;
    // Blocks until an event may be waiting, `wake` is called, or the time-out passes.
    virtual void wait_event(int timeout_ms) = 0;
    // Wakes a thread blocked in wait_event; callable from any thread.
    virtual void wake() = 0;
    // The pointer position in desktop coordinates.
    virtual void cursor_position(int* x, int* y) const = 0;
    // Where the window's drawable area starts on the desktop, as the window system has it (the
    // user may have moved it; in full screen the display's origin).
    virtual void window_position(std::uint32_t id, int* x, int* y) const = 0;
};

// Starts SDL video as the backend unless one is installed. False when it cannot start, with SDL's
// message in `error`: the program then has no display to run on.
bool open_display(std::string* error);
// Writes the error of a failed open_display to stderr.
void report_no_display(const std::string& error);
// A backend is installed or open already (asking for one does not open the display).
bool display_open();
// Installs the backend; null restores the default (SDL video, opened on first use).
void set_backend(std::unique_ptr<Backend> backend);
// The installed backend, SDL video when none is. Without a display the process ends with status 1
// after report_no_display.
Backend& backend();

}  // namespace pf::window
