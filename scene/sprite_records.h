#pragma once
// The table of sprite records: everything the render thread draws. Ranges:
//   0 .. 15     front layer, drawn over the text (15 down to 0)
//   16 .. 271   text sprites, one per glyph on screen
//   314 .. 377  working layers, script layer l is record 377 - l (not drawn)
//   378 .. 441  displayed copy of the working layers (drawn 441 down to 379)
// The script thread writes records through the setters below; the render thread copies the whole
// table at the start of each frame. One lock covers every writer and that copy, so a frame never
// sees a record (or a commit) half written. Calls with a record number outside the table do nothing.
#include <mutex>

#include "core/types.h"

inline constexpr i32 SPRITE_RECORD_COUNT = 442;
inline constexpr i32 SPRITE_FRONT_LAST = 15;
inline constexpr i32 SPRITE_TEXT_FIRST = 16;
inline constexpr i32 SPRITE_TEXT_LAST = 271;
// The text pass walks as far as this record; 272 .. 287 stay inactive.
inline constexpr i32 SPRITE_TEXT_WALK_LAST = 287;
inline constexpr i32 SPRITE_WORK_FIRST = 314;
inline constexpr i32 SPRITE_WORK_LAST = 377;
inline constexpr i32 SPRITE_SHOWN_FIRST = 378;
inline constexpr i32 SPRITE_SHOWN_LAST = 441;
inline constexpr i32 SPRITE_LAYER_COUNT = 64;

// Fixed roles of working layers used by the scene code.
inline constexpr i32 SPRITE_BACKGROUND = 377;
inline constexpr i32 SPRITE_CHARACTER_1 = 375;
inline constexpr i32 SPRITE_CHARACTER_2 = 373;

// Colour of one corner; 128 is full intensity (doubled and clamped when drawn).
struct cCornerColour {
    i16 a, r, g, b;
};

struct cSpriteRecord {
    i16 x, y;
    i16 src_x, src_y;
    i16 width, height;
    i16 slot;  // visual-bank slot; negative: a plain coloured rectangle
    u8 owner;  // message window of a text sprite, 0xFF free
    u8 active; // 0 not drawn; the text pass draws only the value 1
    i32 centre_x, centre_y;
    i32 scale_x, scale_y;  // percent
    i16 rot_x, rot_y, rot_z;
    cCornerColour corner[4];  // 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right
    u16 params[3];
    i16 effect;
};

extern cSpriteRecord g_sprite_records[SPRITE_RECORD_COUNT];

// Holds the table's lock (recursive: a holder may call the setters). Writers outside this module
// that touch g_sprite_records directly hold one while they do.
class cSpriteTableLock {
public:
    cSpriteTableLock();
    ~cSpriteTableLock();
    cSpriteTableLock(const cSpriteTableLock&) = delete;
    cSpriteTableLock& operator=(const cSpriteTableLock&) = delete;
};

// Record of script layer l (377 - l); numbers above 63 reach lower records, as scripts may rely on.
inline i32 layer_record(i32 layer) { return SPRITE_WORK_LAST - layer; }
inline bool is_sprite_record(i32 record) { return record >= 0 && record < SPRITE_RECORD_COUNT; }

void set_sprite(i32 record, i32 x, i32 y, i32 w, i32 h, i32 slot, i32 sx, i32 sy);
void set_sprite_colour_rect(i32 record, i32 x, i32 y, i32 w, i32 h, i32 r, i32 g, i32 b, i32 a);
void set_sprite_plain_rect(i32 record, i32 x, i32 y, i32 w, i32 h);
void set_sprite_colour(i32 record, i32 a, i32 r, i32 g, i32 b);
void set_sprite_corner_colour(i32 record, i32 corner, i32 a, i32 r, i32 g, i32 b);
void set_all_sprite_colour(i32 a, i32 r, i32 g, i32 b);
void set_sprite_effect(i32 record, i32 effect, i32 p0, i32 p1, i32 p2);
// Stores effect + 20 and also keeps it with its parameters in system variables 68..71 (saved).
void set_sprite_effect_saved(i32 record, i32 effect, i32 p0, i32 p1, i32 p2);
// Hands five values to the sprite renderer's effect of that number; touches no record.
void set_effect_params(i32 effect, const i32 p[5]);
void set_sprite_centre_scale(i32 record, i32 cx, i32 cy, i32 sx, i32 sy);
void set_sprite_centre_rotz(i32 record, i32 cx, i32 cy, i32 rz);
void set_sprite_rotation(i32 record, i32 cx, i32 cy, i32 rx, i32 ry, i32 rz);
void move_sprite(i32 record, i32 dx, i32 dy);
void set_sprite_pos(i32 record, i32 x, i32 y);
void hide_sprite(i32 record);
void reset_sprite(i32 record);
void reset_sprite_record(i32 record);
void reset_work_sprites();
// The start-up reset of all records (rotations x and y too).
void reset_all_sprites();
// Publishes the 64 working layers to the displayed copy.
void commit_sprites();
// Tests watch every commit; null (the default) watches none.
void set_commit_observer(void (*observer)());

// The background and the two character records together (377, 375, 373).
void set_scene_layers_effect_saved(i32 effect, i32 p0, i32 p1, i32 p2);
void set_scene_layers_effect(i32 effect, i32 p0, i32 p1, i32 p2);
void move_scene_layers(i32 dx, i32 dy);
void set_scene_layers_centre_scale(i32 cx, i32 cy, i32 sx, i32 sy);
void set_scene_layers_centre_rotz(i32 cx, i32 cy, i32 rz);

// The render thread's copy of the whole table.
struct cSpriteSnapshot {
    cSpriteRecord records[SPRITE_RECORD_COUNT];
};
void snapshot_sprites(cSpriteSnapshot* out);
