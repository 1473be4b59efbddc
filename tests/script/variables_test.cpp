/*
 * Checks the script engine's variable, register and flag operations by calling them directly,
 * without running a script. Each test puts values into the global variables, registers, flags,
 * status word or program counter, calls an operation, then reads the same globals back. Two of the
 * tests share a dispatcher that turns an operation code into a call, so that a table of edge cases
 * and a seeded random run cover the same functions. Message boxes collected in boxes show whether
 * an operation reported an error.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "script/variables.h"
#include "script_fixture.h"

namespace trk_test {
namespace {

using Variables = ScriptTest;

enum class Op { Sub, Mul, Mul16, Div, Idiv, Mod, Cmp, And, Or, Xor, Test, Not };

// Not takes no second operand, so v is ignored for it. Mul and Mul16 reach two separate functions,
// and only the edge case table calls the second one.
void apply(Op op, u32 V, u16 v) {
    switch (op) {
    case Op::Sub: op_sub16(V, v); break;
    case Op::Mul: op_mul16(V, v); break;
    case Op::Mul16: op_mul16b(V, v); break;
    case Op::Div: op_div16(V, v); break;
    case Op::Idiv: op_idiv(V, v); break;
    case Op::Mod: op_mod(V, v); break;
    case Op::Cmp: op_cmp(V, v); break;
    case Op::And: op_and(V, v); break;
    case Op::Or: op_or(V, v); break;
    case Op::Xor: op_xor(V, v); break;
    case Op::Test: op_test(V, v); break;
    case Op::Not: op_not(V); break;
    }
}

// Each row runs on variable 200. Idiv reads both operands as signed and truncates toward zero:
// 0xFFF9 is -7, and -7 / 2 gives -3, stored as 0xFFFD. Div reads the same bits as 65529 and gives
// 32764, or 0x7FFC. Dividing 0x8000 by 0xFFFF is -32768 / -1, whose quotient 32768 wraps back to
// 0x8000. A zero divisor leaves the variable and the status alone and raises one box.
TEST_F(Variables, ArithmeticEdgeCases) {
    struct Case {
        Op op;
        u16 a, b;
        u16 result;
        u32 status;  // status word after, from 0x80 before (bits above 1 are kept)
        bool report;
    };
    const u32 keep = 0x80;
    const Case cases[] = {
        {Op::Sub, 3, 5, 65534, keep | STATUS_BELOW, false},
        {Op::Sub, 3, 3, 0, keep | STATUS_ZERO, false},
        {Op::Cmp, 0xFFFF, 1, 0xFFFF, keep, false},
        {Op::Cmp, 1, 0xFFFF, 1, keep | STATUS_BELOW, false},
        {Op::Idiv, 0xFFF9, 2, 0xFFFD, keep, false},
        {Op::Idiv, 0x8000, 0xFFFF, 0x8000, keep, false},
        {Op::Div, 0xFFF9, 2, 0x7FFC, keep, false},
        {Op::Mod, 17, 5, 2, keep, false},
        {Op::Div, 9, 0, 9, keep, true},
        {Op::Idiv, 9, 0, 9, keep, true},
        {Op::Mod, 9, 0, 9, keep, true},
        {Op::Mul, 300, 300, static_cast<u16>(90000), keep, false},
        {Op::Mul16, 0xFFFF, 0xFFFF, 1, keep, false},
        {Op::Xor, 0x1234, 0x1234, 0, keep | STATUS_ZERO, false},
        {Op::And, 0xF0, 0x0F, 0, keep | STATUS_ZERO, false},
        {Op::Or, 0, 0, 0, keep | STATUS_ZERO, false},
        {Op::Test, 0xF0, 0x10, 0xF0, keep, false},
        {Op::Not, 0x00FF, 0, 0xFF00, keep, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.op) << " " << c.a << " " << c.b);
        // The three rows with a zero divisor each expect a box of their own, so the box list and
        // the report state must start fresh for every row.
        boxes.clear();
        script_clear_reports();
        g_script_vars[200] = c.a;
        g_script_status = keep;
        apply(c.op, 200, c.b);
        EXPECT_EQ(g_script_vars[200], c.result);
        EXPECT_EQ(g_script_status, c.status);
        EXPECT_EQ(boxes.size(), c.report ? 1u : 0u);
    }
}

// Recomputes each result in plain int arithmetic and compares it with the engine, about 2000
// rounds per operation. The fixed seed makes a failure repeatable.
TEST_F(Variables, SixteenBitOperationsMatchAReferenceModel) {
    std::mt19937 rng(8);
    const Op ops[] = {Op::Sub, Op::Mul, Op::Div, Op::Idiv, Op::Mod, Op::Cmp, Op::And, Op::Or, Op::Xor, Op::Test};
    for (int k = 0; k < 20000; ++k) {
        Op op = ops[k % 10];
        u16 a = static_cast<u16>(rng());
        // About a quarter of the second operands are drawn from 0 to 7, which makes small divisors
        // far more frequent than a uniform 16-bit draw would.
        u16 b = static_cast<u16>(rng() % 4 == 0 ? rng() % 8 : rng());
        // A zero divisor would be undefined behaviour in the model's own division; the edge case
        // table covers it instead.
        if (b == 0 && (op == Op::Div || op == Op::Idiv || op == Op::Mod)) continue;
        int x = a, y = b, sa = static_cast<i16>(a), sb = static_cast<i16>(b);
        // Cmp and Test leave this at a, because they only set status and must not write the
        // variable.
        int expected = a;
        u32 status = 0;
        switch (op) {
        case Op::Sub: expected = (x - y) & 0xFFFF; status = (x < y ? 2 : 0) | (x == y ? 1 : 0); break;
        // The product needs the wider type: 65535 * 65535 does not fit in a 32-bit int.
        case Op::Mul: expected = static_cast<int>((static_cast<long long>(x) * y) & 0xFFFF); break;
        case Op::Div: expected = x / y; break;
        // The signed operands are divided as int, so -32768 / -1 does not overflow. The mask then
        // turns a negative quotient into its 16-bit pattern.
        case Op::Idiv: expected = (sa / sb) & 0xFFFF; break;
        case Op::Mod: expected = x % y; break;
        case Op::Cmp: status = (x < y ? 2 : 0) | (x == y ? 1 : 0); break;
        case Op::And: expected = x & y; status = expected == 0; break;
        case Op::Or: expected = x | y; status = expected == 0; break;
        case Op::Xor: expected = x ^ y; status = expected == 0; break;
        case Op::Test: status = (x & y) == 0; break;
        default: break;
        }
        bool sets_below = op == Op::Sub || op == Op::Cmp;
        bool sets_zero = sets_below || op == Op::And || op == Op::Or || op == Op::Xor || op == Op::Test;
        u32 before = static_cast<u32>(rng()) & 3;
        g_script_status = before;
        g_script_vars[300] = a;
        apply(op, 300, b);
        // A status bit that the operation does not own must keep its earlier value. With before =
        // 3, an And with a nonzero result clears bit 0 and keeps bit 1, giving 2, while Mul leaves
        // 3.
        u32 want = (sets_zero ? (status & 1) : (before & 1)) | (sets_below ? (status & 2) : (before & 2));
        ASSERT_EQ(g_script_vars[300], expected) << int(op) << " " << a << " " << b;
        ASSERT_EQ(g_script_status, want) << int(op) << " " << a << " " << b;
    }
    EXPECT_TRUE(boxes.empty());
}

// Tries the attribute bits that choose how the source and the destination are addressed. Every row
// does a move and then an add of the same source to the same target, so the second reading must be
// twice the first.
TEST_F(Variables, MovAndAddOperandMatrix) {
    struct Case {
        u16 attr_d, attr_s;
        u32 expected;  // value read back from the target below
        bool to_register;
        u32 target;
    };
    // s = 5: var5 = 7, var7 = 70, reg5 = 0x10009, var[reg5 low] is out of range -> use reg6 = 9.
    const Case cases[] = {
        {0x0001, 0x8000, 5, false, 100},   // literal
        {0x0001, 0x0001, 7, false, 100},   // variable
        {0x0001, 0x0003, 70, false, 100},  // indirect
        {0x0001, 0x0002, 7, false, 100},   // bit 1 alone reads the variable once
        {0x0001, 0x0000, 5, false, 100},   // neither: the number
        {0x0001, 0x0004, 9, false, 100},   // register (low 16 bits into a variable)
        {0x0001, 0x0005, 9, false, 100},   // bit 2 before bit 0
        {0x0001, 0x0006, 90, false, 100},  // variable named by a register
        {0x0000, 0x8000, 5, false, 100},   // destination bit 0 is not tested
        {0x0003, 0x8000, 5, false, 110},   // variable named by variable 100
        {0x0004, 0x8000, 5, true, 4},      // register 4
        {0x0006, 0x8000, 5, false, 120},   // variable named by register 4
    };
    // All inputs are set again for each row, since earlier rows overwrite them. The row that
    // writes register 4 leaves 10 there, and the next row needs 120 in it to find its target
    // variable.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.attr_d << " " << c.attr_s);
        g_script_vars[5] = 7;
        g_script_vars[7] = 70;
        g_script_vars[9] = 90;
        g_script_vars[100] = 110;
        g_script_vars[110] = 0;
        g_script_vars[120] = 0;
        g_script_regs[5] = 9;
        g_script_regs[4] = 120;
        u16 d = c.attr_d & 0x0004 ? 4 : 100;
        op_mov(d, c.attr_d, 5, c.attr_s);
        u32 got = c.to_register ? g_script_regs[c.target] : g_script_vars[c.target];
        EXPECT_EQ(got, c.expected);
        op_add(d, c.attr_d, 5, c.attr_s);
        got = c.to_register ? g_script_regs[c.target] : g_script_vars[c.target];
        EXPECT_EQ(got, 2 * c.expected);
    }
    // Wrapping: 16 bits into a variable, 32 bits into a register.
    g_script_vars[100] = 0xFFFF;
    // 0xFFFF + 2 wraps to 1 in a variable; the register below wraps the same way, but only at 32
    // bits.
    op_add(100, 0x0001, 2, 0x8000);
    EXPECT_EQ(g_script_vars[100], 1);
    g_script_regs[3] = 0xFFFFFFFFu;
    op_add(3, 0x0004, 2, 0x8000);
    EXPECT_EQ(g_script_regs[3], 1u);
    // A move from register to register must carry all 32 bits, not just the low half.
    g_script_regs[2] = 0x12345678;
    op_mov(3, 0x0004, 2, 0x0004);
    EXPECT_EQ(g_script_regs[3], 0x12345678u);
    EXPECT_TRUE(boxes.empty());
}

// The steps build on each other: variable 100 goes from 0xFFFF to 0, back to 0xFFFF and to 0
// again, so wrapping is checked in both directions.
TEST_F(Variables, IncAndDec) {
    g_script_vars[100] = 0xFFFF;
    g_script_vars[101] = 100;
    op_inc(100, 0x0001);
    EXPECT_EQ(g_script_vars[100], 0);
    op_dec(101, 0x0003);  // through variable 101
    EXPECT_EQ(g_script_vars[100], 0xFFFF);
    op_inc(100, 0x0004);  // no register form: still variable 100
    EXPECT_EQ(g_script_vars[100], 0);
    // The modulo keeps the index inside the register array. Had attribute 0x0004 selected a
    // register here, this one would no longer be zero.
    EXPECT_EQ(g_script_regs[100 % SCRIPT_REG_COUNT], 0u);
}

TEST_F(Variables, ClearGameVariablesKeepsTheSystemVariables) {
    // These are the numbers on both sides of each border: 100 to 319 are cleared, 99 and 320 stay.
    for (u32 n : {99u, 100u, 319u, 320u}) g_script_vars[n] = 5;
    script_clear_game_vars();
    EXPECT_EQ(g_script_vars[99], 5);
    EXPECT_EQ(g_script_vars[100], 0);
    EXPECT_EQ(g_script_vars[319], 0);
    EXPECT_EQ(g_script_vars[320], 5);
}

TEST_F(Variables, SineAndCosineTables) {
    for (int a = 0; a < 256; ++a) {
        SCOPED_TRACE(a);
        double rad = 2 * M_PI * a / 256;
        // Table entries are rounded to within half a unit, except those two steps from a multiple
        // of 64. For a = 2 the exact value is about 4.91, but the table holds 4.
        EXPECT_LE(std::abs(script_sin(a) - 100 * std::sin(rad)), a % 64 == 2 || a % 64 == 62 ? 1.0 : 0.5);
        EXPECT_LE(std::abs(script_cos(a) - 100 * std::cos(rad)), 1.0);
        // Cosine is the sine table read a quarter turn, or 64 steps, further on.
        EXPECT_EQ(script_cos(a), script_sin((a + 64) % 256));
        EXPECT_EQ(script_sin(a + 256), script_sin(a));
    }
    const std::pair<u16, i16> sines[] = {{2, 4}, {64, 100}, {192, -100}, {256, 0}, {128, 0}};
    for (auto [a, v] : sines) EXPECT_EQ(script_sin(a), v) << a;
    EXPECT_EQ(script_cos(0), 100);
    EXPECT_EQ(script_cos(128), -100);
    // The sine of 192 is -100, stored in the unsigned variable as 65536 - 100 = 0xFF9C.
    op_sin(100, 192);
    EXPECT_EQ(g_script_vars[100], 0xFF9C);
}

// The order matters, because each step starts from the flags left by the one before. STATUS_ZERO
// means that the combined result of the two flags was clear, and fand, for and fxor also store
// that result in the first flag.
TEST_F(Variables, FlagOperations) {
    op_fset(10);
    EXPECT_EQ(g_script_flags_a[1], 0x04);  // flag f is bit f & 7 of byte f >> 3
    op_fnot(11);
    EXPECT_EQ(g_script_flags_a[1], 0x0C);
    op_fclr(10);
    EXPECT_EQ(g_script_flags_a[1], 0x08);
    g_script_status = 0;
    op_ftest(11, 12);  // set and clear
    EXPECT_EQ(g_script_status, STATUS_ZERO);
    op_fset(12);
    op_ftest(11, 12);
    EXPECT_EQ(g_script_status, 0u);
    op_fand(11, 13);
    EXPECT_FALSE(script_flag_a(11));
    EXPECT_EQ(g_script_status, STATUS_ZERO);
    op_for(11, 12);
    EXPECT_TRUE(script_flag_a(11));
    EXPECT_EQ(g_script_status, 0u);
    op_fxor(11, 12);
    EXPECT_FALSE(script_flag_a(11));
    EXPECT_EQ(g_script_status, STATUS_ZERO);
    // The gf operations use a second flag bank: flag 2047 is bit 7 of its byte 255, and the same
    // number in the first bank stays clear. The jumps below rely on this difference, so jfset does
    // not move the program counter while jfclr does.
    op_gfset(2047);
    EXPECT_EQ(g_script_flags_b[255], 0x80);
    EXPECT_FALSE(script_flag_a(2047));
    g_script_pc = 1;
    op_jgfset(2047, 0x50);
    EXPECT_EQ(g_script_pc, 0x50);
    op_jfset(2047, 0x60);
    EXPECT_EQ(g_script_pc, 0x50);
    op_jfclr(2047, 0x60);
    EXPECT_EQ(g_script_pc, 0x60);
    op_gfclr(2047);
    op_jgfclr(2047, 0x70);
    EXPECT_EQ(g_script_pc, 0x70);
}

// The operands are full 32-bit values: 0x10000 and 0 are unequal although their low 16 bits match,
// and 0x80000000 counts as larger than 1. Status starts at 3 so that clearing either bit would
// show.
TEST_F(Variables, CompareAndJumpIsUnsignedAndLeavesStatus) {
    struct Case {
        CompareKind kind;
        u32 a, b;
        bool jumps;
    };
    const Case cases[] = {{CompareKind::Lt, 0xFFFF, 1, false}, {CompareKind::Lt, 1, 0xFFFF, true},
                          {CompareKind::Ge, 5, 5, true},       {CompareKind::Gt, 5, 5, false},
                          {CompareKind::Le, 5, 5, true},       {CompareKind::Eq, 0x10000, 0, false},
                          {CompareKind::Ne, 3, 4, true},       {CompareKind::Gt, 0x80000000u, 1, true}};
    for (const Case& c : cases) {
        g_script_pc = 0x10;
        g_script_status = 3;
        op_jcmp(c.kind, c.a, c.b, 0x40);
        EXPECT_EQ(g_script_pc, c.jumps ? 0x40 : 0x10) << int(c.kind) << " " << c.a << " " << c.b;
        EXPECT_EQ(g_script_status, 3u);
    }
}

}  // namespace
}  // namespace trk_test
