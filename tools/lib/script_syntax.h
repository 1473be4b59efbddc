#pragma once
// What the script assembler and disassembler share besides the command table: the operand kinds
// each parameter position accepts, the text codes of message text, and the text string syntax.
#include <cstddef>
#include <string>
#include <string_view>

#include "core/types.h"
#include "script/opcodes.h"

namespace trk_tools {

inline constexpr u16 ATTR_LITERAL = 0x8000;
inline constexpr u16 ATTR_VAR = 0x0001;
inline constexpr u16 ATTR_VAR_INDIRECT = 0x0003;
inline constexpr u16 ATTR_REG = 0x0004;
inline constexpr u16 ATTR_REG_INDIRECT = 0x0006;

// Symbolic operand kinds: #n, vN, [vN], rN, [rN]; Raw is N:ATTR.
enum class OperandKind { Literal, Var, VarIndirect, Reg, RegIndirect, Raw };

// Where an operand stands: a parameter form, or one of the operands MOV, ADD, INC and DEC decode.
enum class OperandSlot { Val, Var, Val32, Var32, MovDest, MovSource, Step };

struct Operand {
    u16 number = 0;
    u16 attr = 0;
};

u16 operand_attr(OperandKind kind);
// The symbolic kind of an encoded operand (Raw when the attribute is not one of the five).
OperandKind operand_kind(u16 attr);
// The 16/32-bit test on a first operand's attribute: bit 2 of the sum of its two bytes.
bool attr_selects32(u16 attr);
// Whether a symbolic operand runs as written in this slot; `path32` is the command's 16/32-bit
// choice. On false, `why` says what is wrong.
bool operand_allowed(OperandSlot slot, bool path32, OperandKind kind, u16 number, std::string& why);
// The slot of parameter `index` of a command (the inline operands count one each).
OperandSlot operand_slot(const cOpcodeInfo& info, int index);

// Length of the text code that starts at p (the byte is below 0x80), or 0 when it is not one.
std::size_t text_code_length(const u8* p, std::size_t available);

enum class TextKind { Message, Plain };
// Encodes a string body (without its quotes) into text bytes. UTF-8 characters become GBK;
// "\xHH" is one raw byte; in a message, ASCII is only allowed as text codes inside {...}.
bool encode_text(std::string_view body, TextKind kind, std::string& out, std::string& why);
// The string body that encodes exactly these bytes.
std::string decode_text(const u8* bytes, std::size_t size, TextKind kind);

}  // namespace trk_tools
