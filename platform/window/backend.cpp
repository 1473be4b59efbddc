#include "platform/window/backend.h"

#include <mutex>

#include "platform/window/fake_backend.h"
#include "platform/window/sdl_backend.h"
#include "platform/window/test_driver.h"

namespace pf::window {

namespace {
std::mutex g_mutex;
std::unique_ptr<Backend> g_backend;

std::unique_ptr<Backend> make_default() {
    // End-to-end tests play an input script against the program from here on.
    start_test_driver_from_environment();
    if (auto sdl = SdlBackend::create()) return sdl;
    // No video driver: run headless, as the tests' fake does.
    return std::make_unique<FakeBackend>();
}
}  // namespace

void set_backend(std::unique_ptr<Backend> backend) {
    std::lock_guard lock(g_mutex);
    g_backend = std::move(backend);
}

Backend& backend() {
    std::lock_guard lock(g_mutex);
    if (!g_backend) g_backend = make_default();
    return *g_backend;
}

}  // namespace pf::window
