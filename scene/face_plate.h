#pragma once
// The scene's decorations: the face plate (an animated 512 x 80 strip on record 370 from
// visual-bank slot 6 that belongs to one of the two characters), the screen overlays (modes 50 to
// 53 in system variable 68, parameters in 69..71), and the shake, quake and white flash. All of
// it runs on the script thread; each step is committed.
#include "core/types.h"

inline constexpr i32 SPRITE_FLASH = 369;
inline constexpr i32 SPRITE_FACE_PLATE = 370;
inline constexpr i32 SPRITE_TRANSITION = 371;
inline constexpr i32 SPRITE_OVERLAY = 376;
inline constexpr i32 FACE_PLATE_SLOT = 6;
inline constexpr i32 OVERLAY53_SLOT = 7;
inline constexpr i32 OVERLAY51_SLOT = 8;
inline constexpr i32 OVERLAY51_PICTURE = 65001;
inline constexpr u32 FACE_PLATE_FRAME_MS = 150;

struct cFacePlatePos {
    i16 x, y;
};
extern cFacePlatePos g_face_plate_pos;

// The animation state; `gone` is set once the record has been faded out and reset.
struct cFacePlateState {
    u8 frame = 0;
    u8 mode = 0;
    u32 last_change = 0;
    u8 start_delay = 0;
    u8 hold = 0;
    u16 gone = 1;
};
extern cFacePlateState g_face_plate;

// The strip row that frame k (0..9) shows.
i32 face_plate_row(u8 frame);

// The skip or cancel button is held or skipping is active: fades become immediate.
bool scene_skip_held();
// Character x from a position value (0 centre, 1 left, 2 right, else the value), 64 further left
// for pictures 22000..22999.
i32 character_x(u16 position, u16 picture);

void face_plate_show(u16 picture, u16 slot, i16 y, u8 mode);
void face_plate_hide();
void face_plate_follow_character();
void face_plate_fade_in();
void face_plate_fade_out();
void face_plate_animate();
void face_plate_place();
void face_plate_mark_shown();
void face_plate_reset();

void overlay_mode50_open();
void overlay_mode50_close();
void overlay_mode51_open();
void overlay_mode51_close();
void overlay_mode52_open(u16 strength);
void overlay_mode52_close();
void overlay_mode53_open(u16 picture);
void overlay_mode53_close();
void overlay_mode53_save();
void overlay_mode53_restore();
void scene_overlays_suspend();
void scene_overlays_resume();

void screen_shake();
void screen_quake(u16 type);
void screen_white_flash();
// Starts the render thread again once its slot has been ended (a running one is left alone) and
// marks the window active, as the end of a movie does when drawing comes back.
void render_thread_restart();
