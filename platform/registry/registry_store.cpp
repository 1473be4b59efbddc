/*
 * Holds the keys in a map from case-folded path to key, and converts that map to and from a
 * line-based text form. Store::parse reads section lines that select a key and value lines that
 * are set on it; Store::serialize writes the same form, escaping strings so that each value stays
 * on one line. Lookups and insertions go through fold_name, while the spelling first given is kept
 * for output. Paths given to Store are expected in the form normalize_key_path produces, since
 * Store only folds them.
 */
#include "platform/registry/registry_store.h"

#include <cstdio>

#include "platform/text/codepage.h"

namespace pf::registry {

namespace {

constexpr std::string_view ROOT_NAME = "HKEY_CURRENT_USER";
// These two must equal REG_SZ and REG_DWORD of the API, because the API code stores its type
// numbers in the values directly.
constexpr DWORD TYPE_SZ = 1;
constexpr DWORD TYPE_DWORD = 4;

bool is_space(char c) { return c == ' ' || c == '\t'; }

// A carriage return is removed only at the end, which lets files with CRLF line ends parse.
std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && (is_space(s.back()) || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

bool equal_folded(std::string_view a, std::string_view b) { return fold_name(a) == fold_name(b); }

// Gives -1 for anything that is not a hex digit; callers test for a negative result.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void append_quoted(std::string& out, std::string_view s) {
    out += '"';
    for (char ch : s) {
        // The unsigned copy matters: where char is signed, UTF-8 bytes from 0x80 up would be
        // negative and pass the test for control characters below. As it is, they are written
        // unchanged.
        unsigned char c = static_cast<unsigned char>(ch);
        switch (ch) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            // Other control characters become four characters, so byte 0x1B is written as \x1b;
            // buf has room for these and the NUL.
            if (c < 0x20 || c == 0x7F) {
                char buf[5];
                std::snprintf(buf, sizeof buf, "\\x%02x", c);
                out += buf;
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

// Reads a quoted string at the front of `s` and removes it from `s`.
bool take_quoted(std::string_view& s, std::string& out, std::string& error) {
    out.clear();
    if (s.empty() || s.front() != '"') {
        error = "expected a quoted string";
        return false;
    }
    std::size_t i = 1;
    while (i < s.size()) {
        char c = s[i];
        if (c == '"') {
            // Cuts off the closing quote too, leaving the caller whatever follows the string.
            s.remove_prefix(i + 1);
            return true;
        }
        if (c != '\\') {
            out += c;
            ++i;
            continue;
        }
        // A backslash as the last character has nothing to escape and ends up as an unterminated
        // string.
        if (i + 1 >= s.size()) break;
        char e = s[i + 1];
        i += 2;
        switch (e) {
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'x': {
            // Takes exactly two digits, so \x412 is "A" (4 * 16 + 1 = 65) followed by "2". \x00 is
            // refused, because the API handles names and texts as NUL-terminated strings.
            int hi = i < s.size() ? hex_digit(s[i]) : -1;
            int lo = i + 1 < s.size() ? hex_digit(s[i + 1]) : -1;
            if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) {
                error = "bad \\x escape";
                return false;
            }
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
            break;
        }
        default: error = "unknown escape"; return false;
        }
    }
    error = "unterminated string";
    return false;
}

// Every name and text must come back to the API as GBK.
bool representable(std::string_view utf8) {
    std::string gbk;
    return pf::text::from_utf8(pf::text::CodePage::GBK, utf8, gbk);
}

// Accepts "name"="text" or "name"=dword:hex, with blanks allowed around the equals sign. On
// failure value may be partly filled and must be dropped.
bool parse_value_line(std::string_view line, StoredValue& value, std::string& error) {
    if (!take_quoted(line, value.name, error)) return false;
    line = trim(line);
    if (line.empty() || line.front() != '=') {
        error = "expected '=' after the value name";
        return false;
    }
    line = trim(line.substr(1));
    if (!line.empty() && line.front() == '"') {
        value.type = TYPE_SZ;
        if (!take_quoted(line, value.text, error)) return false;
    } else if (line.size() > 6 && fold_name(line.substr(0, 6)) == "DWORD:") {
        // The prefix was matched in any case. At most 8 digits are let through, so n below cannot
        // overflow 32 bits; 1f gives 1 * 16 + 15 = 31.
        std::string_view digits = trim(line.substr(6));
        if (digits.empty() || digits.size() > 8) {
            error = "a dword needs 1 to 8 hex digits";
            return false;
        }
        DWORD n = 0;
        for (char c : digits) {
            int d = hex_digit(c);
            if (d < 0) {
                error = "a dword needs 1 to 8 hex digits";
                return false;
            }
            n = n * 16 + static_cast<DWORD>(d);
        }
        value.type = TYPE_DWORD;
        value.number = n;
        // The digits took the whole rest of the line, so nothing is left for the check for
        // trailing text.
        line = {};
    } else {
        error = "expected a quoted string or dword:XXXXXXXX";
        return false;
    }
    if (!trim(line).empty()) {
        error = "unexpected text after the value";
        return false;
    }
    if (!representable(value.name) || !representable(value.text)) {
        error = "text that has no GBK form";
        return false;
    }
    return true;
}

// The line must start with '[' and end with ']', as Store::parse has checked; it is then at least
// two characters long and the subtraction cannot wrap.
bool parse_section(std::string_view line, std::string& path, std::string& error) {
    std::string_view inner = line.substr(1, line.size() - 2);
    std::string_view head = inner.substr(0, inner.find('\\'));
    if (!equal_folded(head, ROOT_NAME)) {
        error = "a key outside HKEY_CURRENT_USER";
        return false;
    }
    // What remains starts with a backslash or is empty. [HKEY_CURRENT_USER\A\B] leaves "\A\B",
    // normalized to "A\B"; the bare root name gives the empty path.
    inner.remove_prefix(head.size());
    if (!normalize_key_path(inner, path) || !representable(path)) {
        error = "a bad key name";
        return false;
    }
    return true;
}

}  // namespace

// Changes ASCII letters only and ignores the locale, so the bytes of multi-byte UTF-8 characters
// are never altered.
std::string fold_name(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Rebuilds the path from its non-empty components, so "\A\\B\" becomes "A\B" and a path of
// backslashes alone becomes the root. Control characters are refused because serialize writes
// paths without escapes, and a newline would split the section line. After a failure out may hold
// part of the path.
bool normalize_key_path(std::string_view path, std::string& out) {
    out.clear();
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('\\', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(start, end - start);
        for (char c : part)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
        if (!part.empty()) {
            if (!out.empty()) out += '\\';
            out += part;
        }
        // When the last component ends at path.size(), this moves start past it and ends the loop.
        start = end + 1;
    }
    return true;
}

StoredValue* StoredKey::find(std::string_view name) {
    std::string folded = fold_name(name);
    for (StoredValue& v : values)
        if (v.folded == folded) return &v;
    return nullptr;
}

const StoredValue* StoredKey::find(std::string_view name) const {
    // Casting const away is harmless here, as the other overload changes nothing.
    return const_cast<StoredKey*>(this)->find(name);
}

void StoredKey::set(StoredValue value) {
    // Computed here from the name, so callers need not fill it in, and find can compare it
    // directly.
    value.folded = fold_name(value.name);
    if (StoredValue* old = find(value.name)) {
        // An existing value keeps its spelling and place: setting "VOLUME" over "Volume" changes
        // only the data. A name repeated in the file therefore ends with its last data.
        value.name = old->name;
        *old = std::move(value);
    } else {
        values.push_back(std::move(value));
    }
}

bool StoredKey::erase(std::string_view name) {
    std::string folded = fold_name(name);
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (it->folded == folded) {
            // Erasing invalidates the iterator, so the loop must end here. One match is enough,
            // since set never adds a second value with the same folded name.
            values.erase(it);
            return true;
        }
    }
    return false;
}

StoredKey* Store::find(std::string_view path) {
    auto it = m_keys.find(fold_name(path));
    return it == m_keys.end() ? nullptr : &it->second;
}

const StoredKey* Store::find(std::string_view path) const { return const_cast<Store*>(this)->find(path); }

StoredKey& Store::create(std::string_view path, bool* created) {
    // Ancestors first, so that every key's parent exists as it does in the real registry.
    for (std::size_t pos = path.find('\\'); pos != std::string_view::npos; pos = path.find('\\', pos + 1)) {
        std::string_view parent = path.substr(0, pos);
        // An ancestor that already exists keeps its spelling and values. For "A\B\C" this step
        // adds "A" and then "A\B".
        m_keys.try_emplace(fold_name(parent), StoredKey{std::string(parent), {}});
    }
    auto [it, inserted] = m_keys.try_emplace(fold_name(path), StoredKey{std::string(path), {}});
    // Speaks for the last key only. That also covers the ancestors: they are added before their
    // child, so none can be new when the child already existed.
    if (created) *created = inserted;
    return it->second;
}

// Replaces the contents with those of text. The first bad line rejects everything, leaving an
// empty store rather than half of one.
bool Store::parse(std::string_view text, std::string& error) {
    m_keys.clear();
    StoredKey* current = nullptr;
    int line_number = 0;
    while (!text.empty()) {
        std::size_t eol = text.find('\n');
        std::string_view raw = text.substr(0, eol);
        // The last line may lack a newline; eol is then npos and the rest of the text is consumed,
        // which ends the loop.
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        ++line_number;
        std::string_view line = trim(raw);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;

        std::string reason;
        if (line.front() == '[') {
            std::string path;
            if (line.back() != ']') {
                reason = "unterminated section";
            } else if (parse_section(line, path, reason)) {
                // A section that appears twice selects the same key again, so its values are
                // merged.
                current = &create(path, nullptr);
                continue;
            }
        } else if (!current) {
            reason = "a value before the first section";
        } else {
            StoredValue value;
            if (parse_value_line(line, value, reason)) {
                current->set(std::move(value));
                continue;
            }
        }
        error = "line " + std::to_string(line_number) + ": " + reason;
        m_keys.clear();
        return false;
    }
    return true;
}

std::string Store::serialize() const {
    std::string out = "; Registry of the current user (UTF-8). Strings are quoted, numbers are dword:hex.\n";
    for (const auto& [folded, key] : m_keys) {
        // The root needs no section of its own unless it has values. Other keys are written even
        // when empty, or they would be gone after the next load.
        if (key.path.empty() && key.values.empty()) continue;
        out += "\n[";
        out += ROOT_NAME;
        if (!key.path.empty()) {
            out += '\\';
            out += key.path;
        }
        out += "]\n";
        for (const StoredValue& v : key.values) {
            append_quoted(out, v.name);
            out += '=';
            if (v.type == TYPE_DWORD) {
                char buf[16];
                // Always eight digits, so 31 is written as dword:0000001f, which parse_value_line
                // reads back as 31.
                std::snprintf(buf, sizeof buf, "dword:%08x", static_cast<unsigned>(v.number));
                out += buf;
            } else {
                append_quoted(out, v.text);
            }
            out += '\n';
        }
    }
    return out;
}

}  // namespace pf::registry
