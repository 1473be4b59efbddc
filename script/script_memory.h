#pragma once
// The script engine's memory blocks: game variables, flag arrays, already-read bits, the save
// snapshots, the call stack, the two file buffers, the glyph queue and the name table. They are
// allocated together at start-up and freed together at shutdown.
//
// Numbers that come from script data are bounded here: a variable, register, flag or message
// number outside its block reads 0, drops the write and is reported once per script location.
#include <mutex>

#include "core/types.h"

inline constexpr u32 SCRIPT_VAR_COUNT = 2048;
inline constexpr u32 SCRIPT_REG_COUNT = 17;
inline constexpr u32 SCRIPT_FLAG_COUNT = 2048;
inline constexpr u32 SCRIPT_FLAG_BYTES = SCRIPT_FLAG_COUNT / 8;
inline constexpr u32 SCRIPT_READ_BIT_BYTES = 3750;
inline constexpr u32 SCRIPT_MESSAGE_COUNT = SCRIPT_READ_BIT_BYTES * 8;
inline constexpr u32 SCRIPT_STACK_DEPTH = 128;
inline constexpr u32 SCRIPT_FILE_CAPACITY = 65536;
inline constexpr u32 GLYPH_QUEUE_SIZE = 256;
inline constexpr u32 NAME_TABLE_SIZE = 78;

// Status word bits set by compares, subtraction and flag operations.
inline constexpr u32 STATUS_ZERO = 0x1;
inline constexpr u32 STATUS_BELOW = 0x2;

// One entry of the queue of glyphs waiting to be shown (filled by the text engine).
struct cGlyphEntry {
    u16 sprite;
    u16 code;
    u8 colour;
    u8 colour2;
    u8 timing;  // bits 0..6 delay in 10 ms units, bit 7 line break after this glyph
    u8 spare;
};
static_assert(sizeof(cGlyphEntry) == 8);

// One name record: a marker (0xFFFF empty), 16 two-byte characters and the lead byte after them.
struct TextNameRecord {
    u16 marker;
    u8 chars[33];
    u8 pad;
};
static_assert(sizeof(TextNameRecord) == 36);

extern u16* g_script_vars;
extern u8* g_script_flags_a;
extern u8* g_script_flags_b;
extern u8* g_script_read_bits;
extern u16* g_script_vars_snapshot;
extern u8* g_script_flags_a_snapshot;
extern u32* g_script_call_stack;
extern u8* g_script_file_buffer;
extern u8* g_script_resident_buffer;
extern cGlyphEntry* g_glyph_queue;
extern TextNameRecord* g_name_table;

// 32-bit registers (register 0 receives the clock) and the status word; static, zero at start.
extern u32 g_script_regs[SCRIPT_REG_COUNT];
extern u32 g_script_status;

// Held by the save point while it rewrites the snapshots and by every reader of them (slot saves
// and quick saves on the UI thread).
std::mutex& script_snapshot_mutex();

// Allocates every block (zeroed); false when memory runs out, with nothing left allocated.
bool script_alloc();
// Frees each block that exists and nulls its pointer.
void script_free();

// Bounded access for numbers taken from script data.
u16 script_var(u32 n);
void script_set_var(u32 n, u16 value);
u32 script_reg(u32 n);
void script_set_reg(u32 n, u32 value);
bool script_flag_a(u32 f);
void script_set_flag_a(u32 f, bool on);
bool script_flag_b(u32 f);
void script_set_flag_b(u32 f, bool on);
bool script_read_bit(u32 n);
void script_set_read_bit(u32 n);

// Reports a fault in script data once per text and script location (file and command offset), so
// that a loop over a bad number shows one box, not one per pass. `detail` (the offending number)
// is shown after the text but does not count for the repeat test. Returns true when it was shown.
bool script_report_once(const char* text, const char* detail = nullptr);
// Forgets the locations already reported (a new game, or a test).
void script_clear_reports();
