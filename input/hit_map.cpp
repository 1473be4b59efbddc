/*
 * Passes hit map requests on to the picture code's colour map; no state is kept here.
 */
#include "input/hit_map.h"

#include "core/main_window.h"
#include "core/pac_archive.h"
#include "core/resource_names.h"
#include "graphics/color_map.h"

namespace {
constexpr int PICTURE_TYPE = 2;
}

bool hit_map_load(u16 n) {
    return tim2_load_color_map(&g_pac_archives[kPacVisual], make_pac_entry_name(PICTURE_TYPE, n));
}

void hit_map_free() { tim2_free_color_map(); }

// The mask keeps the low 16 bits, all that u16 holds.
void hit_code_at_cursor(u16* out) { *out = tim2_color_at(g_mouse_x.load(), g_mouse_y.load()) & 0xFFFF; }
