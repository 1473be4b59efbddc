/*
 * Tests the script assembler and disassembler as a pair. Fixed examples pin the exact bytes of the
 * encoding, and the round-trip tests turn bytes into text and back and demand the same bytes, for
 * the command tables and for random data. Others check the line and wording of errors, the labels
 * the disassembler finds, and the trk-asm program. The engine's extra commands depend on a
 * process-wide switch, which the test that uses them turns on and off again.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <unistd.h>

#include "../script/command_corpus.h"
#include "scene/engine_commands.h"
#include "script/opcodes.h"
#include "tests/support/temp_dir.h"
#include "tools/lib/asm.h"
#include "tools/lib/disasm.h"
#include "tools/lib/file_io.h"

namespace trk_tools {
namespace {

// A failure is recorded together with the source, but the test goes on with whatever bytes there
// are, so callers compare the result.
std::vector<u8> assemble_ok(const std::string& source) {
    std::vector<u8> bytes;
    ScriptError error;
    EXPECT_TRUE(assemble_script(source, bytes, error)) << format_script_error(error) << "\n" << source;
    return bytes;
}

// Disassembling and assembling again gives the same bytes.
void expect_round_trip(const std::vector<u8>& bytes) {
    std::string text;
    ScriptError error;
    // A failed ASSERT leaves only this helper, and the calling test carries on.
    ASSERT_TRUE(disassemble_script(bytes, text, error)) << error.message;
    std::vector<u8> again;
    ASSERT_TRUE(assemble_script(text, again, error)) << format_script_error(error) << "\n" << text;
    ASSERT_EQ(again, bytes) << text;
}

TEST(ScriptAsm, WorkedExamples) {
    // An operand is two little-endian 16-bit words, a value and then its form: v5 is 05 00 01 00
    // and #10 is 0A 00 00 80. A jump target is one word. A text command stores the offset where
    // its text ends: 3 bytes of command and 9 of text give 0C 00.
    EXPECT_EQ(assemble_ok(".labels 0\nCMP v5, #10\nJB 0x0140\n"),
              (std::vector<u8>{0x84, 0x05, 0x00, 0x01, 0x00, 0x0A, 0x00, 0x00, 0x80, 0x6A, 0x40, 0x01}));
    // Label table first; unset entries point at the start of the code.
    EXPECT_EQ(assemble_ok(".labels 3\n.label 1 b\nRET\nb: RET\n"),
              (std::vector<u8>{0x06, 0x00, 0x07, 0x00, 0x06, 0x00, 0x68, 0x68}));
    // Text: GBK characters, codes in braces, the end offset after the text.
    EXPECT_EQ(assemble_ok(".labels 0\nMESSAGE \"你好{#1F@}\\x41\"\n"),
              (std::vector<u8>{0x95, 0x0C, 0x00, 0xC4, 0xE3, 0xBA, 0xC3, '#', '1', 'F', '@', 'A'}));
    // A MESSAGE at offset 0 whose text ends at 0x0120: 95 20 01, then 285 text bytes.
    std::string long_text = "{@}";
    // The character takes two bytes in GBK, so the text is 1 + 142 * 2 = 285 bytes. With the 3
    // bytes before it the end is 288, or 0x120, which puts a non-zero value in the high byte of
    // the end offset.
    for (int k = 0; k < 142; ++k) long_text += "あ";
    std::vector<u8> message = assemble_ok(".labels 0\nMESSAGE \"" + long_text + "\"\n");
    ASSERT_EQ(message.size(), 0x120u);
    EXPECT_EQ((std::vector<u8>(message.begin(), message.begin() + 4)), (std::vector<u8>{0x95, 0x20, 0x01, '@'}));
    EXPECT_EQ(assemble_ok(".labels 0\nTITLE \"Day 1\"\n"), (std::vector<u8>{0xA3, 0x08, 0x00, 'D', 'a', 'y', ' ', '1'}));
    // Operand forms, negative literals, raw operands, tables.
    EXPECT_EQ(assemble_ok(".labels 0\nMOV [r2], #-2\nADD r1, [v3]\nINC 7:0x0002\nx: JMPTBL v1, [x]\n"),
              (std::vector<u8>{0x7C, 2, 0, 6, 0, 0xFE, 0xFF, 0, 0x80, 0x7D, 1, 0, 4, 0, 3, 0, 3, 0, 0xA7, 7, 0, 2, 0,
                               0xB3, 1, 0, 1, 0, 0x17, 0}));
}

TEST(ScriptAsm, EveryCommandRoundTrips) {
    std::string source = ".labels 2\n.label 1 next\n";
    // Going through the table itself means that a newly added command is covered here without a
    // change to the test.
    for (const cOpcodeInfo& info : g_opcode_table) source += "    " + trk_test::sample_command(info) + "\n";
    source += "next:\n    RET\n";
    source += R"(
    SUB r1, [r2]
    JLT [r3], v4, next
    DIV r16, 5:0x0400
    MOV r0, #-32768
    CMP 5:0x8000, #1
    CALLTBL #1, 2:0x0001, [next]
    JMPTBL #3, [next, next, next, next]
    MESSAGE "{##1A0B}色{#H123}{%-5}{H100}{C12}{^05}{!1}{*+-Ee;}　\x22"
    COMMENT "a \x22quoted\x22 {note}"
    .byte 0x00, 0xFF, 0x64
    .word next, 7
)";
    std::vector<u8> bytes = assemble_ok(source);
    expect_round_trip(bytes);
    std::string text;
    ScriptError error;
    ASSERT_TRUE(disassemble_script(bytes, text, error));
    for (const cOpcodeInfo& info : g_opcode_table) {
        // The character after the name keeps a short name from matching the start of a longer one.
        // A command that came back as data bytes would not be found either.
        EXPECT_NE(text.find("    " + std::string(info.name) + (info.param_count ? " " : "\n")), std::string::npos)
            << info.name;
    }
}

// With the engine's extension table installed its commands assemble and disassemble like the
// table's own; without it they are unknown and their bytes come back as data.
TEST(ScriptAsm, EngineCommandsRoundTripWhileInstalled) {
    // The switch affects later assembling and disassembling in the whole process, so it is turned
    // off again below, where the same command name must be refused.
    engine_commands_enable(true);
    std::string source = ".labels 1\n";
    for (const cOpcodeInfo& info : g_engine_command_table) source += "    " + trk_test::sample_command(info) + "\n";
    source += "next:\n    RET\n";
    std::vector<u8> bytes = assemble_ok(source);
    expect_round_trip(bytes);
    std::string text;
    ScriptError error;
    ASSERT_TRUE(disassemble_script(bytes, text, error));
    for (const cOpcodeInfo& info : g_engine_command_table)
        EXPECT_NE(text.find("    " + std::string(info.name)), std::string::npos) << info.name;
    engine_commands_enable(false);
    EXPECT_FALSE(assemble_script("CLICKWAIT #0\n", bytes, error));
    expect_round_trip(bytes);
    ASSERT_TRUE(disassemble_script(bytes, text, error));
    EXPECT_EQ(text.find("CLICKWAIT"), std::string::npos);
}

TEST(ScriptAsm, ArbitraryFilesRoundTrip) {
    std::mt19937 rng(3);
    for (int n = 0; n < 400; ++n) {
        SCOPED_TRACE(n);
        std::vector<u8> bytes(rng() % 700);
        for (u8& b : bytes) {
            u32 r = rng() % 10;
            // Four bytes in ten fall in 0x64 to 0xFB, two in ten in 0 to 7 and the rest anywhere.
            // This gives many commands and small operand words, mixed with bytes that make no
            // sense.
            b = r < 4 ? static_cast<u8>(0x64 + rng() % 152) : r < 6 ? static_cast<u8>(rng() % 8) : static_cast<u8>(rng());
        }
        // Sometimes a plausible label table and text operand.
        if (bytes.size() > 40 && n % 2) {
            // A first word of 8 reads as a label table of four entries, with the code starting at
            // offset 8. There a MESSAGE gets an end offset of 11 to 30, so its text has 0 to 19
            // bytes and stays inside the file.
            bytes[0] = 8;
            bytes[1] = 0;
            bytes[8] = 0x95;
            bytes[9] = static_cast<u8>(11 + rng() % 20);
            bytes[10] = 0;
        }
        expect_round_trip(bytes);
    }
    // The extremes: nothing at all, a single byte that cannot hold a label entry, and the largest
    // script allowed, 65536 bytes.
    expect_round_trip({});
    expect_round_trip({0x05});
    expect_round_trip(std::vector<u8>(65536, 0x68));
}

TEST(ScriptAsm, RefusesWhatTheMachineCannotRun) {
    struct Case {
        const char* source;
        int line;
        const char* message;
    };
    // Several cases sit just past a limit that the round-trip test accepts: r17 after r16, for
    // example. Leading blank lines show that lines are counted in the source and not by command.
    const Case cases[] = {
        {"RET\nMESSAGE \"你好😀\"\n", 2, "no GBK code"},
        {"MESSAGE \"你好 world\"\n", 1, "ASCII character ' '"},
        {"\n\nCALLTBL #1, #3, [a, b]\na: b: RET\n", 3, "does not match"},
        {"CALLTBL #0, v1, [a]\na: RET\n", 1, "literal"},
        {"FROB #1\n", 1, "unknown command"},
        {"JUMP nowhere\n", 1, "unknown label"},
        {"CMP v1\n", 1, "takes 2"},
        {"CMP #1, #2\n", 1, "must be a variable"},
        {"CMP v1, r2\n", 1, "register"},
        {"SUB v1, r2\n", 1, "first parameter"},
        {"INC r1\n", 1, "cannot be a register"},
        {"MOV v3000, #1\n", 1, "out of range"},
        {"MOV r17, #1\n", 1, "out of range"},
        {"MOV v1, #70000\n", 1, "out of range"},
        {"MESSAGE \"{Q}\"\n", 1, "no text code"},
        {"MESSAGE \"{@\"\n", 1, "without '}'"},
        {"MESSAGE \"\\q\"\n", 1, "bad escape"},
        {"a: RET\na: RET\n", 2, "defined twice"},
        {".labels 1\n.label 3 x\nx: RET\n", 2, "beyond .labels"},
        {".byte 300\n", 1, "bad byte"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        std::vector<u8> bytes;
        ScriptError error;
        EXPECT_FALSE(assemble_script(c.source, bytes, error));
        EXPECT_EQ(error.line, c.line);
        EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
    }
    std::string big = ".labels 0\n";
    // Each CMP takes 9 bytes, so 7300 of them make 65700, past the limit of 65536.
    for (int k = 0; k < 7300; ++k) big += "CMP v1, #1\n";
    std::vector<u8> bytes;
    ScriptError error;
    EXPECT_FALSE(assemble_script(big, bytes, error));
    EXPECT_NE(error.message.find("65536"), std::string::npos);
    std::string text;
    EXPECT_FALSE(disassemble_script(std::vector<u8>(65537), text, error));
}

TEST(ScriptAsm, DisassemblerFindsLabelTableAndJumpTables) {
    // The label table takes 4 bytes, so a is at 4. Its JMPTBL takes 1 + 4 + 2 * 2 = 9 bytes, which
    // puts b at 13 and gives the name L_000D. The bytes hold no count of table entries, so the
    // disassembler has to work out where the table ends.
    std::vector<u8> bytes = assemble_ok(R"(.labels 2
.label 0 a
.label 1 b
a:  JMPTBL v1, [a, b]
b:  MESSAGE "你好"
)");
    std::string text;
    ScriptError error;
    ASSERT_TRUE(disassemble_script(bytes, text, error));
    EXPECT_NE(text.find(".labels 2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("JMPTBL v1, [L_0004, L_000D]\nL_000D:\n    MESSAGE \"你好\""), std::string::npos) << text;
}

// The command-line program: exit 0 and the file, or exit 1 and the message with its line.
TEST(ScriptAsm, CommandLine) {
    char exe[4096] = {};
    // readlink adds no null byte, so the buffer starts zeroed and its last byte is held back.
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    std::string tool = std::string(exe);
    tool = tool.substr(0, tool.rfind('/')) + "/../trk-asm";
    trk_test::TempDir dir;
    dir.write("ok.txt", ".label 0 s\ns: CMP v5, #10\nJB s\n");
    dir.write("bad.txt", "RET\n\nMESSAGE \"abc\"\n");
    std::string run = tool + " asm " + dir.file("ok.txt") + " " + dir.file("ok.bin");
    EXPECT_EQ(std::system(run.c_str()), 0);
    // The 14 bytes are 2 for the label table, 9 for CMP and 3 for JB. A .label line is enough to
    // create the table without .labels.
    EXPECT_EQ(dir.read("ok.bin").size(), 14u);
    run = tool + " disasm " + dir.file("ok.bin") + " " + dir.file("ok.out");
    EXPECT_EQ(std::system(run.c_str()), 0);
    EXPECT_NE(dir.read("ok.out").find("CMP v5, #10"), std::string::npos);
    run = tool + " asm " + dir.file("bad.txt") + " " + dir.file("bad.bin") + " 2>" + dir.file("err.txt");
    // std::system returns a wait status and not the exit code, hence the macros below.
    int status = std::system(run.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_NE(dir.read("err.txt").find("line 3:"), std::string::npos) << dir.read("err.txt");
    // A failed assembly must not leave an output file.
    EXPECT_FALSE(dir.exists("bad.bin"));
    // Run without arguments, the program must print its usage to the error stream and exit with 1.
    run = tool + " 2>" + dir.file("usage.txt");
    status = std::system(run.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    std::string usage = dir.read("usage.txt");
    for (const char* name : {"NOP_AF", "NOP_E9", "UNDEF_C3", "UNDEF_ED", "UNDEF_EE", "UNDEF_F8"})
        EXPECT_NE(usage.find(name), std::string::npos) << name << " in " << usage;
}

}  // namespace
}  // namespace trk_tools
