#pragma once
// The script assembler: UTF-8 source text to a script file the engine runs.
//
// Source syntax, one statement per line:
//
//   ; a comment runs to the end of the line (outside strings)
//   .labels 4               the label-table length L (default: highest .label index + 1, at least 1)
//   .label 0 start          label-table entry 0 = the offset of code label `start` (or a number);
//                           entries not given point at the start of the code
//   start:                  a code label; a command may follow on the same line
//   CMP v5, #10             a command: mnemonic (any case), then its parameters, comma-separated
//   JB done                 an address parameter: a code label or a number
//   .byte 0x12, 7           raw bytes;  .word 0x1234, start   raw little-endian words
//
// The label table comes first, then the code in source order. Mnemonics are those of the command
// table; the repeated slots are NOP (0xA2), NOP_AF, NOP_E9 and UNDEF (0x98), UNDEF_C3, UNDEF_ED,
// UNDEF_EE, UNDEF_F8.
//
// Value and variable parameters:
//   #n      literal (-32768..65535; negative numbers are stored in two's complement)
//   vN      variable N (0..2047)          [vN]  the variable named by variable N
//   rN      register N (0..16)            [rN]  the variable named by register N
//   N:ATTR  a raw number and attribute word, written as given (for tests), e.g. 5:0x0400
// A variable parameter takes vN or [vN]. Registers are allowed where the command has a 32-bit form
// (SUB, MUL, DIV and JEQ..JLT) only when its first parameter is a register, which selects that
// form; MOV and ADD take registers on either side; INC and DEC take variables only.
//
// Tables (JMPTBL, CALLTBL) are the last parameter: [a, b, c] with code labels or numbers.
// CALLTBL's count must be a literal equal to the number of entries.
//
// Texts (MESSAGE, TITLE, COMMENT) are "..." strings. Characters are converted to GBK; "\xHH" is
// one raw byte (a quote is \x22, a backslash \x5C). In MESSAGE every character must be a
// two-byte GBK character, and ASCII appears only as text codes inside braces: {@} line break,
// {;} no break at the end, {#1F} colours, {##1A0B}, {#H123}, {%-5} number format, {H100} variable 100 in full-width digits, {C12} name
// record, {^05} name pad, {!1}, {*}, {+}, {-}, {E}, {e}; e.g.  MESSAGE "你好，世界。{@}"
// In TITLE and COMMENT printable ASCII is written as it stands.
//
// Refused, with the line number: unknown mnemonics and labels, wrong parameter counts or kinds,
// numbers out of range, characters GBK cannot encode, ASCII outside text codes in a message, bad
// text codes, a CALLTBL count that does not match its table, and a file over 65536 bytes.
#include <string>
#include <string_view>
#include <vector>

#include "core/types.h"

namespace trk_tools {

struct ScriptError {
    int line = 0;  // 1-based source line, 0 when the fault is not on one line
    std::string message;
};

// Formats an error as "line N: message".
std::string format_script_error(const ScriptError& error);

bool assemble_script(std::string_view source, std::vector<u8>& out, ScriptError& error);

}  // namespace trk_tools
