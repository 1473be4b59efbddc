/*
 * Checks the Win32-style file calls against a real temporary folder on a case-sensitive host. Each
 * test gets a fresh folder as its current directory, creates files under host names, then opens
 * them with backslashes, other letter case or GBK bytes. Results are compared with the host path,
 * the file content and the last error code. Path resolution is tested by itself first; the open,
 * read, seek, delete and create tests then rely on it.
 */
#include "platform/os/file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/os/event.h"
#include "platform/os/path.h"
#include "platform/os/system.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace pf;

// Opens with share mode 0, which Windows treats as exclusive; the sharing test depends on that to
// show the mode is ignored.
HANDLE open_read(const char* path, DWORD flags = FILE_ATTRIBUTE_NORMAL) {
    return CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, flags, nullptr);
}

class FileLayer : public ::testing::Test {
protected:
    // Declared before cwd because members are destroyed in reverse order: the working directory
    // guard goes first, then the folder it points into.
    trk_test::TempDir dir;
    trk_test::ScopedCwd cwd{dir.path()};
};

TEST_F(FileLayer, PathsResolveWithoutRegardToCase) {
    dir.write("PAC/TAK.HED", "x");
    dir.write("Data/Vis/v00001.ext", "x");
    dir.write("data/vis/v00002.ext", "x");
    struct Case { const char* engine; const char* host; };
    // Data/Vis and data/vis both exist, each with one file, so a resolver that settles on the
    // first matching folder fails some rows. For data\VIS\V00001.EXT the exact match "data" leads
    // nowhere, and the search has to go back to "Data".
    const Case cases[] = {
        {"pac\\tak.hed", "PAC/TAK.HED"},
        {"PAC\\TAK.HED", "PAC/TAK.HED"},
        // An exact spelling wins over a case variant, component by component.
        {"data\\vis\\v00002.ext", "data/vis/v00002.ext"},
        {"DATA\\VIS\\V00001.EXT", "Data/Vis/v00001.ext"},
        // Missing parts keep their spelling under the folders that exist.
        {"pac\\new.bin", "PAC/new.bin"},
        {"nothing\\here.bin", "nothing/here.bin"},
        {".\\pac\\tak.hed", "./PAC/TAK.HED"},
        // Two variants of one folder: the one that holds the rest of the path.
        {"data\\VIS\\V00001.EXT", "Data/Vis/v00001.ext"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engine);
        EXPECT_EQ(fs::native_path(c.engine), c.host);
    }
    // Mixes host slashes in the prefix with backslashes in the tail; the prefix must come back
    // unchanged.
    std::string absolute = dir.path() + "\\pac\\tak.hed";
    EXPECT_EQ(fs::native_path(absolute.c_str()), dir.path() + "/PAC/TAK.HED");
}

// Absolute paths made from the current directory work in any folder: one GBK cannot spell or
// longer than a Windows path; what the engine adds after it stays GBK.
TEST_F(FileLayer, TheCurrentDirectoryWorksWhateverItsName) {
    // Three parts of 100 characters and two slashes make 302 characters, above the 260 of
    // MAX_PATH.
    const std::string deep = std::string(100, 'd') + "/" + std::string(100, 'e') + "/" + std::string(100, 'f');
    const char* const names[] = {"plain", "游戏", "café", "spöl", "게임", "🎮", deep.c_str()};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        dir.write(std::string(name) + "/movie/m00001.mpg", "x");
        dir.write(std::string(name) + "/中文/a.txt", "x");
        trk_test::ScopedCwd inside(dir.file(name));
        // With a zero size the call returns the room needed, terminator included; the second call
        // returns the length without it, hence size - 1.
        const DWORD size = GetCurrentDirectoryA(0, nullptr);
        ASSERT_GT(size, 1u);
        std::string engine(size, '\0');
        ASSERT_EQ(GetCurrentDirectoryA(size, engine.data()), size - 1);
        engine.resize(size - 1);
        EXPECT_EQ(fs::native_path((engine + "\\movie\\m00001.mpg").c_str()), dir.file(name) + "/movie/m00001.mpg");
        // The escaped bytes are 中文 in GBK. They follow a prefix that may hold characters GBK
        // lacks, so prefix and tail have to be told apart when decoded.
        EXPECT_EQ(fs::native_path((engine + "\\\xD6\xD0\xCE\xC4\\a.txt").c_str()), dir.file(name) + "/中文/a.txt");
        HANDLE h = open_read((engine + "\\movie\\m00001.mpg").c_str());
        EXPECT_NE(h, INVALID_HANDLE_VALUE);
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
}

TEST_F(FileLayer, GbkPathBytesBecomeUtf8) {
    // "中文" in GBK; the second name's trail byte is 0x5C, which must not split the path.
    dir.write("中文/a.txt", "x");
    EXPECT_EQ(fs::native_path("\xD6\xD0\xCE\xC4\\A.TXT"), "中文/a.txt");
    std::string trail = fs::native_path("\x81\x5C.txt");
    // The two GBK bytes form one character of three UTF-8 bytes, and ".txt" adds four, so the size
    // is 7. A split at 0x5C would put a slash in the result.
    EXPECT_EQ(trail.find('/'), std::string::npos);
    EXPECT_EQ(trail.size(), 3u + 4u);
}

TEST_F(FileLayer, OpenFailsForMissingFilesAndDirectories) {
    // A folder takes the file's name, so the opens below meet a directory where a file is
    // expected.
    std::filesystem::create_directories(dir.file("pac/tak.hed"));
    // Clears any error left by earlier calls, so the code checked next comes from this open.
    SetLastError(0);
    EXPECT_EQ(open_read("pac\\missing.hed"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(open_read("pac\\tak.hed"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // CREATE_ALWAYS replaces files, but must leave a directory of that name in place.
    EXPECT_EQ(CreateFileA("PAC\\TAK.HED", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("pac/tak.hed")));
    // The parent folder is missing here, which is reported as a missing path and not as a missing
    // file.
    EXPECT_EQ(CreateFileA("no\\such\\a.bin", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                          nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(FileLayer, WriteThenReadBackWithSharingIgnored) {
    std::filesystem::create_directories(dir.file("Save"));
    // The folder is "Save" but the call says "save". Reading the data back from Save/slot.dat
    // shows that the existing folder was used and no second one made.
    HANDLE w = CreateFileA("save\\slot.dat", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(w, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    EXPECT_TRUE(WriteFile(w, "0123456789", 10, &n, nullptr));
    EXPECT_EQ(n, 10u);
    EXPECT_TRUE(CloseHandle(w));
    EXPECT_EQ(dir.read("Save/slot.dat"), "0123456789");

    // Share mode 0 twice: both opens succeed.
    HANDLE a = open_read("SAVE\\SLOT.DAT");
    HANDLE b = open_read("save\\slot.dat", FILE_FLAG_RANDOM_ACCESS | FILE_FLAG_SEQUENTIAL_SCAN);
    ASSERT_NE(a, INVALID_HANDLE_VALUE);
    ASSERT_NE(b, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileSize(a, nullptr), 10u);

    char buf[16] = {};
    // The reads move the file position: from 4 to 8, then to 10 with just two bytes left, and at
    // the end a read succeeds with a count of 0.
    EXPECT_EQ(SetFilePointer(a, 4, nullptr, FILE_BEGIN), 4u);
    EXPECT_TRUE(ReadFile(a, buf, 4, &n, nullptr));
    EXPECT_EQ(std::string(buf, n), "4567");
    EXPECT_TRUE(ReadFile(a, buf, 16, &n, nullptr));  // short read at the end is not an error
    EXPECT_EQ(std::string(buf, n), "89");
    EXPECT_TRUE(ReadFile(a, buf, 16, &n, nullptr));
    EXPECT_EQ(n, 0u);
    // Three back from the end of 10 bytes is 7. From there -20 would land before the start, so the
    // seek fails.
    EXPECT_EQ(SetFilePointer(a, -3, nullptr, FILE_END), 7u);
    EXPECT_EQ(SetFilePointer(a, -20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);

    // No write access through a read handle.
    EXPECT_FALSE(WriteFile(a, "x", 1, &n, nullptr));
    EXPECT_TRUE(CloseHandle(a));
    EXPECT_TRUE(CloseHandle(b));
}

TEST_F(FileLayer, OverlappedReadCompletesAtOnceAndSignalsItsEvent) {
    dir.write("data.bin", "abcdefghij");
    HANDLE f = open_read("DATA.BIN", FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    // Manual reset and initially signalled, so it must be reset before each read; otherwise the
    // waits would pass even if ReadFile signalled nothing.
    HANDLE event = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    ASSERT_NE(event, nullptr);

    char buf[8] = {};
    OVERLAPPED ov{};
    ov.Offset = 6;
    ov.hEvent = event;
    ResetEvent(event);
    // A value no read here can produce, so the length must come from GetOverlappedResult. Reading
    // 8 bytes at offset 6 of a 10-byte file gives 4.
    DWORD n = 99;
    EXPECT_TRUE(ReadFile(f, buf, 8, nullptr, &ov));
    EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(GetOverlappedResult(f, &ov, &n, TRUE));
    EXPECT_EQ(std::string(buf, n), "ghij");

    // At the end of the file the read fails with end-of-file, and still signals.
    ov = OVERLAPPED{};
    // Offset 10 equals the file size. Unlike the plain reads above, which succeed with 0 bytes, an
    // overlapped read here fails.
    ov.Offset = 10;
    ov.hEvent = event;
    ResetEvent(event);
    EXPECT_FALSE(ReadFile(f, buf, 8, nullptr, &ov));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_FALSE(GetOverlappedResult(f, &ov, &n, TRUE));
    EXPECT_EQ(GetLastError(), ERROR_HANDLE_EOF);
    EXPECT_EQ(n, 0u);

    CloseHandle(event);
    CloseHandle(f);
}

TEST_F(FileLayer, FileTimeDeleteAndCreateDirectory) {
    dir.write("Old.bin", "x");
    // Leaves the access time alone and sets the modification time to a second count plus 500 ns,
    // which tests the part below a second.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 500}};
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.file("Old.bin").c_str(), times, 0), 0);
    HANDLE f = open_read("old.bin");
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    FILETIME write{};
    EXPECT_TRUE(GetFileTime(f, nullptr, nullptr, &write));
    unsigned long long ticks = (static_cast<unsigned long long>(write.dwHighDateTime) << 32) | write.dwLowDateTime;
    // FILETIME counts 100 ns ticks from 1601, and 11644473600 seconds lie between 1601 and 1970.
    // The 500 ns make the final 5 ticks.
    EXPECT_EQ(ticks, (1000000000ULL + 11644473600ULL) * 10000000ULL + 5);
    CloseHandle(f);

    EXPECT_TRUE(DeleteFileA("OLD.BIN"));
    EXPECT_FALSE(dir.exists("Old.bin"));
    EXPECT_FALSE(DeleteFileA("old.bin"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    EXPECT_TRUE(CreateDirectoryA("Saves", nullptr));
    // Differs from the existing folder by case alone, so it counts as the same name.
    EXPECT_FALSE(CreateDirectoryA("saves", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(DeleteFileA("saves"));
    EXPECT_FALSE(CreateDirectoryA("no\\such\\parent", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(FileLayer, InvalidHandlesAreRefused) {
    char buf[4];
    // Starts nonzero to show that a failed read sets the count to 0.
    DWORD n = 7;
    EXPECT_FALSE(ReadFile(INVALID_HANDLE_VALUE, buf, 4, &n, nullptr));
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(GetFileSize(nullptr, nullptr), INVALID_FILE_SIZE);
    // A live handle of another kind, so the refusal has to come from its type and not from the
    // handle being unknown.
    HANDLE event = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    EXPECT_FALSE(ReadFile(event, buf, 4, &n, nullptr));  // not a file
    CloseHandle(event);
}

}  // namespace
