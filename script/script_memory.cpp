/*
 * Owns the script engine's memory blocks and gives bounds-checked access to variables, registers,
 * flags and read bits. One call allocates the blocks together and another releases them, while
 * registers and status word are static and survive both. An accessor given a bad number, or used
 * while its block is absent, returns zero or drops the write, then passes through the
 * once-per-place report. The two shared variable accessors instead stay silent and use atomic
 * access.
 */
#include "script/script_memory.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>

#include "script/sys_vars.h"
#include "script/vm.h"

// These pointers are null until script_alloc succeeds and again after script_free, so code that
// uses them directly must allow for that.
u16* g_script_vars = nullptr;
u8* g_script_flags_a = nullptr;
u8* g_script_flags_b = nullptr;
u8* g_script_read_bits = nullptr;
u16* g_script_vars_snapshot = nullptr;
u8* g_script_flags_a_snapshot = nullptr;
u32* g_script_call_stack = nullptr;
u8* g_script_file_buffer = nullptr;
u8* g_script_resident_buffer = nullptr;
cGlyphEntry* g_glyph_queue = nullptr;
TextNameRecord* g_name_table = nullptr;

u32 g_script_regs[SCRIPT_REG_COUNT] = {};
u32 g_script_status = 0;

// The function-local static is built on first use, so the mutex is ready even for a caller that
// runs during static initialisation.
std::mutex& script_snapshot_mutex() {
    static std::mutex mutex;
    return mutex;
}

namespace {

// The count is in elements, not bytes. calloc supplies the zero fill that the blocks start with.
template <typename T>
bool alloc_block(T*& block, std::size_t count) {
    block = static_cast<T*>(std::calloc(count, sizeof(T)));
    return block != nullptr;
}

// free accepts null, so this also works on blocks that were never allocated, and nulling the
// pointer makes a second call harmless.
template <typename T>
void free_block(T*& block) {
    std::free(block);
    block = nullptr;
}

// Faults already shown: the text at its location (file << 16 | command offset).
std::set<std::pair<u32, std::string>>& reported_places() {
    static std::set<std::pair<u32, std::string>> places;
    return places;
}

void report_range(const char* what, u32 n) {
    char detail[32];
    std::snprintf(detail, sizeof detail, ": %u", n);
    script_report_once(what, detail);
}

// Flag 10 is bit 2 of byte 1 (10 >> 3 = 1, 10 & 7 = 2). The caller has already checked the range.
bool bit_get(const u8* bits, u32 n) { return (bits[n >> 3] >> (n & 7)) & 1; }

// Setting flag 10 ORs 0x04 into byte 1 and clearing it ANDs 0xFB, leaving the seven neighbours as
// they were.
void bit_put(u8* bits, u32 n, bool on) {
    u8 mask = static_cast<u8>(1u << (n & 7));
    if (on) {
        bits[n >> 3] |= mask;
    } else {
        bits[n >> 3] &= static_cast<u8>(~mask);
    }
}

}  // namespace

bool script_alloc() {
    // Drops any earlier blocks first, so a repeated call does not leak but does lose their
    // contents.
    script_free();
    bool ok = alloc_block(g_script_vars, SCRIPT_VAR_COUNT) && alloc_block(g_script_flags_a, SCRIPT_FLAG_BYTES) &&
              alloc_block(g_script_flags_b, SCRIPT_FLAG_BYTES) &&
              alloc_block(g_script_read_bits, SCRIPT_READ_BIT_BYTES) &&
              alloc_block(g_script_vars_snapshot, SCRIPT_VAR_COUNT) &&
              alloc_block(g_script_flags_a_snapshot, SCRIPT_FLAG_BYTES) &&
              alloc_block(g_script_call_stack, SCRIPT_STACK_DEPTH) &&
              alloc_block(g_script_file_buffer, SCRIPT_FILE_CAPACITY) &&
              alloc_block(g_script_resident_buffer, SCRIPT_FILE_CAPACITY) &&
              alloc_block(g_glyph_queue, GLYPH_QUEUE_SIZE) && alloc_block(g_name_table, NAME_TABLE_SIZE);
    // The chain above stops at the first failed block; this releases those obtained before it.
    if (!ok) script_free();
    return ok;
}

void script_free() {
    free_block(g_script_vars);
    free_block(g_script_flags_a);
    free_block(g_script_flags_b);
    free_block(g_script_read_bits);
    free_block(g_script_vars_snapshot);
    free_block(g_script_flags_a_snapshot);
    free_block(g_script_call_stack);
    free_block(g_script_file_buffer);
    free_block(g_script_resident_buffer);
    free_block(g_glyph_queue);
    free_block(g_name_table);
    // Cleared with the buffers, so no code pointer, size or loaded mark outlives them.
    g_script_code = nullptr;
    g_script_code_size = 0;
    g_script_resident_loaded = 0;
}

u16 script_var(u32 n) {
    if (n < SCRIPT_VAR_COUNT && g_script_vars) return g_script_vars[n];
    report_range("変数番号が範囲外です", n);
    return 0;
}

void script_set_var(u32 n, u16 value) {
    if (n < SCRIPT_VAR_COUNT && g_script_vars) {
        g_script_vars[n] = value;
    } else {
        report_range("変数番号が範囲外です", n);
    }
}

// Out-of-range numbers read 0 without a report, because the list of reported places has no lock.
// Relaxed order gives a whole value but does not order any other memory.
u16 script_var_shared(u32 n) {
    if (n >= SCRIPT_VAR_COUNT || !g_script_vars) return 0;
    return std::atomic_ref<u16>(g_script_vars[n]).load(std::memory_order_relaxed);
}

void script_set_var_shared(u32 n, u16 value) {
    if (n < SCRIPT_VAR_COUNT && g_script_vars) {
        std::atomic_ref<u16>(g_script_vars[n]).store(value, std::memory_order_relaxed);
    }
}

// Registers are a static array, so only the number needs checking and they work before
// script_alloc.
u32 script_reg(u32 n) {
    if (n < SCRIPT_REG_COUNT) return g_script_regs[n];
    report_range("レジスタ番号が範囲外です", n);
    return 0;
}

void script_set_reg(u32 n, u32 value) {
    if (n < SCRIPT_REG_COUNT) {
        g_script_regs[n] = value;
    } else {
        report_range("レジスタ番号が範囲外です", n);
    }
}

bool script_flag_a(u32 f) {
    if (f < SCRIPT_FLAG_COUNT && g_script_flags_a) return bit_get(g_script_flags_a, f);
    report_range("フラグ番号が範囲外です", f);
    return false;
}

void script_set_flag_a(u32 f, bool on) {
    if (f < SCRIPT_FLAG_COUNT && g_script_flags_a) {
        bit_put(g_script_flags_a, f, on);
    } else {
        report_range("フラグ番号が範囲外です", f);
    }
}

bool script_flag_b(u32 f) {
    if (f < SCRIPT_FLAG_COUNT && g_script_flags_b) return bit_get(g_script_flags_b, f);
    report_range("フラグ番号が範囲外です", f);
    return false;
}

void script_set_flag_b(u32 f, bool on) {
    if (f < SCRIPT_FLAG_COUNT && g_script_flags_b) {
        bit_put(g_script_flags_b, f, on);
    } else {
        report_range("フラグ番号が範囲外です", f);
    }
}

// The 3750 bytes hold 30000 messages: the last, 29999, is bit 7 of byte 3749.
bool script_read_bit(u32 n) {
    if (n < SCRIPT_MESSAGE_COUNT && g_script_read_bits) return bit_get(g_script_read_bits, n);
    report_range("メッセージ番号が範囲外です", n);
    return false;
}

void script_set_read_bit(u32 n) {
    if (n < SCRIPT_MESSAGE_COUNT && g_script_read_bits) {
        bit_put(g_script_read_bits, n, true);
    } else {
        report_range("メッセージ番号が範囲外です", n);
    }
}

bool script_report_once(const char* text, const char* detail) {
    // Reads the array directly: script_var would report a missing block through this same function
    // and recurse without end.
    u32 file = g_script_vars ? g_script_vars[SV_CURRENT_FILE] : 0;
    // File 3 at offset 0x0120 gives 0x00030120.
    u32 place = (file << 16) | g_script_command_pc;
    // Past a few hundred distinct places the script is beyond help; stay quiet.
    auto& places = reported_places();
    // The size test comes first, so at 256 entries even a new fault is neither stored nor shown.
    // emplace records the fault before it is displayed and fails on a repeat.
    if (places.size() >= 256 || !places.emplace(place, text).second) return false;
    char full[256];
    std::snprintf(full, sizeof full, "%s%s (ファイル %u 位置 0x%04X)", text, detail ? detail : "", file,
                  g_script_command_pc);
    script_error(full);
    return true;
}

// Also lifts the 256-entry silence, since the count starts again from zero.
void script_clear_reports() { reported_places().clear(); }
