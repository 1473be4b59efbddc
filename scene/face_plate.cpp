/*
 * Draws an animated face plate that follows a character, the overlay modes 50 to 53, and the
 * shake, quake and flash effects. Script variables say what is shown, while g_face_plate keeps the
 * timing and the frame. A plate is shown, placed, faded in and animated, then hidden and faded
 * out. Modes 51 and 52 use the plate's own sprite record, so they take its place. Suspending
 * remembers a shown plate and mode 53 so that resuming can put them back.
 */
#include "scene/face_plate.h"

#include "core/env_config.h"
#include "core/game_threads.h"
#include "core/main_window.h"
#include "input/input_if.h"
#include "platform/os/clock.h"
#include "platform/os/rand.h"
#include "scene/graphics_setup.h"
#include "scene/sprite_records.h"
#include "script/game_services.h"
#include "script/script_memory.h"
#include "script/sys_vars.h"
#include "script/text_engine.h"

cFacePlatePos g_face_plate_pos{64, 0};
cFacePlateState g_face_plate;

namespace {

enum : u32 {
    V_SHOWN = SV_FACE_PLATE,
    V_SUSPENDED = SV_FACE_PLATE + 1,
    V_PICTURE = SV_FACE_PLATE + 2,
    V_SLOT = SV_FACE_PLATE + 3,
    V_Y = SV_FACE_PLATE + 4,
    V_MODE = SV_FACE_PLATE + 5,
    V_EFFECT = SV_SAVED_EFFECT,
    // Mode 52 also uses the variable after this one, for its strength.
    V_PARAM = SV_SAVED_EFFECT + 1,
};

constexpr u32 SKIP_BIT = 0x80;
constexpr u32 CANCEL_BIT = 0x2000;
constexpr i32 PLATE_W = 512, PLATE_H = 80;
// Ten frames over six picture rows, up and back; ending on row 1 keeps row 0 from showing twice at
// the wrap.
constexpr i32 FRAME_ROWS[10] = {0, 1, 2, 3, 4, 5, 4, 3, 2, 1};
// The four records a quake moves together.
constexpr i32 QUAKE_RECORDS[4] = {SPRITE_OVERLAY, SPRITE_BACKGROUND, SPRITE_CHARACTER_1, SPRITE_CHARACTER_2};

u16 g_saved_mode = 0;
u16 g_saved_param = 0;
u8 g_mode53_opened = 0;

u16 var(u32 n) { return script_var(n); }
void set_var(u32 n, u16 v) { script_set_var(n, v); }
bool effects_on() { return g_env_config.GetEffectOn() != 0; }

void plate_alpha(i32 a) { set_sprite_colour(SPRITE_FACE_PLATE, a, 128, 128, 128); }

// The source row follows the frame: frame 7 is row 3, so the 80-pixel strip starts at y 240.
void plate_sprite() {
    set_sprite(SPRITE_FACE_PLATE, g_face_plate_pos.x, g_face_plate_pos.y, PLATE_W, PLATE_H, FACE_PLATE_SLOT, 0,
               face_plate_row(g_face_plate.frame) * PLATE_H);
}

// The plate is over: the record is reset and marked gone.
void plate_end() {
    set_var(V_SUSPENDED, 0);
    set_var(V_SHOWN, 0);
    reset_sprite(SPRITE_FACE_PLATE);
    g_face_plate.gone = 1;
}

void quake_move(i32 dx, i32 dy) {
    cSpriteTableLock lock;
    for (i32 r : QUAKE_RECORDS) move_sprite(r, dx, dy);
}
void quake_rotate(i32 z) {
    cSpriteTableLock lock;
    for (i32 r : QUAKE_RECORDS) set_sprite_centre_rotz(r, 320, 240, z);
}
void quake_scale(i32 s) {
    cSpriteTableLock lock;
    for (i32 r : QUAKE_RECORDS) set_sprite_centre_scale(r, 320, 240, s, s);
}
void rotate_step(i32 z) {
    quake_rotate(z);
    commit_sprites();
}
void scale_step(i32 s) {
    quake_scale(s);
    commit_sprites();
}

// Swings by a to one side, back, to the other side through 360 - a, and back; a shrinks as the
// cycle grows. With a = 12 the angles are 0, 8, 12, 4, 360, 352, 348, 356. The closing 0 is
// committed by screen_quake.
void quake_rotation_pulse(i32 cycle) {
    const i32 a = (pf::rand() % 2 * 4 + 12) / cycle;
    for (i32 z = 0; z < a; z += 8) rotate_step(z);
    for (i32 z = a; z > 0; z -= 8) rotate_step(z);
    for (i32 z = 360; z > 360 - a; z -= 8) rotate_step(z);
    for (i32 z = 360 - a; z < 360; z += 8) rotate_step(z);
    quake_rotate(0);
}

// Zooms in, back, out and back. steps rounds z / 16 up, so each way back has as many steps as the
// way out: z = 20 gives 100, 116, 120, 104, 100, 84, 80, 96, and screen_quake commits the final
// 100.
void quake_zoom_pulse(i32 cycle) {
    const i32 z = (pf::rand() % 20 + 20) / cycle;
    const i32 steps = (z + 15) / 16;
    for (i32 k = 0; k < z; k += 16) scale_step(100 + k);
    for (i32 k = 0; k < steps; ++k) scale_step(100 + z - 16 * k);
    for (i32 k = 0; k < z; k += 16) scale_step(100 - k);
    for (i32 k = 0; k < steps; ++k) scale_step(100 - z + 16 * k);
    quake_scale(100);
}

}  // namespace

i32 face_plate_row(u8 frame) { return FRAME_ROWS[frame % 10]; }

bool scene_skip_held() {
    return (g_input_held.load() & (SKIP_BIT | CANCEL_BIT)) != 0 || is_skip_active();
}

i32 character_x(u16 position, u16 picture) {
    // Above 2 the position is itself a signed x, so 65526 means -10. Position 1 with picture 22010
    // gives -96 - 64 = -160.
    i32 x = position == 0 ? 64 : position == 1 ? -96 : position == 2 ? 224 : static_cast<i16>(position);
    if (picture >= 22000 && picture <= 22999) x -= 64;
    return x;
}

// Loads the picture and restarts the animation but sets no rectangle; face_plate_follow_character
// does that, and face_plate_fade_in raises the alpha from the 1 left here.
void face_plate_show(u16 picture, u16 slot, i16 y, u8 mode) {
    set_var(V_SUSPENDED, 0);
    set_var(V_SHOWN, 1);
    set_var(V_PICTURE, picture);
    set_var(V_SLOT, slot);
    set_var(V_Y, static_cast<u16>(y));
    set_var(V_MODE, mode);
    g_face_plate.frame = 0;
    g_face_plate.mode = mode;
    g_face_plate.last_change = pf::timeGetTime();
    load_vis(FACE_PLATE_SLOT, picture);
    g_face_plate_pos.y = y;
    g_face_plate.gone = 0;
    set_sprite_colour(SPRITE_FACE_PLATE, 1, 128, 128, 128);
    g_face_plate.start_delay = 0;
    g_face_plate.hold = 0;
}

// Only clears the variables; the record stays until face_plate_fade_out, which acts just when the
// plate is marked hidden but not yet gone.
void face_plate_hide() {
    set_var(V_SUSPENDED, 0);
    set_var(V_SHOWN, 0);
}

void face_plate_follow_character() {
    if (var(V_SHOWN) == 0) return;
    const u16 s = var(V_SLOT) & 1;
    const u16 position = var(SV_CHAR0_POSITION + s);
    if (position <= 2) g_face_plate_pos.x = static_cast<i16>(character_x(position, var(SV_CHAR0_PICTURE + s)));
    else if (u16 p = var(SV_CHAR0_PICTURE + s); p >= 22000 && p <= 22999)
        g_face_plate_pos.x = static_cast<i16>(g_face_plate_pos.x - 64);
    set_sprite_effect(SPRITE_FACE_PLATE, 0, 0, 0, 0);
    plate_sprite();
}

void face_plate_fade_in() {
    if (var(V_SHOWN) == 0) return;
    if (!scene_skip_held()) {
        for (i32 a = 0; a < 128; a += 16) {
            plate_alpha(a);
            commit_sprites();
        }
        plate_alpha(128);
        commit_sprites();
    } else {
        plate_alpha(128);
        commit_sprites();
        commit_sprites();
    }
}

void face_plate_fade_out() {
    if (var(V_SHOWN) != 0 || g_face_plate.gone != 0) return;
    if (scene_skip_held()) {
        plate_alpha(0);
        commit_sprites();
    } else {
        // Draws 128 down to 16; the reset in plate_end takes the place of alpha 0.
        for (i32 a = 128; a > 0; a -= 16) {
            plate_alpha(a);
            commit_sprites();
        }
    }
    plate_end();
    commit_sprites();
}

void face_plate_animate() {
    if (var(V_SHOWN) == 0 || var(V_SUSPENDED) != 0) return;
    {
        // The row is written before the frame advances, so a new frame is seen from the next call.
        cSpriteTableLock lock;
        cSpriteRecord& r = g_sprite_records[SPRITE_FACE_PLATE];
        r.src_x = 0;
        r.src_y = static_cast<i16>(face_plate_row(g_face_plate.frame) * PLATE_H);
    }
    const u32 now = pf::timeGetTime();
    if (now - g_face_plate.last_change < FACE_PLATE_FRAME_MS) return;
    // Set to now and not moved on by one period, so a late call advances one frame and does not
    // catch up.
    g_face_plate.last_change = now;
    cFacePlateState& f = g_face_plate;
    switch (f.mode) {
    // Plays once: after the delay it holds the first row until the alpha reaches 100, climbs to
    // row 5, then ends the plate itself.
    case 0:
        if (f.start_delay != 0) {
            --f.start_delay;
        } else if (f.frame < 5) {
            if (g_sprite_records[SPRITE_FACE_PLATE].corner[0].a >= 100) ++f.frame;
        } else {
            plate_end();
        }
        break;
    case 1:
        f.frame = f.frame >= 9 ? 0 : static_cast<u8>(f.frame + 1);
        break;
    // Climbs to row 5, stays there for six periods (five counts of hold and the one that resets),
    // then jumps to row 0.
    case 2:
        if (f.frame < 5) {
            ++f.frame;
        } else if (f.hold < 5) {
            ++f.hold;
        } else {
            f.hold = 0;
            f.frame = 0;
        }
        break;
    default:
        break;
    }
}

void face_plate_place() {
    // Works only after face_plate_mark_shown has suspended a shown plate.
    if (var(V_SUSPENDED) == 0 || var(V_SHOWN) == 0) return;
    set_var(V_SUSPENDED, 0);
    plate_sprite();
}

void face_plate_mark_shown() {
    if (var(V_SHOWN) == 0) return;
    // The shown variable stays 1, so face_plate_animate stops but face_plate_place can bring the
    // plate back.
    set_var(V_SUSPENDED, 1);
    cSpriteTableLock lock;
    g_sprite_records[SPRITE_FACE_PLATE].active = 0;
}

void face_plate_reset() {
    g_face_plate = {};
    g_face_plate_pos = {64, 0};
    g_saved_mode = 0;
    g_saved_param = 0;
    g_mode53_opened = 0;
}

void overlay_mode50_open() {
    set_var(V_EFFECT, 50);
    set_sprite_effect(SPRITE_BACKGROUND, 50, 0, 0, 0);
}

void overlay_mode50_close() {
    // Another mode may have taken the variable since; its effect is then left alone.
    if (var(V_EFFECT) != 50) return;
    set_var(V_EFFECT, 0);
    set_sprite_effect(SPRITE_BACKGROUND, 0, 0, 0, 0);
}

void overlay_mode51_open() {
    set_var(V_EFFECT, 51);
    load_vis(OVERLAY51_SLOT, OVERLAY51_PICTURE);
    {
        cSpriteTableLock lock;
        cSpriteRecord& r = g_sprite_records[SPRITE_FACE_PLATE];
        r.active = 1;
        r.slot = OVERLAY51_SLOT;
    }
    set_sprite_effect(SPRITE_FACE_PLATE, 54, 0, 0, 0);
    set_sprite_effect(SPRITE_BACKGROUND, 51, 0, 0, 0);
}

void overlay_mode51_close() {
    set_var(V_EFFECT, 0);
    reset_sprite(SPRITE_FACE_PLATE);
    set_sprite_effect(SPRITE_FACE_PLATE, 0, 0, 0, 0);
    set_sprite_effect(SPRITE_BACKGROUND, 0, 0, 0, 0);
}

void overlay_mode52_open(u16 strength) {
    set_var(V_EFFECT, 52);
    set_var(V_PARAM, 200);
    set_var(V_PARAM + 1, strength);
    // Held over the reset, the effect and the activation, so the record is not seen half set up.
    // The reset goes first, as it would undo the other two.
    cSpriteTableLock lock;
    reset_sprite(SPRITE_FACE_PLATE);
    set_sprite_effect(SPRITE_FACE_PLATE, 52, 200, strength, 0);
    g_sprite_records[SPRITE_FACE_PLATE].active = 1;
}

void overlay_mode52_close() {
    set_var(V_EFFECT, 0);
    reset_sprite(SPRITE_FACE_PLATE);
}

void overlay_mode53_open(u16 picture) {
    // Once a picture has been opened since the last reset, picture 0 means close; before that it
    // is loaded like another number.
    if (picture == 0 && g_mode53_opened) {
        overlay_mode53_close();
        return;
    }
    set_var(V_EFFECT, 53);
    set_var(V_PARAM, picture);
    {
        cSpriteTableLock lock;
        g_sprite_records[SPRITE_OVERLAY].active = 0;
    }
    load_vis(OVERLAY53_SLOT, picture);
    set_sprite_colour(SPRITE_OVERLAY, 0, 128, 128, 128);
    set_sprite(SPRITE_OVERLAY, 0, 0, 640, 480, OVERLAY53_SLOT, 0, 0);
    set_sprite_effect(SPRITE_OVERLAY, 53, 0, 0, 0);
    g_mode53_opened = 1;
}

void overlay_mode53_close() {
    set_sprite_effect(SPRITE_OVERLAY, 0, 0, 0, 0);
    // Committed before the slot is released below, so the effect is off by then.
    commit_sprites();
    if (var(V_EFFECT) == 53) {
        set_var(V_EFFECT, 0);
        g_saved_mode = 0;
        g_saved_param = 0;
    }
    release_slot(OVERLAY53_SLOT);
}

void overlay_mode53_save() {
    if (var(V_EFFECT) == 53) {
        g_saved_mode = 53;
        g_saved_param = var(V_PARAM);
        set_sprite_effect(SPRITE_OVERLAY, 0, 1, 0, 0);
    } else {
        g_saved_mode = 0;
    }
}

void overlay_mode53_restore() {
    if (g_saved_mode != 53) return;
    set_var(V_EFFECT, 53);
    set_var(V_PARAM, g_saved_param);
    set_sprite_colour(SPRITE_OVERLAY, 0, 128, 128, 128);
    // The picture is not loaded again: this counts on the slot still holding it.
    set_sprite(SPRITE_OVERLAY, 0, 0, 640, 480, OVERLAY53_SLOT, 0, 0);
    set_sprite_effect(SPRITE_OVERLAY, 53, var(V_PARAM), 0, 0);
}

void scene_overlays_suspend() {
    overlay_mode53_save();
    face_plate_mark_shown();
}

void scene_overlays_resume() {
    overlay_mode53_restore();
    face_plate_place();
}

void screen_shake() {
    if (!effects_on()) return;
    set_sprite_colour(SPRITE_TRANSITION, 128, 128, 128, 128);
    set_sprite(SPRITE_TRANSITION, 0, 0, 640, 480, 4, 0, 0);
    commit_sprites();
    for (int i = 0; i < 10; ++i) {
        const i32 dx = pf::rand() % 64 - 32;
        const i32 dy = pf::rand() % 64 - 32;
        // Each offset is followed by its opposite, with a return to 0 after each: (10, -20), (0,
        // 0), (-10, 20), (0, 0).
        for (auto [x, y] : {std::pair{dx, dy}, {0, 0}, {-dx, -dy}, {0, 0}}) {
            set_sprite_pos(SPRITE_TRANSITION, x, y);
            commit_sprites();
        }
    }
    reset_sprite(SPRITE_TRANSITION);
    commit_sprites();
}

void screen_quake(u16 type) {
    if (!effects_on()) return;
    // Other types run their own number of cycles with no movement, so type 7 only commits seven
    // times.
    const i32 cycles = type == 0 ? 10 : type == 1 ? 4 : type == 2 ? 5 : type;
    // Counts from 1, as the pulses divide by the cycle; later cycles swing less.
    for (i32 i = 1; i <= cycles; ++i) {
        if (type == 0) {
            const i32 dx = pf::rand() % 32 - 16;
            const i32 dy = pf::rand() % 32 - 16;
            quake_move(dx, dy);
            commit_sprites();
            script_wait_frames(2);
            // Undoes the exact move, so the records do not drift; the commit below shows it.
            quake_move(-dx, -dy);
        } else if (type == 1) {
            quake_rotation_pulse(i);
        } else if (type == 2) {
            quake_zoom_pulse(i);
        }
        commit_sprites();
    }
    script_wait_frames(10);
}

void screen_white_flash() {
    set_sprite_colour_rect(SPRITE_FLASH, 0, 0, 640, 480, 255, 255, 255, 128);
    commit_sprites();
    // Alpha 128 is committed twice, then 96, 64 and 32, and the reset clears the rest.
    for (i32 a = 128; a > 0; a -= 32) {
        set_sprite_colour(SPRITE_FLASH, a, 255, 255, 255);
        commit_sprites();
    }
    reset_sprite(SPRITE_FLASH);
    commit_sprites();
}

void render_thread_restart() {
    setup_game_threads(1);
    g_window_active = 1;
}
