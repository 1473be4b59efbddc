// The flag, arithmetic and variable commands, and the services that work on script state alone.
#include "script/commands.h"
#include "script/game_services.h"
#include "script/script_memory.h"
#include "script/services.h"
#include "script/sys_vars.h"
#include "script/variables.h"
#include "script/vm.h"

namespace {

u16 w(u32 v) { return static_cast<u16>(v); }

}  // namespace

void cmd_fset(const cCmdArgs& args) { op_fset(args.p[0]); }
void cmd_fclr(const cCmdArgs& args) { op_fclr(args.p[0]); }
void cmd_fand(const cCmdArgs& args) { op_fand(args.p[0], args.p[1]); }
void cmd_for(const cCmdArgs& args) { op_for(args.p[0], args.p[1]); }
void cmd_fxor(const cCmdArgs& args) { op_fxor(args.p[0], args.p[1]); }
void cmd_ftest(const cCmdArgs& args) { op_ftest(args.p[0], args.p[1]); }
void cmd_fnot(const cCmdArgs& args) { op_fnot(args.p[0]); }
void cmd_gfset(const cCmdArgs& args) { op_gfset(args.p[0]); }
void cmd_gfclr(const cCmdArgs& args) { op_gfclr(args.p[0]); }

// mov, add, inc and dec pass the raw parameter words instead of the values in p, so the ops they
// call have to work from those words; the other arithmetic commands use p.
void cmd_mov(const cCmdArgs& args) { op_mov(args.raw[0], args.raw[1], args.raw[2], args.raw[3]); }
void cmd_add(const cCmdArgs& args) { op_add(args.raw[0], args.raw[1], args.raw[2], args.raw[3]); }
void cmd_inc(const cCmdArgs& args) { op_inc(args.raw[0], args.raw[1]); }
void cmd_dec(const cCmdArgs& args) { op_dec(args.raw[0], args.raw[1]); }

// The width flag changes only the second operand. p[0] is passed whole either way, while p[1]
// loses its high half in the 16-bit form, so 0x10002 subtracts 2.
void cmd_sub(const cCmdArgs& args) {
    if (args.is32) {
        op_sub32(args.p[0], args.p[1]);
    } else {
        op_sub16(args.p[0], w(args.p[1]));
    }
}

void cmd_mul(const cCmdArgs& args) {
    if (args.is32) {
        op_mul32(args.p[0], args.p[1]);
    } else {
        op_mul16(args.p[0], w(args.p[1]));
    }
}

void cmd_div(const cCmdArgs& args) {
    if (args.is32) {
        op_div32(args.p[0], args.p[1]);
    } else {
        op_div16(args.p[0], w(args.p[1]));
    }
}

// op_mul16b is a different routine from op_mul16, which the 16-bit form of mul uses; the two must
// not be mixed up.
void cmd_mul16(const cCmdArgs& args) { op_mul16b(args.p[0], w(args.p[1])); }
void cmd_idiv(const cCmdArgs& args) { op_idiv(args.p[0], w(args.p[1])); }
void cmd_mod(const cCmdArgs& args) { op_mod(args.p[0], w(args.p[1])); }
void cmd_cmp(const cCmdArgs& args) { op_cmp(args.p[0], w(args.p[1])); }
void cmd_and(const cCmdArgs& args) { op_and(args.p[0], w(args.p[1])); }
void cmd_or(const cCmdArgs& args) { op_or(args.p[0], w(args.p[1])); }
void cmd_xor(const cCmdArgs& args) { op_xor(args.p[0], w(args.p[1])); }
void cmd_test(const cCmdArgs& args) { op_test(args.p[0], w(args.p[1])); }
void cmd_not(const cCmdArgs& args) { op_not(args.p[0]); }
void cmd_sin(const cCmdArgs& args) { op_sin(args.p[0], w(args.p[1])); }
void cmd_cos(const cCmdArgs& args) { op_cos(args.p[0], w(args.p[1])); }

void cmd_nop(const cCmdArgs&) {}
void cmd_setv78(const cCmdArgs& args) { script_set_var_shared(SV_SETV78, w(args.p[0])); }
// The clock goes to register 0, not to a variable, and a later timer command replaces it.
void cmd_timer(const cCmdArgs&) { g_script_regs[0] = g_script_services->Clock(); }

void cmd_random(const cCmdArgs& args) {
    u16 value = 0;
    // The returned flag can be ignored: for a range of 0, script_random sets value to 0 and
    // returns false, and that 0 is stored.
    script_random(w(args.p[1]), value);
    script_set_var(args.p[0], value);
}

// A field number above 6 stores 0.
void cmd_date(const cCmdArgs& args) { script_set_var(args.p[0], get_local_time_field(w(args.p[1]))); }
void cmd_readrate(const cCmdArgs& args) { script_set_var(args.p[0], script_read_rate()); }
// Starts the single ramp. rampget then samples it by the clock, so the script need not count
// steps, and a second start replaces the first.
void cmd_ramp(const cCmdArgs& args) { value_ramp_start(w(args.p[0]), w(args.p[1]), w(args.p[2])); }
void cmd_rampget(const cCmdArgs& args) { script_set_var(args.p[0], value_ramp_get()); }
// Sets more than a number: the save position, the read mark and the snapshots are all updated from
// the state at this moment.
void cmd_msgid(const cCmdArgs& args) { script_save_point(w(args.p[0])); }
void cmd_resume(const cCmdArgs&) { script_resume(); }
void cmd_comment(const cCmdArgs&) {}
