#pragma once
// The script virtual machine: the current file and its label table, the program counter, the
// parameter fetch forms, the call stack, flow control, script errors and the dispatch of one command.
//
// A script file is at most 65536 bytes: a label table of u16 absolute offsets (label 0 is the entry
// point), then bytecode. File 0 is resident; every other file shares one buffer. Both buffers are
// 65536 bytes and every read wraps inside them, so no fetch leaves the buffer; the part of a buffer
// past the loaded file is zero.
//
// A fault that leaves nothing sensible to run (an opcode outside 0x64..0xFB, a label outside the file,
// a file that cannot be read) is reported and halts interpretation: no stale code of another file
// runs. Entering a file again at a label (a loaded game, a return to the title) resumes it.
#include <atomic>

#include "core/types.h"

inline constexpr u8 SCRIPT_FIRST_OPCODE = 0x64;
inline constexpr u8 SCRIPT_LAST_OPCODE = 0xFB;

extern u8* g_script_code;          // base of the current file: file buffer or resident buffer
extern u16 g_script_pc;            // offset of the next byte to read in the current file
extern u32 g_script_call_depth;    // entries on the call stack, 0..128
extern u32 g_script_resident_loaded;
extern u32 g_script_code_size;     // bytes of the current file that were loaded
extern u16 g_script_command_pc;    // offset of the opcode of the command being run
// Set by the script thread when a fault halts interpretation; read by its loop.
extern std::atomic<bool> g_script_halted;

// Reads script file `n` (archive entry of data type 1, else the loose file) into `dest`, at most
// `capacity` bytes; returns the bytes read, 0 when neither exists. The default reader uses the
// archives; tests install one that serves files from memory.
using ScriptFileReader = u32 (*)(u16 n, u8* dest, u32 capacity);
void script_set_file_reader(ScriptFileReader reader);
ScriptFileReader script_default_file_reader();
// Reads file n through the installed reader without touching the VM (a loaded game's check).
u32 script_read_file(u16 n, u8* dest, u32 capacity);

// Prepares the engine and enters file 0 at label 0; false (after an error box) when file 0
// cannot be read.
bool script_load_default();
// Makes file n current and sets variable 49 = n; false (reported, halted) when it cannot be read.
bool script_load_file(u16 n);
// pc = label i of the current file; false (reported, halted) when the label lies outside the file.
bool script_goto_label(u16 i);
// Positions pc in the current file and resumes interpretation; false (reported, halted) when
// the offset lies outside the file. Used by RESUME and the reload after a load.
bool script_set_pc(u16 pc);

// Parameter fetches; each advances pc past what it read. mode 0 value, 1 variable, 2 address.
u16 script_get_param(int mode);
u32 script_get_param32(int mode);
// The 16/32-bit test on the first parameter: bit 2 of the sum of its two attribute bytes.
bool script_next_param_is32();

// Flow control; the parameters have been fetched already, so pc stands after them.
void script_jump(u16 addr);
void script_jump_far(u16 file, u16 label);
void script_call(u16 addr);
void script_call_far(u16 file, u16 label);
void script_return();
void script_jump_table(u16 i);
void script_call_table(u16 i, u16 n);
void script_clear_stack();

// Reports a script error through error_box; the command goes on.
void script_error(const char* text);

// Executes the command at pc. Returns false, doing nothing, while interpretation is halted.
bool script_execute_command();
bool script_is_halted();

// Bounded reads of the current file (offsets wrap inside the 65536-byte buffer).
u8 script_code_byte(u32 offset);
u16 script_code_word(u32 offset);
