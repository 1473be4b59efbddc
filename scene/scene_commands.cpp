/*
 * Changes the background and the two characters by running a transition from g_transition_table
 * and then settling the records. A new picture passes through a staging slot: it stays on screen
 * from there while it is copied to its own bank slot, then the record is pointed at that slot.
 * Hiding and closing run their transition first and clear records and system variables afterwards.
 * In each command a bank slot is released after a commit has taken it off the shown layers.
 */
#include "scene/scene_commands.h"

#include "core/env_config.h"
#include "core/trace.h"
#include "scene/face_plate.h"
#include "scene/graphics_setup.h"
#include "scene/sprite_records.h"
#include "scene/text_sprites.h"
#include "scene/transitions.h"
#include "script/script_memory.h"
#include "script/script_sound.h"
#include "script/sys_vars.h"
#include "script/text_engine.h"

namespace {

constexpr i32 SCREEN_W = 640, SCREEN_H = 480, CHAR_W = 512;
constexpr u16 FACE_PLATE_SLOT_VAR = SV_FACE_PLATE + 3;

// An effect outside its kind's entries is refused as 0; each place reports it once.
u16 in_range(u16 effect, u16 last, bool& reported, const char* where) {
    // The groups of transitions share one table and run() checks just the ends of that table, so
    // this limit is what keeps an effect from reaching into another group.
    if (effect <= last) return effect;
    if (!reported) trace("%s : effect %u outside the table", where, effect);
    reported = true;
    return 0;
}

void run(i32 entry, const cTransitionArgs& args) {
    if (entry >= 0 && entry < TRANSITION_COUNT) g_transition_table[entry](args);
}

bool follows(u16 slot) { return script_var(FACE_PLATE_SLOT_VAR) == slot; }

void full_colour(i32 record) { set_sprite_colour(record, 128, 128, 128, 128); }

void change_background(u16 picture, u16 sound, u16 effect, bool with_sound) {
    static bool reported = false;
    msgwin_reset();
    script_set_var(SV_BACKGROUND, picture);
    // in_range is evaluated before the skip rule, so a bad number is reported even while skipping.
    u16 e = scene_effect_rule(in_range(effect, 20, reported, "scene_change_background"));
    // Entries that do nothing would leave the staging slot empty: show the picture at once.
    if (!background_effect_has_routine(e)) e = 0;
    overlay_mode53_close();
    overlay_mode50_close();
    // With an effect the sound number is only passed on in args; without one the sound starts
    // here, ahead of the picture.
    if (with_sound && e == 0 && sound != NO_SOUND) script_se_play(sound);
    face_plate_fade_out();
    cTransitionArgs args;
    args.background = {picture, with_sound ? sound : NO_SOUND};
    run(TRANSITION_BACKGROUND + e, args);
    face_plate_fade_in();
    if (e != 0) {
        // Shows the staged picture over the full 640 x 480, so that the background slot can be
        // refilled while the new picture stays on screen.
        set_sprite_effect(SPRITE_TRANSITION, 0, 0, 0, 0);
        set_sprite(SPRITE_TRANSITION, 0, 0, SCREEN_W, SCREEN_H, BACKGROUND_STAGING_SLOT, 0, 0);
        commit_sprites();
    }
    for (i32 r : {SPRITE_CHARACTER_1, SPRITE_CHARACTER_2, SPRITE_BACKGROUND}) reset_sprite(r);
    if (e != 0)
        copy_slot(BACKGROUND_SLOT, BACKGROUND_STAGING_SLOT);
    else
        load_vis(BACKGROUND_SLOT, picture);
    if (!with_sound && script_var(SV_SAVED_EFFECT) == 51) {
        cSpriteTableLock lock;
        // One lock spans the three writes so that a snapshot takes all of them or none; the
        // setters lock again, which the recursive mutex allows.
        g_sprite_records[SPRITE_FACE_PLATE].active = 1;
        set_sprite_effect(SPRITE_FACE_PLATE, 54, 0, 0, 0);
        set_sprite_effect(SPRITE_BACKGROUND, 51, 0, 0, 0);
    }
    full_colour(SPRITE_BACKGROUND);
    set_sprite(SPRITE_BACKGROUND, 0, 0, SCREEN_W, SCREEN_H, BACKGROUND_SLOT, 0, 0);
    commit_sprites();
    // The cover goes once the background record is on screen, and needs its own commit: until then
    // a shown layer may still draw from the staging slot released below.
    reset_sprite(SPRITE_TRANSITION);
    commit_sprites();
    release_slot(BACKGROUND_STAGING_SLOT);
}

}  // namespace

u16 scene_effect_rule(u16 effect) {
    if (scene_skip_held() || g_env_config.GetEffectOn() == 0) return 0;
    return effect;
}

void scene_show_character(u16 picture, u16 slot, u16 position, u16 effect) {
    static bool reported = false;
    // Bit 0 alone picks the character, so slot 3 means the second one.
    const u16 s = slot & 1;
    g_current_window = 0;
    clear_window_text();
    script_set_var(SV_CHAR0_PICTURE + s, picture);
    // The variable keeps the low byte while character_x gets the full value: 0x0102 is stored as
    // 2.
    script_set_var(SV_CHAR0_POSITION + s, position & 0xFF);
    const i32 r = s == 0 ? SPRITE_CHARACTER_1 : SPRITE_CHARACTER_2;
    const i32 p = s == 0 ? SPRITE_CHARACTER_1_PARTNER : SPRITE_CHARACTER_2_PARTNER;
    const i32 b = s == 0 ? 1 : 2;
    const i32 x = character_x(position, picture);
    const u16 e = scene_effect_rule(in_range(effect, 6, reported, "scene_show_character"));
    if (follows(s)) {
        face_plate_follow_character();
        face_plate_fade_out();
    }
    if (e != 0) {
        cTransitionArgs args;
        args.character = {picture, static_cast<i16>(x), static_cast<u16>(r), static_cast<u16>(p), static_cast<u16>(b)};
        run(TRANSITION_SHOW + e, args);
        if (follows(s)) face_plate_fade_in();
        // The partner record takes over the picture from the staging slot while the character's
        // own record is at alpha 0, so its bank slot can be overwritten below.
        set_sprite_colour(r, 0, 128, 128, 128);
        full_colour(p);
        set_sprite_effect(r, 0, 0, 0, 0);
        set_sprite_effect(p, 0, 0, 0, 0);
        set_sprite(p, x, 0, CHAR_W, SCREEN_H, CHARACTER_STAGING_SLOT, 0, 0);
        commit_sprites();
    } else {
        load_vis(CHARACTER_STAGING_SLOT, picture);
        full_colour(r);
        set_sprite_colour(p, 0, 128, 128, 128);
        set_sprite_effect(r, 0, 0, 0, 0);
        set_sprite_effect(p, 0, 0, 0, 0);
        set_sprite(r, x, 0, CHAR_W, SCREEN_H, CHARACTER_STAGING_SLOT, 0, 0);
        commit_sprites();
        if (follows(s)) face_plate_fade_in();
    }
    copy_slot(b, CHARACTER_STAGING_SLOT);
    full_colour(r);
    // The same picture at the same place, now from the character's own slot; the partner is reset
    // in the same commit, so the change of records does not show.
    set_sprite(r, x, 0, CHAR_W, SCREEN_H, b, 0, 0);
    reset_sprite(p);
    commit_sprites();
    release_slot(CHARACTER_STAGING_SLOT);
}

void scene_hide_character(u16 slot, u16 effect) {
    static bool reported = false;
    const u16 s = slot & 1;
    const i32 r = s == 0 ? SPRITE_CHARACTER_1 : SPRITE_CHARACTER_2;
    const u16 e = scene_effect_rule(in_range(effect, 4, reported, "scene_hide_character"));
    face_plate_fade_out();
    cTransitionArgs args;
    args.hide = {static_cast<u16>(r)};
    run(TRANSITION_HIDE + e, args);
    script_set_var(SV_CHAR0_PICTURE + s, 0);
    i32 shown_slot = 0;
    {
        cSpriteTableLock lock;
        shown_slot = g_sprite_records[r].slot;
    }
    reset_sprite(r);
    commit_sprites();
    // Released after the commit, as the shown layer could use the slot until then; 0 is a record
    // without a picture.
    if (shown_slot > 0) release_slot(shown_slot);
}

void scene_change_background(u16 picture, u16 effect) { change_background(picture, NO_SOUND, effect, false); }

void scene_change_background_se(u16 picture, u16 sound, u16 effect) {
    change_background(picture, sound, effect, true);
}

void scene_close(u16 effect) {
    static bool reported = false;
    const u16 e = scene_effect_rule(in_range(effect, 20, reported, "scene_close"));
    overlay_mode53_close();
    overlay_mode50_close();
    face_plate_fade_out();
    run(TRANSITION_CLOSE + e, {});
    face_plate_fade_in();
    script_set_var(SV_CHAR0_PICTURE, 0);
    script_set_var(SV_CHAR1_PICTURE, 0);
    script_set_var(SV_SAVED_EFFECT, 0);
    for (i32 r : {SPRITE_TRANSITION, SPRITE_BACKGROUND, SPRITE_CHARACTER_1_PARTNER, SPRITE_CHARACTER_1,
                  SPRITE_CHARACTER_2_PARTNER, SPRITE_CHARACTER_2})
        reset_sprite(r);
    commit_sprites();
    // Both slots wait for the commit that takes the scene records off the screen.
    release_slot(BACKGROUND_SLOT);
    release_slot(BACKGROUND_STAGING_SLOT);
}
