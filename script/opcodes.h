#pragma once
// The command table: one entry per opcode 0x64..0xFB with its mnemonic, its parameter forms in
// fetch order and its handler. The VM fetches by these forms, and the assembler and disassembler
// encode and decode by them, so the three cannot disagree.
#include <string_view>

#include "core/types.h"

enum class ParamForm : u8 {
    Val,      // value, 16-bit fetch (u16 number, u16 attribute)
    Var,      // variable, 16-bit fetch
    Val32,    // value, 16- or 32-bit by the command's 16/32-bit test
    Var32,    // variable or register, by the 16/32-bit test
    Addr,     // u16 absolute offset in the current file
    Text,     // u16 end offset, then the text bytes up to it
    Table,    // u16 offsets directly after the last parameter; the length is not stored
    Inline,   // {u16 number, u16 attribute} decoded by the command itself (MOV, ADD, INC, DEC)
};

inline constexpr int OPCODE_MAX_PARAMS = 9;

// Parameters as fetched, handed to the command's operation.
struct cCmdArgs {
    u32 p[OPCODE_MAX_PARAMS];  // values, variable or register numbers, addresses, in fetch order
    u16 raw[4];                // inline operands: number, attribute, number, attribute
    u16 text_start;            // text operand: [text_start, text_end) inside the loaded file
    u16 text_end;              // (pc has moved to the stored end offset, which may differ)
    u16 table_pc;              // offset of the inline table
    bool is32;                 // the 16/32-bit test chose the 32-bit path
};

using CommandOp = void (*)(const cCmdArgs& args);

struct cOpcodeInfo {
    u8 opcode;
    const char* name;    // unique mnemonic
    u8 param_count;
    ParamForm params[OPCODE_MAX_PARAMS];
    bool undefined;      // reports "ナイ" and fetches nothing
    CommandOp op;
};

inline constexpr u32 OPCODE_COUNT = 152;
extern const cOpcodeInfo g_opcode_table[OPCODE_COUNT];

// An optional table of further commands in opcodes outside 0x64..0xFB, off until one is installed
// (null turns it off again). The command table itself never changes: its undefined slots stay
// undefined. Installed before the script thread starts; the VM, the assembler and the
// disassembler then know its commands.
void opcode_set_extension(const cOpcodeInfo* table, u32 count);
const cOpcodeInfo* opcode_extension();

// The entry of an opcode byte: the command table's for 0x64..0xFB, else the installed
// extension's, else null.
const cOpcodeInfo* opcode_info(u8 opcode);
// The entry of a mnemonic (case-insensitive), in the command table or the installed extension,
// or null.
const cOpcodeInfo* opcode_by_name(std::string_view name);
// Bytes of one parameter form (Text and Table: the fixed part only, 2 and 0).
u32 param_form_bytes(ParamForm form);
// Bytes after the opcode that do not depend on the operands (text and table parts excluded).
u32 opcode_fixed_bytes(const cOpcodeInfo& info);
// Whether the command makes the 16/32-bit test.
bool opcode_tests32(const cOpcodeInfo& info);
