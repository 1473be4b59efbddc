/*
 * Models windows, canvases, the desktop and the pointer as plain in-memory state, guarded by one
 * mutex that each member function takes. Window calls update the maps and append lines to the call
 * log, which a test reads back through the query functions. Events go from inject through a queue
 * to poll_event. When the queue is empty, wait_event either runs the idle callback or sleeps until
 * inject, wake or the timeout ends the wait.
 */
#include "tests/support/fake_backend.h"

#include <chrono>
#include <cstdio>

namespace pf::window {

namespace {
const char* show_name(ShowState s) {
    switch (s) {
    case ShowState::Hidden: return "hidden";
    case ShowState::Normal: return "normal";
    case ShowState::Minimized: return "minimized";
    }
    return "?";
}

std::string describe(const char* what, std::uint32_t id, const NativeState& s) {
    // The title is left out of the text, so an apply that changes only the title logs a line with
    // the same values as the one before. snprintf cuts the line at 255 characters.
    char line[256];
    std::snprintf(line, sizeof line, "%s %u pos=%d,%d size=%dx%d show=%s fullscreen=%d topmost=%d", what,
                  unsigned(id), s.x, s.y, s.width, s.height, show_name(s.show), s.fullscreen ? 1 : 0,
                  s.topmost ? 1 : 0);
    return line;
}
}  // namespace

bool FakeBackend::interactive() const {
    std::lock_guard lock(mutex_);
    return interactive_;
}

DesktopInfo FakeBackend::desktop() const {
    std::lock_guard lock(mutex_);
    return desktop_;
}

bool FakeBackend::refresh_desktop() {
    std::lock_guard lock(mutex_);
    // Reading clears the flag, so one change is reported once and a second call returns false
    // until set_desktop changes something again.
    const bool changed = desktop_changed_;
    desktop_changed_ = false;
    return changed;
}

std::uint32_t FakeBackend::open_window(const NativeState& state) {
    std::lock_guard lock(mutex_);
    // Ids count up from 1 and closing a window does not wind the counter back, so old log lines
    // stay unambiguous.
    const std::uint32_t id = next_id_++;
    windows_[id] = state;
    calls_.push_back(describe("open", id, state));
    return id;
}

void FakeBackend::close_window(std::uint32_t id) {
    std::lock_guard lock(mutex_);
    // The canvas and present count are kept, so a test can still inspect them after the close.
    windows_.erase(id);
    moved_.erase(id);
    calls_.push_back("close " + std::to_string(id));
}

void FakeBackend::apply(std::uint32_t id, const NativeState& state) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(id);
    // An unknown or closed id is ignored and leaves no line in the log.
    if (it == windows_.end()) return;
    // Compared before the record is overwritten below; repeating an identical state logs nothing.
    const bool same = it->second.title == state.title && it->second.x == state.x && it->second.y == state.y &&
                      it->second.width == state.width && it->second.height == state.height &&
                      it->second.show == state.show && it->second.fullscreen == state.fullscreen &&
                      it->second.topmost == state.topmost;
    // Only a state with a new position overrides a move by the user. With the record at 10,10 and
    // the user at 50,60, applying 10,10 again still reports 50,60, while applying 20,10 reports
    // 20,10.
    if (it->second.x != state.x || it->second.y != state.y) moved_.erase(id);
    it->second = state;
    if (!same) calls_.push_back(describe("apply", id, state));
}

void FakeBackend::raise(std::uint32_t id) {
    std::lock_guard lock(mutex_);
    calls_.push_back("raise " + std::to_string(id));
}

void FakeBackend::set_icon(std::uint32_t id, const std::uint32_t*, int width, int height) {
    std::lock_guard lock(mutex_);
    calls_.push_back("icon " + std::to_string(id) + " " + std::to_string(width) + "x" + std::to_string(height));
}

void FakeBackend::drawable_size(std::uint32_t id, int* width, int* height) const {
    std::lock_guard lock(mutex_);
    *width = drawable_w_;
    *height = drawable_h_;
    // A fixed size counts only when both sides are positive, and then it is given even for an
    // unknown id. Otherwise the values just stored are replaced below.
    if (drawable_w_ > 0 && drawable_h_ > 0) return;
    auto it = windows_.find(id);
    if (it == windows_.end()) {
        *width = *height = 0;
        return;
    }
    if (it->second.fullscreen) {
        *width = desktop_.width;
        *height = desktop_.height;
    } else {
        *width = it->second.width;
        *height = it->second.height;
    }
}

void FakeBackend::present(std::uint32_t id, const std::uint32_t* pixels, int width, int height) {
    std::lock_guard lock(mutex_);
    Canvas& c = canvases_[id];
    // Copies width * height pixels with no gap between rows, so the record does not depend on the
    // caller's buffer afterwards. Neither size may be negative, as both are converted to an
    // unsigned type.
    c.pixels.assign(pixels, pixels + std::size_t(width) * std::size_t(height));
    c.width = width;
    c.height = height;
    ++presents_[id];
}

bool FakeBackend::poll_event(SDL_Event* event) {
    std::lock_guard lock(mutex_);
    if (events_.empty()) return false;
    *event = events_.front();
    events_.pop_front();
    // Taking an event restarts the count, so idle_overrun tells the idle waits since the last
    // event taken.
    idle_waits_ = 0;
    return true;
}

void FakeBackend::wait_event(int timeout_ms) {
    // The callback is copied under the lock but run after its release. It may call inject or other
    // members, and these would deadlock on the non-recursive mutex if it were still held.
    std::function<void()> idle;
    {
        std::unique_lock lock(mutex_);
        if (!events_.empty()) return;
        idle = idle_;
        if (!idle) {
            ++idle_waits_;
            // The wait releases the mutex while asleep. Testing woken_ means a wake that came
            // before the wait still ends it at once.
            changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return woken_ || !events_.empty(); });
            // Uses up the wake, so that it ends one wait and not the following ones too.
            woken_ = false;
            return;
        }
    }
    idle();
}

void FakeBackend::wake() {
    std::lock_guard lock(mutex_);
    woken_ = true;
    changed_.notify_all();
}

void FakeBackend::cursor_position(int* x, int* y) const {
    std::lock_guard lock(mutex_);
    *x = cursor_x_;
    *y = cursor_y_;
}

void FakeBackend::window_position(std::uint32_t id, int* x, int* y) const {
    std::lock_guard lock(mutex_);
    *x = *y = 0;
    auto it = windows_.find(id);
    // An unknown id and a fullscreen window both report 0,0.
    if (it == windows_.end() || it->second.fullscreen) return;
    auto moved = moved_.find(id);
    *x = moved != moved_.end() ? moved->second.first : it->second.x;
    *y = moved != moved_.end() ? moved->second.second : it->second.y;
}

void FakeBackend::set_cursor_position(int x, int y) {
    std::lock_guard lock(mutex_);
    cursor_x_ = x;
    cursor_y_ = y;
}

void FakeBackend::move_window(std::uint32_t id, int x, int y) {
    std::lock_guard lock(mutex_);
    moved_[id] = {x, y};
}

void FakeBackend::set_desktop(const DesktopInfo& info) {
    std::lock_guard lock(mutex_);
    // Changes add up until refresh_desktop: going from 800x600 to 1024x768 and back still counts
    // as one. The comparison needs the old desktop_, so it comes before the assignment.
    desktop_changed_ = desktop_changed_ || info.width != desktop_.width || info.height != desktop_.height ||
                       info.bits_per_pixel != desktop_.bits_per_pixel;
    desktop_ = info;
}

void FakeBackend::set_interactive(bool on) {
    std::lock_guard lock(mutex_);
    interactive_ = on;
}

void FakeBackend::set_drawable_size(int width, int height) {
    std::lock_guard lock(mutex_);
    drawable_w_ = width;
    drawable_h_ = height;
}

void FakeBackend::inject(const SDL_Event& event) {
    std::lock_guard lock(mutex_);
    events_.push_back(event);
    changed_.notify_all();
}

void FakeBackend::set_idle(std::function<void()> idle) {
    std::lock_guard lock(mutex_);
    idle_ = std::move(idle);
}

int FakeBackend::idle_overrun() const {
    std::lock_guard lock(mutex_);
    return idle_waits_;
}

std::vector<std::string> FakeBackend::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void FakeBackend::clear_calls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

NativeState FakeBackend::state(std::uint32_t id) const {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(id);
    // An unknown id gives a default state; is_open tells the two cases apart.
    return it == windows_.end() ? NativeState{} : it->second;
}

bool FakeBackend::is_open(std::uint32_t id) const {
    std::lock_guard lock(mutex_);
    return windows_.count(id) != 0;
}

FakeBackend::Canvas FakeBackend::last_canvas(std::uint32_t id) const {
    std::lock_guard lock(mutex_);
    auto it = canvases_.find(id);
    return it == canvases_.end() ? Canvas{} : it->second;
}

int FakeBackend::present_count(std::uint32_t id) const {
    std::lock_guard lock(mutex_);
    auto it = presents_.find(id);
    return it == presents_.end() ? 0 : it->second;
}

FakeBackend& use_fake_backend() {
    auto fake = std::make_unique<FakeBackend>();
    // Taken before the move leaves `fake` empty; the object itself stays at the same address.
    FakeBackend& ref = *fake;
    set_backend(std::move(fake));
    return ref;
}

}  // namespace pf::window
