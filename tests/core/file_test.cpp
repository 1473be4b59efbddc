/*
 * Reads plain files, packed files and archive entries through cFile and compares them with bytes
 * generated here. The inputs are made with the tools' own encoder and archive builder, so writer
 * and reader are checked against each other. A load returns the number of unpacked bytes, and 0
 * stands for any failure as well as for an empty file. Paths are relative to a temporary folder
 * that the fixture makes current, and the archive tests build on the same fixture.
 */
#include "core/file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "core/pac_archive.h"
#include "tests/support/temp_dir.h"
#include "tools/lib/file_io.h"
#include "tools/lib/lzs.h"
#include "tools/lib/pac.h"

namespace {

// Repeatable noise: the same size and seed give the same bytes on every run. The top byte of the
// state is used because the low bits of such a generator repeat after a short period.
std::vector<u8> pattern(std::size_t size, u32 seed = 1) {
    std::vector<u8> v(size);
    u32 x = seed;
    for (auto& b : v) {
        x = x * 1103515245u + 12345u;
        b = static_cast<u8>(x >> 24);
    }
    return v;
}

// Built from iterators, not from a C string, so zero bytes in the data are kept.
std::string as_string(const std::vector<u8>& v) { return std::string(v.begin(), v.end()); }

class FileReader : public ::testing::Test {
protected:
    trk_test::TempDir dir;
    // Must stay below dir, since members are initialised in order and this one uses its path.
    trk_test::ScopedCwd cwd{dir.path()};

    void put(const std::string& relative, const std::vector<u8>& bytes) { dir.write(relative, as_string(bytes)); }
};

TEST_F(FileReader, LoadsPlainAndPackedFiles) {
    std::vector<u8> text(5000);
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = "the quick brown fox "[i % 20];
    // Written as Data/Tak, while the next file goes to data. Where case matters these are two
    // folders, so the lookup may not settle for the one that matches exactly but has no Tak in it.
    put("Data/Tak/T00001.BIN", trk_tools::lzs_encode(text));
    dir.write("data/plain.bin", "LZ but not packed");

    std::vector<u8> out(8000, 0);
    cFile file;
    // The result is the unpacked length, 5000, and not the size of the file on disk.
    EXPECT_EQ(file.LoadFile("data\\tak\\t00001.bin", out.data(), static_cast<u32>(out.size())), text.size());
    EXPECT_TRUE(std::equal(text.begin(), text.end(), out.begin()));
    // A file that begins with LZ but is not packed comes back unchanged, all 17 bytes of it.
    EXPECT_EQ(file.LoadFile("DATA\\PLAIN.BIN", out.data(), static_cast<u32>(out.size())), 17u);
    EXPECT_EQ(std::string(out.begin(), out.begin() + 17), "LZ but not packed");
}

TEST_F(FileReader, MissingEmptyAndDirectoryGiveZero) {
    dir.write("empty.bin", "");
    std::filesystem::create_directories(dir.file("folder.bin"));
    u8 out[16];
    cFile file;
    for (const char* path : {"missing.bin", "empty.bin", "folder.bin"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(file.LoadFile(path, out, sizeof(out)), 0u);
        EXPECT_EQ(get_file_size(path), 0u);
    }
    EXPECT_FALSE(file_exists("missing.bin"));
    EXPECT_FALSE(file_exists("folder.bin"));
    // An empty file also reports size 0, so only file_exists tells it from a missing one.
    EXPECT_TRUE(file_exists("EMPTY.BIN"));
    pf::FILETIME none = get_file_time("missing.bin");
    EXPECT_EQ(none.dwLowDateTime | none.dwHighDateTime, 0u);
    pf::FILETIME some = get_file_time("empty.bin");
    // A FILETIME counts 100-nanosecond steps from 1601, so the high half is nonzero for any
    // present-day file.
    EXPECT_NE(some.dwHighDateTime, 0u);
}

TEST_F(FileReader, ResultThatDoesNotFitFailsAndLeavesTheBufferUntouched) {
    put("plain.bin", pattern(100));
    put("packed.bin", trk_tools::lzs_encode(std::vector<u8>(100, 'x')));
    // The filler shows whether a failed load wrote anything, even a part.
    std::vector<u8> out(99, 0xCC);
    cFile file;
    EXPECT_EQ(file.LoadFile("plain.bin", out.data(), 99), 0u);
    // The unpacked length decides, 100 bytes against room for 99. The check has to come before any
    // output is written.
    EXPECT_EQ(file.LoadFile("packed.bin", out.data(), 99), 0u);
    EXPECT_EQ(out, std::vector<u8>(99, 0xCC));
    std::vector<u8> fits(100);
    // An exact fit is accepted.
    EXPECT_EQ(file.LoadFile("packed.bin", fits.data(), 100), 100u);
}

TEST_F(FileReader, StretchesAtAnOffset) {
    std::vector<u8> data = pattern(1000);
    put("f.bin", data);
    std::vector<u8> out(1000, 0xCC);
    cFile file;
    // The arguments after the buffer are its capacity, the offset and the length.
    EXPECT_EQ(file.LoadFileAt("f.bin", out.data(), 1000, 100, 50), 50u);
    EXPECT_TRUE(std::equal(data.begin() + 100, data.begin() + 150, out.begin()));
    // Size 0 reads to the end of the file, not a whole file's size from the offset.
    EXPECT_EQ(file.LoadFileAt("f.bin", out.data(), 1000, 600, 0), 400u);
    EXPECT_TRUE(std::equal(data.begin() + 600, data.end(), out.begin()));
    // A stretch past the end is a short read, which fails without touching the buffer.
    std::fill(out.begin(), out.end(), 0xCC);
    // 900 + 200 goes past the 1000 bytes of the file. The call gives 0, not the 100 bytes that are
    // there.
    EXPECT_EQ(file.LoadFileAt("f.bin", out.data(), 1000, 900, 200), 0u);
    // An offset right at the end leaves nothing to read, which also counts as 0.
    EXPECT_EQ(file.LoadFileAt("f.bin", out.data(), 1000, 1000, 0), 0u);
    EXPECT_EQ(out, std::vector<u8>(1000, 0xCC));
}

TEST_F(FileReader, EveryReadModeGivesTheSameBytes) {
    std::vector<u8> data = pattern(100000);
    put("big.bin", data);
    cFile probe;
    // With the first argument 1, a piece size of 100 becomes 1024; with 0 it stays as given.
    probe.SetChunkRead(1, 100);
    EXPECT_EQ(probe.PieceSize(), 1024u);
    probe.SetChunkRead(0, 100);
    EXPECT_EQ(probe.PieceSize(), 100u);

    struct Mode { u8 overlapped; u8 chunked; u32 piece; };
    // None of the piece sizes divides 100000, so the last piece is a short one: 1696 bytes after
    // three of 32768, or 672 after 97 of 1024.
    const Mode modes[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 32768}, {1, 1, 32768}, {0, 1, 100}, {1, 1, 65536}};
    for (const Mode& m : modes) {
        SCOPED_TRACE(testing::Message() << int(m.overlapped) << int(m.chunked) << " " << m.piece);
        cFile file;
        file.SetOverlapped(m.overlapped);
        EXPECT_EQ(file.IsOverlapped(), m.overlapped != 0);
        file.SetChunkRead(m.chunked, m.piece);
        std::vector<u8> out(data.size());
        ASSERT_EQ(file.LoadFile("big.bin", out.data(), static_cast<u32>(out.size())), data.size());
        EXPECT_EQ(out, data);
    }
}

// Adds an archive with two plain entries and a packed one, opened through the prefix "pac\\snd.",
// which stands for both the snd.pac and the snd.hed file.
class PacFile : public FileReader {
protected:
    std::vector<u8> voice_ = pattern(3000, 5);
    std::vector<u8> music_ = pattern(70000, 6);
    std::vector<u8> script_ = std::vector<u8>(20000, 'S');
    cPacInfo pac_;

    void SetUp() override {
        trk_tools::PacBuilder builder;
        ASSERT_TRUE(builder.Add("00042.OGG", voice_));
        ASSERT_TRUE(builder.Add("S00001.WMA", music_));
        ASSERT_TRUE(builder.Add("T00001.BIN", script_, true));
        // An arbitrary number that differs from the entry's real size, so the test can tell that
        // it is carried through and not computed.
        builder.items()[0].decoded_length = 123456;
        ASSERT_TRUE(builder.Write(dir.file("Pac/snd.")));
        ASSERT_TRUE(cPacReader::SetPacInfo(&pac_, "pac\\snd."));
    }
};

TEST_F(PacFile, EntriesByName) {
    cFile file;
    EXPECT_EQ(file.GetPacDataSize(&pac_, "S00001.WMA"), music_.size());
    // Entry names are compared with their case, unlike the names of files on disk.
    EXPECT_EQ(file.GetPacDataSize(&pac_, "s00001.wma"), 0u);
    EXPECT_LT(file.GetPacDataSize(&pac_, "T00001.BIN"), script_.size());  // the packed size

    cPacEntry voice = file.GetPacEntry(&pac_, "00042.OGG");
    EXPECT_STREQ(voice.name, "00042.OGG");
    EXPECT_EQ(voice.offset, 16u);  // absolute: the first entry starts after the header
    EXPECT_EQ(voice.size, voice_.size());
    EXPECT_EQ(voice.decoded_length, 123456u);
    cPacEntry music = file.GetPacEntry(&pac_, "S00001.WMA");
    EXPECT_EQ(music.offset, 16u + voice_.size());
    cPacEntry none = file.GetPacEntry(&pac_, "NOPE");
    EXPECT_EQ(none.name[0], 0);
    EXPECT_EQ(none.size, 0u);

    std::vector<u8> out(70000);
    EXPECT_EQ(file.LoadPacData(&pac_, "S00001.WMA", out.data(), 70000), 70000u);
    EXPECT_EQ(out, music_);
    // Loading a packed entry gives its unpacked length, though GetPacDataSize reports the packed
    // one.
    EXPECT_EQ(file.LoadPacData(&pac_, "T00001.BIN", out.data(), 70000), script_.size());
    EXPECT_TRUE(std::equal(script_.begin(), script_.end(), out.begin()));
    // One byte too little room fails, as it does for plain files.
    EXPECT_EQ(file.LoadPacData(&pac_, "S00001.WMA", out.data(), 69999), 0u);

    u32 size = 0, offset = 0;
    ASSERT_TRUE(file.OpenPacEntry(&pac_, "00042.OGG", &size, &offset));
    // This offset does not include the 16-byte header that GetPacEntry counts in. ReadPacData
    // takes it as it is.
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(file.ReadPacData(out.data(), 70000, offset, size), voice_.size());
    file.Close();

    cPacInfo closed;
    // A cPacInfo that was never filled has no archive to open, and the call fails.
    EXPECT_FALSE(file.OpenPacEntry(&closed, "00042.OGG", &size, &offset));
    EXPECT_EQ(file.GetPacDataSize(nullptr, "00042.OGG"), 0u);
}

TEST_F(PacFile, TempFileHoldsTheDecodedBytes) {
    cFile file;
    ASSERT_TRUE(file.WriteTempFile(&pac_, "S00001.WMA", "temp_snd.tmp"));
    EXPECT_EQ(dir.read("temp_snd.tmp"), as_string(music_));
    // A packed entry is written unpacked, over the older file.
    ASSERT_TRUE(file.WriteTempFile(&pac_, "T00001.BIN", "temp_snd.tmp"));
    // The new content is 20000 bytes and the old was 70000, so a file that was not cut would show
    // its old tail here.
    EXPECT_EQ(dir.read("temp_snd.tmp"), as_string(script_));
    EXPECT_FALSE(file.WriteTempFile(&pac_, "MISSING", "other.tmp"));
    // The entry is looked up before the file is created, so a missing one leaves no empty file
    // behind.
    EXPECT_FALSE(dir.exists("other.tmp"));
}

TEST_F(PacFile, SetPacInfoWithWholePaths) {
    cFile file;
    cPacInfo pac;
    // Takes both full paths where the static cPacReader call in the fixture takes a prefix.
    EXPECT_TRUE(file.SetPacInfo(&pac, "pac\\snd.pac", "pac\\snd.hed"));
    EXPECT_EQ(pac.count, 3);
    EXPECT_STREQ(pac.data_path, "pac\\snd.pac");
    EXPECT_FALSE(file.SetPacInfo(&pac, nullptr, "pac\\snd.hed"));
    EXPECT_TRUE(file.FreePacInfo(&pac));
    // Freeing releases the entry list, so the structure can no longer be used for lookups until it
    // is filled again.
    EXPECT_FALSE(pac.entries);
}

}  // namespace
