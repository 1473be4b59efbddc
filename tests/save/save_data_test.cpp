// The save manager over a temporary game folder: round trips, damaged files, the flag file,
// interrupted writes, the overwrite question, slot bounds and the scan.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "platform/os/atomic_file.h"
#include "save/save_data.h"
#include "save/save_format.h"
#include "save_fixture.h"

namespace {

using trk_test::file_bytes;
using trk_test::put_bytes;

constexpr const char* CODE3 = "セーブデータを選択してください。";
constexpr const char* CODE4 = "セーブデータの作成に失敗しました。";
constexpr const char* CODE5 = "セーブデータの読み込みに失敗しました。";
constexpr const char* DELETE_QUESTION = "データを削除してもよろしいですか。";
constexpr const char* FLAG_QUESTION = "フラグデータの読み込みに失敗しました。";
constexpr const char* OVERWRITE = "上書きしてもよろしいいですか";

// Longer than the 32 bytes a slot keeps of a title, so the default save also exercises the cut.
const char LONG_TITLE[] = "A title that is much longer than thirty-two bytes";

class SaveData : public trk_test::SaveFixture {
protected:
    // The failure setting outlives the manager, so it is switched off here even when a test stops
    // early; otherwise the writes of later tests would fail too.
    void TearDown() override {
        pf::fs::set_replace_failure_after(-1);
        SaveFixture::TearDown();
    }

    // Saves with recognisable contents: thumbnail byte i holds i modulo 256, so a check can pick
    // any position, such as byte 5 holding 5.
    bool SaveSlot(cTRKSaveData& m, int slot, const char* title = LONG_TITLE) {
        u8 thumb[SLOT_THUMB_BYTES];
        for (u32 i = 0; i < sizeof thumb; ++i) thumb[i] = static_cast<u8>(i);
        return m.Save(nullptr, 0, slot, title, "a comment", "line one\nline two", thumb);
    }

    // Searches the whole game folder, sdata included, for names that look like leftovers of an
    // unfinished write: a leading dot or ".XXXX" anywhere.
    bool NoTempFiles() const {
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path())) {
            if (e.path().filename().string().find(".XXXX") != std::string::npos ||
                e.path().filename().string()[0] == '.') {
                return false;
            }
        }
        return true;
    }
};

// Saves with one manager and loads with another, so the data must come from the file and not from
// memory.
TEST_F(SaveData, SaveScanLoadRoundTrip) {
    cTRKSaveData m;
    ASSERT_TRUE(Start(m));
    FillSnapshot();
    ASSERT_TRUE(SaveSlot(m, 7));
    // 19768 bytes of header, then two blocks of 4096 and 256 bytes, each with 4 bytes in front:
    // 19768 + 4100 + 260 = 24128.
    EXPECT_EQ(file_bytes(SlotPath(7)).size(), 24128u);
    EXPECT_TRUE(dir.exists("ttrk.flg"));

    cTRKSaveData fresh;
    ASSERT_TRUE(Start(fresh));
    ASSERT_TRUE(fresh.ScanSlots());
    SaveSlotHeader h;
    ASSERT_TRUE(fresh.CopyHeader(7, h));
    EXPECT_EQ(h.empty, 0);
    EXPECT_EQ(std::string(h.title), std::string(LONG_TITLE, 32));
    EXPECT_STREQ(h.comment, "a comment");
    EXPECT_STREQ(h.line, "line one\nline two");
    EXPECT_EQ(h.thumbnail[5], 5);
    EXPECT_GE(h.date.wYear, 2024);
    // The last index of the 200-slot table, not the last slot in use, which is 7.
    EXPECT_EQ(fresh.LastSlotIndex(), 199);

    char title[SAVE_TITLE_SIZE];
    // Filled with a non-zero byte, so a title copied without its terminator would show up in the
    // comparison.
    std::memset(title, 'q', sizeof title);
    ASSERT_TRUE(fresh.Load(nullptr, 1, 7, title));
    EXPECT_EQ(0, std::memcmp(live_vars, snap_vars, sizeof live_vars));
    EXPECT_EQ(0, std::memcmp(live_flags, snap_flags, sizeof live_flags));
    EXPECT_EQ(std::string(title), std::string(LONG_TITLE, 32));
    EXPECT_TRUE(boxes.empty());
}

// A load must verify everything before it changes anything. Block 0 starts at 19772 and block 1 at
// 23872, with the sum of block 1 at 23868. The cases damage each part in turn, and the file is
// deleted only when the player agrees.
TEST_F(SaveData, DamagedSlotsAreRefusedAndLeaveTheGameAsItWas) {
    struct Case {
        const char* name;
        int cut;       // bytes kept; -1 all
        int flip;      // byte to flip; -1 none
        int answer;    // to the deletion question
        bool removed;
    } cases[] = {
        {"bit in block 0", -1, 19772 + 9, pf::IDOK, true},
        {"bit in block 1", -1, 23872 + 200, pf::IDCANCEL, false},
        {"sum off by one", -1, 23868, pf::IDCANCEL, false},
        {"truncated to 24000", 24000, -1, pf::IDOK, true},
        {"no blocks", 19768, -1, pf::IDCANCEL, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(SlotPath(3));
        cTRKSaveData m;
        ASSERT_TRUE(Start(m));
        FillSnapshot();
        ASSERT_TRUE(SaveSlot(m, 3));
        std::string bytes = file_bytes(SlotPath(3));
        if (c.cut >= 0) bytes.resize(c.cut);
        // The sum gets its lowest bit flipped, which moves it by exactly one; the data bytes get
        // bit 6 flipped.
        if (c.flip >= 0) bytes[c.flip] = static_cast<char>(bytes[c.flip] ^ (c.flip == 23868 ? 0x01 : 0x40));
        put_bytes(SlotPath(3), bytes);
        ASSERT_TRUE(m.ScanSlots());

        // Fill values that no load would produce: bytes of 0x11 make each 16-bit variable 0x1111,
        // so even a partial copy would be noticed.
        std::memset(live_vars, 0x11, sizeof live_vars);
        std::memset(live_flags, 0x22, sizeof live_flags);
        char title[SAVE_TITLE_SIZE] = "kept";
        boxes.clear();
        // The first answer closes the error message, the second goes to the deletion question.
        answers = {pf::IDOK, c.answer};
        EXPECT_FALSE(m.Load(nullptr, 1, 3, title));
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_NE(boxes[0].find(CODE5), std::string::npos);
        EXPECT_EQ(boxes[1], DELETE_QUESTION);
        EXPECT_EQ(dir.exists("sdata/S00003.TRK"), !c.removed);
        EXPECT_STREQ(title, "kept");
        for (u16 v : live_vars) ASSERT_EQ(v, 0x1111);
        for (u8 f : live_flags) ASSERT_EQ(f, 0x22);
    }
}

// The sums are valid here, so only the state_acceptable hook can refuse the load. It has to run on
// the decoded data before that data reaches the live variables.
TEST_F(SaveData, LoadedStateIsCheckedBeforeItIsCommitted) {
    cTRKSaveData m;
    ASSERT_TRUE(Start(m));
    FillSnapshot();
    snap_vars[23] = 0xFFFF;
    ASSERT_TRUE(SaveSlot(m, 0));
    ASSERT_TRUE(m.ScanSlots());
    // Variable 23 sits at bytes 46 and 47 of the decoded block (2 * 23), so this refuses the value
    // 0xFFFF saved above.
    g_save_hooks.state_acceptable = [](const u8* plain, u32) { return plain[46] != 0xFF || plain[47] != 0xFF; };
    std::memset(live_vars, 0, sizeof live_vars);
    answers = {pf::IDOK, pf::IDCANCEL};
    EXPECT_FALSE(m.Load(nullptr, 1, 0, nullptr));
    EXPECT_TRUE(SawBox(CODE5));
    EXPECT_EQ(live_vars[23], 0);
    EXPECT_TRUE(dir.exists("sdata/S00000.TRK"));
}

TEST_F(SaveData, CraftedTextsWithoutTerminatorsAreCut) {
    cTRKSaveData m;
    ASSERT_TRUE(Start(m));
    ASSERT_TRUE(SaveSlot(m, 1));
    std::string bytes = file_bytes(SlotPath(1));
    // Covers the title, comment and line texts and leaves no zero byte in them. The load further
    // down still succeeds, so the block sums do not cover this part, and the reader itself has to
    // limit the lengths to 32, 255 and 255.
    std::memset(bytes.data(), 'T', 568);
    put_bytes(SlotPath(1), bytes);
    ASSERT_TRUE(m.ScanSlots());
    SaveSlotHeader h;
    ASSERT_TRUE(m.CopyHeader(1, h));
    EXPECT_EQ(std::strlen(h.title), 32u);
    EXPECT_EQ(std::strlen(h.comment), 255u);
    EXPECT_EQ(std::strlen(h.line), 255u);
    char title[SAVE_TITLE_SIZE];
    std::memset(title, 'q', sizeof title);
    ASSERT_TRUE(m.Load(nullptr, 1, 1, title));
    EXPECT_EQ(std::strlen(title), 32u);
}

// A missing file is normal and gives zeroed flags without a question. A damaged one asks: OK
// starts with zeroed flags and removes the file, Cancel makes Init fail.
TEST_F(SaveData, FlagFileStates) {
    struct Case {
        const char* name;
        int size;  // -1 missing, else the valid file cut to this size
        bool wrong_sum;
        int answer;
        bool init_ok;
        bool restored;
        bool asked;
    } cases[] = {
        {"missing", -1, false, 0, true, false, false},
        {"valid", 4010, false, 0, true, true, false},
        {"4009 bytes, reset", 4009, false, pf::IDOK, true, false, true},
        {"wrong sum, reset", 4010, true, pf::IDOK, true, false, true},
        {"wrong sum, cancel", 4010, true, pf::IDCANCEL, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir.file("ttrk.flg"));
        if (c.size >= 0) {
            cTRKSaveData writer;
            ASSERT_TRUE(Start(writer));
            for (u32 i = 0; i < sizeof read_bits; ++i) read_bits[i] = static_cast<u8>(i);
            // A different pattern from read_bits, so swapping the two areas would be caught:
            // flags_b[1] is 0x32 where read_bits[1] is 1.
            for (u32 i = 0; i < sizeof flags_b; ++i) flags_b[i] = static_cast<u8>(i ^ 0x33);
            ASSERT_TRUE(writer.WriteFlagFile());
            std::string bytes = file_bytes(dir.file("ttrk.flg"));
            ASSERT_EQ(bytes.size(), 4010u);
            bytes.resize(c.size);
            if (c.wrong_sum) bytes[0] = static_cast<char>(bytes[0] + 1);
            put_bytes(dir.file("ttrk.flg"), bytes);
        }
        // Neither the saved pattern nor zero, so the values checked below must have been written
        // by Init.
        std::memset(read_bits, 0xEE, sizeof read_bits);
        std::memset(flags_b, 0xEE, sizeof flags_b);
        boxes.clear();
        answers = {c.answer};
        cTRKSaveData m;
        EXPECT_EQ(Start(m), c.init_ok);
        EXPECT_EQ(SawBox(FLAG_QUESTION), c.asked);
        if (!c.init_ok) continue;
        EXPECT_EQ(read_bits[10], c.restored ? 10 : 0);
        EXPECT_EQ(flags_b[1], c.restored ? (1 ^ 0x33) : 0);
        // A reset removes the damaged file.
        if (c.asked) {
            EXPECT_FALSE(dir.exists("ttrk.flg"));
        }
    }
}

// 80 bytes is the smallest key file accepted; 79 bytes and a missing file both stop Init. The flag
// areas must be set before Init, and a failed Init may be tried again on the same manager.
TEST_F(SaveData, KeyFileTooSmallStopsStartUp) {
    dir.write("pac/small.pac", trk_test::key_file_bytes(79));
    dir.write("pac/least.pac", trk_test::key_file_bytes(80));
    cTRKSaveData m;
    m.SetFolder(dir.path());
    m.SetFlagArea1(read_bits, sizeof read_bits);
    m.SetFlagArea2(flags_b, sizeof flags_b);
    EXPECT_FALSE(m.Init(200, 2, 0, dir.file("pac/small.pac").c_str()));
    EXPECT_TRUE(SawBox("ゲームデータが破壊されています。"));
    EXPECT_FALSE(m.Init(200, 2, 0, dir.file("pac/missing.pac").c_str()));
    EXPECT_TRUE(m.Init(200, 2, 0, dir.file("pac/least.pac").c_str()));
    // No flag areas: the same message.
    cTRKSaveData bare;
    bare.SetFolder(dir.path());
    boxes.clear();
    EXPECT_FALSE(bare.Init(200, 2, 0, key_path.c_str()));
    EXPECT_TRUE(SawBox("ゲームデータが破壊されています。"));
}

// Each write is made to fail after k bytes, and the old slot file must survive unchanged every
// time, with no temporary file left over.
TEST_F(SaveData, InterruptedWritesKeepTheOldFiles) {
    cTRKSaveData m;
    ASSERT_TRUE(Start(m));
    FillSnapshot();
    ASSERT_TRUE(SaveSlot(m, 4, "old"));
    const std::string old_slot = file_bytes(SlotPath(4));
    const std::string old_flags = file_bytes(dir.file("ttrk.flg"));
    // Changes both the slot data and the flags, so a file that did get replaced differs from the
    // old copy.
    snap_vars[100] = 4242;
    read_bits[0] = 0xFF;
    // The order matters: the flag file still equals old_flags for 0, 1 and 568, and is replaced
    // for the first time at 19768. With a large value first, the later comparisons with old_flags
    // would fail. 24127 stops the slot file one byte short of its end.
    for (long k : {0L, 1L, 568L, 19768L, 23000L, 24127L}) {
        SCOPED_TRACE(k);
        pf::fs::set_replace_failure_after(k);
        boxes.clear();
        // Slot 4 is in use, so the overwrite question comes first and needs an OK for the write to
        // be tried at all.
        answers = {pf::IDOK};
        EXPECT_FALSE(SaveSlot(m, 4, "new"));
        EXPECT_TRUE(SawBox(CODE4));
        EXPECT_EQ(file_bytes(SlotPath(4)), old_slot);
        // The flag file (4010 bytes) is written whole or not at all.
        const bool flag_failed = k < 4010;
        EXPECT_EQ(SawBox("ゲームフラグの保存に失敗しました。"), flag_failed);
        EXPECT_EQ(file_bytes(dir.file("ttrk.flg")) == old_flags, flag_failed);
        EXPECT_EQ(file_bytes(dir.file("ttrk.flg")).size(), 4010u);
        EXPECT_TRUE(NoTempFiles());
    }
    pf::fs::set_replace_failure_after(-1);
    ASSERT_TRUE(m.ScanSlots());
    SaveSlotHeader h;
    ASSERT_TRUE(m.CopyHeader(4, h));
    EXPECT_STREQ(h.title, "old");
}

// The question comes before anything is written. The flag file is removed beforehand, so its
// absence after Cancel shows that a declined save does not write the flags either.
TEST_F(SaveData, OverwriteQuestionAndCommentDialog) {
    cTRKSaveData m;
    ASSERT_TRUE(Start(m));
    ASSERT_TRUE(SaveSlot(m, 2, "first"));
    std::filesystem::remove(dir.file("ttrk.flg"));
    const std::string before = file_bytes(SlotPath(2));
    answers = {pf::IDCANCEL};
    EXPECT_FALSE(SaveSlot(m, 2, "second"));
    EXPECT_TRUE(SawBox(OVERWRITE));
    EXPECT_EQ(file_bytes(SlotPath(2)), before);
    EXPECT_FALSE(dir.exists("ttrk.flg"));

    // Closed without OK: saved with an empty comment. A dialog that cannot open: no save.
    g_save_hooks.comment_dialog = [](pf::HWND, char* out, u32) {
        // Text is left in the buffer although the result is 0, to show that the result decides and
        // the buffer is not used.
        std::strcpy(out, "ignored");
        return 0;
    };
    answers = {pf::IDOK};
    ASSERT_TRUE(SaveSlot(m, 2, "second"));
    ASSERT_TRUE(m.ScanSlots());
    SaveSlotHeader h;
    ASSERT_TRUE(m.CopyHeader(2, h));
    EXPECT_STREQ(h.title, "second");
    EXPECT_STREQ(h.comment, "");
    g_save_hooks.comment_dialog = [](pf::HWND, char*, u32) { return -1; };
    // Slot 9 has never been used, so a file there could only come from this refused save.
    EXPECT_FALSE(SaveSlot(m, 9));
    EXPECT_FALSE(dir.exists("sdata/S00009.TRK"));
}

// Valid slots run from 0 to 199. Load and Save each show one message for a number outside that
// range, which makes two boxes per round.
TEST_F(SaveData, SlotNumbersOutsideTheTable) {
    cTRKSaveData m;
    ASSERT_TRUE(Start(m));
    ASSERT_TRUE(SaveSlot(m, 199));
    for (int slot : {-1, 200, 65535}) {
        SCOPED_TRACE(slot);
        boxes.clear();
        EXPECT_FALSE(m.Load(nullptr, 1, slot, nullptr));
        EXPECT_FALSE(SaveSlot(m, slot));
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_NE(boxes[0].find(CODE3), std::string::npos);
        // Start at 9 so that the sum of 0 proves all five outputs were written. A result of 1
        // means there is no date to give, and null outputs are accepted as well.
        i32 y = 9, mo = 9, d = 9, h = 9, mi = 9;
        EXPECT_EQ(m.GetSlotDate(slot, &y, &mo, &d, &h, &mi), 1);
        EXPECT_EQ(y + mo + d + h + mi, 0);
    }
    // Before any scan every slot reads as empty; a load of an empty slot shows code 3.
    cTRKSaveData fresh;
    // The file for slot 199 exists on disk by now, but this manager has not scanned yet and
    // therefore treats the slot as empty.
    ASSERT_TRUE(Start(fresh));
    boxes.clear();
    EXPECT_EQ(fresh.GetSlotDate(199, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_FALSE(fresh.Load(nullptr, 1, 199, nullptr));
    EXPECT_TRUE(SawBox(CODE3));
}

// A file too short to hold its header is still listed as used, with a zero date and a blank
// thumbnail. It therefore does not pass for a free slot, and loading it reports the damage.
TEST_F(SaveData, ScanListsUsedEmptyAndBrokenSlots) {
    cTRKSaveData m;
    ASSERT_TRUE(Start(m));
    ASSERT_TRUE(SaveSlot(m, 0, "used"));
    ASSERT_TRUE(SaveSlot(m, 1, "to be cut"));
    std::string cut = file_bytes(SlotPath(1));
    cut.resize(100);
    put_bytes(SlotPath(1), cut);
    ASSERT_TRUE(m.ScanSlots());
    SaveSlotHeader h;
    ASSERT_TRUE(m.CopyHeader(0, h));
    EXPECT_EQ(h.empty, 0);
    EXPECT_STREQ(h.title, "used");
    ASSERT_TRUE(m.CopyHeader(1, h));
    EXPECT_EQ(h.empty, 0);
    EXPECT_EQ(h.date.wYear, 0);
    EXPECT_EQ(h.thumbnail[0], 0);
    ASSERT_TRUE(m.CopyHeader(2, h));
    EXPECT_EQ(h.empty, 1);
    // An empty slot already has its path filled in, written with a backslash.
    EXPECT_STREQ(h.path, "sdata\\S00002.TRK");
    // The broken one fails to load.
    answers = {pf::IDOK, pf::IDCANCEL};
    EXPECT_FALSE(m.Load(nullptr, 1, 1, nullptr));
    EXPECT_TRUE(SawBox(CODE5));
}

// The result is true for No as well as Yes, so it does not tell whether the slot was deleted.
// After Yes the slot reads as empty without a new scan.
TEST_F(SaveData, DeleteWithConfirm) {
    cTRKSaveData m;
    ASSERT_TRUE(Start(m));
    ASSERT_TRUE(SaveSlot(m, 5));
    ASSERT_TRUE(m.ScanSlots());
    answers = {pf::IDNO};
    EXPECT_TRUE(m.DeleteWithConfirm(nullptr, 5));
    EXPECT_TRUE(dir.exists("sdata/S00005.TRK"));
    answers = {pf::IDYES};
    EXPECT_TRUE(m.DeleteWithConfirm(nullptr, 5));
    EXPECT_FALSE(dir.exists("sdata/S00005.TRK"));
    EXPECT_EQ(m.GetSlotDate(5, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
}

// The text is 82 bytes of which 62 are kept: "ab" and 30 two-byte characters. A 63rd byte would be
// the first half of the next character.
TEST(SaveTitle, LongTitlesAreCutAtACharacterBoundary) {
    std::string text;
    text += "ab";
    for (int i = 0; i < 40; ++i) text += "\xB2\xE2";  // 2 + 80 bytes
    save_title_set(reinterpret_cast<const u8*>(text.data()), reinterpret_cast<const u8*>(text.data() + text.size()));
    EXPECT_EQ(std::strlen(g_save_title), 62u);
    // A first byte whose second half is missing is dropped even though the text is short enough to
    // fit.
    const std::string half = "x\xB2";
    save_title_set(reinterpret_cast<const u8*>(half.data()), reinterpret_cast<const u8*>(half.data() + 2));
    EXPECT_STREQ(g_save_title, "x");
    save_title_reset();
    EXPECT_STREQ(g_save_title, "\xA5\xBF\xA5\xA4\xA5\xC8\xA5\xEB\xCE\xB4\xB6\xA8");
}

}  // namespace
