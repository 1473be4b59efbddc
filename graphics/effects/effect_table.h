#pragma once
// The effect numbers: one object per registered number, in the order graphics start-up creates
// them. Numbers not listed stay empty and draw plainly.
#include "core/types.h"

class cSpriteRenderer;

inline constexpr i32 REGISTERED_EFFECT_COUNT = 26;
// The registered numbers in registration order.
extern const i32 g_registered_effects[REGISTERED_EFFECT_COUNT];

// Creates and registers every object; one that cannot be allocated leaves its number empty.
void register_effects(cSpriteRenderer* renderer);
