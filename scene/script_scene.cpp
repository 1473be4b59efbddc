/*
 * Turns the script's picture and layer commands into calls on the visual bank and the sprite
 * records, converting 16-bit script values on the way. Bank commands act at once and their results
 * are dropped, so the script goes on after a refusal. Layer commands change working records, which
 * reach the screen with the next commit, such as the one in Frame.
 */
#include "scene/script_scene.h"

#include <algorithm>

#include "scene/graphics_setup.h"
#include "scene/sprite_records.h"
#include "script/text_engine.h"

namespace {

cSceneCommands g_scene_commands;

i32 rec(u16 layer) { return layer_record(layer); }
// 100 becomes 200; from 128 up the result is held at 255.
i32 doubled(u16 v) { return std::min(2 * static_cast<i32>(v), 255); }

}  // namespace

void vbank_load(u16 slot, u16 pic) { load_vis(slot, pic); }

void script_frame() {
    text_output_step(1);
    commit_sprites();
}

// The object is static and has no fields, so the pointer stays good for the whole run.
void script_scene_install() { g_script_scene = &g_scene_commands; }

void cSceneCommands::VbLoad(u16 slot, u16 pic) { vbank_load(slot, pic); }
void cSceneCommands::VbFree(u16 slot) { release_slot(slot); }
void cSceneCommands::VbComp(u16 dst, u16 dx, u16 dy, u16 w, u16 h, u16 src, u16 sx, u16 sy) {
    composite_slot(dst, dx, dy, w, h, src, sx, sy);
}
void cSceneCommands::VbCopy(u16 dst, u16 src, u16) { copy_slot(dst, src); }
void cSceneCommands::VbNegate(u16 slot, u16) { negate_slot(slot); }
void cSceneCommands::VbTone(u16 slot, u16 x, u16 r, u16 g, u16 b, u16 level) {
    tone_slot(slot, x, doubled(r), doubled(g), doubled(b), doubled(level));
}
void cSceneCommands::VbBlur(u16 slot, u16 x, u16 passes) { blur_slot(slot, x, passes); }
void cSceneCommands::EffectParam(u16 e, u16 p1, u16 p2, u16 p3, u16 p4, u16 p5) {
    const i32 p[5] = {p1, p2, p3, p4, p5};
    // Goes straight to the renderer without waiting for a Frame.
    set_effect_params(e, p);
}
void cSceneCommands::LayerClr(u16 l) { reset_sprite(rec(l)); }
void cSceneCommands::LayerClrAll() { reset_work_sprites(); }
void cSceneCommands::Layer(u16 l, u16 x, u16 y, u16 w, u16 h, u16 slot, u16 sx, u16 sy) {
    // The record keeps coordinates as signed 16-bit values, so an x of 65526 places the layer at
    // -10. Slot 0 leaves the layer unchanged.
    set_sprite(rec(l), x, y, w, h, slot, sx, sy);
}
void cSceneCommands::LayerEffect(u16 l, u16 e, u16 a, u16 b, u16 c) { set_sprite_effect(rec(l), e, a, b, c); }
void cSceneCommands::LayerEffectSave(u16 l, u16 e, u16 a, u16 b, u16 c) {
    set_sprite_effect_saved(rec(l), e, a, b, c);
}
void cSceneCommands::LayerZoom(u16 l, u16 cx, u16 cy, u16 zx, u16 zy) {
    set_sprite_centre_scale(rec(l), cx, cy, zx, zy);
}
void cSceneCommands::LayerRot(u16 l, u16 cx, u16 cy, u16 angle) {
    // The cast makes the angle signed: 65526 becomes -10.
    set_sprite_centre_rotz(rec(l), cx, cy, static_cast<i16>(angle));
}
void cSceneCommands::LayerColor(u16 l, u16 a, u16 r, u16 g, u16 b) { set_sprite_colour(rec(l), a, r, g, b); }
void cSceneCommands::SceneEffect(u16 e, u16 a, u16 b, u16 c) { set_scene_layers_effect(e, a, b, c); }
void cSceneCommands::SceneEffectSave(u16 e, u16 a, u16 b, u16 c) { set_scene_layers_effect_saved(e, a, b, c); }
void cSceneCommands::SceneRot(u16 cx, u16 cy, u16 angle) {
    set_scene_layers_centre_rotz(cx, cy, static_cast<i16>(angle));
}
void cSceneCommands::SceneZoom(u16 cx, u16 cy, u16 zx, u16 zy) { set_scene_layers_centre_scale(cx, cy, zx, zy); }
void cSceneCommands::LayerMove(u16 l, u16 dx, u16 dy) {
    move_sprite(rec(l), static_cast<i16>(dx), static_cast<i16>(dy));
}
void cSceneCommands::LayerRot3(u16 record, u16 cx, u16 cy, u16 rx, u16 ry, u16 rz) {
    // Uses the record number as it stands, where the other layer commands map a layer number
    // through rec().
    set_sprite_rotation(record, cx, cy, static_cast<i16>(rx), static_cast<i16>(ry), static_cast<i16>(rz));
}
void cSceneCommands::LayerFill(u16 l, u16 x, u16 y, u16 w, u16 h, u16 r, u16 g, u16 b, u16 a) {
    // Alpha comes last here but first in LayerColor and LayerCorner.
    set_sprite_colour_rect(rec(l), x, y, w, h, r, g, b, a);
}
// Leaves the corner colours alone, so those set by LayerCorner beforehand survive.
void cSceneCommands::LayerRect(u16 l, u16 x, u16 y, u16 w, u16 h) { set_sprite_plain_rect(rec(l), x, y, w, h); }
void cSceneCommands::LayerCorner(u16 l, u16 corner, u16 a, u16 r, u16 g, u16 b) {
    set_sprite_corner_colour(rec(l), corner, a, r, g, b);
}
void cSceneCommands::Frame() { script_frame(); }
