/*
 * Implements the Win32-style resource and device-context calls on top of the registered module and
 * the window backend. Loading looks a picture up in the module and copies it behind a pointer
 * handle, which stays valid until it is destroyed. Window surfaces are kept in a second pair of
 * maps: GetDC opens a DC on a window's bitmap, and ReleaseDC closes it and asks for a repaint.
 * Each group of containers has its own mutex.
 */
#include "platform/window/resources.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <map>
#include <set>

#include "platform/font/gdi.h"
#include "platform/window/backend.h"
#include "platform/window/window_state.h"

namespace pf {

namespace {

// Not owned: the registered module must outlive its use here.
std::atomic<const ResourceModule*> g_module{nullptr};

// Icons, cursors and bitmaps are copies of their resource picture behind a pointer handle; the
// set tells live handles from stale ones.
struct LoadedImage {
    Image image;
};

std::mutex g_images_mutex;
std::set<const void*> g_images;

// Each load makes a separate copy with its own handle, so loading one icon twice needs two
// releases.
void* keep(const Image& image) {
    auto* loaded = new LoadedImage{image};
    std::lock_guard lock(g_images_mutex);
    g_images.insert(loaded);
    return loaded;
}

// The set is asked before the pointer is used, so an unknown handle or a second release gives
// false and is never dereferenced.
bool release(const void* handle) {
    std::lock_guard lock(g_images_mutex);
    if (!g_images.erase(handle)) return false;
    delete static_cast<const LoadedImage*>(handle);
    return true;
}

// The result points into the loaded copy and is valid only until that handle is released.
const Image* image_of(const void* handle) {
    std::lock_guard lock(g_images_mutex);
    if (!g_images.count(handle)) return nullptr;
    return &static_cast<const LoadedImage*>(handle)->image;
}

// Accepts both number forms: MAKEINTRESOURCEA(119) and "#119" give 119. Null and plain names give
// -1, which the loaders treat as not found.
int number_of(const char* name) {
    if (!name) return -1;
    if (IS_INTRESOURCE(name)) return int(reinterpret_cast<std::uintptr_t>(name));
    if (name[0] == '#') return std::atoi(name + 1);
    return -1;
}

// Stand-ins for handles that need no object: the screen DC and the stock objects.
HDC screen_dc() { return reinterpret_cast<HDC>(std::uintptr_t(0x5C000001)); }
HGDIOBJ stock(int index) { return reinterpret_cast<HGDIOBJ>(std::uintptr_t(0x5B000000 + index)); }
HCURSOR arrow_cursor() { return reinterpret_cast<HCURSOR>(std::uintptr_t(0x5A000001)); }

// Windows that keep their own pixels, and the DCs GetDC made on them.
std::mutex g_surfaces_mutex;
std::map<HWND, HBITMAP> g_surfaces;
// Remembers which window each DC was opened for, since ReleaseDC ignores the window it is passed.
std::map<HDC, HWND> g_surface_dcs;

}  // namespace

void set_resource_module(const ResourceModule* module) { g_module.store(module); }
const ResourceModule* resource_module() { return g_module.load(); }

// Gives both number forms one spelling, the one ResourceModule::dialog takes: 119 becomes "#119".
// Null gives an empty string.
std::string resource_key(const char* name) {
    if (!name) return {};
    if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<std::uintptr_t>(name));
    return name;
}

// The same non-null value for every name. It must not be null, because LoadCursorA takes a null
// instance to mean the system cursors.
HINSTANCE GetModuleHandleA(const char*) { return reinterpret_cast<HINSTANCE>(std::uintptr_t(0x400000)); }

HICON LoadIconA(HINSTANCE, const char* name) {
    const ResourceModule* m = resource_module();
    const int id = number_of(name);
    const Image* image = m && id >= 0 ? m->icon(id) : nullptr;
    if (!image) return nullptr;
    return static_cast<HICON>(keep(*image));
}

HCURSOR LoadCursorA(HINSTANCE instance, const char* name) {
    // Only the system arrow exists; the SDL default cursor is that arrow.
    if (!instance && number_of(name) == 32512) return arrow_cursor();
    return nullptr;
}

BOOL DestroyIcon(HICON icon) { return release(icon) ? TRUE : FALSE; }
// The arrow is a fixed value with nothing to free, so it can be destroyed any number of times.
BOOL DestroyCursor(HCURSOR cursor) { return cursor == arrow_cursor() ? TRUE : FALSE; }

HBITMAP LoadBitmapA(HINSTANCE, const char* name) {
    const ResourceModule* m = resource_module();
    const int id = number_of(name);
    const Image* image = m && id >= 0 ? m->bitmap(id) : nullptr;
    if (!image) return nullptr;
    return static_cast<HBITMAP>(keep(*image));
}

int LoadStringA(HINSTANCE, UINT id, char* buffer, int size) {
    const ResourceModule* m = resource_module();
    const char* s = m ? m->string(id) : nullptr;
    if (!s || !buffer || size <= 0) return 0;
    // Leaves room for the terminator: with size 5, "Cancel" is stored as "Canc" and 4 is returned.
    const int n = std::min<int>(size - 1, int(std::strlen(s)));
    std::memcpy(buffer, s, std::size_t(n));
    buffer[n] = 0;
    return n;
}

const Image* icon_image(HICON icon) { return image_of(icon); }
const Image* bitmap_image(HBITMAP bitmap) { return image_of(bitmap); }

void set_window_surface(HWND hwnd, HBITMAP surface) {
    std::lock_guard lock(g_surfaces_mutex);
    if (surface) g_surfaces[hwnd] = surface;
    else g_surfaces.erase(hwnd);
}

// Each call on a window with a surface creates a new DC, to be given back with its own ReleaseDC.
HDC GetDC(HWND hwnd) {
    HBITMAP surface = nullptr;
    {
        std::lock_guard lock(g_surfaces_mutex);
        auto it = g_surfaces.find(hwnd);
        if (it != g_surfaces.end()) surface = it->second;
    }
    if (!surface) return screen_dc();
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, surface);
    std::lock_guard lock(g_surfaces_mutex);
    g_surface_dcs[dc] = hwnd;
    return dc;
}

int ReleaseDC(HWND, HDC dc) {
    if (dc == screen_dc()) return 1;
    HWND painted = nullptr;
    {
        std::lock_guard lock(g_surfaces_mutex);
        auto it = g_surface_dcs.find(dc);
        if (it == g_surface_dcs.end()) return 0;
        painted = it->second;
        // Forgetting the DC before deleting it makes a second release return 0 instead of deleting
        // twice.
        g_surface_dcs.erase(it);
    }
    DeleteDC(dc);
    // What was painted through the DC shows at the next frame.
    window::invalidate_canvas(painted);
    return 1;
}

// The DC is ignored: the answers describe the desktop as the backend last read it. Unlisted
// indexes give 0.
int GetDeviceCaps(HDC, int index) {
    const window::DesktopInfo d = window::backend().desktop();
    switch (index) {
    case HORZRES: return d.width;
    case VERTRES: return d.height;
    case BITSPIXEL: return d.bits_per_pixel;
    case PLANES: return 1;
    case VREFRESH: return d.refresh;
    default: return 0;
    }
}

HGDIOBJ GetStockObject(int index) { return stock(index); }

// Icons share the set with bitmaps, so an icon handle is freed here too. What the set does not
// know goes to the font layer.
BOOL DeleteObject(HGDIOBJ object) {
    if (release(object)) return TRUE;
    return release_gdi_object(object) ? TRUE : FALSE;  // fonts and DIB sections of the font layer
}

namespace window {

// A null or stale icon leaves the window's present icon as it is.
void apply_icon(std::uint32_t native, HICON icon) {
    if (const Image* image = icon_image(icon))
        backend().set_icon(native, image->pixels.data(), image->width, image->height);
}

}  // namespace window
}  // namespace pf
