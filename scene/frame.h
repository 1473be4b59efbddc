#pragma once
// The render thread's frame: the device states, then the back pictures (the displayed copy of the
// script layers), the message text, the front pictures, the thumbnail capture and the benchmark
// overlay, all drawn from one copy of the sprite record table taken when the frame begins.
#include "core/types.h"
#include "scene/sprite_records.h"

void set_frame_render_states();
// One picture record: through the sprite renderer, or as a coloured rectangle for a negative slot.
void draw_picture_record(const cSpriteRecord& record);
// One untextured rectangle through the draw sprite batch; `colours` holds four red values, four
// green, four blue and four alpha, one per corner in the record's corner order.
void draw_colour_rect(i32 x, i32 y, i32 w, i32 h, const u16 colours[16]);

// Draw routines the frame passes do not use, kept with them.
// Slot `slot` with the source rectangle stretched to w x h at (x, y), all corners one colour; each
// channel v (128 full) goes to the renderer as v x 2 - 1, 0 staying 0.
void draw_slot_tinted(i32 slot, i32 x, i32 y, i32 w, i32 h, i32 src_x, i32 src_y, i32 src_w, i32 src_h,
                      const cCornerColour& colour);
// Slot `slot` drawn about (centre_x, centre_y), turned by rot_z degrees and scaled (percent), in
// the given corner colours.
void draw_slot_ex(i32 slot, i32 x, i32 y, i32 w, i32 h, i32 src_x, i32 src_y, i32 centre_x, i32 centre_y,
                  i32 rot_z, i32 scale_x, i32 scale_y, const cCornerColour corners[4]);
// A record's slot, placed, turned and scaled as the record says, in four given corner colours.
void draw_sprite_record(const cSpriteRecord& record, const cCornerColour corners[4]);
// A record as a coloured rectangle, its corner values taken as they are (0..255, not doubled).
void draw_colour_record(const cSpriteRecord& record);
// A coloured quad turned by `angle` degrees about the screen centre, as the batch turns quads;
// channels doubled and clamped.
void draw_colour_quad(i32 x, i32 y, i32 w, i32 h, float angle, const cCornerColour corners[4]);

void draw_back_sprites(const cSpriteSnapshot& snap);
// Draws the text records whose active byte is 1 and raises their alpha by 32 (up to 255), in
// `snap` and in the table.
void draw_text_sprites(cSpriteSnapshot& snap);
void draw_front_sprites(const cSpriteSnapshot& snap);

// Every pass of one frame from `snap` onto the device, between BeginFrame and EndFrame.
void draw_frame(cSpriteSnapshot& snap, bool text_pass);

// The benchmark overlay drawn after the thumbnail capture when TRK_FRON is on; none by default.
using FrameOverlay = void (*)();
void set_frame_overlay(FrameOverlay overlay);
// True while an overlay is installed and TRK_FRON is on: its counters change every frame by
// themselves, so a render loop that rests on a still screen keeps drawing for it.
bool frame_overlay_animates();

// The render thread's pass, in the order its loop calls them: begin (false: no frame this pass),
// back, text (only while the text pass is enabled), front with the thumbnail and the overlay, end.
bool frame_begin();
// frame_begin when the frame would differ from the one drawn last: the drawn records, the text
// colours, the settings the passes read, an overlay or thumbnail capture, or anything announced
// with render_changed. An unchanged frame is not drawn (false), so the picture on screen stays.
bool frame_begin_if_changed();
void frame_back_pass();
void frame_text_pass();
void frame_front_pass();
void frame_end();
