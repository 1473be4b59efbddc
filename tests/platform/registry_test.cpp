/*
 * Checks a file-backed version of the Windows registry calls (RegCreateKeyExA, RegSetValueExA and
 * others) that keeps HKEY_CURRENT_USER as UTF-8 text in an ini file. The fixture points
 * XDG_CONFIG_HOME at a temporary directory, so a test can read or write the store file directly
 * and compare it with what the calls report. The store is held in memory once loaded, and
 * discard_cache() forgets it, so the next registry call parses the file again. Tests that check
 * persistence therefore close or flush first, discard next, and reopen last. Tests that plant a
 * file discard the cache or start without one.
 */
#include "platform/registry/registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/atomic_file.h"
#include "tests/support/temp_dir.h"

using namespace pf;

namespace {

// Relative to the configuration directory, which is the root of m_dir in these tests.
const char* const STORE = "trk/registry.ini";

// Every test gets a store of its own and starts as a new process would.
class Registry : public ::testing::Test {
protected:
    // The store in memory belongs to the process, not to the fixture, so without this a test would
    // see the keys of the one before it.
    void SetUp() override { registry::discard_cache(); }
    void TearDown() override { registry::discard_cache(); }

    // Opens or creates a key under HKEY_CURRENT_USER with full access; the caller closes it. It
    // uses EXPECT because ASSERT needs a function returning void, so on failure the test is marked
    // failed and goes on with whatever handle it got.
    HKEY create(const char* path) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        return key;
    }
    static void set_sz(HKEY key, const char* name, const char* value) {
        // The length counts the NUL, as the registry convention for REG_SZ asks.
        EXPECT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                                 static_cast<DWORD>(std::strlen(value) + 1)),
                  ERROR_SUCCESS);
    }
    static void set_dword(HKEY key, const char* name, DWORD value) {
        EXPECT_EQ(RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4), ERROR_SUCCESS);
    }
    // Returns "<missing>" for any failed query, which includes a value that does not fit in 256
    // bytes with its NUL.
    static std::string query_sz(HKEY key, const char* name) {
        char buf[256] = {};
        DWORD size = sizeof buf, type = 0;
        if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) != ERROR_SUCCESS)
            return "<missing>";
        EXPECT_EQ(type, REG_SZ);
        // The reported size includes the NUL, so "abcd" comes back as 5 and gives a string of 4.
        return std::string(buf, size - 1);
    }

    // Must be declared before m_env, whose initializer takes the path from it. Members are
    // destroyed in reverse, so the variable is restored while the directory object still exists.
    trk_test::TempDir m_dir;
    trk_test::ScopedEnv m_env{"XDG_CONFIG_HOME", m_dir.path().c_str()};
};

TEST_F(Registry, StorePathFollowsXdgConfigHome) {
    EXPECT_EQ(registry::store_path(), m_dir.file(STORE));
    // The path follows the environment at each call: with the variable unset it falls back to
    // .config under HOME, without a discard in between.
    trk_test::ScopedEnv unset("XDG_CONFIG_HOME", nullptr);
    trk_test::ScopedEnv home("HOME", "/home/someone");
    EXPECT_EQ(registry::store_path(), "/home/someone/.config/trk/registry.ini");
}

TEST_F(Registry, ValuesSurviveReopenWithAnyCase) {
    HKEY key = create("SOFTWARE\\NorthQuill\\Harbor");
    set_sz(key, "TAK_PATH", "pac\\tak.");
    set_dword(key, "TRK_SBGM_VOL", static_cast<DWORD>(-500));
    set_sz(key, "Title", "\xB2\xE2\xCA\xD4");  // GBK bytes
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    // Closing the key wrote the file, so its exact text can be checked here. Names keep the case
    // they were created with, backslashes are doubled in values but not in section headers, -500
    // is written as its two's complement fffffe0c, and the GBK bytes appear as UTF-8.
    std::string file = m_dir.read(STORE);
    EXPECT_NE(file.find("[HKEY_CURRENT_USER\\SOFTWARE\\NorthQuill\\Harbor]\n"), std::string::npos) << file;
    EXPECT_NE(file.find("\"TAK_PATH\"=\"pac\\\\tak.\"\n"), std::string::npos) << file;
    EXPECT_NE(file.find("\"TRK_SBGM_VOL\"=dword:fffffe0c\n"), std::string::npos) << file;
    EXPECT_NE(file.find("\"Title\"=\"测试\"\n"), std::string::npos) << file;

    // Without this the lookups below would be answered from memory and prove nothing about
    // parsing.
    registry::discard_cache();
    HKEY again = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "software\\northquill\\HARBOR", 0, KEY_READ, &again), ERROR_SUCCESS);
    EXPECT_EQ(query_sz(again, "tak_path"), "pac\\tak.");
    EXPECT_EQ(query_sz(again, "TITLE"), "\xB2\xE2\xCA\xD4");
    DWORD v = 0, size = 4, type = 0;
    EXPECT_EQ(RegQueryValueExA(again, "trk_sbgm_vol", nullptr, &type, reinterpret_cast<BYTE*>(&v), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(static_cast<LONG>(v), -500);
    RegCloseKey(again);

    // A parent of a stored key exists too, and a relative open reaches the child.
    HKEY parent = nullptr, child = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\NorthQuill", 0, KEY_READ, &parent), ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyExA(parent, "Harbor", 0, KEY_READ, &child), ERROR_SUCCESS);
    EXPECT_EQ(query_sz(child, "TAK_PATH"), "pac\\tak.");
    RegCloseKey(child);
    RegCloseKey(parent);
}

TEST_F(Registry, TypeAndSizeQueries) {
    HKEY key = create("K");
    set_sz(key, "S", "abcd");
    set_dword(key, "D", 7);

    // With a null buffer the call only reports type and needed size.
    DWORD type = 0, size = 0;
    EXPECT_EQ(RegQueryValueExA(key, "S", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 5u);  // with the NUL

    char small[4];
    // The size is both input and output, so it is set again before each call that passes a buffer.
    // Here 4 bytes are offered for 5, and the call fails but still reports 5.
    size = sizeof small;
    EXPECT_EQ(RegQueryValueExA(key, "S", nullptr, &type, reinterpret_cast<BYTE*>(small), &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 5u);

    // Filled with x so that the comparison below depends on the call writing the NUL itself.
    char exact[5] = {'x', 'x', 'x', 'x', 'x'};
    size = sizeof exact;
    EXPECT_EQ(RegQueryValueExA(key, "S", nullptr, &type, reinterpret_cast<BYTE*>(exact), &size), ERROR_SUCCESS);
    EXPECT_STREQ(exact, "abcd");

    EXPECT_EQ(RegQueryValueExA(key, "D", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(size, 4u);

    EXPECT_EQ(RegQueryValueExA(key, "none", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    HKEY missing = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "K\\none", 0, KEY_READ, &missing), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(missing, nullptr);

    // A string set without its NUL, or with bytes after one, is stored up to the NUL.
    EXPECT_EQ(RegSetValueExA(key, "T", 0, REG_SZ, reinterpret_cast<const BYTE*>("xyz\0qq"), 6), ERROR_SUCCESS);
    EXPECT_EQ(query_sz(key, "T"), "xyz");
    // Only 2 bytes and no NUL are passed. The query still returns 3 bytes, since query_sz drops
    // one and is left with "xy".
    EXPECT_EQ(RegSetValueExA(key, "U", 0, REG_SZ, reinterpret_cast<const BYTE*>("xyz"), 2), ERROR_SUCCESS);
    EXPECT_EQ(query_sz(key, "U"), "xy");
    RegCloseKey(key);
}

TEST_F(Registry, RefusesWhatItCannotStore) {
    HKEY key = create("K");
    DWORD v = 1;
    EXPECT_EQ(RegSetValueExA(key, "D", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 2), ERROR_INVALID_PARAMETER);
    // The size would suit a DWORD, so it is the type alone that is refused.
    EXPECT_EQ(RegSetValueExA(key, "B", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&v), 4), ERROR_INVALID_PARAMETER);
    // 0x81 opens a two-byte GBK character and the NUL cannot complete it, so there is no UTF-8
    // form to write.
    EXPECT_EQ(RegSetValueExA(key, "S", 0, REG_SZ, reinterpret_cast<const BYTE*>("\x81"), 2), ERROR_INVALID_PARAMETER);
    HKEY bad = nullptr;
    // A line break in a key name would split its section header in the file.
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "A\nB", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &bad, nullptr),
              ERROR_INVALID_PARAMETER);

    HKEY read_only = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "K", 0, KEY_READ, &read_only), ERROR_SUCCESS);
    // Type and size are valid, so the refusal comes from the KEY_READ access of this handle.
    EXPECT_EQ(RegSetValueExA(read_only, "D", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4), ERROR_ACCESS_DENIED);
    RegCloseKey(read_only);
    EXPECT_EQ(RegQueryValueExA(read_only, "D", nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(read_only), ERROR_INVALID_HANDLE);
    RegCloseKey(key);
}

TEST_F(Registry, DeleteValue) {
    HKEY key = create("K");
    set_dword(key, "D", 1);
    // Deletion ignores case like lookup does, and a second deletion reports that nothing was
    // there.
    EXPECT_EQ(RegDeleteValueA(key, "d"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(key, "d"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
    registry::discard_cache();
    key = create("K");
    EXPECT_EQ(query_sz(key, "D"), "<missing>");
    RegCloseKey(key);
}

TEST_F(Registry, ChangesReachTheFileAtFlushOrClose) {
    // Creating and closing the key first puts a file on disk, so the check below looks for Marker
    // in a real store.
    HKEY key = create("K");
    RegCloseKey(key);
    key = create("K");
    set_dword(key, "Marker", 1);
    // Setting a value changes memory only.
    EXPECT_EQ(m_dir.read(STORE).find("Marker"), std::string::npos);
    EXPECT_EQ(RegFlushKey(key), ERROR_SUCCESS);
    EXPECT_NE(m_dir.read(STORE).find("\"Marker\"=dword:00000001"), std::string::npos);

    // A write that fails is reported and the change stays pending for the next close.
    set_dword(key, "Marker", 0);
    // 0 makes the next replacement of the file fail, and -1 lifts that again. It has to be lifted
    // before flush() below can succeed.
    fs::set_replace_failure_after(0);
    EXPECT_EQ(RegCloseKey(key), static_cast<LONG>(ERROR_WRITE_FAULT));
    fs::set_replace_failure_after(-1);
    // The failed write left the previous file whole, with the old value 1.
    EXPECT_NE(m_dir.read(STORE).find("\"Marker\"=dword:00000001"), std::string::npos);
    EXPECT_TRUE(registry::flush());
    EXPECT_NE(m_dir.read(STORE).find("\"Marker\"=dword:00000000"), std::string::npos);
}

TEST_F(Registry, ReadsHandEditedFiles) {
    // Covers the looseness the parser allows: CRLF endings, comments, blanks around headers and
    // the equals sign, any case for root and DWORD, and doubled or trailing backslashes in a key
    // path. An empty name is the default value, which is queried with a null name.
    m_dir.write(STORE,
                "; comment\r\n"
                "# another\r\n"
                "\r\n"
                "  [hkey_current_user\\\\Soft\\Game\\]  \r\n"
                "\"Path\" = \"a\\\\b \\\"q\\\" \\tx\\n\\x01\"\r\n"
                "\"U\"=DWORD:C0DE9AF1\r\n"
                "\"N\"=dword:1\r\n"
                "\"N\"=dword:2b\r\n"
                "\"\"=\"default\"\r\n");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFT\\GAME", 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(query_sz(key, "path"), "a\\b \"q\" \tx\n\x01");
    EXPECT_EQ(query_sz(key, nullptr), "default");
    DWORD v = 0, size = 4;
    RegQueryValueExA(key, "n", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size);
    EXPECT_EQ(v, 0x2Bu);  // the later line wins
    RegQueryValueExA(key, "u", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size);
    EXPECT_EQ(v, 0xC0DE9AF1u);
    RegCloseKey(key);

    // What it writes back reads the same.
    std::string text = registry::export_text();
    // Discarded before the exported text is planted, so the open below has to parse it.
    registry::discard_cache();
    m_dir.write(STORE, text);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Soft\\Game", 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(query_sz(key, "Path"), "a\\b \"q\" \tx\n\x01");
    RegCloseKey(key);
    // Exporting what was parsed from an export gives identical text, so repeated saves do not
    // drift.
    EXPECT_EQ(registry::export_text(), text);
}

TEST_F(Registry, MalformedStoreIsSetAsideAndReported) {
    const char* cases[] = {
        "\"N\"=dword:1\n",                               // value before any section
        "[HKEY_LOCAL_MACHINE\\X]\n",                     // another root
        "[HKEY_CURRENT_USER\\X\n",                       // unterminated section
        "[HKEY_CURRENT_USER\\X]\n\"N\"=dword:123456789\n",  // too many digits
        "[HKEY_CURRENT_USER\\X]\n\"N\"=dword:\n",
        "[HKEY_CURRENT_USER\\X]\n\"N\"=42\n",
        "[HKEY_CURRENT_USER\\X]\n\"N\"=\"open\n",
        "[HKEY_CURRENT_USER\\X]\n\"N\"=\"a\\q\"\n",     // unknown escape
        "[HKEY_CURRENT_USER\\X]\n\"N\"=\"a\" tail\n",
        "[HKEY_CURRENT_USER\\X]\nN=\"a\"\n",
        "[HKEY_CURRENT_USER\\X]\n\"N\"=\"\xF0\x9F\x98\x80\"\n",  // no GBK form
        "[HKEY_CURRENT_USER\\X]\n\"N\"=\"\xFF\xFE\"\n",          // not UTF-8
    };
    // A well-formed Good section follows each bad text. It must not be found either, because one
    // bad line rejects the whole file rather than just its section.
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        // Needed in every round: the previous one left an empty store in memory, which would hide
        // the new file.
        registry::discard_cache();
        m_dir.write(STORE, text + std::string("[HKEY_CURRENT_USER\\Good]\n\"V\"=dword:1\n"));
        ::testing::internal::CaptureStderr();
        HKEY key = nullptr;
        // This open triggers the load, so stderr is captured before it.
        EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Good", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("registry.ini.bad"), std::string::npos) << err;
        EXPECT_FALSE(m_dir.exists(STORE));
        // The .bad file holds this round's text even though earlier rounds left one behind.
        EXPECT_NE(m_dir.read("trk/registry.ini.bad").find(text), std::string::npos);
    }
    // The program goes on with an empty store that it can write.
    HKEY key = create("Fresh");
    set_dword(key, "V", 2);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_NE(m_dir.read(STORE).find("Fresh"), std::string::npos);
}

using ThreadRegistry = Registry;

// The alias reuses the fixture under another suite name, so this test can be selected separately.
// Each thread has its own key, T0 to T3, so what they share is the store and its file.
TEST_F(ThreadRegistry, SetAndQueryTogether) {
    constexpr int THREADS = 4, VALUES = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        // t is captured by value because the loop changes it while the threads run.
        threads.emplace_back([t] {
            for (int i = 0; i < VALUES; ++i) {
                HKEY key = nullptr;
                std::string path = "Threads\\T" + std::to_string(t);
                RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
                DWORD v = static_cast<DWORD>(i);
                std::string name = "V" + std::to_string(i);
                RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4);
                DWORD back = 0, size = 4;
                RegQueryValueExA(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&back), &size);
                EXPECT_EQ(back, v);
                // Closing in every pass makes file writes overlap with sets and queries from the
                // other threads.
                RegCloseKey(key);
            }
        });
    }
    for (auto& th : threads) th.join();
    // After the joins, all 4 x 50 values must be readable from the file alone.
    registry::discard_cache();
    for (int t = 0; t < THREADS; ++t) {
        HKEY key = nullptr;
        std::string path = "Threads\\T" + std::to_string(t);
        ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
        for (int i = 0; i < VALUES; ++i) {
            // 0xFFFF lies outside 0 to 49, so a query that leaves it untouched cannot pass.
            DWORD back = 0xFFFF, size = 4;
            std::string name = "V" + std::to_string(i);
            EXPECT_EQ(RegQueryValueExA(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&back), &size),
                      ERROR_SUCCESS);
            EXPECT_EQ(back, static_cast<DWORD>(i));
        }
        RegCloseKey(key);
    }
}

}  // namespace
