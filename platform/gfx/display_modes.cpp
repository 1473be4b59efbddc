/*
 * Lists the adapter profile's modes as DEVMODEA records and remembers the full-screen mode last
 * asked for, with a mutex around that record and an atomic counter for the failures a test
 * requests.
 */
#include "platform/gfx/display_modes.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/gfx/adapter.h"

namespace pf {

namespace {

std::mutex g_mutex;
DEVMODEA g_current{};
std::atomic<int> g_failures{0};

}  // namespace

BOOL EnumDisplaySettingsA(const char*, DWORD index, DEVMODEA* mode) {
    if (!mode) return FALSE;
    gfx::AdapterProfile profile = gfx::adapter_profile();
    if (index >= profile.modes.size()) return FALSE;
    const gfx::D3DDISPLAYMODE& m = profile.modes[index];
    std::memset(mode, 0, sizeof(*mode));
    mode->dmSize = 148;
    mode->dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
    mode->dmBitsPerPel = 32;
    mode->dmPelsWidth = m.Width;
    mode->dmPelsHeight = m.Height;
    mode->dmDisplayFrequency = m.RefreshRate;
    return TRUE;
}

LONG ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags) {
    int left = g_failures.load();
    // Takes one from the counter without going below 0; a failed exchange reloads left. After
    // fail_mode_changes(2), two calls fail and the third goes through. A failed call leaves
    // g_current alone.
    while (left > 0 && !g_failures.compare_exchange_weak(left, left - 1)) {
    }
    if (left > 0) return DISP_CHANGE_FAILED;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (mode && (flags & CDS_FULLSCREEN)) g_current = *mode;
    else g_current = DEVMODEA{};
    return DISP_CHANGE_SUCCESSFUL;
}

namespace display {

void fail_mode_changes(int count) { g_failures.store(count); }

DEVMODEA current_mode() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_current;
}

}  // namespace display
}  // namespace pf
