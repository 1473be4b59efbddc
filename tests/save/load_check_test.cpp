// The checks a loaded game's variables pass before they replace the live ones.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "save/load_check.h"
#include "script/script_memory.h"
#include "script/sys_vars.h"
#include "script/vm.h"

namespace {

// Knows file 3 and nothing else: 16 bytes, with label 0 at offset 2. A result of 0 means the file
// cannot be read, which is what makes the values 4 and 0xFFFF fail in the table below.
u32 only_file_3(u16 n, u8* dest, u32 capacity) {
    if (n != 3 || capacity < 16) return 0;
    std::memset(dest, 0, 16);
    dest[0] = 2;
    return 16;
}

TEST(LoadCheck, VariablesThatWouldReachPastTheirTablesAreRefused) {
    script_set_file_reader(only_file_3);
    struct Case {
        const char* name;
        u32 var;
        u16 value;
        bool accepted;
    } cases[] = {
        {"a sound state", 200, 0xFFFF, true},
        {"script file 3", SV_LOAD_FILE, 3, true},
        {"no script file", SV_LOAD_FILE, 0xFFFF, false},
        {"a missing script file", SV_LOAD_FILE, 4, false},
        {"call depth 127", SV_SAVE_DEPTH, 127, true},
        {"call depth 128", SV_SAVE_DEPTH, 128, false},
        {"message 29999", SV_MESSAGE, 29999, true},
        {"message 30000", SV_MESSAGE, 30000, false},
        {"text colour 11", SV_TEXT_COLOUR, 11, true},
        {"text colour 12", SV_TEXT_COLOUR, 12, false},
    };
    for (const Case& c : cases) {
        std::vector<u8> plain(SCRIPT_VAR_COUNT * 2 + SCRIPT_FLAG_BYTES, 0);
        // Each case starts from zeros plus a readable script file, so a refusal can only come from
        // the variable under test. The case's value is written afterwards because it may be
        // SV_LOAD_FILE itself.
        plain[2 * SV_LOAD_FILE] = 3;
        // Variables are 16 bits with the low byte first: 30000 is 0x7530, stored as 0x30 and then
        // 0x75.
        plain[2 * c.var] = static_cast<u8>(c.value);
        plain[2 * c.var + 1] = static_cast<u8>(c.value >> 8);
        EXPECT_EQ(loaded_state_acceptable(plain.data(), static_cast<u32>(plain.size())), c.accepted) << c.name;
    }
    // 100 bytes cannot even reach variable 200, so the size alone must refuse this block.
    std::vector<u8> short_block(100, 0);
    EXPECT_FALSE(loaded_state_acceptable(short_block.data(), 100));
    script_set_file_reader(nullptr);
}

}  // namespace
