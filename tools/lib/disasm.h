#pragma once
// The script disassembler: a script file to assembler source (see asm.h) that assembles back to the
// same bytes. Bytes that do not decode as a command (an opcode outside the table, a command cut by
// the end of the file, a text end before its start) are written as .byte lines, so every file of
// at most 65536 bytes round-trips.
//
// The label-table length is not stored in a file; it is taken as the smallest i with 2i at least
// the lowest of the first i entries. A JMPTBL table's length is not stored either: it runs until
// the lowest target that lies after it.
#include <string>
#include <vector>

#include "core/types.h"
#include "tools/lib/asm.h"

namespace trk_tools {

bool disassemble_script(const std::vector<u8>& bytes, std::string& out, ScriptError& error);

}  // namespace trk_tools
