/*
 * Turns script source text into the bytes of a script file in two passes. The first reads the
 * source line by line and collects labels, label-table entries and sized statements without
 * writing output. The second writes the table and then the code, once the table length is known,
 * because that length fixes where the code starts and so what each label resolves to. The sizes
 * worked out in the first pass must equal the bytes written in the second, or label addresses
 * drift. A failing step stores its line and message in the caller's error and returns false, which
 * ends the run.
 */
#include "tools/lib/asm.h"

#include <cctype>
#include <charconv>
#include <map>
#include <optional>

#include "script/opcodes.h"
#include "script/script_memory.h"
#include "tools/lib/script_syntax.h"

namespace trk_tools {
namespace {

// Command is encoded through the command table; Bytes and Words are raw data whose size follows
// from the operand count alone.
enum class ItemKind { Command, Bytes, Words };

// One statement that produces output, kept from the sizing pass to the emitting pass. The operands
// stay source text because a label defined further down cannot be resolved yet.
struct Item {
    int line = 0;
    ItemKind kind = ItemKind::Command;
    // Null for raw data. EmitCommand dereferences it, so Run must choose the emitter by kind.
    const cOpcodeInfo* info = nullptr;
    std::vector<std::string> operands;
    u32 offset = 0;  // from the start of the code
    u32 size = 0;
    // SizeCommand fills this and EmitCommand copies it out, so the counted size and the written
    // bytes agree.
    std::string text;  // the encoded text operand
};

// A .label target stays text, since it may name a label defined later; the line is kept so that an
// error found after reading still points at the directive.
struct LabelEntry {
    int line = 0;
    std::string target;
};

// The result is a view into the argument and lives no longer than the text behind it. The casts
// matter because isspace is undefined for negative char values, which bytes of UTF-8 text can be.
std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// The dot counts as a name character, so a label may start with one, and a directive scans as a
// name that no colon follows.
bool is_ident_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }
bool is_ident_char(char c) { return is_ident_start(c) || std::isdigit(static_cast<unsigned char>(c)); }

// Used for directives only; opcode_by_name gets the command word as written.
std::string upper(std::string_view s) {
    std::string u(s);
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

// Accepts decimal or 0x hex with an optional leading minus and must consume the whole text, so
// "12x" fails. from_chars into an unsigned type takes no sign, so "--5" and "+5" fail too. The
// magnitude may reach 0xFFFFFFFF and callers apply their own range; "-0x10" gives -16.
std::optional<i64> parse_number(std::string_view s) {
    s = trim(s);
    bool negative = !s.empty() && s.front() == '-';
    if (negative) s.remove_prefix(1);
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty()) return std::nullopt;
    u64 value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
    if (ec != std::errc() || end != s.data() + s.size() || value > 0xFFFFFFFFull) return std::nullopt;
    return negative ? -static_cast<i64>(value) : static_cast<i64>(value);
}

// The line without its comment; a ';' inside a string is text.
std::string_view strip_comment(std::string_view line) {
    // A backslash does not escape a quote here. A text that needs a quote writes it as \x22, which
    // leaves this toggle undisturbed.
    bool in_string = false;
    for (std::size_t k = 0; k < line.size(); ++k) {
        if (line[k] == '"') in_string = !in_string;
        if (line[k] == ';' && !in_string) return line.substr(0, k);
    }
    return line;
}

// Splits at commas outside strings and brackets.
std::vector<std::string> split_operands(std::string_view s) {
    std::vector<std::string> parts;
    s = trim(s);
    // Empty text yields no parts, but an empty place between commas yields an empty string: "a,,b"
    // gives three parts, and the empty one is refused when it is parsed.
    if (s.empty()) return parts;
    int depth = 0;
    bool in_string = false;
    std::size_t start = 0;
    for (std::size_t k = 0; k < s.size(); ++k) {
        char c = s[k];
        if (c == '"') in_string = !in_string;
        if (in_string) continue;
        if (c == '[') ++depth;
        if (c == ']') --depth;
        // For "#2, [a, b]" the first comma splits at depth 0, while the second is passed over at
        // depth 1, so the table stays one operand.
        if (c == ',' && depth == 0) {
            parts.emplace_back(trim(s.substr(start, k - start)));
            start = k + 1;
        }
    }
    parts.emplace_back(trim(s.substr(start)));
    return parts;
}

// Holds the state of one assembly. Labels are stored relative to the code because the table in
// front of it has no settled length until all lines are read. Run does not clear what an earlier
// run collected, so each source needs its own object.
class Assembler {
public:
    bool Run(std::string_view source, std::vector<u8>& out, ScriptError& error);

private:
    // Returns false so that callers can report and leave in one statement. Run must have set
    // m_error first.
    bool Fail(int line, std::string message) {
        m_error->line = line;
        m_error->message = std::move(message);
        return false;
    }

    bool ParseLine(int line, std::string_view text);
    bool Statement(int line, std::string_view word, std::string_view rest);
    bool SizeCommand(Item& item);
    bool ResolveAddress(int line, std::string_view text, u16& out);
    bool ParseOperand(int line, std::string_view text, OperandKind& kind, Operand& op);
    bool EmitCommand(const Item& item, std::vector<u8>& out);
    bool EmitRaw(const Item& item, std::vector<u8>& out);

    ScriptError* m_error = nullptr;
    std::vector<Item> m_items;
    std::map<std::string, u32> m_labels;  // name -> offset from the start of the code
    // Ordered by index, so the last entry is the highest, which Run uses to find the table length.
    std::map<u32, LabelEntry> m_table;
    // Empty without a .labels directive; Run then derives the length from m_table.
    std::optional<u32> m_table_length;
    // Stays 0 without .labels, and format_script_error then leaves out the line number.
    int m_table_length_line = 0;
    // The bytes sized so far, which is also the offset the next label or statement gets.
    u32 m_code_size = 0;
    // Stays 0 until Run has read all lines, so ResolveAddress must not be called before that.
    u32 m_code_start = 0;
};

// Low byte first; bits above the sixteenth are dropped.
void put16(std::vector<u8>& out, u32 v) {
    out.push_back(static_cast<u8>(v));
    out.push_back(static_cast<u8>(v >> 8));
}

// Takes off the leading labels, then hands the first word and the rest to Statement. Several
// labels may share a line and get the same offset: with 6 bytes of code so far, "a: b: NOP" stores
// 6 for both.
bool Assembler::ParseLine(int line, std::string_view text) {
    text = trim(strip_comment(text));
    while (!text.empty() && is_ident_start(text.front())) {
        std::size_t k = 1;
        while (k < text.size() && is_ident_char(text[k])) ++k;
        std::string_view rest = trim(text.substr(k));
        // A name without a colon is the command or directive itself. Leaving before text is
        // advanced keeps that word for the split below.
        if (rest.empty() || rest.front() != ':') break;
        std::string name(text.substr(0, k));
        // Names are compared as written, so Start and start are two labels.
        if (m_labels.count(name)) return Fail(line, "label '" + name + "' is defined twice");
        m_labels[name] = m_code_size;
        text = trim(rest.substr(1));
    }
    if (text.empty()) return true;
    std::size_t k = 0;
    while (k < text.size() && !std::isspace(static_cast<unsigned char>(text[k]))) ++k;
    return Statement(line, text.substr(0, k), text.substr(k));
}

// Table directives only record data and take no code space. Anything else becomes an Item whose
// size moves m_code_size on, which is how labels on later lines get their offsets.
bool Assembler::Statement(int line, std::string_view word, std::string_view rest) {
    std::string directive = upper(word);
    if (directive == ".LABELS") {
        auto n = parse_number(rest);
        // 32768 entries of two bytes already fill the 65536 bytes a file may hold.
        if (!n || *n < 0 || *n > 32768) return Fail(line, ".labels needs a count from 0 to 32768");
        m_table_length = static_cast<u32>(*n);
        m_table_length_line = line;
        return true;
    }
    if (directive == ".LABEL") {
        rest = trim(rest);
        std::size_t k = 0;
        while (k < rest.size() && !std::isspace(static_cast<unsigned char>(rest[k]))) ++k;
        auto index = parse_number(rest.substr(0, k));
        std::string_view target = trim(rest.substr(k));
        // The index is not compared with .labels here, because that directive may come later in
        // the source; Run does it.
        if (!index || *index < 0 || *index >= 32768 || target.empty()) {
            return Fail(line, ".label needs an index and a target: .label 0 start");
        }
        if (m_table.count(static_cast<u32>(*index))) return Fail(line, "label-table entry given twice");
        m_table[static_cast<u32>(*index)] = {line, std::string(target)};
        return true;
    }
    Item item;
    item.line = line;
    item.offset = m_code_size;
    item.operands = split_operands(rest);
    if (directive == ".BYTE" || directive == ".WORD") {
        item.kind = directive == ".BYTE" ? ItemKind::Bytes : ItemKind::Words;
        // ".word 0x1234, start" has two operands and takes 4 bytes. The values themselves are
        // checked on emission, when labels are known.
        item.size = static_cast<u32>(item.operands.size()) * (item.kind == ItemKind::Bytes ? 1 : 2);
    } else {
        item.info = opcode_by_name(word);
        if (!item.info) return Fail(line, "unknown command '" + std::string(word) + "'");
        if (!SizeCommand(item)) return false;
    }
    m_code_size += item.size;
    // Tests the code alone to stop early; Run tests again with the label table added.
    if (m_code_size > SCRIPT_FILE_CAPACITY) return Fail(line, "the script grows past 65536 bytes");
    m_items.push_back(std::move(item));
    return true;
}

// Finds the encoded size without resolving a label or number: one opcode byte, the fixed bytes of
// the parameters, and the variable part of a text or table. Checking the operand count first makes
// the indexing by parameter valid here and in EmitCommand.
bool Assembler::SizeCommand(Item& item) {
    const cOpcodeInfo& info = *item.info;
    if (item.operands.size() != info.param_count) {
        return Fail(item.line, std::string(info.name) + " takes " + std::to_string(info.param_count) +
                                   " parameter(s), not " + std::to_string(item.operands.size()));
    }
    item.size = 1 + opcode_fixed_bytes(info);
    for (int k = 0; k < info.param_count; ++k) {
        const std::string& op = item.operands[k];
        if (info.params[k] == ParamForm::Text) {
            // A lone quote would pass both the front and the back test, and size() - 2 would then
            // wrap around, so the length is tested first.
            if (op.size() < 2 || op.front() != '"' || op.back() != '"') {
                return Fail(item.line, std::string(info.name) + " needs a \"...\" text");
            }
            std::string why;
            TextKind kind = info.opcode == 0x95 ? TextKind::Message : TextKind::Plain;
            // The text is encoded already in this pass because its byte count is known only after
            // conversion.
            if (!encode_text(std::string_view(op).substr(1, op.size() - 2), kind, item.text, why)) {
                return Fail(item.line, why);
            }
            item.size += static_cast<u32>(item.text.size());
        } else if (info.params[k] == ParamForm::Table) {
            if (op.size() < 2 || op.front() != '[' || op.back() != ']') {
                return Fail(item.line, std::string(info.name) + " needs a table: [a, b, ...]");
            }
            // A table of three entries adds 6 bytes, and "[]" adds none.
            item.size += 2 * static_cast<u32>(split_operands(std::string_view(op).substr(1, op.size() - 2)).size());
        }
    }
    return true;
}

// Gives the file offset for a label or a number. A label is moved past the table: with 4 table
// entries the code starts at 8, so a label at code offset 5 gives 13. A number is taken as a final
// offset and is not moved.
bool Assembler::ResolveAddress(int line, std::string_view text, u16& out) {
    if (!text.empty() && is_ident_start(text.front())) {
        auto it = m_labels.find(std::string(text));
        if (it == m_labels.end()) return Fail(line, "unknown label '" + std::string(text) + "'");
        u32 at = m_code_start + it->second;
        // A label after the last byte of a full 65536-byte file would be 0x10000, which 16 bits
        // cannot hold.
        if (at > 0xFFFF) return Fail(line, "label '" + std::string(text) + "' lies past offset 0xFFFF");
        out = static_cast<u16>(at);
        return true;
    }
    auto n = parse_number(text);
    if (!n || *n < 0 || *n > 0xFFFF) return Fail(line, "bad address '" + std::string(text) + "'");
    out = static_cast<u16>(*n);
    return true;
}

// Tells the operand's kind from its shape, trying the forms in turn, and fills in number and
// attribute. Whether the command accepts that kind is decided afterwards by operand_allowed in
// EmitCommand. The letters v and r must be lower case.
bool Assembler::ParseOperand(int line, std::string_view text, OperandKind& kind, Operand& op) {
    std::string_view t = text;
    auto number_in = [&](std::string_view s, i64 low, i64 high) -> bool {
        auto n = parse_number(s);
        if (!n || *n < low || *n > high) return false;
        // The cast wraps negative values, so #-1 is stored as 0xFFFF.
        op.number = static_cast<u16>(*n);
        return true;
    };
    auto bad = [&] { return Fail(line, "bad parameter '" + std::string(text) + "'"); };
    if (t.size() >= 2 && t.front() == '#') {
        kind = OperandKind::Literal;
        if (!number_in(t.substr(1), -32768, 65535)) return Fail(line, "literal '" + std::string(t) + "' is out of range (-32768..65535)");
    } else if (t.size() >= 4 && t.front() == '[' && t.back() == ']') {
        std::string_view inner = trim(t.substr(1, t.size() - 2));
        if (inner.size() < 2 || (inner[0] != 'v' && inner[0] != 'r')) return bad();
        kind = inner[0] == 'v' ? OperandKind::VarIndirect : OperandKind::RegIndirect;
        if (!number_in(inner.substr(1), 0, 65535)) return bad();
    } else if (t.size() >= 2 && (t[0] == 'v' || t[0] == 'r') && std::isdigit(static_cast<unsigned char>(t[1]))) {
        kind = t[0] == 'v' ? OperandKind::Var : OperandKind::Reg;
        // Passes the full 16-bit range; EmitCommand hands the number on to operand_allowed
        // together with its kind.
        if (!number_in(t.substr(1), 0, 65535)) return bad();
    } else if (std::size_t colon = t.find(':'); colon != std::string_view::npos) {
        kind = OperandKind::Raw;
        auto attr = parse_number(t.substr(colon + 1));
        if (!number_in(t.substr(0, colon), -32768, 65535) || !attr || *attr < 0 || *attr > 0xFFFF) return bad();
        op.attr = static_cast<u16>(*attr);
        // Leaves before the attribute is derived from the kind, so the given word survives:
        // 5:0x0400 keeps number 5 and attribute 0x0400.
        return true;
    } else {
        return bad();
    }
    op.attr = operand_attr(kind);
    return true;
}

// Writes the opcode and then the parameters in table order. The bytes written must add up to
// item.size, since the labels behind this command were placed by it.
bool Assembler::EmitCommand(const Item& item, std::vector<u8>& out) {
    const cOpcodeInfo& info = *item.info;
    out.push_back(info.opcode);
    bool path32 = false;
    bool tests32 = opcode_tests32(info);
    // CALLTBL's count is checked against its table when it is a literal.
    bool check_count = false;
    u16 count = 0;
    for (int k = 0; k < info.param_count; ++k) {
        const std::string& text = item.operands[k];
        ParamForm form = info.params[k];
        if (form == ParamForm::Addr) {
            u16 addr;
            if (!ResolveAddress(item.line, text, addr)) return false;
            put16(out, addr);
        } else if (form == ParamForm::Text) {
            // The word before a text is the file offset just past it: with 10 bytes written and a
            // 4-byte text it is 10 + 2 + 4 = 16. This works because out already holds the label
            // table, so its size is a file offset.
            put16(out, static_cast<u32>(out.size()) + 2 + static_cast<u32>(item.text.size()));
            out.insert(out.end(), item.text.begin(), item.text.end());
        } else if (form == ParamForm::Table) {
            std::vector<std::string> entries = split_operands(std::string_view(text).substr(1, text.size() - 2));
            if (check_count && count != entries.size()) {
                return Fail(item.line, "CALLTBL count " + std::to_string(count) + " does not match its " +
                                           std::to_string(entries.size()) + "-entry table");
            }
            for (const std::string& entry : entries) {
                u16 addr;
                if (!ResolveAddress(item.line, entry, addr)) return false;
                put16(out, addr);
            }
        } else {
            OperandKind kind = OperandKind::Raw;
            Operand op;
            if (!ParseOperand(item.line, text, kind, op)) return false;
            // The first parameter selects the 32-bit form, so this must come before
            // operand_allowed, which judges this and the later parameters by it.
            if (k == 0 && tests32) path32 = attr_selects32(op.attr);
            std::string why;
            if (!operand_allowed(operand_slot(info, k), path32, kind, op.number, why)) {
                return Fail(item.line, std::string(info.name) + " parameter " + std::to_string(k + 1) + ": " + why);
            }
            if (info.opcode == 0xB4 && k == 1) {
                if (kind != OperandKind::Literal && kind != OperandKind::Raw) {
                    return Fail(item.line, "CALLTBL count must be a literal equal to its table length");
                }
                // A raw count is compared with the table only when its attribute word is the
                // literal one; with another attribute the number is not taken as a count.
                check_count = op.attr == ATTR_LITERAL;
                count = op.number;
            }
            put16(out, op.number);
            put16(out, op.attr);
        }
    }
    return true;
}

bool Assembler::EmitRaw(const Item& item, std::vector<u8>& out) {
    for (const std::string& text : item.operands) {
        if (item.kind == ItemKind::Bytes) {
            auto n = parse_number(text);
            // The range covers signed and unsigned spellings: -1 and 255 both give 0xFF.
            if (!n || *n < -128 || *n > 255) return Fail(item.line, "bad byte '" + text + "'");
            out.push_back(static_cast<u8>(*n));
        } else {
            u16 word;
            // The blank avoids calling front() on an empty operand. It starts no name, so
            // parse_number gets the empty text and the operand is refused.
            if (!is_ident_start(text.empty() ? ' ' : text.front())) {
                auto n = parse_number(text);
                if (!n || *n < -32768 || *n > 0xFFFF) return Fail(item.line, "bad word '" + text + "'");
                word = static_cast<u16>(*n);
            } else if (!ResolveAddress(item.line, text, word)) {
                return false;
            }
            put16(out, word);
        }
    }
    return true;
}

// Reads all lines, settles the table length and code start, then writes the table and the items. A
// failure before out.clear() leaves out untouched; a later one leaves it partly filled, so use it
// only after true.
bool Assembler::Run(std::string_view source, std::vector<u8>& out, ScriptError& error) {
    m_error = &error;
    error = {};
    int line = 0;
    while (!source.empty()) {
        ++line;
        std::size_t end = source.find('\n');
        // At the last line end may be npos, which substr cuts to the text that is left.
        std::string_view text = source.substr(0, end);
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        if (!ParseLine(line, text)) return false;
        source = end == std::string_view::npos ? std::string_view() : source.substr(end + 1);
    }
    // With entries 0 and 5 and no .labels, the length is 6 and the code starts at 12.
    u32 length = m_table.empty() ? 1 : m_table.rbegin()->first + 1;
    if (m_table_length) {
        if (!m_table.empty() && m_table.rbegin()->first >= *m_table_length) {
            return Fail(m_table.rbegin()->second.line, "label-table entry beyond .labels " + std::to_string(*m_table_length));
        }
        length = *m_table_length;
    }
    // Must be set before the loops below, as they resolve labels against it.
    m_code_start = 2 * length;
    if (m_code_start + m_code_size > SCRIPT_FILE_CAPACITY) {
        return Fail(m_table_length_line, "the script is " + std::to_string(m_code_start + m_code_size) +
                                             " bytes; at most 65536 fit");
    }
    out.clear();
    out.reserve(m_code_start + m_code_size);
    for (u32 i = 0; i < length; ++i) {
        u16 target = static_cast<u16>(m_code_start);
        auto it = m_table.find(i);
        if (it != m_table.end() && !ResolveAddress(it->second.line, it->second.target, target)) return false;
        put16(out, target);
    }
    // Items go out in the order in which their offsets were handed out.
    for (const Item& item : m_items) {
        bool ok = item.kind == ItemKind::Command ? EmitCommand(item, out) : EmitRaw(item, out);
        if (!ok) return false;
    }
    return true;
}

}  // namespace

std::string format_script_error(const ScriptError& error) {
    if (error.line <= 0) return error.message;
    return "line " + std::to_string(error.line) + ": " + error.message;
}

// A new Assembler for each call keeps the labels of one script out of the next.
bool assemble_script(std::string_view source, std::vector<u8>& out, ScriptError& error) {
    Assembler assembler;
    return assembler.Run(source, out, error);
}

}  // namespace trk_tools
