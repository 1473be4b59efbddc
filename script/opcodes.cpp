/*
 * Holds the static table that gives each opcode byte its mnemonic, parameter forms and handler,
 * and answers lookups on it by byte or by name. A byte inside the table's range is found by
 * indexing, and other bytes by scanning an optional extension table that the caller installs. The
 * name lookup checks its extension hits against the byte lookup, so a name found there leads back
 * to the same entry. The size and 16/32-bit queries work purely from an entry's form list, so a
 * changed row changes their answers too. The only mutable state is the extension pointer and its
 * count, which have no lock and must be installed before other threads look anything up.
 */
#include "script/opcodes.h"

#include <initializer_list>
#include <strings.h>

#include "script/commands.h"

namespace {

// Short names keep the table rows readable, and their case matters: v is Val and V is Var. Both
// count as four bytes, so swapping them leaves the command's length unchanged and no size check
// would notice.
constexpr ParamForm v = ParamForm::Val;
constexpr ParamForm V = ParamForm::Var;
constexpr ParamForm v32 = ParamForm::Val32;
constexpr ParamForm V32 = ParamForm::Var32;
constexpr ParamForm a = ParamForm::Addr;
constexpr ParamForm T = ParamForm::Text;
constexpr ParamForm tbl = ParamForm::Table;
constexpr ParamForm i = ParamForm::Inline;

// Builds one row at compile time or start-up. The parameter count comes from the list, and a null
// handler marks the row undefined, so neither can drift from the row's text. The list may hold at
// most OPCODE_MAX_PARAMS forms, because k is not checked; LAYERFILL uses all nine. Unused slots
// stay zero, which equals ParamForm::Val, so read only the first param_count entries.
constexpr cOpcodeInfo op(u8 opcode, const char* name, CommandOp fn, std::initializer_list<ParamForm> forms) {
    cOpcodeInfo info{opcode, name, static_cast<u8>(forms.size()), {}, fn == nullptr, fn};
    int k = 0;
    for (ParamForm f : forms) info.params[k++] = f;
    return info;
}

}  // namespace

// Rows must stay in opcode order without gaps, because opcode_info indexes by opcode - 0x64 and
// does not compare the stored byte: JZ, 0x69, has to be row 5. A dropped row would shift the later
// ones and leave a zeroed last entry whose null name same_name cannot take. Reserved opcodes
// therefore keep a row with a null handler. Several rows share cmd_nop but differ in their forms,
// since the forms decide how many operand bytes are passed over.
const cOpcodeInfo g_opcode_table[OPCODE_COUNT] = {
    op(0x64, "JUMP", cmd_jump, {a}),
    op(0x65, "JUMPF", cmd_jumpf, {v, v}),
    op(0x66, "CALL", cmd_call, {a}),
    op(0x67, "CALLF", cmd_callf, {v, v}),
    op(0x68, "RET", cmd_ret, {}),
    op(0x69, "JZ", cmd_jz, {a}),
    op(0x6A, "JB", cmd_jb, {a}),
    op(0x6B, "JNZ", cmd_jnz, {a}),
    op(0x6C, "JNB", cmd_jnb, {a}),
    op(0x6D, "JEQ", cmd_jeq, {v32, v32, a}),
    op(0x6E, "JNE", cmd_jne, {v32, v32, a}),
    op(0x6F, "JGE", cmd_jge, {v32, v32, a}),
    op(0x70, "JGT", cmd_jgt, {v32, v32, a}),
    op(0x71, "JLE", cmd_jle, {v32, v32, a}),
    op(0x72, "JLT", cmd_jlt, {v32, v32, a}),
    op(0x73, "FSET", cmd_fset, {v}),
    op(0x74, "FCLR", cmd_fclr, {v}),
    op(0x75, "FAND", cmd_fand, {v, v}),
    op(0x76, "FOR", cmd_for, {v, v}),
    op(0x77, "FXOR", cmd_fxor, {v, v}),
    op(0x78, "FTEST", cmd_ftest, {v, v}),
    op(0x79, "FNOT", cmd_fnot, {v}),
    op(0x7A, "JFSET", cmd_jfset, {v, a}),
    op(0x7B, "JFCLR", cmd_jfclr, {v, a}),
    op(0x7C, "MOV", cmd_mov, {i, i}),
    op(0x7D, "ADD", cmd_add, {i, i}),
    op(0x7E, "SUB", cmd_sub, {V32, v32}),
    op(0x7F, "MUL", cmd_mul, {V32, v32}),
    op(0x80, "MUL16", cmd_mul16, {V, v}),
    op(0x81, "DIV", cmd_div, {V32, v32}),
    op(0x82, "IDIV", cmd_idiv, {V, v}),
    op(0x83, "MOD", cmd_mod, {V, v}),
    op(0x84, "CMP", cmd_cmp, {V, v}),
    op(0x85, "AND", cmd_and, {V, v}),
    op(0x86, "OR", cmd_or, {V, v}),
    op(0x87, "XOR", cmd_xor, {V, v}),
    op(0x88, "TEST", cmd_test, {V, v}),
    op(0x89, "NOT", cmd_not, {V}),
    op(0x8A, "WAIT", cmd_wait, {v}),
    op(0x8B, "WAITTEXT", cmd_waittext, {}),
    op(0x8C, "FLUSHTEXT", cmd_flushtext, {}),
    op(0x8D, "VBLOAD", cmd_vbload, {v, v}),
    op(0x8E, "VBFREE", cmd_vbfree, {v}),
    op(0x8F, "VBCOMP", cmd_vbcomp, {v, v, v, v, v, v, v, v}),
    op(0x90, "WINDOW", cmd_window, {v, v, v, v, v, v, v}),
    op(0x91, "WINDOWSEL", cmd_windowsel, {v, v, v, v, v, v, v}),
    op(0x92, "PAGE", cmd_page, {}),
    op(0x93, "WINSEL", cmd_winsel, {v}),
    op(0x94, "WINRESET", cmd_winreset, {}),
    op(0x95, "MESSAGE", cmd_message, {T}),
    op(0x96, "MOUSEPOS", cmd_mousepos, {V, V}),
    op(0x97, "HITCODE", cmd_hitcode, {V}),
    op(0x98, "UNDEF", nullptr, {}),
    op(0x99, "CLICK", cmd_click, {V}),
    op(0x9A, "CLICK4", cmd_click4, {V}),
    op(0x9B, "POPUP", cmd_popup, {v}),
    op(0x9C, "HITMAP", cmd_hitmap, {v}),
    op(0x9D, "HITMAPFREE", cmd_hitmapfree, {}),
    op(0x9E, "VBCOPY", cmd_vbcopy, {v, v, v}),
    op(0x9F, "KEYWAIT", cmd_keywait, {V, v}),
    op(0xA0, "RANDOM", cmd_random, {V, v}),
    op(0xA1, "VOICEVOL", cmd_voicevol, {v}),
    op(0xA2, "NOP", cmd_nop, {}),
    op(0xA3, "TITLE", cmd_title, {T}),
    op(0xA4, "AUTOSKIP", cmd_autoskip, {}),
    op(0xA5, "COMMENT", cmd_comment, {T}),
    op(0xA6, "CLEARSTACK", cmd_clearstack, {}),
    op(0xA7, "INC", cmd_inc, {i}),
    op(0xA8, "DEC", cmd_dec, {i}),
    op(0xA9, "SIN", cmd_sin, {V, v}),
    op(0xAA, "COS", cmd_cos, {V, v}),
    op(0xAB, "WINDOWDEF", cmd_windowdef, {}),
    op(0xAC, "WINDOWINIT", cmd_windowinit, {}),
    op(0xAD, "SETV78", cmd_setv78, {v}),
    op(0xAE, "WAITSTATE", cmd_waitstate, {V}),
    op(0xAF, "NOP_AF", cmd_nop, {}),
    op(0xB0, "HISTORY", cmd_history, {v}),
    op(0xB1, "TEXTSHOW", cmd_textshow, {v, v}),
    op(0xB2, "TIMER", cmd_timer, {}),
    op(0xB3, "JMPTBL", cmd_jmptbl, {v, tbl}),
    op(0xB4, "CALLTBL", cmd_calltbl, {v, v, tbl}),
    op(0xB5, "SE", cmd_se, {v}),
    op(0xB6, "SESTOP", cmd_sestop, {}),
    op(0xB7, "SELOOP", cmd_seloop, {v}),
    op(0xB8, "SE2STOP", cmd_se2stop, {}),
    op(0xB9, "BGM", cmd_bgm, {v}),
    op(0xBA, "BGMSTOP", cmd_bgmstop, {v}),
    op(0xBB, "VOICE", cmd_voice, {v}),
    op(0xBC, "VOICESTOP", cmd_voicestop, {}),
    op(0xBD, "NOP2", cmd_nop, {v, v}),
    op(0xBE, "SEFADEIN", cmd_sefadein, {v, v}),
    op(0xBF, "SEFADEOUT", cmd_sefadeout, {v}),
    op(0xC0, "BGMFADEIN", cmd_bgmfadein, {v, v}),
    op(0xC1, "BGMFADEOUT", cmd_bgmfadeout, {v}),
    op(0xC2, "EFFECTPARAM", cmd_effectparam, {v, v, v, v, v, v}),
    op(0xC3, "UNDEF_C3", nullptr, {}),
    op(0xC4, "MENUTITLE", cmd_menutitle, {v, v}),
    op(0xC5, "LOGCLEAR", cmd_logclear, {}),
    op(0xC6, "QUICKSAVE", cmd_quicksave, {v}),
    op(0xC7, "MSGID", cmd_msgid, {v}),
    op(0xC8, "LAYERCLR", cmd_layerclr, {v}),
    op(0xC9, "LAYERCLRALL", cmd_layerclrall, {}),
    op(0xCA, "LAYER", cmd_layer, {v, v, v, v, v, v, v, v}),
    op(0xCB, "LAYEREFFECT", cmd_layereffect, {v, v, v, v, v}),
    op(0xCC, "LAYEREFFECTSAVE", cmd_layereffectsave, {v, v, v, v, v}),
    op(0xCD, "LAYERZOOM", cmd_layerzoom, {v, v, v, v, v}),
    op(0xCE, "LAYERROT", cmd_layerrot, {v, v, v, v}),
    op(0xCF, "LAYERCOLOR", cmd_layercolor, {v, v, v, v, v}),
    op(0xD0, "SCENEEFFECT", cmd_sceneeffect, {v, v, v, v}),
    op(0xD1, "SCENEEFFECTSAVE", cmd_sceneeffectsave, {v, v, v, v}),
    op(0xD2, "SCENEROT", cmd_scenerot, {v, v, v}),
    op(0xD3, "SCENEZOOM", cmd_scenezoom, {v, v, v, v}),
    op(0xD4, "LAYERMOVE", cmd_layermove, {v, v, v}),
    op(0xD5, "LAYERROT3", cmd_layerrot3, {v, v, v, v, v, v}),
    op(0xD6, "READRATE", cmd_readrate, {V}),
    op(0xD7, "LAYERFILL", cmd_layerfill, {v, v, v, v, v, v, v, v, v}),
    op(0xD8, "LAYERRECT", cmd_layerrect, {v, v, v, v, v}),
    op(0xD9, "LAYERCORNER", cmd_layercorner, {v, v, v, v, v, v}),
    op(0xDA, "FRAME", cmd_frame, {}),
    op(0xDB, "QUIT", cmd_quit, {}),
    op(0xDC, "MENUGAME", cmd_menugame, {v}),
    op(0xDD, "LOADSLOT", cmd_loadslot, {v}),
    op(0xDE, "NOP4", cmd_nop, {v, v, v, v}),
    op(0xDF, "SCANSLOTS", cmd_scanslots, {}),
    op(0xE0, "SAVEINFO", cmd_saveinfo, {v, V, V, V, V, V, V}),
    op(0xE1, "SLOTMAX", cmd_slotmax, {V}),
    op(0xE2, "GFSET", cmd_gfset, {v}),
    op(0xE3, "GFCLR", cmd_gfclr, {v}),
    op(0xE4, "JGFSET", cmd_jgfset, {v, a}),
    op(0xE5, "JGFCLR", cmd_jgfclr, {v, a}),
    op(0xE6, "VBNEGATE", cmd_vbnegate, {v, v}),
    op(0xE7, "VBTONE", cmd_vbtone, {v, v, v, v, v, v}),
    op(0xE8, "VBBLUR", cmd_vbblur, {v, v, v}),
    op(0xE9, "NOP_E9", cmd_nop, {}),
    op(0xEA, "DATE", cmd_date, {V, v}),
    op(0xEB, "NOP1", cmd_nop, {v}),
    op(0xEC, "NOP3", cmd_nop, {v, v, v}),
    op(0xED, "UNDEF_ED", nullptr, {}),
    op(0xEE, "UNDEF_EE", nullptr, {}),
    op(0xEF, "MOVIE", cmd_movie, {v}),
    op(0xF0, "UIREQUEST", cmd_uirequest, {v}),
    op(0xF1, "CLICKSTATE", cmd_clickstate, {V}),
    op(0xF2, "MOUSEDOWN", cmd_mousedown, {V}),
    op(0xF3, "MOUSEUP", cmd_mouseup, {V}),
    op(0xF4, "KEY", cmd_key, {V}),
    op(0xF5, "KEYDOWN", cmd_keydown, {V}),
    op(0xF6, "KEYUP", cmd_keyup, {V}),
    op(0xF7, "WHEEL", cmd_wheel, {V}),
    op(0xF8, "UNDEF_F8", nullptr, {}),
    op(0xF9, "RAMP", cmd_ramp, {v, v, v}),
    op(0xFA, "RAMPGET", cmd_rampget, {V}),
    op(0xFB, "RESUME", cmd_resume, {}),
};

namespace {

// Borrowed from the installer and not copied, so the table must stay alive and unchanged for as
// long as it is installed.
const cOpcodeInfo* g_extension = nullptr;
// Zero whenever g_extension is null, which lets the scans below run without a null test.
u32 g_extension_count = 0;

// The lengths are compared first because strncasecmp alone would accept a prefix: with n = "NOP"
// it would also match "NOP2". The explicit length also means that name needs no terminating zero.
bool same_name(const cOpcodeInfo& info, std::string_view name) {
    std::string_view n(info.name);
    return n.size() == name.size() && strncasecmp(n.data(), name.data(), n.size()) == 0;
}

}  // namespace

// A null table or a zero count clears both fields, so pointer and count are either both set or
// both empty. A new call replaces the earlier extension; the two are not merged.
void opcode_set_extension(const cOpcodeInfo* table, u32 count) {
    g_extension = count ? table : nullptr;
    g_extension_count = table ? count : 0;
}

const cOpcodeInfo* opcode_extension() { return g_extension; }

// For 0x64..0xFB the result is never null: reserved opcodes such as 0x98 return their row, and the
// caller has to test its undefined field. In the extension an undefined entry counts as absent,
// and the first entry with the opcode wins.
const cOpcodeInfo* opcode_info(u8 opcode) {
    if (opcode >= 0x64 && opcode <= 0xFB) return &g_opcode_table[opcode - 0x64];
    for (u32 k = 0; k < g_extension_count; ++k) {
        // Only opcodes outside the command table; an entry inside it would shadow nothing.
        if (g_extension[k].opcode == opcode && !g_extension[k].undefined) return &g_extension[k];
    }
    return nullptr;
}

// Searches the command table first, so its mnemonic wins over an equal one in the extension. Names
// of undefined rows are found as well.
const cOpcodeInfo* opcode_by_name(std::string_view name) {
    for (const cOpcodeInfo& info : g_opcode_table)
        if (same_name(info, name)) return &info;
    // The second test accepts an entry only if its opcode leads back to it. An extension entry
    // using 0x70 is passed over because that byte belongs to JGT, and so is an undefined entry or
    // a later duplicate of an opcode. Otherwise a name could be encoded to a byte that decodes as
    // another command.
    for (u32 k = 0; k < g_extension_count; ++k)
        if (same_name(g_extension[k], name) && opcode_info(g_extension[k].opcode) == &g_extension[k]) return &g_extension[k];
    return nullptr;
}

// The four-byte default covers the value, variable and inline forms, each a u16 number plus a u16
// attribute. The 32-bit forms are no longer in the file: the 16/32-bit test affects the fetch, not
// the operand's size.
u32 param_form_bytes(ParamForm form) {
    switch (form) {
    case ParamForm::Addr:
    case ParamForm::Text: return 2;
    case ParamForm::Table: return 0;
    default: return 4;
    }
}

// The opcode byte itself is not counted. JEQ gives 4 + 4 + 2 = 10, MESSAGE gives 2 for its end
// offset, and JMPTBL gives 4 because its table adds nothing.
u32 opcode_fixed_bytes(const cOpcodeInfo& info) {
    u32 bytes = 0;
    for (int k = 0; k < info.param_count; ++k) bytes += param_form_bytes(info.params[k]);
    return bytes;
}

// One 32-bit form is enough to make the whole command take the test. Inline forms do not count, so
// MOV, ADD, INC and DEC return false here: they decode their operands themselves.
bool opcode_tests32(const cOpcodeInfo& info) {
    for (int k = 0; k < info.param_count; ++k) {
        if (info.params[k] == ParamForm::Val32 || info.params[k] == ParamForm::Var32) return true;
    }
    return false;
}
