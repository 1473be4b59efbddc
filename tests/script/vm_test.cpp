#include <gtest/gtest.h>

#include "script/opcodes.h"
#include "script/variables.h"
#include "script_fixture.h"

namespace trk_test {
namespace {

using Vm = ScriptTest;

std::vector<u8> with_label_table(std::vector<u8> code) {
    code.insert(code.begin(), 2, 0);
    code[0] = 0x02;
    return code;
}

TEST_F(Vm, CompareThenJumpBelowFromRawBytes) {
    // CMP v5, #10 then JB 0x0140.
    const std::vector<u8> code = {0x84, 0x05, 0x00, 0x01, 0x00, 0x0A, 0x00, 0x00, 0x80, 0x6A, 0x40, 0x01};
    std::vector<u8> assembled;
    trk_tools::ScriptError error;
    ASSERT_TRUE(trk_tools::assemble_script(".label 0 s\ns: CMP v5, #10\nJB 0x0140\n", assembled, error));
    EXPECT_EQ(assembled, with_label_table(code));

    for (u16 v5 : {3, 10, 11}) {
        SCOPED_TRACE(v5);
        AddBytes(0, with_label_table(code));
        g_script_resident_loaded = 0;
        Boot();
        g_script_vars[5] = v5;
        Run();
        EXPECT_EQ(g_script_pc, 2 + 9);
        Run();
        EXPECT_EQ(g_script_pc, v5 < 10 ? 0x0140 : 2 + 12);
        EXPECT_EQ(g_script_status, v5 < 10 ? STATUS_BELOW : v5 == 10 ? STATUS_ZERO : 0u);
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Vm, MessageTextRunsToItsEndOffset) {
    std::vector<u8> file(0x0130, 0);
    file[0] = 0x02;
    file[2] = 0x95;
    file[3] = 0x20;
    file[4] = 0x01;
    for (u32 k = 5; k < 0x120; k += 2) {
        file[k] = 0xB0;
        file[k + 1] = 0xA1;
    }
    file[0x120] = 0x68;  // RET
    AddBytes(0, file);
    Boot();
    Run();
    EXPECT_EQ(g_script_pc, 0x0120);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].size(), 0x120u - 5);
    Run();
    EXPECT_EQ(boxes, std::vector<std::string>{"ＲＥＴさせすぎ"});
}

// Parameter bytes placed at pc; the fetch reads them and moves pc by 4.
struct FetchCase {
    u16 number;
    u16 attr;
    int mode;
    bool wide;
    u32 expected;
    bool error;
};

TEST_F(Vm, FetchForms) {
    g_script_vars[5] = 7;
    g_script_vars[7] = 70;
    g_script_regs[5] = 0x12345;
    g_script_regs[6] = 9;
    g_script_vars[9] = 90;
    const FetchCase cases[] = {
        {5, 0x8000, 0, false, 5, false},        // literal
        {5, 0x0001, 0, false, 7, false},        // variable
        {5, 0x0003, 0, false, 70, false},       // indirect
        {5, 0x0002, 0, false, 5, false},        // bit 1 alone: the number
        {5, 0x0004, 0, false, 5, false},        // no register in 16 bits
        {5, 0x0004, 0, true, 0x12345, false},   // register
        {6, 0x0006, 0, true, 90, false},        // variable named by a register
        {5, 0x0005, 0, true, 7, false},         // bit 0 before bit 2
        {5, 0x8004, 0, true, 5, false},         // literal wins
        {5, 0x0000, 0, true, 5, false},
        {5, 0x0001, 1, false, 5, false},        // variable number
        {5, 0x0003, 1, false, 7, false},        // indirect variable number
        {5, 0x8000, 1, false, 5, true},         // not a variable: reported, number kept
        {5, 0x0004, 1, true, 5, false},         // register number
        {6, 0x0006, 1, true, 9, false},         // register named by a register
        {5, 0x0003, 1, true, 7, false},         // 32-bit variable form without bit 2
    };
    for (const FetchCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.number << " attr " << std::hex << c.attr << " mode " << c.mode
                                          << " wide " << c.wide);
        boxes.clear();
        g_script_code = g_script_file_buffer;
        g_script_pc = 0x100;
        g_script_file_buffer[0x100] = static_cast<u8>(c.number);
        g_script_file_buffer[0x101] = static_cast<u8>(c.number >> 8);
        g_script_file_buffer[0x102] = static_cast<u8>(c.attr);
        g_script_file_buffer[0x103] = static_cast<u8>(c.attr >> 8);
        u32 got = c.wide ? script_get_param32(c.mode) : script_get_param(c.mode);
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(g_script_pc, 0x104);
        EXPECT_EQ(boxes.size(), c.error ? 1u : 0u);
        if (c.error) {
            EXPECT_EQ(boxes[0], "第一パラは変数です");
        }
    }
}

TEST_F(Vm, SixteenOrThirtyTwoBitTestAddsTheAttributeBytes) {
    const std::pair<u16, bool> cases[] = {{0x0004, true}, {0x0400, true}, {0x8004, true}, {0x0202, true},
                                          {0x8000, false}, {0x0001, false}, {0x0003, false}, {0xFF05, true}, {0xFE05, false}};
    g_script_code = g_script_file_buffer;
    for (auto [attr, wide] : cases) {
        SCOPED_TRACE(attr);
        g_script_pc = 0xFFFE;  // the test and the fetch wrap inside the buffer
        g_script_file_buffer[0] = static_cast<u8>(attr);
        g_script_file_buffer[1] = static_cast<u8>(attr >> 8);
        EXPECT_EQ(script_next_param_is32(), wide);
    }
}

TEST_F(Vm, ThirtyTwoBitPathSelectedByAttributeSum) {
    AddFile(0, R"(.label 0 s
s:  JEQ 7:0x0400, r1, hit
    MOV v100, #1
hit:
    SUB r2, r1
    MUL r2, #3
    DIV r2, #2
    SUB 2:0x0401, #1
)");
    Boot();
    g_script_regs[1] = 7;
    g_script_regs[2] = 0x10000;
    Run(5);
    EXPECT_EQ(g_script_vars[100], 0);  // the register compared as a register: jumped
    EXPECT_EQ(g_script_regs[2], (0x10000u - 7) * 3 / 2 - 1);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Vm, UndefinedSlotReportsAndGoesOn) {
    AddFile(0, ".label 0 s\ns: UNDEF\nNOP2 #1, #2\nINC v3\n");
    Boot();
    Run(3);
    EXPECT_EQ(boxes, std::vector<std::string>{"ナイ"});
    EXPECT_EQ(g_script_vars[3], 1);
}

TEST_F(Vm, CallsAndReturnsWithinAndAcrossFiles) {
    AddFile(0, R"(.label 0 s
s:  CALL sub
    CALLF #2, #1
    INC v110
    RET
sub:
    INC v111
    RET
)");
    AddFile(2, R"(.labels 2
.label 1 entry
    RET
entry:
    CALL local
    RET
local:
    RET
)");
    Boot();
    Run(3);  // CALL, INC v111, RET
    EXPECT_EQ(g_script_vars[111], 1);
    EXPECT_EQ(g_script_pc, Label(0, "s") + 3);
    EXPECT_EQ(reads()[2], 0);
    Run();  // CALLF
    EXPECT_EQ(g_script_vars[49], 2);
    EXPECT_EQ(g_script_call_depth, 1u);
    EXPECT_EQ(reads()[2], 1);
    Run(3);  // CALL local, RET (same file: no reload), RET to file 0
    EXPECT_EQ(reads()[2], 1);
    EXPECT_EQ(reads()[0], 1);  // file 0 stays resident
    EXPECT_EQ(g_script_vars[49], 0);
    EXPECT_EQ(g_script_pc, Label(0, "s") + 3 + 9);
    EXPECT_EQ(host.count("Drain"), 2);  // the far call and the return to another file
    Run(2);
    EXPECT_EQ(g_script_vars[110], 1);
    EXPECT_EQ(boxes, std::vector<std::string>{"ＲＥＴさせすぎ"});
    EXPECT_EQ(g_script_pc, Label(0, "s") + 3 + 9 + 5 + 1);  // the empty RET does nothing
}

// Only a return into another file reads it again; file 0 is never read after start-up.
TEST_F(Vm, ReturnReloadsOnlyWhenTheFileChanges) {
    AddFile(2, R"(.label 0 e
e:  CALL local
    CALLF #3, #0
    INC v101
    RET
local:
    RET
)");
    AddFile(3, ".label 0 e\ne: CALLF #0, #1\nRET\n");
    // File 0 has a second entry point that returns at once.
    AddFile(0, ".labels 2\n.label 0 s\n.label 1 back\ns: CALLF #2, #0\nINC v100\nback: RET\n");
    Boot();
    Run(3);  // CALLF 2, CALL local, RET within file 2
    EXPECT_EQ(reads()[2], 1);
    EXPECT_EQ(host.count("Drain"), 1);
    Run(3);  // CALLF 3, CALLF 0 (resident: nothing read), RET into file 3, which is read again
    EXPECT_EQ(reads()[3], 2);
    EXPECT_EQ(reads()[0], 1);
    EXPECT_EQ(g_script_vars[49], 3);
    Run();  // RET into file 2: read again, after the text has been drained
    EXPECT_EQ(reads()[2], 2);
    EXPECT_EQ(host.count("Drain"), 5);
    EXPECT_EQ(g_script_vars[49], 2);
    Run(3);  // INC v101, RET into file 0, INC v100
    EXPECT_EQ(g_script_vars[101], 1);
    EXPECT_EQ(g_script_vars[100], 1);
    EXPECT_EQ(reads()[0], 1);
    EXPECT_EQ(reads()[2], 2);
    EXPECT_EQ(g_script_call_depth, 0u);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Vm, FarJumpEmptiesTheStack) {
    AddFile(0, ".label 0 s\ns: CALL t\nt: JUMPF #3, #0\n");
    AddFile(3, ".label 0 e\ne: RET\n");
    Boot();
    Run(3);
    EXPECT_EQ(g_script_call_depth, 0u);
    EXPECT_EQ(boxes, std::vector<std::string>{"ＲＥＴさせすぎ"});
}

TEST_F(Vm, TableJumpAndCall) {
    AddFile(0, R"(.label 0 s
s:  CALLTBL #2, #4, [a, b, c, d]
    INC v120
    JMPTBL v1, [a, b, c, d]
a:  RET
b:  RET
c:  INC v121
    RET
d:  RET
)");
    Boot();
    Run();
    EXPECT_EQ(g_script_pc, Label(0, "c"));
    Run(3);  // INC v21, RET, INC v120
    EXPECT_EQ(g_script_vars[121], 1);
    EXPECT_EQ(g_script_vars[120], 1);
    g_script_vars[1] = 3;
    Run();
    EXPECT_EQ(g_script_pc, Label(0, "d"));
}

TEST_F(Vm, TableCallReturnAddressStaysSixteenBits) {
    AddFile(0, ".label 0 s\ns: RET\n");
    Boot();
    g_script_vars[49] = 3;
    g_script_pc = 0x0100;
    script_call_table(0, 0x8000);
    ASSERT_EQ(g_script_call_depth, 1u);
    EXPECT_EQ(g_script_call_stack[0], (3u << 16) | 0x0100);
}

TEST_F(Vm, CallStackLimits) {
    AddFile(0, ".label 0 s\ns: CALL s\n");
    Boot();
    Run(127);
    EXPECT_EQ(g_script_call_depth, 127u);
    EXPECT_TRUE(boxes.empty());
    Run();  // the 128th is stored, then reported
    EXPECT_EQ(g_script_call_depth, 128u);
    EXPECT_EQ(boxes, std::vector<std::string>{"ＣＡＬＬさせすぎ"});
    EXPECT_EQ(g_script_pc, Label(0, "s"));
    Run();  // a full stack refuses the call
    EXPECT_EQ(g_script_call_depth, 128u);
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_EQ(g_script_pc, Label(0, "s") + 3);
}

TEST_F(Vm, DefaultsAndSecondPreparation) {
    AddFile(0, ".label 0 s\ns: INC v100\nJUMPF #0, #0\n");
    Boot();
    EXPECT_EQ(g_script_pc, 2);
    for (u32 n : {8, 9, 10, 18, 21, 22}) EXPECT_EQ(g_script_vars[n], 1) << n;
    EXPECT_EQ(g_script_vars[38], 2);
    for (u32 n : {25, 26, 27}) EXPECT_EQ(g_script_vars[n], 255) << n;
    for (u32 n : {23, 52, 56, 57}) EXPECT_EQ(g_script_vars[n], 0xFFFF) << n;
    EXPECT_EQ(g_name_table[77].marker, 0xFFFF);
    Run(2);
    g_script_call_depth = 5;
    Boot();
    EXPECT_EQ(reads()[0], 1);
    EXPECT_EQ(g_script_pc, 2);
    EXPECT_EQ(g_script_call_depth, 0u);
    EXPECT_EQ(g_script_vars[100], 0);
}

TEST_F(Vm, MissingResidentFileFailsPreparation) {
    EXPECT_FALSE(script_load_default());
    EXPECT_EQ(boxes, std::vector<std::string>{
                         "デフォルトスクリプトファイルの読み込みに失敗しました。データが破壊されています。"});
    EXPECT_FALSE(script_execute_command());
}

TEST_F(Vm, FaultsHaltUntilAFileIsEnteredAgain) {
    struct Case {
        const char* name;
        std::string file0;
        const char* report;  // a part of the box's text
    };
    // File 5 is three bytes: label 0 (0x4000) and one byte of label 1.
    const Case cases[] = {
        {"bad opcode", ".label 0 s\ns: .byte 0x20\n", "0x0002"},
        {"past the end", ".label 0 s\ns: JUMP 0x4000\n", "位置 0x4000"},
        {"missing file", ".label 0 s\ns: JUMPF #9, #0\n", ""},
        {"label outside the file", ".label 0 s\ns: JUMPF #4, #7\n", "ラベル 7 がファイルの外です"},
        {"label half outside the file", ".label 0 s\ns: JUMPF #5, #1\n", "ラベル 1 がファイルの外です"},
        {"label target outside", ".label 0 s\ns: JUMPF #5, #0\n", "位置 0x4000"},
        {"stale file", ".label 0 s\ns: CALLF #4, #0\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        g_script_resident_loaded = 0;
        AddFile(0, c.file0);
        AddFile(4, ".label 0 e\ne: JUMPF #9, #0\n");
        AddBytes(5, {0x00, 0x40, 0x68});
        Boot();
        Run(10);
        EXPECT_TRUE(script_is_halted());
        ASSERT_EQ(boxes.size(), 1u);
        if (std::string(c.name) == "bad opcode") {
            EXPECT_EQ(boxes[0].rfind("ナイ", 0), 0u) << boxes[0];
        }
        EXPECT_NE(boxes[0].find(c.report), std::string::npos) << boxes[0];
        EXPECT_FALSE(script_execute_command());
        EXPECT_EQ(boxes.size(), 1u);
        // A return to the title enters a file again and resumes.
        script_jump_far(4, 0);
        EXPECT_FALSE(script_is_halted());
    }
}

TEST_F(Vm, OutOfRangeNumbersReadZeroAndReportOncePerPlace) {
    AddFile(0, R"(.label 0 s
s:  MOV 3000:0x0001, #5
    MOV v1, 3000:0x0001
    ADD 20:0x0004, #1
    FSET #2048
    JFSET #4000, s
    MSGID #30000
    MOV [v2], [v3]
    INC v2
    JUMP s
)");
    Boot();
    g_script_vars[1] = 9;
    g_script_vars[2] = 2048;  // a number that changes every pass still reports once
    g_script_vars[3] = 2100;
    g_script_vars[58] = 1;
    Run(9 * 5);
    // One per command and kind of fault, not one per pass or per number.
    EXPECT_EQ(boxes.size(), 7u);
    EXPECT_EQ(g_script_vars[1], 0);
    EXPECT_EQ(g_script_vars[2], 2048 + 5);
    EXPECT_EQ(g_script_vars[58], 0);  // message 30000 counts as unread and marks nothing
    EXPECT_EQ(g_script_vars[48], 30000);
    for (u32 k = 0; k < SCRIPT_READ_BIT_BYTES; ++k) ASSERT_EQ(g_script_read_bits[k], 0) << k;
    EXPECT_FALSE(script_is_halted());
}

// A text end before its text or past the file: one report, a span inside the file, pc = the end.
TEST_F(Vm, TextEndOutsideTheTextIsReported) {
    struct Case {
        u16 end;
        u32 span;
        bool report;
    };
    // File: label table (2), MESSAGE at 2 with its text at 5..; the file is 16 bytes.
    const Case cases[] = {{9, 4, false}, {16, 11, false}, {4, 0, true}, {0x0100, 11, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end);
        std::vector<u8> file(16, 0xA1);
        file[0] = 2;
        file[1] = 0;
        file[2] = 0x95;
        file[3] = static_cast<u8>(c.end);
        file[4] = static_cast<u8>(c.end >> 8);
        AddBytes(0, file);
        g_script_resident_loaded = 0;
        boxes.clear();
        host.messages.clear();
        Boot();
        Run();
        EXPECT_EQ(g_script_pc, c.end);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].size(), c.span);
        EXPECT_EQ(boxes.size(), c.report ? 1u : 0u);
    }
}

TEST_F(Vm, SavePointAndResume) {
    AddFile(0, ".label 0 s\ns: MSGID #12\nMSGID #12\nRESUME\n");
    AddFile(6, ".labels 1\n  RET\nhere: INC v30\n");
    Boot();
    Run();
    EXPECT_EQ(g_script_vars[48], 12);
    EXPECT_EQ(g_script_vars[58], 0);
    EXPECT_EQ(g_script_vars[61], 2 + 5);
    EXPECT_EQ(g_script_vars_snapshot[48], 12);
    EXPECT_TRUE(script_read_bit(12));
    Run();
    EXPECT_EQ(g_script_vars[58], 1);
    g_script_vars[60] = 6;
    g_script_vars[61] = Label(6, "here");
    g_script_vars[48] = 12;
    g_script_call_depth = 3;
    Run();
    EXPECT_EQ(host.count("CopySettingsToVariables"), 1);
    EXPECT_EQ(g_script_vars[49], 6);
    EXPECT_EQ(g_script_call_depth, 0u);
    EXPECT_EQ(g_script_pc, Label(6, "here"));
    EXPECT_EQ(g_script_vars[58], 1);  // the resumed message was read before the save
    EXPECT_EQ(g_script_vars[61], Label(6, "here"));
    Run();
    EXPECT_EQ(g_script_vars[30], 1);
}

TEST_F(Vm, InputCommandStoresIntoTheVariable) {
    AddFile(0, ".label 0 s\ns: CLICK [v5]\nRANDOM v7, #10\nRANDOM v8, #0\nTIMER\n");
    Boot();
    g_script_vars[5] = 300;
    host.value = 2;
    host.rand_value = 12345;
    host.clock = 0xDEADBEEF;
    g_script_vars[8] = 77;
    Run(4);
    EXPECT_EQ(g_script_vars[300], 2);
    EXPECT_EQ(g_script_vars[7], 5);
    EXPECT_EQ(g_script_vars[8], 0);  // RANDOM 0 is reported and yields 0
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(g_script_regs[0], 0xDEADBEEFu);
}

}  // namespace
}  // namespace trk_test
