#pragma once
// The scene commands: a background and two characters composed on the scene records and changed
// with the transitions of g_transition_table. The screen they leave is kept in system variables
// 72..76 so that a resumed game can rebuild it. They run on the script thread; the staging slots
// 3 and 5 are free again when a command returns.
#include "core/types.h"

// Skip or cancel held, skipping active or screen effects off make every effect 0.
u16 scene_effect_rule(u16 effect);

void scene_show_character(u16 picture, u16 slot, u16 position, u16 effect);
void scene_hide_character(u16 slot, u16 effect);
void scene_change_background(u16 picture, u16 effect);
void scene_change_background_se(u16 picture, u16 sound, u16 effect);
void scene_close(u16 effect);
