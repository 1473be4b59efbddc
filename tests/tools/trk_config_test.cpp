// Runs the trk-config command built beside the tests against a temporary store.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/registry/registry.h"
#include "tests/support/temp_dir.h"

namespace {

// Exit status of the command, or -1 if it could not be started or did not exit normally, with its
// stdout and stderr merged in `out`.
struct CommandResult {
    int status;
    std::string out;
};

std::string command_path() {
    // Unlike the error_code form, this read_symlink throws, so an unreadable link fails the test
    // instead of running a wrong path.
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "trk-config").string();
}

CommandResult run(const std::string& args) {
    // The shell parses `args`, so quotes and backslashes in them follow shell rules. stderr joins
    // stdout because the tests look for error messages in the same text.
    std::string line = command_path() + " " + args + " 2>&1";
    CommandResult r{-1, {}};
    FILE* pipe = ::popen(line.c_str(), "r");
    if (!pipe) return r;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) r.out.append(buf, n);
    // Waits for the command to end. The pipe has been read to its end first, so a long output
    // cannot leave the command blocked on a full pipe.
    int status = ::pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

class TrkConfig : public ::testing::Test {
protected:
    // The fixture's members, and with them the changed environment, exist before SetUp runs, so
    // the next registry access reads the temporary store and nothing cached by an earlier test.
    void SetUp() override { pf::registry::discard_cache(); }
    void TearDown() override { pf::registry::discard_cache(); }

    // Reads a value as text for easy comparison: a string as it is, a DWORD as "dword 42", and a
    // marker in angle brackets when the key or the value cannot be read.
    std::string query_sz(const char* key_path, const char* name) {
        // The command changes the store from another process, which this process's cache does not
        // notice.
        pf::registry::discard_cache();
        pf::HKEY key = nullptr;
        if (pf::RegOpenKeyExA(pf::HKEY_CURRENT_USER, key_path, 0, pf::KEY_READ, &key) != pf::ERROR_SUCCESS)
            return "<no key>";
        char buf[256] = {};
        pf::DWORD size = sizeof buf, type = 0;
        pf::LONG r = pf::RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<pf::BYTE*>(buf), &size);
        pf::RegCloseKey(key);
        if (r != pf::ERROR_SUCCESS) return "<missing>";
        if (type == pf::REG_DWORD) {
            pf::DWORD v;
            // Copied rather than cast, since a char buffer need not be aligned for a DWORD.
            std::memcpy(&v, buf, 4);
            return "dword " + std::to_string(v);
        }
        return buf;
    }

    trk_test::TempDir dir;
    // Declared after `dir` because its initializer uses it. The commands started by run() inherit
    // the variable and so write to the same store that query_sz() reads.
    trk_test::ScopedEnv xdg{"XDG_CONFIG_HOME", dir.file("config").c_str()};
};

TEST_F(TrkConfig, InstallWritesThePrefixesOfAGameFolder) {
    // The folder and "VIS" are in upper case on purpose, while the values expected below are lower
    // case throughout.
    for (const char* base : {"tak", "VIS", "se", "snd", "voice"})
        for (const char* ext : {".hed", ".pac"}) dir.write(std::string("game/PAC/") + base + ext, "x");
    CommandResult r = run("install " + dir.file("game"));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("m00001.mpg"), std::string::npos);  // warned: no movie
    const char* const key = "SOFTWARE\\NorthQuill\\Harbor";
    EXPECT_EQ(query_sz(key, "TAK_PATH"), "pac\\tak.");
    EXPECT_EQ(query_sz(key, "VIS_PATH"), "pac\\vis.");
    EXPECT_EQ(query_sz(key, "SE_PATH"), "pac\\se.");
    EXPECT_EQ(query_sz(key, "SOUND_PATH"), "pac\\snd.");
    EXPECT_EQ(query_sz(key, "VOICE_PATH"), "pac\\voice.");

    // One absent archive out of the ten files is an error, whereas the absent movie above only
    // caused a warning.
    std::filesystem::remove(dir.file("game/PAC/voice.pac"));
    r = run("install " + dir.file("game"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("voice.pac"), std::string::npos) << r.out;
    EXPECT_EQ(run("install " + dir.file("nowhere")).status, 1);
}

TEST_F(TrkConfig, SetAndShow) {
    struct Case { const char* args; const char* key; const char* name; const char* expect; };
    // Two layers of escaping apply: "\\\\" in C++ is two backslashes, which the shell turns into
    // one, while inside single quotes one backslash is enough. -500 is stored as 4294967296 - 500
    // = 4294966796. Looking up "NEG" and "a\\b" shows that case is ignored, and 42 without --dword
    // stays a string.
    const Case cases[] = {
        {"set HKEY_CURRENT_USER\\\\A\\\\B Name 'pac\\tak.'", "A\\B", "Name", "pac\\tak."},
        {"set A\\\\B Num --dword 42", "A\\B", "Num", "dword 42"},
        {"set --dword A\\\\B Neg -500", "A\\B", "NEG", "dword 4294966796"},
        {"set --dword A\\\\B Hex 0x1F", "A\\B", "Hex", "dword 31"},
        {"set A\\\\B Text 42", "a\\b", "text", "42"},
        {"set A\\\\B Gbk '测试'", "A\\B", "Gbk", "\xB2\xE2\xCA\xD4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        CommandResult r = run(c.args);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(query_sz(c.key, c.name), c.expect);
    }
    CommandResult shown = run("show");
    EXPECT_EQ(shown.status, 0);
    EXPECT_NE(shown.out.find("[HKEY_CURRENT_USER\\A\\B]"), std::string::npos) << shown.out;
    // The same -500 as eight hexadecimal digits. The last check expects the GBK bytes to be
    // printed as UTF-8 again.
    EXPECT_NE(shown.out.find("\"Neg\"=dword:fffffe0c"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("\"Gbk\"=\"测试\""), std::string::npos) << shown.out;
}

TEST_F(TrkConfig, RefusesBadArguments) {
    // The numbers lie just outside the accepted range: 4294967296 is 2^32 and -2147483649 is one
    // below the smallest 32-bit signed value. The quotes around ' 5' keep the leading space from
    // being removed by the shell.
    const char* const bad[] = {
        "",
        "frobnicate",
        "set A B",
        "set --dword A N 12x",
        "set --dword A N 4294967296",
        "set --dword A N -2147483649",
        "set --dword A N ' 5'",
        "show extra",
    };
    for (const char* args : bad) {
        SCOPED_TRACE(args);
        CommandResult r = run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find("trk-config:"), std::string::npos) << r.out;
    }
    EXPECT_EQ(run("--help").status, 0);
    // The folder is new for each test, so an existing store would mean that a refused command had
    // still written something.
    EXPECT_FALSE(std::filesystem::exists(dir.file("config/trk/registry.ini")));
}

}  // namespace
