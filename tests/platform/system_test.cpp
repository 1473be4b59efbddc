/*
 * Compares the Windows-style system calls with what the host reports: local time with the C
 * library, the current directory with std::filesystem, and the drive type with a file-system probe
 * supplied by the test. The version numbers are fixed values. The probe outlasts the call that
 * sets it, so the drive test must set it back to null before it asks about the real file system.
 */
#include "platform/os/system.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <filesystem>

#include "platform/os/drive.h"
#include "tests/support/temp_dir.h"

TEST(System, LocalTimeMatchesTheCalendar) {
    // time() reads a coarser clock, so the bounds come from the same clock GetLocalTime reads.
    timespec before{}, after{};
    clock_gettime(CLOCK_REALTIME, &before);
    pf::SYSTEMTIME now{};
    pf::GetLocalTime(&now);
    clock_gettime(CLOCK_REALTIME, &after);
    bool matched = false;
    // The second can tick over between the two clock readings, so each second in the bracket is
    // tried: readings of 99.9 and 100.1 allow 99 or 100. tm_year counts from 1900 and tm_mon from
    // 0, hence the offsets.
    for (std::time_t t = before.tv_sec; t <= after.tv_sec && !matched; ++t) {
        std::tm local{};
        localtime_r(&t, &local);
        matched = now.wYear == local.tm_year + 1900 && now.wMonth == local.tm_mon + 1 &&
                  now.wDay == local.tm_mday && now.wDayOfWeek == local.tm_wday && now.wHour == local.tm_hour &&
                  now.wMinute == local.tm_min && now.wSecond == local.tm_sec;
    }
    EXPECT_TRUE(matched);
    EXPECT_LT(now.wMilliseconds, 1000);
}

TEST(System, VersionIsFiveOneWhenTheSizeIsSet) {
    pf::OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof(info);
    ASSERT_TRUE(pf::GetVersionExA(&info));
    EXPECT_EQ(info.dwMajorVersion, 5u);
    EXPECT_EQ(info.dwMinorVersion, 1u);
    // The caller has to fill in the size field first; with 0 the call is refused.
    info.dwOSVersionInfoSize = 0;
    EXPECT_FALSE(pf::GetVersionExA(&info));
}

TEST(System, CurrentDirectoryWithWindowsBufferRules) {
    trk_test::TempDir dir;
    std::filesystem::create_directory(dir.file("游戏"));
    trk_test::ScopedCwd cwd(dir.file("游戏"));
    // The engine sees GBK bytes: "游戏" is D3 CE CF B7.
    const std::string expected = std::filesystem::current_path().parent_path().string() + "/\xD3\xCE\xCF\xB7";
    const pf::DWORD length = static_cast<pf::DWORD>(expected.size());

    // Two kinds of result share the return value: a buffer that is too small gives the size needed
    // with the terminating zero, length + 1, and success gives the length without it.
    EXPECT_EQ(pf::GetCurrentDirectoryA(0, nullptr), length + 1);
    char small[4] = "abc";
    EXPECT_EQ(pf::GetCurrentDirectoryA(sizeof(small), small), length + 1);
    EXPECT_STREQ(small, "abc");  // untouched
    // The string ends up with length + 1 bytes, just enough for the path and its zero. The filler
    // holds no zero, so c_str() below stops at the right place only if the call wrote one.
    std::string exact(length, '\x7F');
    exact.push_back('\x7F');
    EXPECT_EQ(pf::GetCurrentDirectoryA(length, exact.data()), length + 1);  // no room for the zero
    EXPECT_EQ(pf::GetCurrentDirectoryA(length + 1, exact.data()), length);
    EXPECT_EQ(std::string(exact.c_str()), expected);
}

TEST(Drive, TypeFollowsTheFileSystemOfTheCurrentDirectory) {
    struct Case { std::int64_t fs_type; bool known; pf::UINT drive; };
    const Case cases[] = {
        {pf::FS_TYPE_ISO9660, true, pf::DRIVE_CDROM},
        {pf::FS_TYPE_UDF, true, pf::DRIVE_CDROM},
        {0xEF53, true, pf::DRIVE_FIXED},  // ext4
        {0x01021994, true, pf::DRIVE_FIXED},  // tmpfs
        {0, false, pf::DRIVE_NO_ROOT_DIR},
    };
    std::string asked;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fs_type);
        // The lambda refers to the loop variable and to asked, so it must not be called once they
        // are gone. Each pass replaces it and the null after the loop drops the last one.
        pf::drive::set_fs_type_probe([&](const std::string& path, std::int64_t& type) {
            asked = path;
            type = c.fs_type;
            return c.known;
        });
        // The root the engine builds from the current directory's first byte.
        EXPECT_EQ(pf::GetDriveTypeA("/:\\"), c.drive);
        // The odd root string is not passed on: the probe is asked about the current directory.
        EXPECT_EQ(asked, ".");
    }
    pf::drive::set_fs_type_probe(nullptr);
    EXPECT_EQ(pf::GetDriveTypeA(nullptr), pf::DRIVE_FIXED);  // the build tree is not on a CD
    EXPECT_EQ(pf::GetDriveTypeA("no\\such\\folder"), pf::DRIVE_NO_ROOT_DIR);
}
