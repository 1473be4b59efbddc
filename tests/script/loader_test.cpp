/*
 * Checks where script bytes come from once the fixture's own file reader is removed. An archive
 * and loose files are written to a temporary working directory, and one run crosses from archived
 * files to loose ones until a file is refused. Script variables and the recorded message boxes
 * show how far it got.
 */
#include <gtest/gtest.h>

#include "core/pac_archive.h"
#include "script_fixture.h"
#include "tests/support/temp_dir.h"
#include "tools/lib/pac.h"

namespace trk_test {
namespace {

using Loader = ScriptTest;

std::vector<u8> assemble(const std::string& source) {
    std::vector<u8> bytes;
    trk_tools::ScriptError error;
    EXPECT_TRUE(trk_tools::assemble_script(source, bytes, error)) << trk_tools::format_script_error(error);
    return bytes;
}

std::string as_string(const std::vector<u8>& v) { return std::string(v.begin(), v.end()); }

// Files come from the script archive first, then from the loose folder; a file that does not fit
// the 64 KB buffer is refused rather than cut.
TEST_F(Loader, ArchiveEntryThenLooseFile) {
    TempDir dir;
    ScopedCwd cwd(dir.path());
    trk_tools::PacBuilder pac;
    ASSERT_TRUE(pac.Add("T00000.BIN", assemble(".label 0 s\ns: CALLF #2, #0\nJUMPF #3, #0\n")));
    ASSERT_TRUE(pac.Add("T00002.BIN", assemble(".label 0 s\ns: INC v200\nRET\n"), true));
    ASSERT_TRUE(pac.Write(dir.file("pac/tak.")));
    dir.write("data/tak/t00003.bin", as_string(assemble(".label 0 s\ns: INC v201\nJUMPF #4, #0\n")));
    // One byte over the limit, but otherwise shaped like a script: label 0 at offset 2, then
    // commands without parameters.
    std::vector<u8> big(SCRIPT_FILE_CAPACITY + 1, 0x68);
    big[0] = 2;
    big[1] = 0;
    dir.write("data/tak/t00004.bin", as_string(big));
    ASSERT_TRUE(cPacReader::SetPacInfo(&g_pac_archives[kPacScript], "pac\\tak."));
    script_set_file_reader(nullptr);

    Boot();
    // CALLF, INC and RET, JUMPF, INC, and the JUMPF that meets the oversized file.
    Run(6);
    EXPECT_EQ(g_script_vars[200], 1);
    EXPECT_EQ(g_script_vars[201], 1);
    EXPECT_TRUE(script_is_halted());
    // The number of the refused file is stored although its load failed.
    EXPECT_EQ(g_script_vars[49], 4);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("4"), std::string::npos);
    cPacReader::FreePacInfo(&g_pac_archives[kPacScript]);
}

}  // namespace
}  // namespace trk_test
