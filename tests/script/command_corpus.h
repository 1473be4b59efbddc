#pragma once
// Assembler lines for every command of the table, with simple operands: values #1, #2, ... in
// parameter order, variables v100, v101, ..., addresses and tables pointing at label `next`.
#include <string>

#include "script/opcodes.h"

namespace trk_test {

inline std::string sample_command(const cOpcodeInfo& info, const char* target = "next") {
    std::string line = info.name;
    for (int k = 0; k < info.param_count; ++k) {
        line += k == 0 ? " " : ", ";
        switch (info.params[k]) {
        case ParamForm::Val:
        case ParamForm::Val32: line += "#" + std::to_string(k + 1); break;
        case ParamForm::Var:
        case ParamForm::Var32: line += "v" + std::to_string(100 + k); break;
        case ParamForm::Addr: line += target; break;
        case ParamForm::Text: line += info.opcode == 0x95 ? "\"テスト{@}\"" : "\"Title 1\""; break;
        case ParamForm::Table: line += std::string("[") + target + ", " + target + "]"; break;
        case ParamForm::Inline: line += k == 0 ? "v100" : "#1"; break;
        }
    }
    // CALLTBL: index 0 and a count that matches the two-entry table.
    if (info.opcode == 0xB4) line = std::string("CALLTBL #0, #2, [") + target + ", " + target + "]";
    if (info.opcode == 0xB3) line = std::string("JMPTBL #0, [") + target + ", " + target + "]";
    return line;
}

}  // namespace trk_test
