/*
 * Carries out the flag, arithmetic, compare and jump commands on script memory. Most functions get
 * operands that are already resolved, while MOV, ADD, INC and DEC get raw number and attribute
 * pairs and decode them here. Conditions travel through g_script_status: compare, logic and test
 * operations leave STATUS_ZERO or STATUS_BELOW there, and op_jz, op_jb, op_jnz and op_jnb read
 * them in a later command. Multiply, divide, MOV and INC leave the status word alone, so they can
 * stand between a compare and its jump.
 */
#include "script/variables.h"

#include "script/script_memory.h"
#include "script/vm.h"

namespace {

// Bits of an operand's attribute word. vm.cpp defines the same four values for its own fetches, so
// both sets must change together.
constexpr u16 ATTR_LITERAL = 0x8000;
constexpr u16 ATTR_VARIABLE = 0x0001;
constexpr u16 ATTR_INDIRECT = 0x0002;
constexpr u16 ATTR_REGISTER = 0x0004;

// 100 sin(k x 90 / 64 degrees), entry 2 holding 4 as the game's table does.
constexpr i16 k_quarter[65] = {0,  2,  4,  7,  10, 12, 15, 17, 20, 22, 24, 27, 29, 31, 34, 36, 38,
                               41, 43, 45, 47, 49, 51, 53, 56, 58, 60, 62, 63, 65, 67, 69, 71, 72,
                               74, 76, 77, 79, 80, 82, 83, 84, 86, 87, 88, 89, 90, 91, 92, 93, 94,
                               95, 96, 96, 97, 98, 98, 99, 99, 99, 100, 100, 100, 100, 100};

// Touches only the bits in mask, so an operation that sets STATUS_ZERO alone keeps STATUS_BELOW
// from an earlier compare.
void set_status(u32 mask, bool on) {
    if (on) {
        g_script_status |= mask;
    } else {
        g_script_status &= ~mask;
    }
}

// Both values are compared unsigned: 3 against 5 sets STATUS_BELOW, while 0xFFFF against 1 does
// not.
void set_compare_status(u32 a, u32 b) {
    set_status(STATUS_BELOW, a < b);
    set_status(STATUS_ZERO, a == b);
}

// Callers store only when this returns true, which is how a zero divisor leaves the target
// unchanged.
bool divisor_ok(u32 v) {
    if (v != 0) return true;
    script_report_once("0で割ろうとしました");
    return false;
}

// The value of a MOV/ADD source: the register form is tested before the variable form.
u32 inline_source(u16 s, u16 attr) {
    if (attr & ATTR_LITERAL) return s;
    if (attr & ATTR_REGISTER) {
        // With register and indirect bits both set, the register holds a variable number: if
        // register 3 contains 120, the result is variable 120.
        u32 r = script_reg(s);
        return (attr & ATTR_INDIRECT) ? script_var(r) : r;
    }
    // Each bit adds one lookup. For s = 5 with variable 5 holding 40, either bit alone gives 40,
    // and both together give the value of variable 40.
    u32 x = s;
    if (attr & ATTR_VARIABLE) x = script_var(s);
    if (attr & ATTR_INDIRECT) x = script_var(x);
    return x;
}

// Only the plain register form stores all 32 bits. Every other form ends at a variable and is cut
// to 16 bits, so adding 1 to a variable holding 0xFFFF stores 0.
void inline_store(u16 d, u16 attr, u32 x, bool add) {
    if ((attr & ATTR_REGISTER) && !(attr & ATTR_INDIRECT)) {
        script_set_reg(d, add ? script_reg(d) + x : x);
        return;
    }
    u32 target = (attr & ATTR_REGISTER) ? script_reg(d) : (attr & ATTR_INDIRECT) ? script_var(d) : d;
    script_set_var(target, static_cast<u16>(add ? script_var(target) + x : x));
}

// Wraps at both ends: stepping 0 by -1 stores 0xFFFF. The status word is not changed.
void step_var(u16 d, u16 attr, int delta) {
    u32 target = (attr & ATTR_INDIRECT) ? script_var(d) : d;
    script_set_var(target, static_cast<u16>(script_var(target) + delta));
}

}  // namespace

void op_fset(u32 f) { script_set_flag_a(f, true); }
void op_fclr(u32 f) { script_set_flag_a(f, false); }
void op_fnot(u32 f) { script_set_flag_a(f, !script_flag_a(f)); }

// The result replaces f and g is only read. STATUS_ZERO means the result is false, so a following
// op_jz jumps on false.
void op_fand(u32 f, u32 g) {
    bool r = script_flag_a(f) && script_flag_a(g);
    script_set_flag_a(f, r);
    set_status(STATUS_ZERO, !r);
}

void op_for(u32 f, u32 g) {
    bool r = script_flag_a(f) || script_flag_a(g);
    script_set_flag_a(f, r);
    set_status(STATUS_ZERO, !r);
}

void op_fxor(u32 f, u32 g) {
    bool r = script_flag_a(f) != script_flag_a(g);
    script_set_flag_a(f, r);
    set_status(STATUS_ZERO, !r);
}

// Gives the status of op_fand without changing either flag.
void op_ftest(u32 f, u32 g) { set_status(STATUS_ZERO, !(script_flag_a(f) && script_flag_a(g))); }

void op_jfset(u32 f, u16 L) {
    if (script_flag_a(f)) script_jump(L);
}

void op_jfclr(u32 f, u16 L) {
    if (!script_flag_a(f)) script_jump(L);
}

void op_gfset(u32 f) { script_set_flag_b(f, true); }
void op_gfclr(u32 f) { script_set_flag_b(f, false); }

void op_jgfset(u32 f, u16 L) {
    if (script_flag_b(f)) script_jump(L);
}

void op_jgfclr(u32 f, u16 L) {
    if (!script_flag_b(f)) script_jump(L);
}

// The status comes from the values before the subtraction. 3 - 5 stores 0xFFFE and sets
// STATUS_BELOW, so op_jb can follow the borrow.
void op_sub16(u32 V, u16 v) {
    u16 x = script_var(V);
    set_compare_status(x, v);
    script_set_var(V, static_cast<u16>(x - v));
}

void op_sub32(u32 R, u32 v) {
    u32 x = script_reg(R);
    set_compare_status(x, v);
    script_set_reg(R, x - v);
}

// The cast to u32 keeps the product unsigned; two u16 values would otherwise multiply as int,
// which 0xFFFF * 0xFFFF overflows. 300 * 300 = 90000 stores 24464.
void op_mul16(u32 V, u16 v) { script_set_var(V, static_cast<u16>(u32(script_var(V)) * v)); }
void op_mul32(u32 R, u32 v) { script_set_reg(R, script_reg(R) * v); }
void op_mul16b(u32 V, u16 v) { op_mul16(V, v); }

void op_div16(u32 V, u16 v) {
    if (divisor_ok(v)) script_set_var(V, static_cast<u16>(script_var(V) / v));
}

void op_div32(u32 R, u32 v) {
    if (divisor_ok(v)) script_set_reg(R, script_reg(R) / v);
}

// Reads both operands as signed and truncates toward zero: 0xFFF9 (-7) divided by 2 stores 0xFFFD
// (-3).
void op_idiv(u32 V, u16 v) {
    if (!divisor_ok(v)) return;
    // In 32 bits, so -32768 / -1 gives 32768 (stored as 0x8000) instead of a trap.
    i32 q = i32(i16(script_var(V))) / i32(i16(v));
    script_set_var(V, static_cast<u16>(q));
}

void op_mod(u32 V, u16 v) {
    if (divisor_ok(v)) script_set_var(V, static_cast<u16>(script_var(V) % v));
}

// The status of op_sub16 without the store.
void op_cmp(u32 V, u16 v) { set_compare_status(script_var(V), v); }

void op_and(u32 V, u16 v) {
    u16 r = script_var(V) & v;
    script_set_var(V, r);
    set_status(STATUS_ZERO, r == 0);
}

void op_or(u32 V, u16 v) {
    u16 r = script_var(V) | v;
    script_set_var(V, r);
    set_status(STATUS_ZERO, r == 0);
}

void op_xor(u32 V, u16 v) {
    u16 r = script_var(V) ^ v;
    script_set_var(V, r);
    set_status(STATUS_ZERO, r == 0);
}

void op_test(u32 V, u16 v) { set_status(STATUS_ZERO, (script_var(V) & v) == 0); }
void op_not(u32 V) { script_set_var(V, static_cast<u16>(~script_var(V))); }

void op_set(u32 V, u16 v) { script_set_var(V, v); }

// The sum is kept in 32 bits so the carry can be seen. 0xFFFF + 1 sets both bits, 0xFFFF + 2 sets
// only STATUS_BELOW, and 0 + 0 clears both although the stored value is 0.
void op_add_status(u32 V, u16 v) {
    const u32 sum = u32(script_var(V)) + v;
    script_set_var(V, static_cast<u16>(sum));
    set_status(STATUS_BELOW, sum >= 0x10000);
    set_status(STATUS_ZERO, sum == 0x10000);
}

// The mask keeps the shift below 32: b = 35 sets bit 3, while b = 20 changes nothing once the
// value is cut to 16 bits.
void op_bit_set(u32 V, u16 b) { script_set_var(V, static_cast<u16>(script_var(V) | (1u << (b & 31)))); }

void op_bit_set_if_clear(u32 V, u16 b) {
    const u16 value = script_var(V);
    // The b < 8 test comes first and bounds the shift. Higher bits go straight to op_bit_set,
    // where setting a bit twice does no harm.
    if (b < 8 && (value & (1u << b)) != 0) return;
    op_bit_set(V, b);
}

// For b of 8 or more the test short-circuits before the shift and reports the bit as clear.
void op_bit_test(u32 V, u16 b) { set_status(STATUS_ZERO, b >= 8 || (script_var(V) & 0xFF & (1u << b)) == 0); }

// One quarter wave serves the whole turn by mirroring and negating. Angle 96 reads entry 32 and
// gives 71; angle 160 reads the same entry and gives -71. Angle 64 needs the 65th entry, 100.
i16 script_sin(u16 angle) {
    u32 a = angle & 0xFF;
    if (a < 64) return k_quarter[a];
    if (a < 128) return k_quarter[128 - a];
    if (a < 192) return static_cast<i16>(-k_quarter[a - 128]);
    return static_cast<i16>(-k_quarter[256 - a]);
}

// Reads the same table a quarter turn ahead, so angle 0 takes entry 64 (100) and angle 128 gives
// -100.
i16 script_cos(u16 angle) {
    u32 a = angle & 0xFF;
    if (a < 64) return k_quarter[64 - a];
    if (a < 128) return static_cast<i16>(-k_quarter[a - 64]);
    if (a < 192) return static_cast<i16>(-k_quarter[192 - a]);
    return k_quarter[a - 192];
}

// A negative result is stored in two's complement, -71 as 0xFFB9. op_idiv reads it back as
// negative, but the compares treat it as a large number.
void op_sin(u32 V, u16 a) { script_set_var(V, static_cast<u16>(script_sin(a))); }
void op_cos(u32 V, u16 a) { script_set_var(V, static_cast<u16>(script_cos(a))); }

// Jumping does not clear the status, so several jumps in a row can test one result.
void op_jz(u16 L) {
    if (g_script_status & STATUS_ZERO) script_jump(L);
}

void op_jb(u16 L) {
    if (g_script_status & STATUS_BELOW) script_jump(L);
}

void op_jnz(u16 L) {
    if (!(g_script_status & STATUS_ZERO)) script_jump(L);
}

void op_jnb(u16 L) {
    if (!(g_script_status & STATUS_BELOW)) script_jump(L);
}

bool compare_holds(CompareKind kind, u32 a, u32 b) {
    switch (kind) {
    case CompareKind::Eq: return a == b;
    case CompareKind::Ne: return a != b;
    case CompareKind::Ge: return a >= b;
    case CompareKind::Gt: return a > b;
    case CompareKind::Le: return a <= b;
    case CompareKind::Lt: return a < b;
    }
    // Reached only by a kind outside the enumerators; op_jcmp then does not jump.
    return false;
}

void op_jcmp(CompareKind kind, u32 a, u32 b, u16 L) {
    if (compare_holds(kind, a, b)) script_jump(L);
}

// The 16-bit operands widen with zeros, so 0xFFFF compares as 65535 here, not as -1.
void op_jeq16(u16 a, u16 b, u16 L) { op_jcmp(CompareKind::Eq, a, b, L); }
void op_jne16(u16 a, u16 b, u16 L) { op_jcmp(CompareKind::Ne, a, b, L); }
void op_jge16(u16 a, u16 b, u16 L) { op_jcmp(CompareKind::Ge, a, b, L); }
void op_jgt16(u16 a, u16 b, u16 L) { op_jcmp(CompareKind::Gt, a, b, L); }
void op_jle16(u16 a, u16 b, u16 L) { op_jcmp(CompareKind::Le, a, b, L); }
void op_jlt16(u16 a, u16 b, u16 L) { op_jcmp(CompareKind::Lt, a, b, L); }
void op_jeq32(u32 a, u32 b, u16 L) { op_jcmp(CompareKind::Eq, a, b, L); }
void op_jne32(u32 a, u32 b, u16 L) { op_jcmp(CompareKind::Ne, a, b, L); }
void op_jge32(u32 a, u32 b, u16 L) { op_jcmp(CompareKind::Ge, a, b, L); }
void op_jgt32(u32 a, u32 b, u16 L) { op_jcmp(CompareKind::Gt, a, b, L); }
void op_jle32(u32 a, u32 b, u16 L) { op_jcmp(CompareKind::Le, a, b, L); }
void op_jlt32(u32 a, u32 b, u16 L) { op_jcmp(CompareKind::Lt, a, b, L); }

void script_clear_game_vars() {
    for (u32 n = 100; n < 320; ++n) script_set_var(n, 0);
}

// The source is resolved before the destination is written, so an operand that names its own
// target reads the old value.
void op_mov(u16 d, u16 attr_d, u16 s, u16 attr_s) { inline_store(d, attr_d, inline_source(s, attr_s), false); }
void op_add(u16 d, u16 attr_d, u16 s, u16 attr_s) { inline_store(d, attr_d, inline_source(s, attr_s), true); }
void op_inc(u16 d, u16 attr) { step_var(d, attr, 1); }
void op_dec(u16 d, u16 attr) { step_var(d, attr, -1); }
