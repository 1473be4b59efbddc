#include "platform/os/atomic_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_dir.h"

TEST(AtomicFile, ReplacesWholeFile) {
    trk_test::TempDir dir;
    dir.write("a.ini", "old contents");
    std::string bytes = "new";
    ASSERT_TRUE(pf::fs::replace_file_atomic(dir.file("a.ini"), bytes.data(), bytes.size()));
    EXPECT_EQ(dir.read("a.ini"), "new");
}

int files_in(const std::string& folder) {
    int files = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(folder)) ++files;
    return files;
}

// A write that stops half way, and a rename that fails (the name is taken by a folder): each is
// reported, keeps what was there and leaves no temporary file behind.
TEST(AtomicFile, FailedWriteOrRenameKeepsTheOldAndLeavesNoTemporary) {
    {
        trk_test::TempDir dir;
        dir.write("a.ini", "old contents");
        pf::fs::set_replace_failure_after(2);
        std::string bytes = "new contents";
        EXPECT_FALSE(pf::fs::replace_file_atomic(dir.file("a.ini"), bytes.data(), bytes.size()));
        pf::fs::set_replace_failure_after(-1);
        EXPECT_EQ(dir.read("a.ini"), "old contents");
        EXPECT_EQ(files_in(dir.path()), 1);
    }
    {
        trk_test::TempDir dir;
        std::filesystem::create_directories(dir.file("a.ini/inside"));
        std::string bytes = "new contents";
        EXPECT_FALSE(pf::fs::replace_file_atomic(dir.file("a.ini"), bytes.data(), bytes.size()));
        EXPECT_TRUE(std::filesystem::is_directory(dir.file("a.ini/inside")));
        EXPECT_EQ(files_in(dir.path()), 1);
    }
}

TEST(AtomicFile, MissingFolderFails) {
    trk_test::TempDir dir;
    EXPECT_FALSE(pf::fs::replace_file_atomic(dir.file("no/such/file"), "x", 1));
}
