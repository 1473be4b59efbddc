/*
 * Holds one process-wide adapter profile and one pending failure per Call kind, all behind a
 * single mutex. Profiles go in and out as copies, so a later change does not reach a copy already
 * taken. An atomic flag lets injected_failure skip the lock until something is injected.
 */
#include "platform/gfx/adapter.h"

#include <atomic>
#include <mutex>

namespace pf::gfx {

namespace {

struct Injection {
    int count = 0;
    HRESULT result = D3D_OK;
};

struct Hooks {
    std::mutex mutex;
    AdapterProfile profile;
    Injection injections[static_cast<int>(Call::Count)];
    std::atomic<bool> any_injection{false};
};

Hooks& hooks() {
    static Hooks h;
    return h;
}

}  // namespace

void set_adapter_profile(const AdapterProfile& profile) {
    Hooks& h = hooks();
    std::lock_guard<std::mutex> lock(h.mutex);
    h.profile = profile;
}

AdapterProfile adapter_profile() {
    Hooks& h = hooks();
    std::lock_guard<std::mutex> lock(h.mutex);
    return h.profile;
}

// Builds a fresh profile, so any earlier customisation is lost; a 640 x 480 desktop yields one
// mode, not a duplicate.
void set_desktop_mode(UINT width, UINT height, UINT refresh) {
    AdapterProfile p;
    p.display_mode = {width, height, refresh, D3DFMT_X8R8G8B8};
    p.modes = {{640, 480, refresh, D3DFMT_X8R8G8B8}};
    if (width != 640 || height != 480) p.modes.push_back(p.display_mode);
    set_adapter_profile(p);
}

void inject_failure(Call call, int count, HRESULT result) {
    Hooks& h = hooks();
    std::lock_guard<std::mutex> lock(h.mutex);
    h.injections[static_cast<int>(call)] = {count, result};
    h.any_injection.store(true, std::memory_order_release);
}

void reset_test_hooks() {
    Hooks& h = hooks();
    std::lock_guard<std::mutex> lock(h.mutex);
    h.profile = AdapterProfile{};
    for (Injection& i : h.injections) i = {};
    h.any_injection.store(false, std::memory_order_release);
}

HRESULT injected_failure(Call call) {
    Hooks& h = hooks();
    if (!h.any_injection.load(std::memory_order_acquire)) return D3D_OK;
    std::lock_guard<std::mutex> lock(h.mutex);
    Injection& i = h.injections[static_cast<int>(call)];
    if (i.count == 0) return D3D_OK;
    // A count of 2 fails two calls and then stops at 0; a negative count is never decremented, so
    // it lasts until reset.
    if (i.count > 0) --i.count;
    return i.result;
}

}  // namespace pf::gfx
