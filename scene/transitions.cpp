/*
 * Plays background changes, scene closes, character shows and character hides as blocking routines
 * chosen by number from one table. A routine that brings in a picture loads it into a staging slot
 * and puts it on a sprite record. The timed ones then hand a step function to `timed`, which turns
 * elapsed milliseconds into a progress value t, lets the step write the records and commits them.
 * Alphas run from 0 to 128, the full intensity. A routine returns early when the script thread is
 * told to end, so its last step is not certain to have run.
 */
#include "scene/transitions.h"

#include <algorithm>

#include "platform/os/clock.h"
#include "scene/face_plate.h"
#include "scene/graphics_setup.h"
#include "scene/sprite_records.h"
#include "script/script_memory.h"
#include "script/script_sound.h"
#include "script/sys_vars.h"
#include "script/text_engine.h"

namespace {

constexpr i32 OLD_RECORDS[3] = {SPRITE_BACKGROUND, SPRITE_CHARACTER_1, SPRITE_CHARACTER_2};
constexpr i32 SCREEN_W = 640, SCREEN_H = 480, CHAR_W = 512;

bool thread_alive() { return !g_text_hooks.thread_alive || g_text_hooks.thread_alive(); }

// Speeds are in thousandths of a step per millisecond, so that t is exact.
struct cSpeed {
    // With 160 and an end of 128, t is 16 after 100 ms and reaches the end after 800 ms.
    u32 per_1000_ms;
};

// Runs step(t) and commits until t reaches `end`; t never passes `end`. Each step waits a
// millisecond, so the loop follows the clock without spinning.
template <class Step>
void timed(cSpeed speed, i32 end, Step step) {
    const u32 start = pf::timeGetTime();
    for (;;) {
        // The unsigned difference stays right when the millisecond clock wraps round to 0, and the
        // 64-bit product cannot overflow.
        const u64 t64 = u64(pf::timeGetTime() - start) * speed.per_1000_ms / 1000;
        const i32 t = t64 >= u64(end) ? end : static_cast<i32>(t64);
        step(t);
        commit_sprites();
        // Tested after the step and the commit: every run publishes at least one step, and a run
        // that finishes has published t == end exactly, however late the last wake-up was.
        if (t >= end || !thread_alive()) return;
        pf::Sleep(1);
    }
}

// Colour 128 leaves the picture's own colours as they are, so only the alpha changes.
void alpha(i32 record, i32 a) { set_sprite_colour(record, a, 128, 128, 128); }
void old_alpha(i32 a) {
    // Held over all three records, so a commit or frame copy from another thread cannot catch them
    // at different alphas. The setters may lock again because the lock is recursive.
    cSpriteTableLock lock;
    for (i32 r : OLD_RECORDS) alpha(r, a);
}
void set_y(i32 record, i32 y) {
    // Keeps x from changing between reading it and writing it back.
    cSpriteTableLock lock;
    const cSpriteRecord& r = g_sprite_records[record];
    set_sprite_pos(record, r.x, y);
}
void set_height(i32 record, i32 h) {
    cSpriteTableLock lock;
    g_sprite_records[record].height = static_cast<i16>(h);
}

void play(u16 sound) {
    if (sound != NO_SOUND) script_se_play(sound);
}

// The usual start of a background change: the new picture from the staging slot on record 371.
void stage_background(const cTransitionArgs& a, bool sound = true) {
    load_vis(BACKGROUND_STAGING_SLOT, a.background.picture);
    set_sprite(SPRITE_TRANSITION, 0, 0, SCREEN_W, SCREEN_H, BACKGROUND_STAGING_SLOT, 0, 0);
    if (sound) play(a.background.sound);
}

void nothing(const cTransitionArgs&) {}

// Not tied to the clock: 32 commits fade the old records out, 32 more bring the new picture in,
// and the pace is that of commit_sprites. The old records are reset in between, as the first loop
// stops at alpha 4.
void bg_steps(const cTransitionArgs& a) {
    stage_background(a, false);
    for (i32 v = 128; v > 0; v -= 4) {
        old_alpha(v);
        commit_sprites();
    }
    for (i32 r : OLD_RECORDS) reset_sprite(r);
    for (i32 v = 0; v < 128; v += 4) {
        alpha(SPRITE_TRANSITION, v);
        commit_sprites();
    }
}

void bg_crossfade(const cTransitionArgs& a) {
    stage_background(a);
    alpha(SPRITE_TRANSITION, 0);
    timed({160}, 128, [](i32 t) {
        old_alpha(128 - t);
        alpha(SPRITE_TRANSITION, t);
    });
}

void bg_mosaic(const cTransitionArgs& a) {
    stage_background(a);
    // Ends at 120 instead of 128 because t also drives the effect's first parameter, which has to
    // arrive at 0. This takes 800 ms.
    timed({150}, 120, [](i32 t) {
        old_alpha(128 - t);
        alpha(SPRITE_TRANSITION, t);
        set_sprite_effect(SPRITE_TRANSITION, 2, 120 - t, 0, 0);
    });
}

void bg_slide(const cTransitionArgs& a) {
    stage_background(a);
    // The reset follows the staging, so effect, alpha and rectangle are all set again after it;
    // the picture now starts one screen width to the left and reaches x = 0 after 800 ms.
    reset_sprite(SPRITE_TRANSITION);
    set_sprite_effect(SPRITE_TRANSITION, 6, 0, 0, 0);
    alpha(SPRITE_TRANSITION, 128);
    set_sprite(SPRITE_TRANSITION, -SCREEN_W, 0, SCREEN_W, SCREEN_H, BACKGROUND_STAGING_SLOT, 0, 0);
    timed({800}, SCREEN_W, [](i32 t) { set_sprite_pos(SPRITE_TRANSITION, t - SCREEN_W, 0); });
}

void bg_ripple(const cTransitionArgs& a) {
    stage_background(a);
    reset_sprite(SPRITE_TRANSITION);
    set_sprite(SPRITE_TRANSITION, 0, 0, SCREEN_W, SCREEN_H, BACKGROUND_STAGING_SLOT, 0, 0);
    set_sprite_effect(SPRITE_TRANSITION, 25, 8, 12, 32);
    alpha(SPRITE_TRANSITION, 0);
    timed({160}, 128, [](i32 t) {
        old_alpha(128 - t);
        // The second parameter shrinks from 32 to 0 while the picture fades in, so it is gone when
        // the alpha is full.
        set_sprite_effect(SPRITE_TRANSITION, 25, 32, (128 - t) / 4, 32);
        alpha(SPRITE_TRANSITION, t);
    });
}

template <i32 Effect, i32 EndLast>
void bg_blinds(const cTransitionArgs& a) {
    stage_background(a);
    alpha(SPRITE_TRANSITION, 128);
    // Takes 1000 ms for effect 28 and 800 ms for the other. The third parameter stays 0 until the
    // final step, which alone passes EndLast.
    timed({Effect == 28 ? 100u : 125u}, 100, [](i32 t) {
        set_sprite_effect(SPRITE_TRANSITION, Effect, t, 16, t >= 100 ? EndLast : 0);
    });
}

template <i32 Effect, i32 Third>
void bg_iris(const cTransitionArgs& a) {
    stage_background(a);
    alpha(SPRITE_TRANSITION, 128);
    // The first parameter grows from 10 to 100 in 400 ms; Third stays the same throughout.
    timed({225}, 90, [](i32 r) { set_sprite_effect(SPRITE_TRANSITION, Effect, r + 10, 50, Third); });
}

// Record 371 squashes and springs back after it has slid in.
template <class Scale>
void squash(i32 cx, i32 cy, Scale scale) {
    // Shrinking steps slow the squash: v goes 100, 88, 78, 70, 64, 60 and reaches 58 as the step
    // runs out. The second loop starts with step 0, so 58 is committed twice, then climbs back
    // through the same values. Each commit is one step, so the pace does not come from the clock.
    i32 v = 100, step = 12;
    auto put = [&] {
        auto [sx, sy] = scale(v);
        set_sprite_centre_scale(SPRITE_TRANSITION, cx, cy, sx, sy);
        commit_sprites();
    };
    do {
        put();
        v -= step;
        step -= 2;
    } while (step > 0);
    step = 0;
    while (v < 100) {
        put();
        v += step;
        step += 2;
    }
    // The loop leaves at v = 100 without putting it, so the full size is written here.
    set_sprite_centre_scale(SPRITE_TRANSITION, cx, cy, 100, 100);
    commit_sprites();
}

void bg_slide_left(const cTransitionArgs& a) {
    stage_background(a);
    alpha(SPRITE_TRANSITION, 128);
    set_sprite_pos(SPRITE_TRANSITION, SCREEN_W, 0);
    timed({6400}, SCREEN_W, [](i32 t) { set_sprite_pos(SPRITE_TRANSITION, SCREEN_W - t, 0); });
    // Squashed against the left edge, where the slide ended after 100 ms. The height grows by half
    // of what the width loses: at v = 58 the scales are 58 and 121 percent.
    squash(0, 320, [](i32 v) { return std::pair{v, (100 - v) / 2 + 100}; });
}

void bg_drop(const cTransitionArgs& a) {
    stage_background(a);
    alpha(SPRITE_TRANSITION, 128);
    set_sprite_pos(SPRITE_TRANSITION, 0, -SCREEN_H);
    timed({4800}, SCREEN_H, [](i32 t) { set_sprite_pos(SPRITE_TRANSITION, 0, t - SCREEN_H); });
    // The same with the axes swapped, about the middle of the bottom edge: at v = 58 the width is
    // 121 percent and the height 58.
    squash(320, 480, [](i32 v) { return std::pair{(100 - v) / 2 + 100, v}; });
}

// A white flash over the new picture. The picture is staged like the others, and shown from the
// staging slot until the command moves it to the background slot.
void bg_white(const cTransitionArgs& a) {
    set_sprite_colour_rect(SPRITE_TRANSITION, 0, 0, SCREEN_W, SCREEN_H, 255, 255, 255, 128);
    // Published before the picture is loaded, so the white already covers the screen while the
    // background record is changed underneath.
    commit_sprites();
    load_vis(BACKGROUND_STAGING_SLOT, a.background.picture);
    alpha(SPRITE_BACKGROUND, 128);
    set_sprite(SPRITE_BACKGROUND, 0, 0, SCREEN_W, SCREEN_H, BACKGROUND_STAGING_SLOT, 0, 0);
    play(a.background.sound);
    timed({1280}, 128, [](i32 t) {
        set_sprite_colour_rect(SPRITE_TRANSITION, 0, 0, SCREEN_W, SCREEN_H, 128, 128, 128, 128 - t);
    });
    // The new picture is on the background record here, so the transition record is only the flash
    // and can go.
    reset_sprite(SPRITE_TRANSITION);
}

void bg_twirl(const cTransitionArgs& a) {
    stage_background(a);
    alpha(SPRITE_TRANSITION, 0);
    timed({128}, 128, [](i32 t) {
        alpha(SPRITE_TRANSITION, t);
        set_sprite_effect(SPRITE_TRANSITION, 11, 128 - t, 0, 0);
        alpha(SPRITE_BACKGROUND, 128 - t);
        // Runs from 100 percent at t = 0 down to 68 at t = 128, since 129 / 4 is 32 in whole
        // numbers.
        const i32 s = 100 - (t + 1) / 4;
        set_sprite_centre_scale(SPRITE_BACKGROUND, 320, 240, s, s);
    });
}

void close_fade(const cTransitionArgs&) {
    timed({1280}, 128, [](i32 t) { old_alpha(128 - t); });
}

void close_mosaic(const cTransitionArgs&) {
    timed({1280}, 128, [](i32 t) {
        old_alpha(128 - t);
        // Acts on the same three records as old_alpha, so the mosaic grows on them as they fade,
        // over 100 ms.
        set_scene_layers_effect(2, t, 0, 0);
    });
}

// The usual start of a character show: the new picture from the staging slot on the partner.
void stage_character(const cCharacterTransitionArgs& c) {
    load_vis(CHARACTER_STAGING_SLOT, c.picture);
    set_sprite(c.partner, c.x, 0, CHAR_W, SCREEN_H, CHARACTER_STAGING_SLOT, 0, 0);
}

void show_plain(const cTransitionArgs& a) {
    stage_character(a.character);
    alpha(a.character.partner, 128);
    commit_sprites();
}

// Fades the old picture out and the new one in on the character record. The new picture is
// staged like the others, so that the command's copy to the character's slot keeps it.
void show_fade_through(const cTransitionArgs& a) {
    const cCharacterTransitionArgs c = a.character;
    timed({1280}, 128, [&](i32 t) { alpha(c.record, 128 - t); });
    // Runs once the record has faded to 0; the alpha is set to 0 again before the new picture goes
    // on, so it is not seen before its own fade.
    reset_sprite(c.record);
    load_vis(CHARACTER_STAGING_SLOT, c.picture);
    alpha(c.record, 0);
    set_sprite(c.record, c.x, 0, CHAR_W, SCREEN_H, CHARACTER_STAGING_SLOT, 0, 0);
    timed({1280}, 128, [&](i32 t) { alpha(c.record, t); });
}

void show_crossfade(const cTransitionArgs& a) {
    const cCharacterTransitionArgs c = a.character;
    stage_character(c);
    alpha(c.partner, 0);
    // The two fades overlap, in 800 ms altogether. The partner is full at t = 128, while the
    // character record holds 128 up to t = 96 and then falls from 127 to 0, so the figure does not
    // turn faint halfway.
    timed({280}, 224, [&](i32 t) {
        alpha(c.partner, std::min(t, 128));
        alpha(c.record, t < 97 ? 128 : 224 - t);
    });
}

void show_mosaic(const cTransitionArgs& a) {
    const cCharacterTransitionArgs c = a.character;
    stage_character(c);
    set_sprite_effect(c.partner, 2, 128, 0, 0);
    alpha(c.partner, 0);
    // Parameter and alpha run in opposite directions on the two records: the character record ends
    // at alpha 0 with parameter 128, the partner at alpha 128 with parameter 0.
    timed({160}, 128, [&](i32 t) {
        alpha(c.record, 128 - t);
        set_sprite_effect(c.record, 2, t, 0, 0);
        alpha(c.partner, t);
        set_sprite_effect(c.partner, 2, 128 - t, 0, 0);
    });
}

void show_wipe(const cTransitionArgs& a) {
    const cCharacterTransitionArgs c = a.character;
    stage_character(c);
    set_sprite_effect(c.partner, 21, 0, 0, 0);
    alpha(c.partner, 128);
    set_height(c.partner, 64);
    // The two heights always add up to 480: the partner grows from 64 to 480 in 800 ms as the
    // character record shrinks from 416 to 0.
    timed({520}, 416, [&](i32 h) {
        set_sprite(c.record, c.x, 0, CHAR_W, 416 - h, CHARACTER_STAGING_SLOT, 0, 0);
        set_sprite(c.partner, c.x, 0, CHAR_W, h + 64, CHARACTER_STAGING_SLOT, 0, 0);
    });
}

void show_wave(const cTransitionArgs& a) {
    const cCharacterTransitionArgs c = a.character;
    stage_character(c);
    set_sprite_effect(c.partner, 24, 128, 48, 0);
    alpha(c.partner, 0);
    timed({160}, 128, [&](i32 t) {
        set_sprite_effect(c.record, 24, t, 48, 0);
        alpha(c.record, 128 - t);
        set_sprite_effect(c.partner, 24, 128 - t, 48, 0);
        alpha(c.partner, t);
    });
}

void show_rise(const cTransitionArgs& a) {
    const cCharacterTransitionArgs c = a.character;
    stage_character(c);
    alpha(c.partner, 0);
    set_y(c.partner, SCREEN_H);
    timed({320}, 128, [&](i32 t) {
        // Three pixels a step reach 384 exactly at t = 128. At t = 50 the character record is at y
        // = 150 and the partner at 234, always 384 apart in sum.
        const i32 d = std::min(3 * t, 384);
        alpha(c.record, 128 - t);
        set_y(c.record, d);
        alpha(c.partner, t);
        set_y(c.partner, 384 - d);
    });
}

void hide_plain(const cTransitionArgs&) {
    // Covers the test and both branches, as the face plate's alpha is written straight into the
    // table.
    cSpriteTableLock lock;
    if (script_var(SV_FACE_PLATE) == 0) {
        g_sprite_records[SPRITE_FACE_PLATE].corner[0].a = 0;
        face_plate_hide();
    } else {
        g_sprite_records[SPRITE_FACE_PLATE].corner[0].a = 128;
    }
}

void hide_fade(const cTransitionArgs& a) {
    const i32 r = a.hide.record;
    timed({160}, 128, [r](i32 t) { alpha(r, 128 - t); });
}

void hide_mosaic(const cTransitionArgs& a) {
    const i32 r = a.hide.record;
    timed({160}, 128, [r](i32 t) {
        set_sprite_effect(r, 2, t, 0, 0);
        alpha(r, 128 - t);
    });
}

void hide_wave(const cTransitionArgs& a) {
    const i32 r = a.hide.record;
    timed({160}, 128, [r](i32 t) {
        set_sprite_effect(r, 24, t, 48, 0);
        alpha(r, 128 - t);
    });
}

void hide_sink(const cTransitionArgs& a) {
    const i32 r = a.hide.record;
    timed({160}, 128, [r](i32 t) {
        // Ends at y = 512, past the 480 lines of the screen, after 800 ms.
        set_y(r, 4 * t);
        alpha(r, 128 - t);
    });
}

}  // namespace

// Background effects are entries 0 .. 20 of the table; later entries belong to the other kinds, so
// the range is tested before the lookup. Entries holding `nothing`, such as 0, 5 and 12, count as
// having no routine.
bool background_effect_has_routine(u16 effect) {
    return effect <= 20 && g_transition_table[effect] != nothing;
}

// clang-format off
const TransitionRoutine g_transition_table[TRANSITION_COUNT] = {
    // background change, entry = effect
    nothing, bg_steps, bg_crossfade, bg_mosaic, bg_slide, nothing, bg_ripple,
    bg_blinds<28, 1>, bg_blinds<29, 0>, bg_iris<12, 1>, bg_iris<15, 0>, bg_iris<16, 2>,
    nothing, nothing, bg_slide_left, bg_drop, bg_white, nothing, nothing, nothing, bg_twirl,
    // scene close, entry 21 + effect
    nothing, close_fade, close_mosaic, nothing, nothing, nothing, nothing, nothing, nothing, nothing,
    nothing, nothing, nothing, nothing, nothing, nothing, nothing, nothing, nothing, nothing, nothing,
    // character show, entry 42 + effect
    show_plain, show_fade_through, show_crossfade, show_mosaic, show_wipe, show_wave, show_rise,
    // character hide, entry 49 + effect
    hide_plain, hide_fade, hide_mosaic, hide_wave, hide_sink,
};
// clang-format on
