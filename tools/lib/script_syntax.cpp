/*
 * Translates script operands and text strings between the notation of the sources and the bytes a
 * script holds, in both directions. Operand kinds map to attribute words and back, and
 * operand_slot with operand_allowed decides whether a kind may stand at a given parameter.
 * encode_text and decode_text are a pair built on the same text_code_length, so a code group
 * written by one is accepted by the other. No state is kept between calls; a refusal is a false
 * result with its reason in `why`.
 */
#include "tools/lib/script_syntax.h"

#include <cstdio>

#include "platform/text/codepage.h"
#include "script/script_memory.h"

namespace trk_tools {
namespace {

bool is_hex(u8 c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
bool is_dec(u8 c) { return c >= '0' && c <= '9'; }
// The engine's counted digits: 0-9, then a-j / A-J for 10 to 19.
bool is_counted(u8 c) { return is_dec(c) || (c >= 'a' && c <= 'j') || (c >= 'A' && c <= 'J'); }

// True for n == 0. The length is not checked here, so callers first make sure that n bytes are
// there.
bool all_of(const u8* p, std::size_t n, bool (*pred)(u8)) {
    for (std::size_t k = 0; k < n; ++k) {
        if (!pred(p[k])) return false;
    }
    return true;
}

// Printable ASCII that a string shows as itself.
bool shows_plain(u8 c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; }
// Braces are left out because encode_text ends a group at the first '}' it finds, whatever code
// that byte would belong to.
bool shows_in_braces(u8 c) { return shows_plain(c) && c != '{' && c != '}'; }

void append_hex_escape(std::string& out, u8 b) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02X", b);
    out += buf;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Only the lead byte is judged. A continuation byte (0x80 to 0xBF) or anything from 0xF8 up gives
// 0, which encode_text reports as invalid UTF-8.
std::size_t utf8_length(u8 lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 0;
}

// The GBK pair as UTF-8 when it converts both ways unchanged.
bool gbk_pair_to_utf8(const u8* pair, std::string& utf8) {
    bool two_byte = pair[0] >= 0x81 && pair[0] <= 0xFE && pair[1] >= 0x40 && pair[1] <= 0xFE && pair[1] != 0x7F;
    if (!two_byte) return false;
    std::string_view in(reinterpret_cast<const char*>(pair), 2);
    std::string back;
    // The way back is tested too: a pair whose character encodes to other bytes is refused, and
    // decode_text then writes it as hex escapes, which keep the exact bytes.
    return pf::text::to_utf8(pf::text::CodePage::GBK, in, utf8) &&
           pf::text::from_utf8(pf::text::CodePage::GBK, utf8, back) && back == in;
}

// Walks the group code by code and appends it only once all of it has parsed, so a bad group adds
// nothing to `out`. "H12E" passes as H12 (3 bytes) and E (1 byte). An empty group is accepted and
// adds nothing.
bool encode_code_group(std::string_view group, std::string& out, std::string& why) {
    const u8* p = reinterpret_cast<const u8*>(group.data());
    std::size_t k = 0;
    while (k < group.size()) {
        std::size_t len = text_code_length(p + k, group.size() - k);
        if (len == 0) {
            why = "no text code at '" + std::string(group.substr(k)) + "' in {" + std::string(group) + "}";
            return false;
        }
        k += len;
    }
    out.append(group);
    return true;
}

}  // namespace

u16 operand_attr(OperandKind kind) {
    switch (kind) {
    case OperandKind::Literal: return ATTR_LITERAL;
    case OperandKind::Var: return ATTR_VAR;
    case OperandKind::VarIndirect: return ATTR_VAR_INDIRECT;
    case OperandKind::Reg: return ATTR_REG;
    case OperandKind::RegIndirect: return ATTR_REG_INDIRECT;
    // Raw operands carry their own attribute in the source (N:ATTR), so there is none to look up
    // and 0 comes back.
    case OperandKind::Raw: break;
    }
    return 0;
}

// The whole word has to match. An attribute with one more bit set, such as 0x8001, comes back as
// Raw, so that its exact value can still be written out.
OperandKind operand_kind(u16 attr) {
    switch (attr) {
    case ATTR_LITERAL: return OperandKind::Literal;
    case ATTR_VAR: return OperandKind::Var;
    case ATTR_VAR_INDIRECT: return OperandKind::VarIndirect;
    case ATTR_REG: return OperandKind::Reg;
    case ATTR_REG_INDIRECT: return OperandKind::RegIndirect;
    default: return OperandKind::Raw;
    }
}

// The bytes are added, not ORed, and the carry out of 8 bits is dropped. ATTR_REG (0x0004) sums to
// 4 and selects 32 bits, ATTR_LITERAL (0x8000) sums to 0x80 and does not. 0x0202 also gives 4,
// though neither byte has bit 2 set.
bool attr_selects32(u16 attr) { return (((attr & 0xFF) + (attr >> 8)) & 0xFF & 0x04) != 0; }

bool operand_allowed(OperandSlot slot, bool path32, OperandKind kind, u16 number, std::string& why) {
    // Raw is the way to write any encoding at all, so neither range nor slot is checked for it.
    if (kind == OperandKind::Raw) return true;
    bool is_var = kind == OperandKind::Var || kind == OperandKind::VarIndirect;
    bool is_reg = kind == OperandKind::Reg || kind == OperandKind::RegIndirect;
    // The message spells out the bounds as text, so it has to be changed along with
    // SCRIPT_VAR_COUNT; the same goes for the register check below.
    if (is_var && number >= SCRIPT_VAR_COUNT) {
        why = "variable number " + std::to_string(number) + " is out of range (0..2047)";
        return false;
    }
    if (is_reg && number >= SCRIPT_REG_COUNT) {
        why = "register number " + std::to_string(number) + " is out of range (0..16)";
        return false;
    }
    bool literal_ok = slot == OperandSlot::Val || slot == OperandSlot::Val32 || slot == OperandSlot::MovSource;
    // Registers are accepted in both MOV slots whatever the width, in Val32 and Var32 only on the
    // 32-bit path, and never in Val, Var or Step.
    bool reg_ok = slot == OperandSlot::MovDest || slot == OperandSlot::MovSource ||
                  ((slot == OperandSlot::Val32 || slot == OperandSlot::Var32) && path32);
    if (kind == OperandKind::Literal && !literal_ok) {
        why = "this parameter must be a variable";
        return false;
    }
    if (is_reg && !reg_ok) {
        why = (slot == OperandSlot::Val32 || slot == OperandSlot::Var32)
                  ? "a register here needs a register as the first parameter (the 32-bit form)"
                  : "this parameter cannot be a register";
        return false;
    }
    return true;
}

OperandSlot operand_slot(const cOpcodeInfo& info, int index) {
    switch (info.params[index]) {
    case ParamForm::Val: return OperandSlot::Val;
    case ParamForm::Var: return OperandSlot::Var;
    case ParamForm::Val32: return OperandSlot::Val32;
    case ParamForm::Var32: return OperandSlot::Var32;
    case ParamForm::Inline:
        // A lone inline operand is a Step. With more than one, index 0 is the destination and the
        // others are sources.
        if (info.param_count == 1) return OperandSlot::Step;
        return index == 0 ? OperandSlot::MovDest : OperandSlot::MovSource;
    default: return OperandSlot::Val;
    }
}

std::size_t text_code_length(const u8* p, std::size_t n) {
    if (n == 0) return 0;
    switch (p[0]) {
    case ';': case '*': case '+': case '-': case 'E': case 'e': case '@': return 1;
    case '!': return n >= 2 && is_counted(p[1]) ? 2 : 0;
    case '#':
        // The longer forms are tested before the plain two-digit one. A "##" or "#H" that is cut
        // short gives 0 at once, and falling through could not match either, as neither '#' nor
        // 'H' is a hex digit.
        if (n >= 2 && p[1] == '#') return n >= 6 && all_of(p + 2, 4, is_hex) ? 6 : 0;
        if (n >= 2 && p[1] == 'H') return n >= 5 && all_of(p + 2, 3, is_counted) ? 5 : 0;
        return n >= 3 && all_of(p + 1, 2, is_hex) ? 3 : 0;
    case '%': return n >= 3 && p[1] >= 0x20 && p[1] < 0x7F && is_counted(p[2]) ? 3 : 0;
    case '^': return n >= 3 && all_of(p + 1, 2, is_counted) ? 3 : 0;
    case 'C':
    case 'H': {
        // The digits are optional and taken greedily: "C" has length 1, and "C12E" gives 3,
        // leaving E as the next code.
        std::size_t k = 1;
        while (k < n && is_dec(p[k])) ++k;
        return k;
    }
    default: return 0;
    }
}

// On failure `out` holds whatever was encoded before the fault, so callers must not use it then.
bool encode_text(std::string_view body, TextKind kind, std::string& out, std::string& why) {
    out.clear();
    std::size_t k = 0;
    while (k < body.size()) {
        u8 c = static_cast<u8>(body[k]);
        if (c == '\\') {
            // A escape needs four characters from k on. When fewer remain both digits are -1, and
            // the test below stops before it reads body[k + 1]. "\x41" gives 4 * 16 + 1 = 65. A
            // backslash itself has to be written as \x5C.
            int hi = k + 4 <= body.size() ? hex_value(body[k + 2]) : -1;
            int lo = k + 4 <= body.size() ? hex_value(body[k + 3]) : -1;
            if (hi < 0 || lo < 0 || body[k + 1] != 'x') {
                why = "bad escape: write a raw byte as \\xHH";
                return false;
            }
            out += static_cast<char>(hi * 16 + lo);
            k += 4;
        } else if (c == '{' && kind == TextKind::Message) {
            // Groups do not nest: the first '}' closes. In plain text a '{' never gets here and is
            // stored as an ordinary character.
            std::size_t close = body.find('}', k + 1);
            if (close == std::string_view::npos) {
                why = "text code group '{' without '}'";
                return false;
            }
            if (!encode_code_group(body.substr(k + 1, close - k - 1), out, why)) return false;
            k = close + 1;
        } else if (c < 0x80) {
            if (kind == TextKind::Message) {
                why = std::string("ASCII character '") + static_cast<char>(c) +
                      "' in a message: write text codes inside {...} and text in full-width characters";
                return false;
            }
            out += static_cast<char>(c);
            k += 1;
        } else {
            std::size_t len = utf8_length(c);
            if (len == 0 || k + len > body.size()) {
                why = "the source is not valid UTF-8";
                return false;
            }
            std::string_view ch = body.substr(k, len);
            std::string gbk;
            if (!pf::text::from_utf8(pf::text::CodePage::GBK, ch, gbk) || gbk.empty()) {
                why = "character '" + std::string(ch) + "' has no GBK code";
                return false;
            }
            // Plain text takes whatever length the conversion gives; a message takes pairs only.
            if (kind == TextKind::Message && gbk.size() != 2) {
                why = "character '" + std::string(ch) + "' is not a two-byte GBK character";
                return false;
            }
            out += gbk;
            k += len;
        }
    }
    return true;
}

// Neighbouring codes of a message share one pair of braces: the bytes H, 2, E followed by a GBK
// pair become "{H2E}" and then the character. Whatever cannot be shown that way becomes a hex
// escape, which encode_text turns back into the same byte.
std::string decode_text(const u8* bytes, std::size_t size, TextKind kind) {
    std::string out;
    bool group_open = false;
    auto close_group = [&] {
        if (group_open) out += '}';
        group_open = false;
    };
    std::size_t k = 0;
    while (k < size) {
        u8 b = bytes[k];
        if (b < 0x80) {
            if (kind == TextKind::Plain) {
                if (shows_plain(b)) {
                    out += static_cast<char>(b);
                } else {
                    append_hex_escape(out, b);
                }
                k += 1;
                continue;
            }
            std::size_t len = text_code_length(bytes + k, size - k);
            // A valid code may still hold a character that cannot stand in braces, such as '%'
            // followed by '}'. Then only its first byte is escaped and the scan goes on at the
            // next one.
            if (len > 0 && all_of(bytes + k, len, shows_in_braces)) {
                if (!group_open) out += '{';
                group_open = true;
                out.append(reinterpret_cast<const char*>(bytes + k), len);
                k += len;
            } else {
                close_group();
                append_hex_escape(out, b);
                k += 1;
            }
            continue;
        }
        close_group();
        std::string utf8;
        // A lead byte at the very end has no partner and is escaped. After a refused pair only one
        // byte is consumed, so the second is looked at again on its own.
        if (k + 1 < size && gbk_pair_to_utf8(bytes + k, utf8)) {
            out += utf8;
            k += 2;
        } else {
            append_hex_escape(out, b);
            k += 1;
        }
    }
    close_group();
    return out;
}

}  // namespace trk_tools
