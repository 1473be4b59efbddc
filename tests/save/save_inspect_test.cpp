// trk-save on a folder made by the save manager.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/os/atomic_file.h"
#include "save_fixture.h"
#include "tools/lib/png_io.h"
#include "tools/lib/save_inspect.h"

namespace {

class SaveInspect : public trk_test::SaveFixture {
protected:
    // Both outputs are emptied first, so a search after a run cannot match text left by an earlier
    // one.
    int Run(std::vector<std::string> args) {
        out.clear();
        err.clear();
        return trk_tools::save_inspect(args, out, err);
    }
    std::string out, err;
};

TEST_F(SaveInspect, ListShowThumbAndCheck) {
    cTRKSaveData m;
    ASSERT_TRUE(Start(m));
    FillSnapshot();
    const char title[] = "\xB2\xE2\xCA\xD4\xB4\xE6\xB5\xB5";  // 测试存档
    u8 thumb[SLOT_THUMB_BYTES] = {};
    thumb[0] = 10;  // blue
    thumb[2] = 200;  // red
    ASSERT_TRUE(m.Save(nullptr, 0, 3, title, "note", "one\ntwo", thumb));
    ASSERT_TRUE(m.Save(nullptr, 0, 150, "plain", "", "", nullptr));

    EXPECT_EQ(Run({"list", dir.path()}), 0) << err;
    EXPECT_NE(out.find("  3  "), std::string::npos) << out;
    // The listing turns the GBK title into UTF-8 and prints the newline in the line text as a
    // slash.
    EXPECT_NE(out.find("测试存档 | note | one/two"), std::string::npos) << out;
    EXPECT_NE(out.find("150  "), std::string::npos);

    EXPECT_EQ(Run({"show", dir.path(), "3"}), 0) << err;
    EXPECT_NE(out.find("var 1 = 3\n"), std::string::npos);
    EXPECT_NE(out.find("var 2047 = 6141\n"), std::string::npos);
    // Variable 0 holds 0 in the snapshot and is left out of the output.
    EXPECT_EQ(out.find("var 0 ="), std::string::npos);
    // Flags are numbered from the lowest bit of each byte. 0x5A has bits 1, 3, 4 and 6 set, and
    // bit 1 of the second byte is flag 9.
    EXPECT_NE(out.find("flags A 1 3 4 6 9"), std::string::npos) << out;

    const std::string png = dir.file("t.png");
    EXPECT_EQ(Run({"thumb", dir.path(), "3", png}), 0) << err;
    trk_tools::RgbaImage picture;
    std::string error;
    ASSERT_TRUE(trk_tools::read_png(png, picture, error));
    EXPECT_EQ(picture.width, 80u);
    // The saved thumbnail is blue first and the PNG red first, so bytes 0 and 2 change places.
    EXPECT_EQ(picture.rgba[0], 200);
    EXPECT_EQ(picture.rgba[2], 10);

    EXPECT_EQ(Run({"check", dir.path()}), 0) << err;

    std::string bytes = trk_test::file_bytes(SlotPath(150));
    // Offset 23000 lies in the data of block 0, so the length stays right and just the sum fails.
    bytes[23000] ^= 4;
    trk_test::put_bytes(SlotPath(150), bytes);
    std::string flag = trk_test::file_bytes(dir.file("ttrk.flg"));
    // One byte less than the full 4010.
    flag.resize(4009);
    trk_test::put_bytes(dir.file("ttrk.flg"), flag);
    EXPECT_EQ(Run({"check", dir.path()}), 1);
    EXPECT_NE(err.find("S00150.TRK (sum mismatch)"), std::string::npos) << err;
    EXPECT_NE(err.find("ttrk.flg"), std::string::npos) << err;
    EXPECT_EQ(err.find("S00003"), std::string::npos);
    // Exit code 1 covers both a damaged slot and one that does not exist; 2 is for a missing
    // argument.
    EXPECT_EQ(Run({"show", dir.path(), "150"}), 1);
    EXPECT_EQ(Run({"show", dir.path(), "7"}), 1);
    EXPECT_EQ(Run({"list"}), 2);
}

// A save interrupted at every write step leaves the old slot or the new one, and check agrees.
TEST_F(SaveInspect, InterruptedSavesStayCheckable) {
    cTRKSaveData m;
    ASSERT_TRUE(Start(m));
    ASSERT_TRUE(m.Save(nullptr, 0, 0, "old", "", "", nullptr));
    // The limits fall at the start, in the head, at the data of block 0, inside block 1 and at the
    // full 24128 bytes. The full length must come last, because that save succeeds and replaces
    // the "old" slot the other passes look for.
    for (long k : {0L, 4L, 544L, 19772L, 24000L, 24128L}) {
        SCOPED_TRACE(k);
        pf::fs::set_replace_failure_after(k);
        // Assigning, not appending, drops an answer left over from the previous pass.
        answers = {pf::IDOK};
        const bool saved = m.Save(nullptr, 0, 0, "new", "", "", nullptr);
        // The limit is global, so it is lifted before anything else is written.
        pf::fs::set_replace_failure_after(-1);
        EXPECT_EQ(saved, k >= 24128);
        EXPECT_EQ(Run({"check", dir.path()}), 0) << err;
        EXPECT_NE(Run({"list", dir.path()}), 1);
        EXPECT_NE(out.find(saved ? "new" : "old"), std::string::npos) << out;
    }
}

}  // namespace
