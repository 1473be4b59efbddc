#pragma once
// The program's resources (menus, dialog templates, strings, icons, bitmaps) and the calls that
// load them. The engine registers its resource module at start; the layer itself holds none.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace pf {

namespace ui {
struct DialogTemplate;
}

// An A8R8G8B8 picture.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

struct MenuResourceItem {
    std::string text;  // UTF-8, "&" marks the access key
    UINT id = 0;
    bool separator = false;
    bool is_popup = false;
    std::vector<MenuResourceItem> popup;
};

struct MenuResource {
    std::vector<MenuResourceItem> items;
};

class ResourceModule {
public:
    virtual ~ResourceModule() = default;
    virtual const MenuResource* menu(int id) const = 0;
    // By name ("DLG_TRKINIT") or by number ("#119").
    virtual const ui::DialogTemplate* dialog(std::string_view name) const = 0;
    virtual const Image* bitmap(int id) const = 0;
    virtual const Image* icon(int id) const = 0;
    // UTF-8, or null when the table has no such string.
    virtual const char* string(UINT id) const = 0;
};

void set_resource_module(const ResourceModule* module);
const ResourceModule* resource_module();

inline const char* MAKEINTRESOURCEA(int id) { return reinterpret_cast<const char*>(std::uintptr_t(WORD(id))); }
inline bool IS_INTRESOURCE(const char* p) { return (reinterpret_cast<std::uintptr_t>(p) >> 16) == 0; }

// A resource name as the calls take it: MAKEINTRESOURCE numbers become "#n".
std::string resource_key(const char* name);

HINSTANCE GetModuleHandleA(const char* name);

inline const char* const IDC_ARROW = reinterpret_cast<const char*>(std::uintptr_t(32512));
inline const char* const IDI_APPLICATION = reinterpret_cast<const char*>(std::uintptr_t(32512));

HICON LoadIconA(HINSTANCE instance, const char* name);
HCURSOR LoadCursorA(HINSTANCE instance, const char* name);
BOOL DestroyIcon(HICON icon);
BOOL DestroyCursor(HCURSOR cursor);
HBITMAP LoadBitmapA(HINSTANCE instance, const char* name);
int LoadStringA(HINSTANCE instance, UINT id, char* buffer, int size);

// The picture behind an icon or bitmap handle from the calls above; null for other handles.
const Image* icon_image(HICON icon);
const Image* bitmap_image(HBITMAP bitmap);

// Device contexts and stock objects, as far as the window layer needs them.
inline constexpr int HORZRES = 8;
inline constexpr int VERTRES = 10;
inline constexpr int BITSPIXEL = 12;
inline constexpr int PLANES = 14;
inline constexpr int VREFRESH = 116;
inline constexpr int BLACK_BRUSH = 4;
inline constexpr int WHITE_BRUSH = 0;

// A window with pixels of its own (an owner-drawn list view) gets a DC on them from GetDC, which
// ReleaseDC frees; other windows get the screen DC. Null `surface` forgets the window's.
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC dc);
void set_window_surface(HWND hwnd, HBITMAP surface);
int GetDeviceCaps(HDC dc, int index);
HGDIOBJ GetStockObject(int index);
// Frees bitmaps from LoadBitmapA; stock objects and unknown handles give FALSE.
BOOL DeleteObject(HGDIOBJ object);
inline BOOL DeleteObject(HBITMAP bitmap) { return DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap)); }

}  // namespace pf
