#pragma once
// The colour map: an 8-bit indexed TIM2 picture kept as a map of colour-table indices with its
// palette. It answers which RGB565 colour lies under a screen point (the input code's hit map).
#include "core/types.h"

// The index map, one entry a pixel in rows of the map's width; null when no map is loaded.
extern u8* g_color_map;

inline constexpr u32 kColorMapBytes = 0x50000;

struct cPacInfo;

// Loads the map from an archive entry, or with a null archive from the file of that name.
bool tim2_load_color_map(const cPacInfo* archive, const char* name);
// Loads the map from a TIM2 file in memory. Refuses a file over kColorMapBytes, a picture of more
// than kColorMapBytes pixels, more than 256 colours and data past the end of the file.
bool tim2_load_color_map_data(const u8* file, u32 size);
void tim2_free_color_map();
// The RGB565 colour under (x, y); 0 outside the screen, outside the map or with no map.
u16 tim2_color_at(i32 x, i32 y);
