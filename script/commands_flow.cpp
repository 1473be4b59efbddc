// The flow-control commands: jumps, calls, returns, status jumps, compare-and-jumps and tables.
#include "script/commands.h"
#include "script/variables.h"
#include "script/vm.h"

namespace {

// Keeps the low 16 bits of a fetched value, so 0x12345 becomes 0x2345.
u16 w(u32 v) { return static_cast<u16>(v); }

// JEQ ... JLT: the 16/32-bit test chose the path before the fetch.
template <void (*op16)(u16, u16, u16), void (*op32)(u32, u32, u16)>
void compare_jump(const cCmdArgs& args) {
    // The two operands follow the width flag, while the jump target in p[2] is 16 bits in both
    // forms.
    if (args.is32) {
        op32(args.p[0], args.p[1], w(args.p[2]));
    } else {
        // The high halves are dropped before the test: 0x10001 and 1 are equal here but differ in
        // the 32-bit form.
        op16(w(args.p[0]), w(args.p[1]), w(args.p[2]));
    }
}

}  // namespace

void cmd_jump(const cCmdArgs& args) { script_jump(w(args.p[0])); }
// The file comes first and the position in it second, the order reset_scene uses when it jumps to
// position 0.
void cmd_jumpf(const cCmdArgs& args) { script_jump_far(w(args.p[0]), w(args.p[1])); }
void cmd_call(const cCmdArgs& args) { script_call(w(args.p[0])); }
void cmd_callf(const cCmdArgs& args) { script_call_far(w(args.p[0]), w(args.p[1])); }
void cmd_ret(const cCmdArgs&) { script_return(); }
// Only the target is passed. The condition comes from state held outside the arguments, so a
// command placed in between that changes this state also changes the jump.
void cmd_jz(const cCmdArgs& args) { op_jz(w(args.p[0])); }
void cmd_jb(const cCmdArgs& args) { op_jb(w(args.p[0])); }
void cmd_jnz(const cCmdArgs& args) { op_jnz(w(args.p[0])); }
void cmd_jnb(const cCmdArgs& args) { op_jnb(w(args.p[0])); }
void cmd_jeq(const cCmdArgs& args) { compare_jump<op_jeq16, op_jeq32>(args); }
void cmd_jne(const cCmdArgs& args) { compare_jump<op_jne16, op_jne32>(args); }
void cmd_jge(const cCmdArgs& args) { compare_jump<op_jge16, op_jge32>(args); }
void cmd_jgt(const cCmdArgs& args) { compare_jump<op_jgt16, op_jgt32>(args); }
void cmd_jle(const cCmdArgs& args) { compare_jump<op_jle16, op_jle32>(args); }
void cmd_jlt(const cCmdArgs& args) { compare_jump<op_jlt16, op_jlt32>(args); }
// The flag number is passed as fetched; only the target is narrowed.
void cmd_jfset(const cCmdArgs& args) { op_jfset(args.p[0], w(args.p[1])); }
void cmd_jfclr(const cCmdArgs& args) { op_jfclr(args.p[0], w(args.p[1])); }
void cmd_jgfset(const cCmdArgs& args) { op_jgfset(args.p[0], w(args.p[1])); }
void cmd_jgfclr(const cCmdArgs& args) { op_jgfclr(args.p[0], w(args.p[1])); }
void cmd_clearstack(const cCmdArgs&) { script_clear_stack(); }
void cmd_jmptbl(const cCmdArgs& args) { script_jump_table(w(args.p[0])); }
void cmd_calltbl(const cCmdArgs& args) { script_call_table(w(args.p[0]), w(args.p[1])); }
