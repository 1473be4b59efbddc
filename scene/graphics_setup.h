#pragma once
// Graphics start-up and shutdown of the scene (sprite renderer, glyph font, visual bank, sprite
// batches), numbered pictures loaded into visual-bank slots, the bank operations of the script
// with drawing paused, and keeping the bank across a window / full-screen switch.
#include "core/types.h"

inline constexpr i32 VIS_SLOT_COUNT = 25;
// The largest picture file a slot takes; larger entries are refused.
inline constexpr u32 VIS_FILE_LIMIT = 16u << 20;

struct cVisSlotEntry {
    u8 loaded;
    u16 picture;
};
// Which picture each slot holds, for the reload after a display-mode switch. Slot 0 is never marked.
extern cVisSlotEntry g_vis_slot_table[VIS_SLOT_COUNT];

class cSpriteBatch;
extern cSpriteBatch* g_text_sprite_batch;  // 256 glyph quads
extern cSpriteBatch* g_draw_sprite_batch;  // coloured rectangles

// Creates everything in order; at the first failure the step's message is shown and false returned,
// leaving what was made for release_graphics. Called before the render thread exists.
bool init_graphics();
// Called after the render thread has ended.
void release_graphics();

// Picture number N into bank slot n (1..24). Does not pause drawing.
bool load_vis_to_slot(i32 slot, i32 picture);
// The same with drawing paused; a failure asks the UI thread to quit.
void load_vis(i32 slot, i32 picture);
// The allocation of the buffer a picture file is read into (null restores the plain one); tests
// make it fail to reach the out-of-memory path.
using VisBufferAlloc = u8* (*)(u32 size);
void set_vis_buffer_alloc(VisBufferAlloc alloc);

// Bank operations with drawing paused; each returns what end_draw_update returns (or false when the
// slot numbers are refused).
bool copy_slot(i32 dest, i32 source);
bool composite_slot(i32 dest, i32 dx, i32 dy, i32 width, i32 height, i32 source, i32 sx, i32 sy);
bool negate_slot(i32 slot);
bool tone_slot(i32 slot, i32 unused, i32 red, i32 green, i32 blue, i32 level);
bool blur_slot(i32 slot, i32 unused, i32 passes);
bool release_slot(i32 slot);
bool create_slot(i32 slot, i32 width, i32 height);
// The back buffer into the picture of a slot (at least 640 x 480), with drawing paused. Nothing in
// the game calls it. False when the slot holds no picture or the copy failed.
bool copy_back_surface_to_slot(i32 slot);

// The two halves of keeping the bank across a display-mode switch (render thread, between frames).
void keep_char_bank();
void restore_visual_bank();
