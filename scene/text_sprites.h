#pragma once
// Text sprites: every character the text engine parses takes a text sprite (records 16..271) and
// a 26 x 26 cell in one of its window's two glyph textures of the glyph bank (visual-bank slot 0),
// where the glyph is drawn once in white; the text pass draws the sprite from the cell in the
// text's palette colour. Everything here runs on the script thread.
#include "core/types.h"
#include "platform/font/gdi.h"
#include "script/script_memory.h"

class cTexture;

inline constexpr i32 TEXT_SPRITE_COUNT = 256;
inline constexpr i32 GLYPH_CELLS_PER_HALF = 81;  // 9 x 9 cells of 26 pixels in a 256 x 256 texture
inline constexpr i32 GLYPH_CELL_COUNT = 162;
inline constexpr i32 TEXT_PALETTE_SIZE = 28;
// The text pass reads the colour indices of records 16..287.
inline constexpr i32 TEXT_COLOUR_INDEX_COUNT = 272;

struct cTextColourIndex {
    u16 text;
    u16 shadow;
};

struct cTextColour {
    u8 r, g, b;
};

extern i32 g_glyph_cell_counter;
extern u8 g_last_text_sprite;
extern cTextColourIndex g_text_colour_index[TEXT_COLOUR_INDEX_COUNT];
// Entries 16..26 are the character text colours of the settings, 27 the colour of text read before.
extern cTextColour g_text_palette[TEXT_PALETTE_SIZE];

// The palette entry for a text (or shadow) colour index; an index past the palette gives the
// default colour (1 white for text, 0 for the shadow) instead of reading past it.
cTextColour text_palette_colour(u16 index, bool shadow);
// The palette's initial colours.
void text_palette_reset();

// The glyph textures: window w owns textures w x 2 and w x 2 + 1 of the glyph bank. The source is
// tile `index` of the visual bank's slot 0 unless a test installs another; null when there is none.
using GlyphTextureSource = cTexture* (*)(u32 index);
void set_glyph_texture_source(GlyphTextureSource source);
cTexture* glyph_texture(u32 index);

u8 new_text_sprite(u16 code);
void place_text_sprite(const cGlyphEntry& entry);
void draw_glyph_text(cTexture* texture, const char* text, i32 x, i32 y, pf::COLORREF colour);
void show_window_text(u16 window, bool show);
void clear_window_text();
void clear_window_glyphs();

// Counters back to their start-up values (graphics start-up, tests).
void text_sprites_reset();
// Connects the text engine to the text sprites, the message window and the thread table.
void text_sprites_install();
