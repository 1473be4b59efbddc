/*
 * Drives real windows through SDL: it opens them, brings them to a requested state, shows finished
 * pictures in them and delivers events. Each window is kept under its SDL id with its renderer,
 * its texture and the state last applied, and later changes are worked out against that state. The
 * window map is used without a lock, so the calls that touch it belong on one thread. Desktop data
 * and window positions are cached under mutex_ for readers on other threads, and wake() ends a
 * wait from any thread.
 */
#include "platform/window/sdl_backend.h"

#include <cstring>

#include "platform/window/translate.h"

namespace pf::window {

// The hints come before SDL_InitSubSystem because the video driver reads some of them while
// starting. Returns null when SDL cannot start.
std::unique_ptr<SdlBackend> SdlBackend::create() {
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // The end-of-session signals are the program's own (SetConsoleCtrlHandler), not SDL_QUIT.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The picture is composed in software already: presenting it through SDL's software renderer
    // into the window surface needs no GL stack (far less memory, no GL worker threads woken by
    // every present). The environment's SDL_RENDER_DRIVER still wins.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    // Keeps SDL from backing the window surface with an accelerated texture, which would bring the
    // GL stack back in.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return nullptr;
    std::unique_ptr<SdlBackend> b(new SdlBackend);
    const char* driver = SDL_GetCurrentVideoDriver();
    // These two drivers have no screen or user input; wait_event and wake then use a condition
    // variable instead of SDL's event queue.
    b->interactive_ = driver && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0;
    // An event type of our own lets poll_event tell wake-ups from real events.
    b->wake_event_ = SDL_RegisterEvents(1);
    read_desktop(0, b->desktop_);
    return b;
}

// Leaves `out` untouched when SDL cannot read the mode, so earlier values survive.
bool SdlBackend::read_desktop(int display, DesktopInfo& out) {
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(display, &mode) != 0) return false;
    out.width = mode.w;
    out.height = mode.h;
    // SDL calls a 32-bit X visual "24 bits"; the bytes per pixel tell the truth.
    out.bits_per_pixel = SDL_BYTESPERPIXEL(mode.format) * 8;
    // An unknown pixel format has 0 bytes per pixel; assume 32 bits then. A missing refresh rate
    // likewise becomes 60.
    if (out.bits_per_pixel == 0) out.bits_per_pixel = 32;
    out.refresh = mode.refresh_rate > 0 ? mode.refresh_rate : 60;
    return true;
}

SdlBackend::~SdlBackend() {
    // Textures belong to their renderer and renderers to their window, so they are destroyed from
    // the inside out.
    for (auto& [id, n] : windows_) {
        if (n.texture) SDL_DestroyTexture(n.texture);
        if (n.renderer) SDL_DestroyRenderer(n.renderer);
        if (n.window) SDL_DestroyWindow(n.window);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

bool SdlBackend::interactive() const { return interactive_; }

bool SdlBackend::refresh_desktop() {
    // The display that shows the first window (the main window), else the first display.
    int display = windows_.empty() ? 0 : SDL_GetWindowDisplayIndex(windows_.begin()->second.window);
    DesktopInfo now;
    // If the window's display cannot be read, the first display is tried before giving up.
    if (!read_desktop(display < 0 ? 0 : display, now) && !read_desktop(0, now)) return false;
    std::lock_guard lock(mutex_);
    // Only size and depth count as a change; a new refresh rate is stored but not reported.
    const bool changed = now.width != desktop_.width || now.height != desktop_.height ||
                         now.bits_per_pixel != desktop_.bits_per_pixel;
    desktop_ = now;
    return changed;
}

DesktopInfo SdlBackend::desktop() const {
    std::lock_guard lock(mutex_);
    return desktop_;
}

SdlBackend::Native* SdlBackend::find(std::uint32_t id) {
    auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : &it->second;
}

const SdlBackend::Native* SdlBackend::find(std::uint32_t id) const {
    auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : &it->second;
}

// The window is created hidden so that title, size and position are in place before apply() shows
// it. Returns 0 on failure, which SDL never uses as a window id.
std::uint32_t SdlBackend::open_window(const NativeState& state) {
    Native n;
    n.window = SDL_CreateWindow(state.title.c_str(), state.x, state.y, state.width, state.height, SDL_WINDOW_HIDDEN);
    if (!n.window) return 0;
    n.renderer = SDL_CreateRenderer(n.window, -1, 0);
    // If the preferred driver gives no renderer, ask for the software one explicitly.
    if (!n.renderer) n.renderer = SDL_CreateRenderer(n.window, -1, SDL_RENDERER_SOFTWARE);
    if (!n.renderer) {
        SDL_DestroyWindow(n.window);
        return 0;
    }
    // SDL reads this hint when a texture is created, so it has to be set before present() makes
    // the first one.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    const std::uint32_t id = SDL_GetWindowID(n.window);
    windows_[id] = n;
    apply(id, state);
    return id;
}

void SdlBackend::close_window(std::uint32_t id) {
    Native* n = find(id);
    if (!n) return;
    if (n->texture) SDL_DestroyTexture(n->texture);
    SDL_DestroyRenderer(n->renderer);
    SDL_DestroyWindow(n->window);
    windows_.erase(id);
    std::lock_guard lock(mutex_);
    positions_.erase(id);
}

// Passes on only what differs from the last applied state, so repeating a state does not move or
// resize the window again. Unknown ids are ignored.
void SdlBackend::apply(std::uint32_t id, const NativeState& s) {
    Native* n = find(id);
    if (!n) return;
    const NativeState old = n->state;
    // True for a new window, whose stored state is still the default, and makes every setting go
    // through once. It holds again as long as the stored title is empty and the window hidden.
    const bool first = n->state.title.empty() && old.show == ShowState::Hidden;
    if (first || s.title != old.title) SDL_SetWindowTitle(n->window, s.title.c_str());
    if (s.fullscreen != old.fullscreen || first)
        SDL_SetWindowFullscreen(n->window, s.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    // Comes after the fullscreen switch, since size and position apply to a windowed window. While
    // fullscreen, they are not sent.
    if (!s.fullscreen) {
        if (first || s.width != old.width || s.height != old.height) SDL_SetWindowSize(n->window, s.width, s.height);
        if (first || s.x != old.x || s.y != old.y) SDL_SetWindowPosition(n->window, s.x, s.y);
    }
    if (first || s.topmost != old.topmost) SDL_SetWindowAlwaysOnTop(n->window, s.topmost ? SDL_TRUE : SDL_FALSE);
    if (s.modal_for != 0 && (first || s.modal_for != old.modal_for)) {
        // X11 has it; the other drivers answer with an error, and the box stays topmost anyway.
        if (Native* parent = find(s.modal_for)) SDL_SetWindowModalFor(n->window, parent->window);
    }
    if (first || s.show != old.show) {
        switch (s.show) {
        case ShowState::Hidden: SDL_HideWindow(n->window); break;
        case ShowState::Normal:
            SDL_ShowWindow(n->window);
            if (old.show == ShowState::Minimized) SDL_RestoreWindow(n->window);
            break;
        case ShowState::Minimized:
            SDL_ShowWindow(n->window);
            SDL_MinimizeWindow(n->window);
            break;
        }
    }
    n->state = s;
    // Record the position at once, without waiting for a move event.
    note_position(id, n->window);
}

void SdlBackend::raise(std::uint32_t id) {
    if (Native* n = find(id)) SDL_RaiseWindow(n->window);
}

// `argb` is read only during the call: the surface wraps the caller's pixels without copying, and
// SDL_SetWindowIcon makes its own copy.
void SdlBackend::set_icon(std::uint32_t id, const std::uint32_t* argb, int width, int height) {
    Native* n = find(id);
    if (!n || !argb || width <= 0 || height <= 0) return;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(argb), width, height, 32,
                                                        width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return;
    SDL_SetWindowIcon(n->window, s);
    SDL_FreeSurface(s);
}

void SdlBackend::drawable_size(std::uint32_t id, int* width, int* height) const {
    const Native* n = find(id);
    *width = *height = 0;
    if (n) SDL_GetRendererOutputSize(n->renderer, width, height);
}

// `pixels` must hold width * height words in tightly packed rows. The texture is kept between
// frames and remade only when the picture size changes.
void SdlBackend::present(std::uint32_t id, const std::uint32_t* pixels, int width, int height) {
    Native* n = find(id);
    if (!n) return;
    if (!n->texture || n->tex_w != width || n->tex_h != height) {
        if (n->texture) SDL_DestroyTexture(n->texture);
        n->texture =
            SDL_CreateTexture(n->renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
        n->tex_w = width;
        n->tex_h = height;
        // The texture stays null after a failure, so the next frame tries again.
        if (!n->texture) return;
    }
    SDL_UpdateTexture(n->texture, nullptr, pixels, width * 4);
    int dw = 0, dh = 0;
    SDL_GetRendererOutputSize(n->renderer, &dw, &dh);
    const IntRect box = letterbox(width, height, dw, dh);
    const SDL_Rect dst{box.x, box.y, box.w, box.h};
    // Clearing to black fills the bars the picture leaves uncovered; without it they could show
    // old contents.
    SDL_SetRenderDrawColor(n->renderer, 0, 0, 0, 255);
    SDL_RenderClear(n->renderer);
    SDL_RenderCopy(n->renderer, n->texture, nullptr, &dst);
    SDL_RenderPresent(n->renderer);
    // Start-up draws its progress dialog before any loop runs: keep the window system answered.
    SDL_PumpEvents();
}

// Skips wake events and refreshes the cached position on a move before handing the event out.
// False means the queue is empty.
bool SdlBackend::poll_event(SDL_Event* event) {
    while (SDL_PollEvent(event)) {
        if (event->type == SDL_WINDOWEVENT && event->window.event == SDL_WINDOWEVENT_MOVED)
            if (Native* n = find(event->window.windowID)) note_position(event->window.windowID, n->window);
        if (event->type != wake_event_) return true;
    }
    return false;
}

void SdlBackend::wait_event(int timeout_ms) {
    if (interactive_) {
        // With a null event pointer SDL leaves the event in its queue, where poll_event then finds
        // it.
        SDL_WaitEventTimeout(nullptr, timeout_ms);
        return;
    }
    std::unique_lock lock(wait_mutex_);
    // The flag keeps a wake that came before the wait: the predicate is then true at once and no
    // time is lost.
    wait_signal_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return woken_; });
    woken_ = false;
}

void SdlBackend::wake() {
    {
        std::lock_guard lock(wait_mutex_);
        woken_ = true;
    }
    // Both modes set the flag and notify; an interactive driver also needs an event, as wait_event
    // sleeps inside SDL there.
    wait_signal_.notify_all();
    if (!interactive_) return;
    SDL_Event e{};
    e.type = wake_event_;
    SDL_PushEvent(&e);
}

void SdlBackend::cursor_position(int* x, int* y) const { SDL_GetGlobalMouseState(x, y); }

// Answers from the cache instead of asking SDL, so threads other than the UI thread can call it.
// Unknown ids give 0, 0.
void SdlBackend::window_position(std::uint32_t id, int* x, int* y) const {
    std::lock_guard lock(mutex_);
    auto it = positions_.find(id);
    *x = it != positions_.end() ? it->second.x : 0;
    *y = it != positions_.end() ? it->second.y : 0;
}

// SDL is asked before the lock is taken, so readers never wait on the window system.
void SdlBackend::note_position(std::uint32_t id, SDL_Window* window) {
    SDL_Point p{0, 0};
    SDL_GetWindowPosition(window, &p.x, &p.y);
    std::lock_guard lock(mutex_);
    positions_[id] = p;
}

}  // namespace pf::window
