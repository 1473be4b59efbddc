#pragma once
// The engine's commands that the command table leaves out: characters shown, slid and hidden, the
// background changed (with and without a sound), the scene closed, the face plate, the screen
// overlays, shake, quake and flash, the button picture, choice registration, the end-of-message
// click wait, two do-nothing commands, and a few variable operations. No opcode of the shipped
// table reaches them; they run only while their extension table is installed (off by default),
// in opcodes below the table's first.
#include "core/types.h"
#include "script/opcodes.h"

inline constexpr u8 ENGINE_OPCODE_FIRST = 0x40;
inline constexpr u32 ENGINE_COMMAND_COUNT = 30;
extern const cOpcodeInfo g_engine_command_table[ENGINE_COMMAND_COUNT];

// Installs the table beside the command table, or takes it away.
void engine_commands_enable(bool on);

// Slides character slot 0 or 1 to position 0..2 by `speed` pixels a millisecond; speed 0 puts
// it there at once. Other slots and positions are refused (reported).
void character_slide(u16 slot, u16 position, u16 speed);
