#include <gtest/gtest.h>

#include <set>

#include "command_corpus.h"
#include "script/opcodes.h"
#include "script_fixture.h"

namespace trk_test {
namespace {

using Commands = ScriptTest;

TEST(CommandTable, CoversEveryOpcodeOnceWithUniqueNames) {
    std::set<std::string> names;
    for (u32 k = 0; k < OPCODE_COUNT; ++k) {
        const cOpcodeInfo& info = g_opcode_table[k];
        EXPECT_EQ(info.opcode, 0x64 + k);
        EXPECT_EQ(opcode_info(info.opcode), &info);
        EXPECT_EQ(opcode_by_name(info.name), &info);
        EXPECT_TRUE(names.insert(info.name).second) << info.name;
        EXPECT_EQ(info.undefined, info.op == nullptr);
    }
    EXPECT_EQ(opcode_info(0x63), nullptr);
    EXPECT_EQ(opcode_info(0xFC), nullptr);
    const std::pair<u8, u32> sizes[] = {{0x64, 2}, {0x65, 8}, {0x6D, 10}, {0x7C, 8}, {0x8F, 32}, {0x90, 28},
                                        {0xA7, 4}, {0xBD, 8}, {0xDE, 16}, {0xEC, 12}, {0xEB, 4}, {0xD7, 36},
                                        {0xE0, 28}, {0xB3, 4}, {0xB4, 8}, {0x95, 2}, {0x68, 0}, {0xE9, 0}};
    for (auto [opcode, bytes] : sizes) EXPECT_EQ(opcode_fixed_bytes(*opcode_info(opcode)), bytes) << int(opcode);
}

// Every command, run once: the program counter moves past exactly the bytes the table gives it.
// Far jumps and calls (to file 1, label 2) and RESUME go where their operands say instead.
TEST_F(Commands, EachCommandMovesPastItsBytes) {
    for (const cOpcodeInfo& info : g_opcode_table) {
        SCOPED_TRACE(info.name);
        std::string line = sample_command(info);
        AddFile(0, ".label 0 s\ns: " + line + "\nnext: RET\n");
        AddFile(1, ".labels 3\n.label 2 entry\n    RET\nentry: RET\n");
        g_script_resident_loaded = 0;
        Boot();
        if (info.opcode == 0x65 || info.opcode == 0x67) {
            Run();
            EXPECT_EQ(g_script_vars[49], 1);
            EXPECT_EQ(g_script_pc, Label(1, "entry"));
            EXPECT_EQ(g_script_call_depth, info.opcode == 0x67 ? 1u : 0u);
            continue;
        }
        if (info.opcode == 0xFB) {
            g_script_vars[61] = Label(0, "next");
        }
        u32 extra = 0;
        for (int k = 0; k < info.param_count; ++k) {
            if (info.params[k] == ParamForm::Text) extra += 7;  // both sample texts encode to 7 bytes
            if (info.params[k] == ParamForm::Table) extra += 4;
        }
        Run();
        EXPECT_FALSE(script_is_halted());
        EXPECT_EQ(g_script_pc, 2 + 1 + opcode_fixed_bytes(info) + extra);
        EXPECT_EQ(g_script_pc, Label(0, "next"));
    }
}

// Commands that reach other subsystems hand over their parameters in order, and store what those
// return into the named variables.
TEST_F(Commands, SubsystemCommandsPassTheirParametersInOrder) {
    const std::set<u8> own = {0x65, 0x67, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0xAD, 0xBD, 0xC7,
                              0xDE, 0xE2, 0xE3, 0xEB, 0xEC, 0xEF, 0xF9};
    for (const cOpcodeInfo& info : g_opcode_table) {
        bool all_values = info.param_count > 0;
        for (int k = 0; k < info.param_count; ++k) all_values &= info.params[k] == ParamForm::Val;
        if (!all_values || own.count(info.opcode)) continue;
        SCOPED_TRACE(info.name);
        AddFile(0, ".label 0 s\ns: " + sample_command(info) + "\n");
        g_script_resident_loaded = 0;
        Boot();
        host.calls.clear();
        Run();
        ASSERT_EQ(host.calls.size(), 1u);
        std::string args;
        for (int k = 0; k < info.param_count; ++k) args += (k ? "," : "") + std::to_string(k + 1);
        const std::string& call = host.calls[0];
        EXPECT_EQ(call.substr(call.find('(')), "(" + args + ")");
    }
    AddFile(0, R"(.label 0 s
s:  MOUSEPOS v100, v101
    SAVEINFO #7, v110, v111, v112, v113, v114, v115
    WAITSTATE v120
    KEYWAIT [v130], #2
    TITLE "Title 1"
    DATE v140, #7
)");
    g_script_resident_loaded = 0;
    Boot();
    host.value = 40;
    g_script_vars[120] = 1;
    g_script_vars[130] = 131;
    Run(6);
    EXPECT_EQ(g_script_vars[100], 40);
    EXPECT_EQ(g_script_vars[101], 41);
    for (u32 k = 0; k < 6; ++k) EXPECT_EQ(g_script_vars[110 + k], k + 1);
    EXPECT_EQ(g_script_vars[120], 5);
    EXPECT_EQ(g_script_vars[131], 40);
    EXPECT_EQ(host.messages.back(), "Title 1");
    EXPECT_EQ(g_script_vars[140], 0);  // no field 7
    EXPECT_EQ(host.count("LocalTimeField"), 0);
}

// Commands made of two operations call them in order.
TEST_F(Commands, ComposedCommandsCallInOrder) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"FRAME", {"Step()", "Frame()"}},         // a text step, then the layers are published
        {"MOVIE #7", {"Wait(1000)", "Movie(7)"}},
        {"SETV78 #9", {}},
    };
    for (const auto& [line, calls] : cases) {
        SCOPED_TRACE(line);
        AddFile(0, std::string(".label 0 s\ns: ") + line + "\n");
        g_script_resident_loaded = 0;
        Boot();
        host.calls.clear();
        Run();
        EXPECT_EQ(host.calls, calls);
    }
    EXPECT_EQ(g_script_vars[78], 9);
}

// Only SUB, MUL, DIV and the compare-and-jumps have a 32-bit form: in the others a register first
// parameter is a variable parameter without bit 0, reported, and its number names a variable.
TEST_F(Commands, RegisterFirstParameterWidensOnlyTheThirtyTwoBitCommands) {
    struct Case {
        const char* line;
        u16 var5;          // variable 5 afterwards (it starts at 12)
        u32 reg5;          // register 5 afterwards (it starts at 12)
        bool report;
    };
    const Case cases[] = {
        {"SUB r5, #2", 12, 10, false},    {"MUL r5, #2", 12, 24, false},   {"DIV r5, #2", 12, 6, false},
        {"MUL16 5:0x0004, #2", 24, 12, true}, {"IDIV 5:0x0004, #2", 6, 12, true},
        {"MOD 5:0x0004, #5", 2, 12, true},    {"CMP 5:0x0004, #2", 12, 12, true},
        {"AND 5:0x0004, #4", 4, 12, true},    {"OR 5:0x0004, #1", 13, 12, true},
        {"XOR 5:0x0004, #1", 13, 12, true},   {"TEST 5:0x0004, #1", 12, 12, true},
        {"NOT 5:0x0004", 0xFFF3, 12, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        AddFile(0, std::string(".label 0 s\ns: ") + c.line + "\n");
        g_script_resident_loaded = 0;
        Boot();
        boxes.clear();
        g_script_vars[5] = 12;
        g_script_regs[5] = 12;
        Run();
        EXPECT_EQ(g_script_vars[5], c.var5);
        EXPECT_EQ(g_script_regs[5], c.reg5);
        EXPECT_EQ(boxes, c.report ? std::vector<std::string>{"第一パラは変数です"} : std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace trk_test
