#pragma once
// The flag, arithmetic, compare and jump operations on the game variables, registers and the
// status word. V names a variable, R a register, v is a value, f and g flag numbers, L an address.
// Variables wrap modulo 65536 and registers modulo 2^32. Division by 0 leaves the value unchanged
// and is reported.
#include "core/types.h"

void op_fset(u32 f);
void op_fclr(u32 f);
void op_fnot(u32 f);
void op_fand(u32 f, u32 g);
void op_for(u32 f, u32 g);
void op_fxor(u32 f, u32 g);
void op_ftest(u32 f, u32 g);
void op_jfset(u32 f, u16 L);
void op_jfclr(u32 f, u16 L);
void op_gfset(u32 f);
void op_gfclr(u32 f);
void op_jgfset(u32 f, u16 L);
void op_jgfclr(u32 f, u16 L);

void op_sub16(u32 V, u16 v);
void op_sub32(u32 R, u32 v);
void op_mul16(u32 V, u16 v);
void op_mul32(u32 R, u32 v);
void op_mul16b(u32 V, u16 v);
void op_div16(u32 V, u16 v);
void op_div32(u32 R, u32 v);
void op_idiv(u32 V, u16 v);
void op_mod(u32 V, u16 v);
void op_cmp(u32 V, u16 v);
void op_and(u32 V, u16 v);
void op_or(u32 V, u16 v);
void op_xor(u32 V, u16 v);
void op_test(u32 V, u16 v);
void op_not(u32 V);
void op_sin(u32 V, u16 a);
void op_cos(u32 V, u16 a);

void op_jz(u16 L);
void op_jb(u16 L);
void op_jnz(u16 L);
void op_jnb(u16 L);

enum class CompareKind : u8 { Eq, Ne, Ge, Gt, Le, Lt };
// JEQ ... JLT: all unsigned; the status word is neither read nor changed.
bool compare_holds(CompareKind kind, u32 a, u32 b);
void op_jcmp(CompareKind kind, u32 a, u32 b, u16 L);
// The compare-and-jumps by path: 16-bit values, or 32-bit values after the 16/32-bit test.
void op_jeq16(u16 a, u16 b, u16 L);
void op_jne16(u16 a, u16 b, u16 L);
void op_jge16(u16 a, u16 b, u16 L);
void op_jgt16(u16 a, u16 b, u16 L);
void op_jle16(u16 a, u16 b, u16 L);
void op_jlt16(u16 a, u16 b, u16 L);
void op_jeq32(u32 a, u32 b, u16 L);
void op_jne32(u32 a, u32 b, u16 L);
void op_jge32(u32 a, u32 b, u16 L);
void op_jgt32(u32 a, u32 b, u16 L);
void op_jle32(u32 a, u32 b, u16 L);
void op_jlt32(u32 a, u32 b, u16 L);

// MOV and ADD: {d, attr_d} destination and {s, attr_s} source, decoded here.
void op_mov(u16 d, u16 attr_d, u16 s, u16 attr_s);
void op_add(u16 d, u16 attr_d, u16 s, u16 attr_s);
// INC and DEC: {d, attr}; bit 1 indirects through a variable; no register form.
void op_inc(u16 d, u16 attr);
void op_dec(u16 d, u16 attr);

// Operations that no command of the table reaches (the engine's extension commands run them).
void op_set(u32 V, u16 v);
// V += v; status bit 1 = the 17-bit sum reaches 0x10000, bit 0 = it is exactly 0x10000.
void op_add_status(u32 V, u16 v);
// Bit b (mod 32) of V set; bits past the 16 of a variable fall away.
void op_bit_set(u32 V, u16 b);
// Bit b of V set when it is clear in V's low byte.
void op_bit_set_if_clear(u32 V, u16 b);
// Status bit 0 = bit b of V's low byte is clear.
void op_bit_test(u32 V, u16 b);

// Sets variables 100 to 319 to 0 (no command reaches it).
void script_clear_game_vars();

// 100 sin and 100 cos of angle a (256 per turn), as the tables give them.
i16 script_sin(u16 a);
i16 script_cos(u16 a);
