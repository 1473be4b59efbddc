// trk-config: the registry store from the command line, in place of an installer and a registry
// editor. It uses the same store as the program ($XDG_CONFIG_HOME/trk/registry.ini).
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/text/codepage.h"
#include "tools/lib/install.h"
#include "tools/lib/registry_key.h"

namespace {

const char* const USAGE =
    "usage: trk-config install GAME_DIR\n"
    "       trk-config show\n"
    "       trk-config set [--dword] KEY NAME VALUE\n"
    "\n"
    "install  writes the archive prefixes of a game folder into HKEY_CURRENT_USER\\SOFTWARE\\NorthQuill\\Harbor\n"
    "         (TAK_PATH \"pac\\tak.\", VIS_PATH \"pac\\vis.\", SE_PATH \"pac\\se.\", SOUND_PATH \"pac\\snd.\",\n"
    "         VOICE_PATH \"pac\\voice.\"). GAME_DIR must hold the five .hed/.pac pairs in its folder pac;\n"
    "         the game is then started with GAME_DIR as its current directory.\n"
    "show     prints every key and value of the store.\n"
    "set      sets one value of KEY (a path below HKEY_CURRENT_USER, which may be written in front), creating\n"
    "         the key. VALUE is stored as a string (REG_SZ); with --dword it must be a number (decimal, or\n"
    "         hexadecimal with 0x; negative numbers are stored as their 32-bit two's complement) and is\n"
    "         stored as a REG_DWORD.\n"
    "\n"
    "The store is $XDG_CONFIG_HOME/trk/registry.ini (~/.config/trk/registry.ini when XDG_CONFIG_HOME is unset).\n"
    "Exit status: 0 on success, 1 with a message otherwise.\n";

int fail(const std::string& message) {
    std::fprintf(stderr, "trk-config: %s\n", message.c_str());
    return 1;
}

int install(const std::string& game_dir) {
    trk_tools::InstallResult result;
    if (!trk_tools::install_game(game_dir, result)) return fail(result.error);
    // A warning does not change the exit status: the installation went through and 0 is still
    // returned.
    if (!result.warning.empty()) std::fprintf(stderr, "trk-config: warning: %s\n", result.warning.c_str());
    return 0;
}

int show() {
    std::string text = pf::registry::export_text();
    // The path goes out as a line starting with a semicolon, which sets it apart from the exported
    // keys below it.
    std::printf("; %s\n%s", pf::registry::store_path().c_str(), text.c_str());
    return 0;
}

// A 32-bit number: decimal or 0x hexadecimal, negative allowed.
bool parse_dword(const std::string& text, pf::DWORD& out) {
    if (text.empty()) return false;
    const char* s = text.c_str();
    bool negative = *s == '-';
    // The sign is stepped over here and applied at the end, so the hexadecimal prefix is found
    // after it too: -0x10 is accepted.
    if (negative) ++s;
    int base = 10;
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s += 2;
    }
    // strtoull would skip spaces and take a sign of its own, so the first character must be a
    // digit. This also refuses a bare 0x. A letter in a decimal number passes here but is left
    // unread, and the check of *end refuses it.
    if (!std::isxdigit(static_cast<unsigned char>(*s))) return false;
    // strtoull sets errno on overflow but never clears it, so an older error would otherwise be
    // taken for one of this call.
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(s, &end, base);
    if (errno || *end) return false;
    // A negative number may go down to -2147483648 and a positive one up to 4294967295.
    if (negative ? v > 0x80000000ull : v > 0xFFFFFFFFull) return false;
    // -1 becomes 0x100000000 - 1 = 0xFFFFFFFF. The mask matters for -0, where the difference is
    // 0x100000000 and must become 0.
    out = static_cast<pf::DWORD>(negative ? (0x100000000ull - v) & 0xFFFFFFFFull : v);
    return true;
}

int set(bool dword, std::string key_path, const std::string& name, const std::string& value) {
    const std::string root = "HKEY_CURRENT_USER";
    // The root is cut off only when it is the whole path or a backslash follows, so a key whose
    // name merely begins with the same letters is kept whole.
    if (key_path.size() >= root.size() && trk_tools::same_ignoring_case(key_path.substr(0, root.size()), root) &&
        (key_path.size() == root.size() || key_path[root.size()] == '\\'))
        key_path.erase(0, root.size());

    // The command line is UTF-8; the registry calls take GBK.
    std::string gbk_key, gbk_name, gbk_value;
    using pf::text::CodePage;
    if (!pf::text::from_utf8(CodePage::GBK, key_path, gbk_key) || !pf::text::from_utf8(CodePage::GBK, name, gbk_name))
        return fail("the key or value name has characters outside GBK");
    pf::DWORD number = 0;
    // The value is checked before the key is created, so a bad number or an unconvertible string
    // leaves no empty key behind.
    if (dword && !parse_dword(value, number)) return fail("not a 32-bit number: " + value);
    if (!dword && !pf::text::from_utf8(CodePage::GBK, value, gbk_value))
        return fail("the value has characters outside GBK");

    trk_tools::RegistryKey key;
    if (!key.Create(gbk_key)) return fail("cannot create the key " + key_path);
    bool ok = dword ? key.SetDword(gbk_name, number) : key.SetString(gbk_name, gbk_value);
    if (!ok) return fail("cannot set " + name);
    // Close has a result of its own, and its failure is reported as a store that could not be
    // written, so success is returned only after it.
    if (!key.Close()) return fail("cannot write " + pf::registry::store_path());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return fail(std::string("no command\n") + USAGE);
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        std::fputs(USAGE, stdout);
        return 0;
    }
    // The argument count must match exactly. Anything else falls through to the usage message at
    // the end.
    if (args[0] == "install" && args.size() == 2) return install(args[1]);
    if (args[0] == "show" && args.size() == 1) return show();
    if (args[0] == "set") {
        bool dword = false;
        std::vector<std::string> rest;
        for (std::size_t i = 1; i < args.size(); ++i) {
            // The first --dword is the flag wherever it stands, so "set KEY NAME 5 --dword" also
            // works. A second one is kept as an ordinary argument.
            if (args[i] == "--dword" && !dword)
                dword = true;
            else
                rest.push_back(args[i]);
        }
        if (rest.size() == 3) return set(dword, rest[0], rest[1], rest[2]);
    }
    return fail(std::string("bad arguments\n") + USAGE);
}
