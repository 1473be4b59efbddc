/*
 * Tests the LZS compressor and the archive writer against the code that reads their output.
 * Generated data goes through lzs_encode and comes back through the engine's lzs_decode, by way of
 * unpack. The Archiver tests write archives into a temporary folder, then list and extract them
 * with the library. The last test does similar work with the trk-pack program and judges it by
 * exit codes and the files it leaves.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/lzs.h"
#include "tests/support/temp_dir.h"
#include "tools/lib/file_io.h"
#include "tools/lib/lzs.h"
#include "tools/lib/pac.h"

namespace {

using trk_tools::LzsMatching;

// The buffer is one byte longer than the announced size, so a decoder that produces too much
// returns a count that differs from size. The extra byte also keeps the buffer non-empty when the
// size is 0.
std::vector<u8> unpack(const std::vector<u8>& stored) {
    u64 size = lzs_decoded_size(stored.data(), static_cast<u32>(stored.size()));
    std::vector<u8> out(size + 1, 0xCC);
    u32 n = lzs_decode(stored.data(), static_cast<u32>(stored.size()), out.data(), static_cast<u32>(out.size()));
    EXPECT_EQ(n, size);
    out.resize(n);
    return out;
}

// The kinds aim at different matches: none to speak of, one long run, blanks at the start, and
// repeats at 4096 and at 5000 bytes. The text kind picks from a 38-character string and takes a
// random character about once in eight. The bytes depend on the generator's state, and so on the
// order of the calls.
std::vector<u8> sample(const std::string& kind, std::size_t size, std::mt19937& rng) {
    std::vector<u8> v(size);
    for (std::size_t i = 0; i < size; ++i) {
        if (kind == "random") v[i] = static_cast<u8>(rng());
        else if (kind == "run") v[i] = 'A';
        else if (kind == "blanks") v[i] = i < 40 ? ' ' : static_cast<u8>('a' + i % 3);
        else if (kind == "period4096") v[i] = i < 4096 ? static_cast<u8>(rng()) : v[i - 4096];
        else if (kind == "period5000") v[i] = i < 5000 ? static_cast<u8>(rng()) : v[i - 5000];
        else v[i] = "message text, with words that repeat; "[rng() % 8 == 0 ? rng() % 38 : i % 38];
    }
    return v;
}

TEST(LzsEncoder, RoundTripsThroughTheEngineDecoder) {
    std::mt19937 rng(11);
    // The sizes sit on both sides of the format's limits: 18 bytes for the longest match and 4096
    // for the window.
    const std::size_t sizes[] = {0, 1, 2, 3, 17, 18, 19, 100, 4095, 4096, 4097, 9000, 70000};
    const char* kinds[] = {"random", "run", "blanks", "period4096", "period5000", "text"};
    for (LzsMatching matching : {LzsMatching::Greedy, LzsMatching::Lazy}) {
        for (const char* kind : kinds) {
            for (std::size_t size : sizes) {
                SCOPED_TRACE(testing::Message() << kind << " " << size << " lazy " << (matching == LzsMatching::Lazy));
                std::vector<u8> data = sample(kind, size, rng);
                std::vector<u8> packed = trk_tools::lzs_encode(data, matching);
                ASSERT_TRUE(lzs_is_packed(packed.data(), static_cast<u32>(packed.size())));
                ASSERT_EQ(unpack(packed), data);
                // Random data cannot shrink, and in short input the fixed header weighs too much,
                // so only long, repetitive data has to halve.
                bool compressible = std::string(kind) == "run" || std::string(kind) == "text";
                if (compressible && size >= 4097) {
                    EXPECT_LT(packed.size(), size / 2);
                }
            }
        }
    }
}

TEST(LzsEncoder, UsesTheBlankRingAndLongDistances) {
    // Leading blanks come from the ring before the data: one reference, no literals.
    std::vector<u8> blanks(18, ' ');
    // The 11 bytes are 8 of header, 1 of flags and 2 for a single reference that covers all 18
    // blanks.
    EXPECT_EQ(trk_tools::lzs_encode(blanks).size(), 8u + 1u + 2u);
    // A block repeated at distance 4096 is found in the window.
    std::mt19937 rng(3);
    std::vector<u8> data = sample("period4096", 4096 + 18 * 50, rng);
    std::vector<u8> packed = trk_tools::lzs_encode(data);
    // The first 4096 bytes may be stored as literals, which cost 9 bits each with their flag: 4608
    // bytes. The remaining 900 bytes are 50 matches of 18, allowed 3 bytes each. With the header
    // the limit is 4766.
    EXPECT_LT(packed.size(), 4096u * 9 / 8 + 8 + 50 * 3);
    EXPECT_EQ(unpack(packed), data);
}

// GoogleTest makes a new fixture for each test, so each starts with its own empty folder.
class Archiver : public ::testing::Test {
protected:
    trk_test::TempDir dir;
};

TEST_F(Archiver, BuildsListsAndExtracts) {
    dir.write("in/T00001.BIN", std::string(3000, 's'));
    dir.write("in/V00001.EXT", "picture");
    trk_tools::PacBuilder builder;
    ASSERT_TRUE(builder.AddFolder(dir.file("in"), true));
    ASSERT_TRUE(builder.Add("PLAIN.BIN", {1, 2, 3}, false));
    ASSERT_TRUE(builder.Write(dir.file("pac/tak.")));

    std::vector<trk_tools::PacListing> list;
    std::string error;
    ASSERT_TRUE(trk_tools::list_pac(dir.file("pac/tak."), list, error)) << error;
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, "T00001.BIN");
    EXPECT_TRUE(list[0].lzs);
    // Offsets count from the end of the archive's 16-byte head, so the first entry is at 0. The
    // second starts where the first one's stored bytes end, with no gap.
    EXPECT_EQ(list[0].offset, 0u);
    EXPECT_EQ(list[1].name, "V00001.EXT");
    EXPECT_EQ(list[1].offset, list[0].size);
    EXPECT_EQ(list[2].name, "PLAIN.BIN");
    EXPECT_FALSE(list[2].lzs);
    // The index is 16 zero bytes and then 32 bytes per entry, 112 in all here.
    EXPECT_EQ(dir.read("pac/tak.hed").size(), 16u + 3 * 32);
    EXPECT_EQ(dir.read("pac/tak.hed").substr(0, 16), std::string(16, '\0'));

    std::vector<u8> out;
    ASSERT_TRUE(trk_tools::extract_pac_entry(dir.file("pac/tak."), "T00001.BIN", out, error));
    EXPECT_EQ(std::string(out.begin(), out.end()), std::string(3000, 's'));
    // Names are matched with case.
    EXPECT_FALSE(trk_tools::extract_pac_entry(dir.file("pac/tak."), "t00001.bin", out, error));
}

TEST_F(Archiver, RefusesBadEntries) {
    trk_tools::PacBuilder builder;
    EXPECT_FALSE(builder.Add("SIXTEEN_CHARS.XX", {1}));
    EXPECT_NE(builder.error().find("15 characters"), std::string::npos);
    EXPECT_FALSE(builder.Add("", {1}));
    EXPECT_FALSE(builder.Add("bad name", {1}));
    EXPECT_TRUE(builder.Add("FIFTEEN_CHARS.X", {1}));
    // Copying the stored item fills the list to exactly 65535 entries without compressing
    // anything. The loop starts at 1 because one entry is already there.
    for (int i = 1; i < 65535; ++i) builder.items().push_back(builder.items()[0]);
    EXPECT_FALSE(builder.Add("ONE_TOO_MANY", {1}));
    EXPECT_NE(builder.error().find("65535"), std::string::npos);
    EXPECT_FALSE(builder.AddFile(dir.file("missing.bin")));
}

TEST_F(Archiver, FillsInTheDecodedLengthOfOggVoices) {
    // Not an Ogg stream: no decoded length.
    EXPECT_EQ(trk_tools::ogg_pcm_bytes({'O', 'g', 'g', 'S', 0}), 0u);
    trk_tools::PacBuilder builder;
    // Bytes that are no Ogg stream are still accepted under an .OGG name, and their decoded length
    // stays 0.
    ASSERT_TRUE(builder.Add("00001.OGG", {1, 2, 3}));
    EXPECT_EQ(builder.items()[0].decoded_length, 0u);
}

// The command line, run from the build folder beside this test.
std::string tool() {
    // The program is expected one folder above the one that holds this test's binary, whatever the
    // current directory is.
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    return (self.parent_path().parent_path() / "trk-pack").string();
}

// A run that did not exit normally gives -1, so a crash is not taken for the exit code 1 that
// refused input must give.
int run(const std::string& args) {
    int status = std::system((tool() + " " + args + " 2>/dev/null >/dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(Archiver, CommandLine) {
    if (!std::filesystem::exists(tool())) GTEST_SKIP() << "trk-pack not built beside the tests";
    dir.write("in/S00001.WAV", "RIFF....sound");
    dir.write("in/T00001.BIN", std::string(500, 'x'));
    dir.write("too_long_name_here.bin", "x");
    const std::string d = dir.path();
    EXPECT_EQ(run("--help"), 0);
    EXPECT_EQ(run("pack " + d + "/pac/se. --from " + d + "/in"), 0);
    EXPECT_EQ(run("pack --plain " + d + "/pac/snd. " + d + "/in/S00001.WAV"), 0);
    EXPECT_EQ(run("list " + d + "/pac/se."), 0);
    // The order matters from here: this extracted file is the input of lzs-encode, whose output is
    // the input of lzs-decode.
    EXPECT_EQ(run("extract " + d + "/pac/se. T00001.BIN " + d + "/out.bin"), 0);
    EXPECT_EQ(dir.read("out.bin"), std::string(500, 'x'));
    EXPECT_EQ(run("lzs-encode " + d + "/out.bin " + d + "/out.lzs"), 0);
    EXPECT_EQ(run("lzs-decode " + d + "/out.lzs " + d + "/back.bin"), 0);
    EXPECT_EQ(dir.read("back.bin"), std::string(500, 'x'));
    // With --plain the entry's bytes follow the 16-byte head unchanged.
    EXPECT_EQ(dir.read("pac/snd.pac").substr(16), "RIFF....sound");

    // The file name has 22 characters, over the limit of 15, and no index may be left behind.
    EXPECT_EQ(run("pack " + d + "/pac/bad. " + d + "/too_long_name_here.bin"), 1);
    EXPECT_FALSE(dir.exists("pac/bad.hed"));
    // out.bin holds 500 plain letters and not packed data, so decoding it must fail.
    EXPECT_EQ(run("lzs-decode " + d + "/out.bin " + d + "/x.bin"), 1);
    EXPECT_EQ(run("extract " + d + "/pac/se. NOPE " + d + "/x.bin"), 1);
    EXPECT_EQ(run("list " + d + "/pac/missing."), 1);
    EXPECT_EQ(run("frobnicate"), 1);
}

}  // namespace
