#pragma once
// The scene transitions: 54 routines arranged by kind, each a loop that changes the scene's sprite
// records and commits every step. Timed loops take their progress from the multimedia clock as
// t = (now - start) x speed and end at their end value, also when the clock jumps past it; they
// stop early when the script thread is asked to end.
#include "core/types.h"

inline constexpr i32 TRANSITION_COUNT = 54;
inline constexpr i32 TRANSITION_BACKGROUND = 0;   // entries 0..20
inline constexpr i32 TRANSITION_CLOSE = 21;       // entries 21..41
inline constexpr i32 TRANSITION_SHOW = 42;        // entries 42..48
inline constexpr i32 TRANSITION_HIDE = 49;        // entries 49..53
inline constexpr u16 NO_SOUND = 0xFFFF;

inline constexpr i32 SPRITE_CHARACTER_1_PARTNER = 374;
inline constexpr i32 SPRITE_CHARACTER_2_PARTNER = 372;
inline constexpr i32 BACKGROUND_SLOT = 4;
inline constexpr i32 BACKGROUND_STAGING_SLOT = 5;
inline constexpr i32 CHARACTER_STAGING_SLOT = 3;

struct cBackgroundTransitionArgs {
    u16 picture;
    u16 sound;  // NO_SOUND: none
};

struct cCharacterTransitionArgs {
    u16 picture;
    i16 x;
    u16 record;
    u16 partner;
    u16 slot;
};

struct cCharacterHideArgs {
    u16 record;
};

// What an entry is given; each kind reads its own record (scene-close routines none).
struct cTransitionArgs {
    cBackgroundTransitionArgs background{};
    cCharacterTransitionArgs character{};
    cCharacterHideArgs hide{};
};

using TransitionRoutine = void (*)(const cTransitionArgs& args);
extern const TransitionRoutine g_transition_table[TRANSITION_COUNT];

// True when background entry `effect` changes the picture; the others do nothing, and a command
// treats them as effect 0.
bool background_effect_has_routine(u16 effect);
