/*
 * Turns a script file into assembler source. Run first measures the label table at the front, then
 * cuts the remaining bytes into units, each a decoded command or one raw byte. Next it gathers the
 * addresses that labels, address operands and jump tables refer to, and only then prints, because
 * Address writes a name only for targets already in m_named. Whatever has no symbolic form falls
 * back to raw numbers or .byte lines, so that its bytes are kept.
 */
#include "tools/lib/disasm.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "script/opcodes.h"
#include "script/script_memory.h"
#include "tools/lib/script_syntax.h"

namespace trk_tools {
namespace {

constexpr u32 MAX_TABLE_ENTRIES = 1024;

// A stretch of the file printed as one piece. Units follow each other without gaps from
// m_code_start to the end of the file. The text and table fields have meaning only when info is
// set and the command has such a parameter.
struct Unit {
    u32 pos = 0;
    u32 size = 1;
    const cOpcodeInfo* info = nullptr;  // null: one raw byte
    u32 text_start = 0;
    u32 text_end = 0;
    u32 table_at = 0;
    u32 table_count = 0;
};

std::string hex4(u32 v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%04X", v);
    return buf;
}

class Disassembler {
public:
    explicit Disassembler(const std::vector<u8>& bytes) : m_bytes(bytes), m_size(static_cast<u32>(bytes.size())) {}
    std::string Run();

private:
    // Little-endian and without a bounds check, so callers must know that at + 1 lies in the file.
    u16 Word(u32 at) const { return static_cast<u16>(m_bytes[at] | (m_bytes[at + 1] << 8)); }
    u32 TableLength() const;
    bool Decode(u32 pos, Unit& unit) const;
    u32 JumpTableLength(u32 at) const;
    std::string Address(u32 target) const;
    std::string Command(const Unit& unit) const;

    // Held by reference, so the bytes must outlive the Disassembler.
    const std::vector<u8>& m_bytes;
    u32 m_size;
    u32 m_code_start = 0;
    std::set<u32> m_named;  // unit starts (or the end of the file) that something refers to
};

// The smallest i with 2i at least the lowest of the first i label entries.
u32 Disassembler::TableLength() const {
    // An odd last byte belongs to no entry. With entries 6, 10 and 8, the sizes 2 and 4 stay below
    // the lowest entry 6 and i = 3 reaches it, so there are three labels.
    u32 words = m_size / 2;
    u32 lowest = 0xFFFFFFFFu;
    for (u32 i = 1; i <= words; ++i) {
        lowest = std::min<u32>(lowest, Word(2 * (i - 1)));
        if (2 * i >= lowest) return i;
    }
    return words;
}

// A jump table runs until the lowest target after it, and stops at an entry outside the code.
u32 Disassembler::JumpTableLength(u32 at) const {
    // The limit shrinks while entries are read. For a table at 0x100 whose first entry is 0x106,
    // the limit drops to 0x106 at once, and the table ends after three entries unless a later one
    // lowers the limit further or lies outside the code.
    u32 limit = m_size;
    u32 count = 0;
    while (count < MAX_TABLE_ENTRIES && at + 2 * (count + 1) <= limit) {
        u32 target = Word(at + 2 * count);
        if (target < m_code_start || target >= m_size) break;
        ++count;
        // A backward target says nothing about where the table ends, so only targets past the
        // entries read so far lower the limit.
        if (target >= at + 2 * count) limit = std::min(limit, target);
    }
    return count;
}

bool Disassembler::Decode(u32 pos, Unit& unit) const {
    const cOpcodeInfo* info = opcode_info(m_bytes[pos]);
    if (!info) return false;
    u32 cursor = pos + 1;
    for (int k = 0; k < info->param_count; ++k) {
        ParamForm form = info->params[k];
        if (form == ParamForm::Table) {
            u32 count = 0;
            // CALLTBL's literal count gives the table length; otherwise it is guessed.
            if (info->opcode == 0xB4 && Word(pos + 7) == ATTR_LITERAL) {
                // The number of the second operand: the opcode byte and the four bytes of the
                // first operand come before it.
                count = Word(pos + 5);
            } else {
                count = JumpTableLength(cursor);
            }
            // A literal count can ask for more entries than the file holds; the command then does
            // not decode.
            if (cursor + 2 * count > m_size) return false;
            unit.table_at = cursor;
            unit.table_count = count;
            cursor += 2 * count;
            continue;
        }
        u32 bytes = param_form_bytes(form);
        if (cursor + bytes > m_size) return false;
        if (form == ParamForm::Text) {
            // The word is the absolute address just past the text. At 0x50, a value of 0x58 means
            // six bytes from 0x52, and 0x52 means an empty text.
            u32 end = Word(cursor);
            if (end < cursor + 2 || end > m_size) return false;
            unit.text_start = cursor + 2;
            unit.text_end = end;
            cursor = end;
            continue;
        }
        cursor += bytes;
    }
    unit.pos = pos;
    unit.size = cursor - pos;
    unit.info = info;
    return true;
}

std::string Disassembler::Address(u32 target) const {
    if (m_named.count(target)) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "L_%04X", target);
        return buf;
    }
    return hex4(target);
}

std::string Disassembler::Command(const Unit& unit) const {
    const cOpcodeInfo& info = *unit.info;
    std::string line = info.name;
    u32 cursor = unit.pos + 1;
    // pos + 3 is the attribute of the first operand, after the opcode byte and the two-byte
    // number.
    bool path32 = opcode_tests32(info) && attr_selects32(Word(unit.pos + 3));
    for (int k = 0; k < info.param_count; ++k) {
        line += k == 0 ? " " : ", ";
        ParamForm form = info.params[k];
        if (form == ParamForm::Addr) {
            line += Address(Word(cursor));
            cursor += 2;
        } else if (form == ParamForm::Text) {
            TextKind kind = info.opcode == 0x95 ? TextKind::Message : TextKind::Plain;
            line += '"' + decode_text(m_bytes.data() + unit.text_start, unit.text_end - unit.text_start, kind) + '"';
            cursor = unit.text_end;
        } else if (form == ParamForm::Table) {
            line += '[';
            for (u32 e = 0; e < unit.table_count; ++e) {
                if (e) line += ", ";
                line += Address(Word(unit.table_at + 2 * e));
            }
            line += ']';
        } else {
            u16 number = Word(cursor);
            u16 attr = Word(cursor + 2);
            cursor += 4;
            OperandKind kind = operand_kind(attr);
            std::string why;
            // An operand that operand_allowed rejects is printed as number:attribute, which keeps
            // both words exactly.
            bool symbolic = kind != OperandKind::Raw && operand_allowed(operand_slot(info, k), path32, kind, number, why);
            // A CALLTBL count other than a literal is not checked only in the raw form.
            if (info.opcode == 0xB4 && k == 1 && kind != OperandKind::Literal) symbolic = false;
            char buf[32];
            if (!symbolic) {
                std::snprintf(buf, sizeof buf, "%u:0x%04X", number, attr);
            } else if (kind == OperandKind::Literal) {
                std::snprintf(buf, sizeof buf, "#%u", number);
            } else {
                const char* letter = (kind == OperandKind::Var || kind == OperandKind::VarIndirect) ? "v" : "r";
                bool indirect = kind == OperandKind::VarIndirect || kind == OperandKind::RegIndirect;
                std::snprintf(buf, sizeof buf, indirect ? "[%s%u]" : "%s%u", letter, number);
            }
            line += buf;
        }
    }
    return line;
}

std::string Disassembler::Run() {
    u32 length = m_size >= 2 ? TableLength() : 0;
    m_code_start = 2 * length;
    std::vector<Unit> units;
    std::set<u32> starts;
    for (u32 pos = m_code_start; pos < m_size;) {
        Unit unit;
        // A failed Decode may already have set text or table fields; the later loops skip units
        // without info before reading them. Advancing by a single byte lets decoding resume at the
        // very next position.
        if (!Decode(pos, unit)) {
            unit.pos = pos;
            unit.size = 1;
            unit.info = nullptr;
        }
        starts.insert(pos);
        units.push_back(unit);
        pos += unit.size;
    }
    // The end of the file is a valid target although no unit starts there.
    starts.insert(m_size);
    auto refer = [&](u32 target) {
        // A target inside a unit has no line that could carry its label, so it stays a plain hex
        // number.
        if (target >= m_code_start && starts.count(target)) m_named.insert(target);
    };
    for (u32 i = 0; i < length; ++i) refer(Word(2 * i));
    for (const Unit& unit : units) {
        if (!unit.info) continue;
        u32 cursor = unit.pos + 1;
        for (int k = 0; k < unit.info->param_count; ++k) {
            ParamForm form = unit.info->params[k];
            if (form == ParamForm::Addr) refer(Word(cursor));
            // Text varies in length, so the cursor jumps to its end instead of adding a fixed
            // size.
            if (form == ParamForm::Text) cursor = unit.text_end;
            if (form != ParamForm::Text) cursor += param_form_bytes(form);
        }
        for (u32 e = 0; e < unit.table_count; ++e) refer(Word(unit.table_at + 2 * e));
    }

    std::string out = "; script file of " + std::to_string(m_size) + " bytes\n";
    out += ".labels " + std::to_string(length) + "\n";
    for (u32 i = 0; i < length; ++i) out += ".label " + std::to_string(i) + " " + Address(Word(2 * i)) + "\n";
    out += "\n";
    std::string bytes_line;
    auto flush_bytes = [&] {
        if (!bytes_line.empty()) out += "    .byte " + bytes_line + "\n";
        bytes_line.clear();
    };
    auto label_line = [&](u32 pos) {
        if (!m_named.count(pos)) return;
        // Pending raw bytes lie before this address and must be written ahead of its label.
        flush_bytes();
        out += Address(pos) + ":\n";
    };
    for (const Unit& unit : units) {
        label_line(unit.pos);
        if (!unit.info) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "0x%02X", m_bytes[unit.pos]);
            if (!bytes_line.empty()) bytes_line += ", ";
            bytes_line += buf;
            // n bytes take 6n - 2 characters, so an unbroken run is cut after 16 bytes, at 94
            // characters.
            if (bytes_line.size() > 90) flush_bytes();
            continue;
        }
        flush_bytes();
        out += "    " + Command(unit) + "\n";
    }
    flush_bytes();
    // No unit starts at the end of the file, so the loop above cannot have printed its label.
    label_line(m_size);
    return out;
}

}  // namespace

bool disassemble_script(const std::vector<u8>& bytes, std::string& out, ScriptError& error) {
    error = {};
    // On this failure out is left as it was.
    if (bytes.size() > SCRIPT_FILE_CAPACITY) {
        error.message = "a script file holds at most 65536 bytes; this one has " + std::to_string(bytes.size());
        return false;
    }
    Disassembler disassembler(bytes);
    out = disassembler.Run();
    return true;
}

}  // namespace trk_tools
