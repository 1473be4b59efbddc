#pragma once
// The checks a loaded game's variables must pass before they replace the live ones. A slot file's
// sums are no proof of where it came from, so the values that index tables or pick the script to
// run next are bounded here: the script file a load enters (variable 23) must exist, the saved call
// depth (59) fit the call stack, the saved message (48) have a read bit, and the text colour (11)
// name an entry of the text palette.
#include "core/types.h"

// `plain` holds the loaded blocks one after another, the 2048 variables first.
bool loaded_state_acceptable(const u8* plain, u32 size);
