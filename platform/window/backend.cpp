#include "platform/window/backend.h"

#include <SDL_error.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/window/sdl_backend.h"
#include "platform/window/test_driver.h"

namespace pf::window {

namespace {
std::mutex g_mutex;
std::unique_ptr<Backend> g_backend;

// Caller holds g_mutex.
bool open_sdl(std::string* error) {
    if (g_backend) return true;
    // End-to-end tests play an input script against the program from here on.
    start_test_driver_from_environment();
    g_backend = SdlBackend::create();
    if (g_backend) return true;
    if (error) *error = SDL_GetError();
    return false;
}
}  // namespace

bool open_display(std::string* error) {
    std::lock_guard lock(g_mutex);
    return open_sdl(error);
}

bool display_open() {
    std::lock_guard lock(g_mutex);
    return g_backend != nullptr;
}

void set_backend(std::unique_ptr<Backend> backend) {
    std::lock_guard lock(g_mutex);
    g_backend = std::move(backend);
}

Backend& backend() {
    std::unique_lock lock(g_mutex);
    std::string error;
    if (open_sdl(&error)) return *g_backend;
    // A window call without a display has no one to show anything to: stop rather than run unseen.
    lock.unlock();
    report_no_display(error);
    std::exit(1);
}

void report_no_display(const std::string& error) {
    std::fprintf(stderr, "trk: cannot open the display: %s\n", error.empty() ? "unknown error" : error.c_str());
}

}  // namespace pf::window
