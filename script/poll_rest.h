#pragma once
// Scripts wait for clicks, keys, text and time by polling in loops of their own. Input changes
// only when the UI thread takes messages, and time matters only once per display refresh (or when
// the next glyph is due), so a poll that comes round again before any of that happened reads what
// it read before: the script thread rests there instead of spinning.
#include "core/types.h"

// The command at `pc` reads input, the clock or the text state.
bool is_polling_opcode(u8 opcode);
// Called before each command: rests when `opcode` polls and the same poll at `pc` already ran with
// nothing new to read since; returns at the next input, refresh tick or due glyph.
void poll_rest(u8 opcode, u16 pc);
// Forgets the last poll (a new script file, a reset, tests).
void poll_rest_reset();
