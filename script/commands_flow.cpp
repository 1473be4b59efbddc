// The flow-control commands: jumps, calls, returns, status jumps, compare-and-jumps and tables.
#include "script/commands.h"
#include "script/variables.h"
#include "script/vm.h"

namespace {

u16 w(u32 v) { return static_cast<u16>(v); }

}  // namespace

void cmd_jump(const cCmdArgs& args) { script_jump(w(args.p[0])); }
void cmd_jumpf(const cCmdArgs& args) { script_jump_far(w(args.p[0]), w(args.p[1])); }
void cmd_call(const cCmdArgs& args) { script_call(w(args.p[0])); }
void cmd_callf(const cCmdArgs& args) { script_call_far(w(args.p[0]), w(args.p[1])); }
void cmd_ret(const cCmdArgs&) { script_return(); }
void cmd_jz(const cCmdArgs& args) { op_jz(w(args.p[0])); }
void cmd_jb(const cCmdArgs& args) { op_jb(w(args.p[0])); }
void cmd_jnz(const cCmdArgs& args) { op_jnz(w(args.p[0])); }
void cmd_jnb(const cCmdArgs& args) { op_jnb(w(args.p[0])); }
void cmd_jeq(const cCmdArgs& args) { op_jcmp(CompareKind::Eq, args.p[0], args.p[1], w(args.p[2])); }
void cmd_jne(const cCmdArgs& args) { op_jcmp(CompareKind::Ne, args.p[0], args.p[1], w(args.p[2])); }
void cmd_jge(const cCmdArgs& args) { op_jcmp(CompareKind::Ge, args.p[0], args.p[1], w(args.p[2])); }
void cmd_jgt(const cCmdArgs& args) { op_jcmp(CompareKind::Gt, args.p[0], args.p[1], w(args.p[2])); }
void cmd_jle(const cCmdArgs& args) { op_jcmp(CompareKind::Le, args.p[0], args.p[1], w(args.p[2])); }
void cmd_jlt(const cCmdArgs& args) { op_jcmp(CompareKind::Lt, args.p[0], args.p[1], w(args.p[2])); }
void cmd_jfset(const cCmdArgs& args) { op_jfset(args.p[0], w(args.p[1])); }
void cmd_jfclr(const cCmdArgs& args) { op_jfclr(args.p[0], w(args.p[1])); }
void cmd_jgfset(const cCmdArgs& args) { op_jgfset(args.p[0], w(args.p[1])); }
void cmd_jgfclr(const cCmdArgs& args) { op_jgfclr(args.p[0], w(args.p[1])); }
void cmd_clearstack(const cCmdArgs&) { script_clear_stack(); }
void cmd_jmptbl(const cCmdArgs& args) { script_jump_table(w(args.p[0])); }
void cmd_calltbl(const cCmdArgs& args) { script_call_table(w(args.p[0]), w(args.p[1])); }
