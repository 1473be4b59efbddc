/*
 * Runs script bytecode one command at a time. script_execute_command reads the opcode at
 * g_script_pc, fetches its operands, which moves pc past them, and calls the operation, which may
 * move pc again through the jump, call and return functions. Code is read through g_script_code,
 * which points at the resident buffer for file 0 and at one shared buffer for other files. A file
 * must be loaded before pc is placed in it; a failed load clears g_file_valid, and placing pc then
 * halts. The call stack ties file and offset together, so a return can reload its caller.
 */
#include "script/vm.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/message_boxes.h"
#include "core/pac_archive.h"
#include "core/resource_names.h"
#include "script/opcodes.h"
#include "script/poll_rest.h"
#include "script/script_memory.h"
#include "script/services.h"
#include "script/sys_vars.h"

u8* g_script_code = nullptr;
u16 g_script_pc = 0;
u32 g_script_call_depth = 0;
u32 g_script_resident_loaded = 0;
u32 g_script_code_size = 0;
u16 g_script_command_pc = 0;
std::atomic<bool> g_script_halted{false};

namespace {

constexpr u16 ATTR_LITERAL = 0x8000;
constexpr u16 ATTR_VARIABLE = 0x0001;
constexpr u16 ATTR_INDIRECT = 0x0002;
constexpr u16 ATTR_REGISTER = 0x0004;

// Declared ahead of its definition so that g_reader can start out pointing at it.
u32 archive_reader(u16 n, u8* dest, u32 capacity);

ScriptFileReader g_reader = archive_reader;
// Kept so that going back to file 0 restores its size without reading it again.
u32 g_resident_size = 0;
// The current file was read; false after a failed load, so that nothing of the buffer runs.
bool g_file_valid = false;

// The archive entry of data type 1, else the loose file of data type 0.
u32 archive_reader(u16 n, u8* dest, u32 capacity) {
    u32 size = load_pac_entry(&g_pac_archives[kPacScript], 1, n, dest, capacity);
    if (size == 0) size = load_loose_file(0, n, dest, capacity);
    return size;
}

void halt() { g_script_halted.store(true); }

// The message is shown before the halt. The format may use one or two unsigned values; an unused b
// is ignored.
void report_and_halt(const char* format, unsigned a, unsigned b = 0) {
    char text[200];
    std::snprintf(text, sizeof text, format, a, b);
    script_error(text);
    halt();
}

u32 read_file_into(u16 n, u8* buffer) {
    u32 size = g_reader ? g_reader(n, buffer, SCRIPT_FILE_CAPACITY) : 0;
    // A size above the capacity counts as a failed read. It would also make the length of the
    // memset below wrap around.
    if (size > SCRIPT_FILE_CAPACITY) size = 0;
    // Clears the tail so that no bytes of the file loaded before remain; after a failed read the
    // whole buffer is zero.
    std::memset(buffer + size, 0, SCRIPT_FILE_CAPACITY - size);
    return size;
}

u16 current_file() { return script_var(SV_CURRENT_FILE); }

// Depth 128 is full: the entry is refused rather than written outside the stack.
bool stack_full(const char* text) {
    // Also refuses when no stack is allocated. Callers test this before push_return, which writes
    // without a check.
    if (g_script_call_depth < SCRIPT_STACK_DEPTH && g_script_call_stack) return false;
    script_error(text);
    return true;
}

// An entry holds the file number in its high 16 bits and the return offset in the low 16. The
// message appears when the last free place has just been filled; that entry is still stored, and
// the next call is refused by stack_full.
void push_return(u32 entry, const char* text) {
    g_script_call_stack[g_script_call_depth] = entry;
    g_script_call_depth += 1;
    if (g_script_call_depth == SCRIPT_STACK_DEPTH) script_error(text);
}

// The text operand: pc moves to the stored end E whatever it holds, but the span handed on stays
// inside the loaded file, and is empty when E lies before the text.
void fetch_text(cCmdArgs& args) {
    u16 end = script_get_param(2);
    // The text begins right after the two-byte end offset that was just fetched.
    u16 start = g_script_pc;
    g_script_pc = end;
    args.text_start = start;
    args.text_end = end;
    if (end >= start && end <= g_script_code_size) return;
    char detail[16];
    std::snprintf(detail, sizeof detail, ": 0x%04X", end);
    script_report_once("テキストの終わりが範囲外です", detail);
    // A full file of 65536 bytes has a size that does not fit a u16 offset, hence the cap at
    // 0xFFFF.
    u32 limit = std::min<u32>(g_script_code_size, 0xFFFF);
    // In a file of 1000 bytes with text at 900, an end of 2000 is cut to 1000 and an end of 800
    // becomes 900. A start past the limit also gives an empty span.
    args.text_end = end < start ? start : static_cast<u16>(std::max<u32>(limit, start));
}

void fetch_args(const cOpcodeInfo& info, cCmdArgs& args) {
    // Peeks at the attribute of the first operand, so it must run before a fetch moves pc. The one
    // answer holds for all Val32 and Var32 operands of the command.
    args.is32 = opcode_tests32(info) && script_next_param_is32();
    int raw = 0;
    for (int i = 0; i < info.param_count; ++i) {
        switch (info.params[i]) {
        case ParamForm::Val: args.p[i] = script_get_param(0); break;
        case ParamForm::Var: args.p[i] = script_get_param(1); break;
        case ParamForm::Val32: args.p[i] = args.is32 ? script_get_param32(0) : script_get_param(0); break;
        case ParamForm::Var32: args.p[i] = args.is32 ? script_get_param32(1) : script_get_param(1); break;
        case ParamForm::Addr: args.p[i] = script_get_param(2); break;
        case ParamForm::Text: fetch_text(args); break;
        // pc is left at the start of the table, because script_jump_table and script_call_table
        // index from pc.
        case ParamForm::Table: args.table_pc = g_script_pc; break;
        case ParamForm::Inline:
            // Number and attribute are passed on undecoded. A second Inline operand fills raw[2]
            // and raw[3].
            args.raw[raw++] = script_code_word(g_script_pc);
            args.raw[raw++] = script_code_word(g_script_pc + 2u);
            g_script_pc = static_cast<u16>(g_script_pc + 4);
            break;
        }
    }
}

}  // namespace

void script_set_file_reader(ScriptFileReader reader) { g_reader = reader ? reader : archive_reader; }
ScriptFileReader script_default_file_reader() { return archive_reader; }

u32 script_read_file(u16 n, u8* dest, u32 capacity) { return g_reader ? g_reader(n, dest, capacity) : 0; }

u8 script_code_byte(u32 offset) { return g_script_code ? g_script_code[offset & 0xFFFF] : 0; }

// Low byte first: bytes 0x34 0x12 give 0x1234. Each byte wraps on its own, so a word at 0xFFFF
// takes its high byte from offset 0.
u16 script_code_word(u32 offset) {
    return static_cast<u16>(script_code_byte(offset) | (script_code_byte(offset + 1) << 8));
}

void script_error(const char* text) { error_box(text); }

bool script_is_halted() { return g_script_halted.load(); }

bool script_load_default() {
    g_script_call_depth = 0;
    script_clear_reports();
    g_script_text->ResetForDefault();
    if (g_script_vars) {
        std::memset(g_script_vars, 0, SCRIPT_VAR_COUNT * sizeof(u16));
        for (u32 n : {8, 9, 10, 18, 21, 22}) g_script_vars[n] = 1;
        // Variable 38 is the line pitch of the current message window; the memset above has just
        // zeroed it.
        g_script_vars[38] = 2;
        for (u32 n : {25, 26, 27}) g_script_vars[n] = 255;
        for (u32 n : {23, 52, 56, 57}) g_script_vars[n] = 0xFFFF;
    }
    if (g_name_table) {
        for (u32 i = 0; i < NAME_TABLE_SIZE; ++i) g_name_table[i].marker = 0xFFFF;
    }
    // Once file 0 is resident, a later start only jumps back to label 0 and does not read the file
    // again.
    if (g_script_resident_loaded) {
        script_jump_far(0, 0);
        return true;
    }
    if (!g_script_resident_buffer) return false;
    g_script_code = g_script_resident_buffer;
    g_resident_size = read_file_into(0, g_script_resident_buffer);
    g_script_code_size = g_resident_size;
    // script_goto_label refuses to run without this flag, so it must be set first, along with the
    // code pointer and size.
    g_file_valid = g_resident_size != 0;
    script_set_var(SV_CURRENT_FILE, 0);
    if (!g_file_valid) {
        halt();
        error_box("デフォルトスクリプトファイルの読み込みに失敗しました。データが破壊されています。");
        return false;
    }
    if (!script_goto_label(0)) return false;
    // Set only after label 0 proved usable; until then another call reads the file again.
    g_script_resident_loaded = 1;
    return true;
}

bool script_load_file(u16 n) {
    if (n == 0) {
        // File 0 is never reread here, only the pointer and size are switched back.
        g_script_code = g_script_resident_buffer;
        g_script_code_size = g_resident_size;
        g_file_valid = g_script_resident_loaded != 0;
        if (!g_file_valid) report_and_halt("スクリプトファイル %u が読み込まれていません。", n);
    } else {
        g_script_code = g_script_file_buffer;
        // Overwrites the file that was in the shared buffer, so returning to that one later means
        // reading it again.
        g_script_code_size = g_script_file_buffer ? read_file_into(n, g_script_file_buffer) : 0;
        g_file_valid = g_script_code_size != 0;
        if (!g_file_valid) report_and_halt("スクリプトファイル %u を読み込めません。", n);
    }
    // Stored even when the load failed. pc is not touched, so the caller has to place it.
    script_set_var(SV_CURRENT_FILE, n);
    return g_file_valid;
}

bool script_goto_label(u16 i) {
    if (!g_file_valid) {
        halt();
        return false;
    }
    u32 at = 2u * i;
    // The whole two-byte entry must lie inside the file: label 5 uses bytes 10 and 11 and needs at
    // least 12 bytes. The 32-bit offset cannot wrap for a large i.
    if (at + 2 > g_script_code_size) {
        report_and_halt("ラベル %u がファイルの外です。", i);
        return false;
    }
    return script_set_pc(script_code_word(at));
}

bool script_set_pc(u16 pc) {
    if (!g_file_valid) {
        halt();
        return false;
    }
    if (pc >= g_script_code_size) {
        report_and_halt("位置 0x%04X がファイルの外です (ファイル %u)。", pc, current_file());
        return false;
    }
    g_script_pc = pc;
    // A valid position ends an earlier halt; loading a file alone does not.
    g_script_halted.store(false);
    return true;
}

// An address is a bare two-byte word, while the value and variable forms take four bytes, number
// then attribute.
u16 script_get_param(int mode) {
    u16 num = script_code_word(g_script_pc);
    if (mode == 2) {
        g_script_pc = static_cast<u16>(g_script_pc + 2);
        return num;
    }
    u16 attr = script_code_word(g_script_pc + 2u);
    g_script_pc = static_cast<u16>(g_script_pc + 4);
    if (mode == 1) {
        // The error is only reported; num is still used as a variable number.
        if (!(attr & ATTR_VARIABLE)) script_error("第一パラは変数です");
        if (attr & ATTR_INDIRECT) num = script_var(num);
        return num;
    }
    if (attr & ATTR_LITERAL) return num;
    // Here the indirect bit counts only together with the variable bit, unlike in inline_source of
    // variables.cpp. With num = 5, attribute 0x0003 and variable 5 holding 40, the result is
    // variable 40.
    if (attr & ATTR_VARIABLE) {
        u16 value = script_var(num);
        return (attr & ATTR_INDIRECT) ? script_var(value) : value;
    }
    return num;
}

u32 script_get_param32(int mode) {
    if (mode == 2) return script_get_param(2);
    u16 num = script_code_word(g_script_pc);
    u16 attr = script_code_word(g_script_pc + 2u);
    if (mode == 1) {
        // pc has not moved yet, so script_get_param reads the same four bytes again.
        if (!(attr & ATTR_REGISTER)) return script_get_param(1);
        g_script_pc = static_cast<u16>(g_script_pc + 4);
        // Returns a target number, not a value: num itself, or the number held in register num
        // when the indirect bit is set.
        return (attr & ATTR_INDIRECT) ? script_reg(num) : num;
    }
    g_script_pc = static_cast<u16>(g_script_pc + 4);
    if (attr & ATTR_LITERAL) return num;
    // The variable bit is tested before the register bit, the reverse of inline_source in
    // variables.cpp.
    if (attr & ATTR_VARIABLE) {
        u16 value = script_var(num);
        return (attr & ATTR_INDIRECT) ? script_var(value) : value;
    }
    if (attr & ATTR_REGISTER) {
        u32 value = script_reg(num);
        return (attr & ATTR_INDIRECT) ? script_var(value) : value;
    }
    return num;
}

// Only looks ahead and leaves pc alone. An attribute of 0x0004 gives true, 0x8001 sums to 0x81 and
// gives false.
bool script_next_param_is32() {
    u32 sum = script_code_byte(g_script_pc + 2u) + script_code_byte(g_script_pc + 3u);
    return (sum & 0xFF & ATTR_REGISTER) != 0;
}

void script_jump(u16 addr) { g_script_pc = addr; }

void script_jump_far(u16 file, u16 label) {
    // Runs before the load, which may replace the contents of the shared buffer.
    g_script_text->Drain();
    if (script_load_file(file)) script_goto_label(label);
    // A far jump drops all return entries, whether or not the load worked.
    g_script_call_depth = 0;
}

void script_call(u16 addr) {
    // A refused call leaves pc after the operands, so the script goes on with the next command.
    if (stack_full("ＣＡＬＬさせすぎ")) return;
    // pc already stands after the operands, so it is the return address: file 3 at 0x0120 is
    // pushed as 0x00030120.
    push_return((u32(current_file()) << 16) | g_script_pc, "ＣＡＬＬさせすぎ");
    g_script_pc = addr;
}

void script_call_far(u16 file, u16 label) {
    if (stack_full("ＣＡＬＬＦさせすぎ")) return;
    g_script_text->Drain();
    // Must be built before the load, which changes the current file variable, and before the label
    // moves pc.
    u32 entry = (u32(current_file()) << 16) | g_script_pc;
    if (script_load_file(file)) script_goto_label(label);
    push_return(entry, "ＣＡＬＬＦさせすぎ");
}

void script_return() {
    if (g_script_call_depth == 0 || !g_script_call_stack) {
        script_error("ＲＥＴさせすぎ");
        return;
    }
    g_script_call_depth -= 1;
    u32 entry = g_script_call_stack[g_script_call_depth];
    u16 file = static_cast<u16>(entry >> 16);
    g_script_pc = static_cast<u16>(entry);
    // A return within the same file needs no load. Otherwise the load keeps the pc set above,
    // since script_load_file does not move it.
    if (file != current_file()) {
        g_script_text->Drain();
        script_load_file(file);
    }
}

// Entries are two bytes each: with pc at 0x0100, i = 2 reads the address stored at 0x0104. The
// caller must keep i inside the table.
void script_jump_table(u16 i) { g_script_pc = script_code_word(g_script_pc + 2u * i); }

void script_call_table(u16 i, u16 n) {
    if (stack_full("ＣＡＬＬＴＢＬさせすぎ")) return;
    // The return address stays inside the 16-bit offset; it never spills into the file number.
    u16 back = static_cast<u16>(g_script_pc + 2u * n);
    push_return((u32(current_file()) << 16) | back, "ＣＡＬＬＴＢＬさせすぎ");
    g_script_pc = script_code_word(g_script_pc + 2u * i);
}

void script_clear_stack() { g_script_call_depth = 0; }

bool script_execute_command() {
    if (g_script_halted.load(std::memory_order_relaxed)) return false;
    // Kept because pc moves on during the fetch, while the error text and poll_rest need the
    // offset of the opcode itself.
    u16 at = g_script_pc;
    g_script_command_pc = at;
    u8 opcode = script_code_byte(at);
    g_script_pc = static_cast<u16>(at + 1);
    const cOpcodeInfo* info = opcode_info(opcode);
    if (!info) {
        char text[160];
        std::snprintf(text, sizeof text, "ナイ: 命令コード 0x%02X (ファイル %u 位置 0x%04X)", opcode,
                      current_file(), at);
        script_error(text);
        halt();
        return false;
    }
    // Unlike an opcode without table entry, this one does not halt. Only its single byte is
    // consumed, and the next command starts at the byte after it.
    if (info->undefined) {
        script_error("ナイ");
        return true;
    }
    cCmdArgs args{};
    // Operands must be complete before the operation runs: jumps overwrite pc and calls save it as
    // the return address.
    fetch_args(*info, args);
    poll_rest(opcode, at);
    info->op(args);
    return true;
}
