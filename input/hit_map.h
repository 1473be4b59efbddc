#pragma once
// The hit map: a colour-coded picture whose RGB565 colour under the pointer names the button the
// player points at (the colour map of the picture code).
#include "core/types.h"

// Picture n of the visual archive ("V%.5d.EXT"); false when it is missing or not a colour map.
bool hit_map_load(u16 n);
void hit_map_free();
// The code under the pointer; 0 outside the map or without one.
void hit_code_at_cursor(u16* out);
