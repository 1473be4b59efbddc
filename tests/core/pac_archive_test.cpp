/*
 * Tests the resource archives, each an index (.hed) and a data file (.pac) that share a path
 * prefix. PacBuilder writes them into a temporary directory, SetPacInfo loads the index into a
 * cPacInfo, and readers then fetch entries by name through it. Further tests cover the names built
 * from type and number, the opening of the five global archives at start-up, and loading from two
 * threads. A refused load returns 0 and has to leave the caller's buffer untouched.
 */
#include "core/pac_archive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/config.h"
#include "core/env_config.h"
#include "core/resource_names.h"
#include "platform/registry/registry.h"
#include "platform/window/message_box.h"
#include "tests/support/temp_dir.h"
#include "tools/lib/pac.h"

namespace {

std::vector<u8> bytes(const std::string& s) { return std::vector<u8>(s.begin(), s.end()); }

// Neighbouring bytes differ and the sequence repeats every 2048 bytes. The chunk size 65535 is no
// multiple of that, so a chunk read from the wrong place does not match.
std::vector<u8> pattern(std::size_t size) {
    std::vector<u8> v(size);
    for (std::size_t i = 0; i < size; ++i) v[i] = static_cast<u8>((i * 7919) >> 3);
    return v;
}

class Archives : public ::testing::Test {
protected:
    trk_test::TempDir dir;
    // Relative archive paths in the tests resolve inside the temporary directory. Declared after
    // dir because it needs its path, and therefore destroyed before it.
    trk_test::ScopedCwd cwd{dir.path()};

    // The archives are globals, so one left open would carry over into the next test.
    void TearDown() override { close_resource_archives(); }

    // An index of `size` bytes whose whole entries are all named like their position.
    void write_index(const std::string& relative, std::size_t size) {
        std::string hed(size, '\0');
        // Entries are 32 bytes each after a 16-byte header, with the name in the first 16. The
        // modulo keeps names to six characters at most, E99999.
        for (std::size_t at = 16, i = 0; at + 32 <= size; at += 32, ++i)
            std::snprintf(&hed[at], 16, "E%u", static_cast<unsigned>(i % 100000));
        dir.write(relative, hed);
        // Swaps the last three letters of the path, so pac/x.hed gets pac/x.pac beside it. The
        // data file is just a header, enough for tests that load no entry.
        dir.write(relative.substr(0, relative.size() - 3) + "pac", std::string(16, '\0'));
    }
};

TEST_F(Archives, IndexSizes) {
    struct Case { std::size_t size; bool opens; u16 count; };
    // The count is the number of whole entries: 122 bytes less the header leave 106, which is
    // three entries and 10 bytes over. The last case has 65536 entries, one more than a u16 holds;
    // the count stops at 65535, where wrapping would give 0.
    const Case cases[] = {
        {16 + 96 + 10, true, 3},  // trailing bytes that make no whole entry are ignored
        {16 + 32, true, 1},
        {10, false, 0},           // shorter than the header
        {40, false, 0},           // a header and no whole entry
        {16 + 32 * 65536, true, 65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        write_index("pac/x.hed", c.size);
        cPacInfo pac;
        // The prefix keeps its final dot, and the extension is added straight behind it.
        EXPECT_EQ(cPacReader::SetPacInfo(&pac, "pac\\x."), c.opens);
        EXPECT_EQ(pac.count, c.count);
        if (c.opens) {
            EXPECT_STREQ(pac.data_path, "pac\\x.pac");
        }
    }
    cPacInfo pac;
    EXPECT_FALSE(cPacReader::SetPacInfo(&pac, "pac\\missing."));
    EXPECT_FALSE(cPacReader::SetPacInfo(&pac, nullptr));
    EXPECT_FALSE(cPacReader::SetPacInfo(nullptr, "pac\\x."));
}

TEST_F(Archives, IndexIsReadRawEvenWhenItLooksPacked) {
    // The first name begins with the three letters that mark packed data. Index bytes must be
    // taken as they are, while the entries still load normally.
    trk_tools::PacBuilder builder;
    ASSERT_TRUE(builder.Add("LZS00001.BIN", bytes("payload")));
    ASSERT_TRUE(builder.Add("T00001.BIN", bytes("second")));
    ASSERT_TRUE(builder.Write(dir.file("pac/tak.")));
    cPacInfo pac;
    ASSERT_TRUE(cPacReader::SetPacInfo(&pac, "pac\\tak."));
    ASSERT_EQ(pac.count, 2);
    EXPECT_STREQ(pac.entries[0].name, "LZS00001.BIN");
    char out[16] = {};
    cPacReader reader;
    EXPECT_EQ(reader.LoadPacData(&pac, "T00001.BIN", out, sizeof(out)), 6u);
    EXPECT_STREQ(out, "second");
}

TEST_F(Archives, NamesAreExactAndBoundedToTheirSixteenBytes) {
    trk_tools::PacBuilder builder;
    ASSERT_TRUE(builder.Add("T00001.BIN", bytes("upper")));
    ASSERT_TRUE(builder.Add("t00001.bin", bytes("lower")));
    ASSERT_TRUE(builder.Add("X", bytes("sixteen")));
    // Set after Add, which was given a short name. Write refuses the full-length name unless the
    // fault below allows it.
    builder.items()[2].name = "ABCDEFGHIJKLMNOP";  // no room for a NUL; the last entry of the table
    trk_tools::PacFaults faults;
    faults.allow_unterminated_names = true;
    EXPECT_FALSE(builder.Write(dir.file("pac/tak.")));
    ASSERT_TRUE(builder.Write(dir.file("pac/tak."), faults));
    cPacInfo pac;
    ASSERT_TRUE(cPacReader::SetPacInfo(&pac, "pac\\tak."));

    cPacReader reader;
    char out[16] = {};
    // Both texts have five letters, so the zero that ends them is still the one from the initial
    // clearing of out.
    EXPECT_EQ(reader.LoadPacData(&pac, "t00001.bin", out, sizeof(out)), 5u);
    EXPECT_STREQ(out, "lower");
    EXPECT_EQ(reader.LoadPacData(&pac, "T00001.BIN", out, sizeof(out)), 5u);
    EXPECT_STREQ(out, "upper");
    EXPECT_EQ(reader.LoadPacData(&pac, "T00001.bin", out, sizeof(out)), 0u);
    // A name that fills its field matches on all sixteen bytes. A longer name that merely starts
    // with them must fail, and so must one that is a letter short.
    EXPECT_NE(pac.Find("ABCDEFGHIJKLMNOP"), nullptr);
    EXPECT_EQ(pac.Find("ABCDEFGHIJKLMNOPQ"), nullptr);
    EXPECT_EQ(pac.Find("ABCDEFGHIJKLMNO"), nullptr);
}

TEST_F(Archives, EntriesThatRunPastTheDataFileFail) {
    trk_tools::PacBuilder builder;
    ASSERT_TRUE(builder.Add("A.BIN", pattern(100)));
    ASSERT_TRUE(builder.Add("B.BIN", pattern(100)));
    trk_tools::PacFaults faults;
    // Cuts the final byte of the data file. It belongs to B.BIN, so A.BIN still loads whole and
    // B.BIN must fail in both read modes.
    faults.pac_cut_bytes = 1;
    ASSERT_TRUE(builder.Write(dir.file("pac/vis."), faults));
    cPacInfo pac;
    ASSERT_TRUE(cPacReader::SetPacInfo(&pac, "pac\\vis."));

    std::vector<u8> out(200, 0xCC);
    for (u8 chunked : {0, 1}) {
        cPacReader reader;
        reader.SetChunked(chunked);
        EXPECT_EQ(reader.LoadPacData(&pac, "A.BIN", out.data(), 200), 100u);
        std::fill(out.begin(), out.end(), 0xCC);
        EXPECT_EQ(reader.LoadPacData(&pac, "B.BIN", out.data(), 200), 0u);
        EXPECT_EQ(out, std::vector<u8>(200, 0xCC));
    }
    cFile file;
    EXPECT_EQ(file.LoadPacData(&pac, "B.BIN", out.data(), 200), 0u);
    // Looking up the entry still works although its data is cut. The offset is a position in the
    // data file: the 16-byte header plus the 100 bytes of A.BIN.
    EXPECT_EQ(file.GetPacEntry(&pac, "B.BIN").offset, 16u + 100u);

    // A data file that reads on past the size it reports (a device): only the size check refuses
    // the entry, before anything is allocated or read for it.
    std::snprintf(pac.data_path, sizeof pac.data_path, "%s", "/dev/zero");
    std::fill(out.begin(), out.end(), 0xCC);
    EXPECT_EQ(cPacReader().LoadPacData(&pac, "A.BIN", out.data(), 200), 0u);
    EXPECT_EQ(file.LoadPacData(&pac, "A.BIN", out.data(), 200), 0u);
    EXPECT_FALSE(file.OpenPacEntry(&pac, "A.BIN", nullptr, nullptr));
    EXPECT_EQ(out, std::vector<u8>(200, 0xCC));

    // An offset near the u32 limit: offset + 16 overflows.
    pac.entries[0].offset = 0xFFFFFFF8u;
    EXPECT_EQ(cPacReader().LoadPacData(&pac, "A.BIN", out.data(), 200), 0u);
    EXPECT_EQ(file.LoadPacData(&pac, "A.BIN", out.data(), 200), 0u);
    // In 32 bits 0xFFFFFFF8 + 16 wraps to 8, which would pass for a position near the start of the
    // file. A size of 0 marks the entry as refused.
    EXPECT_EQ(file.GetPacEntry(&pac, "A.BIN").size, 0u);
}

TEST_F(Archives, EveryReadModeLoadsTheSameEntry) {
    std::vector<u8> big = pattern(70000);  // chunked: 65535 + 4465
    trk_tools::PacBuilder builder;
    // A small entry in front, so the large ones do not begin right behind the header.
    ASSERT_TRUE(builder.Add("V00001.EXT", bytes("first")));
    ASSERT_TRUE(builder.Add("V00002.EXT", big));
    ASSERT_TRUE(builder.Add("V00003.EXT", big, true));
    ASSERT_TRUE(builder.Write(dir.file("pac/vis.")));
    cPacInfo pac;
    ASSERT_TRUE(cPacReader::SetPacInfo(&pac, "pac\\vis."));
    // Four combinations of the two switches, each with a plain and a packed copy of the same data.
    for (u8 overlapped : {0, 1}) {
        for (u8 chunked : {0, 1}) {
            SCOPED_TRACE(testing::Message() << int(overlapped) << int(chunked));
            cPacReader reader;
            reader.SetOverlapped(overlapped);
            reader.SetChunked(chunked);
            for (const char* name : {"V00002.EXT", "V00003.EXT"}) {
                std::vector<u8> out(big.size());
                ASSERT_EQ(reader.LoadPacData(&pac, name, out.data(), static_cast<u32>(out.size())), big.size());
                EXPECT_EQ(out, big);
            }
            // One byte short of room, plain or packed: nothing is placed, not even the bytes
            // that would fit (the buffer is longer than the capacity it is given).
            for (const char* name : {"V00002.EXT", "V00003.EXT"}) {
                std::vector<u8> small(big.size(), 0xCC);
                EXPECT_EQ(reader.LoadPacData(&pac, name, small.data(), 69999), 0u) << name;
                EXPECT_EQ(small, std::vector<u8>(big.size(), 0xCC)) << name;
            }
        }
    }
}

TEST_F(Archives, MissingEntryLeavesTheBufferAndTheLooseFileStandsIn) {
    trk_tools::PacBuilder builder;
    ASSERT_TRUE(builder.Add("T00002.BIN", bytes("in the archive")));
    ASSERT_TRUE(builder.Write(dir.file("pac/tak.")));
    // Written in mixed case, while make_data_path gives data\tak\t00001.bin: the loose file has to
    // be found regardless of case and separator.
    dir.write("Data/TAK/T00001.BIN", "loose script");
    cPacInfo pac;
    ASSERT_TRUE(cPacReader::SetPacInfo(&pac, "pac\\tak."));

    // The same under every read setting (TRK_FTREAD, TRK_FPREAD).
    for (int setting = 0; setting < 4; ++setting) {
        SCOPED_TRACE(setting);
        // Bit 0 of the setting picks asynchronous reads and bit 1 chunked ones, so 0 to 3 covers
        // the four pairs.
        g_env_config.SetAsyncRead(static_cast<u8>(setting & 1));
        g_env_config.SetChunkedRead(setting >> 1);
        std::vector<char> out(32, 'x');
        // Type 1, number 1 is T00001.BIN, which this archive lacks. load_pac_entry does not turn
        // to the loose file itself; that takes a separate call to load_loose_file.
        EXPECT_EQ(load_pac_entry(&pac, 1, 1, out.data(), 32), 0u);
        EXPECT_EQ(std::string(out.begin(), out.end()), std::string(32, 'x'));
        EXPECT_EQ(load_loose_file(1, 1, out.data(), 32), 12u);
        EXPECT_EQ(std::string(out.data(), 12), "loose script");
        EXPECT_EQ(load_pac_entry(&pac, 1, 2, out.data(), 32), 14u);
        EXPECT_EQ(load_loose_file(1, 3, out.data(), 32), 0u);
    }
    // The config is global, so both settings go back to 0 for the tests that follow.
    g_env_config.SetAsyncRead(0);
    g_env_config.SetChunkedRead(0);
}

TEST(PacNames, EntryAndLoosePathByType) {
    struct Case { int type; int number; const char* entry; const char* loose; };
    // Numbers are padded to five digits but not cut to them: 123456 keeps its six. Entry names are
    // in upper case, loose paths in lower case.
    const Case cases[] = {
        {1, 1, "T00001.BIN", "data\\tak\\t00001.bin"},
        {2, 123456, "V123456.EXT", "data\\vis\\v123456.ext"},
        {3, 7, "S00007.WAV", "data\\sound\\s00007.wav"},
        {4, 7, "S00007.WMA", "data\\sound\\s00007.wma"},
        {5, 411, "W00411.WAV", "data\\wav\\w00411.wav"},
        {6, 42, "00042.WAV", "data\\voice\\00042.wav"},
        {7, 1, "M00001.AVI", "movie\\m00001.avi"},
        {8, 1, "M00001.MPG", "movie\\m00001.mpg"},
        {9, 1, "M00001.WMV", "movie\\m00001.wmv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_STREQ(make_pac_entry_name(c.type, c.number), c.entry);
        EXPECT_STREQ(make_data_path(c.type, c.number), c.loose);
    }
    // Types without an archive name, or outside the table, leave the buffer as it was.
    make_pac_entry_name(1, 5);
    struct Untouched { int type; const char* loose; };
    const Untouched others[] = {{0, "data\\tak\\t00009.bin"}, {18, "cur\\c00009.cur"}, {19, "cur\\c00009.ani"}};
    // The name buffer still holds T00005.BIN from the call above, which is how an untouched buffer
    // is recognised. Types 0, 18 and 19 have a loose path but no entry name.
    for (const Untouched& c : others) {
        SCOPED_TRACE(c.type);
        EXPECT_STREQ(make_pac_entry_name(c.type, 9), "T00005.BIN");
        EXPECT_STREQ(make_data_path(c.type, 9), c.loose);
    }
    // Type 10 has neither, so both calls return what the last successful ones left: the path of
    // type 19 and the seeded name.
    EXPECT_STREQ(make_data_path(10, 1), "cur\\c00009.ani");
    EXPECT_STREQ(make_pac_entry_name(10, 1), "T00005.BIN");
}

TEST(ThreadPacNames, EachThreadHasItsOwnBuffer) {
    auto run = [](int type, int base, bool* ok) {
        *ok = true;
        // The threads use different types and number ranges, 0 to 1999 and 50000 to 51999. With a
        // shared buffer, one would sooner or later read the other's name.
        for (int i = 0; i < 2000; ++i) {
            const char* name = make_pac_entry_name(type, base + i);
            char want[32];
            std::snprintf(want, sizeof(want), type == 1 ? "T%.5d.BIN" : "V%.5d.EXT", base + i);
            if (std::strcmp(name, want) != 0) *ok = false;
        }
    };
    bool ok_a = false, ok_b = false;
    std::thread a(run, 1, 0, &ok_a);
    std::thread b(run, 2, 50000, &ok_b);
    a.join();
    b.join();
    EXPECT_TRUE(ok_a);
    EXPECT_TRUE(ok_b);
}

// Lays out the five start-up archives and records message boxes instead of showing them. Each
// archive has a single entry named after it, so two archives opened in each other's place are
// noticed.
class StartUp : public Archives {
protected:
    std::vector<pf::MessageBoxCall> boxes_;

    void SetUp() override {
        pf::set_message_box_hook([this](const pf::MessageBoxCall& call) {
            boxes_.push_back(call);
            return pf::IDOK;
        });
        const char* names[] = {"tak", "vis", "snd", "se", "voice"};
        for (const char* name : names) {
            trk_tools::PacBuilder builder;
            ASSERT_TRUE(builder.Add(std::string(name) + ".BIN", bytes(name)));
            ASSERT_TRUE(builder.Write(dir.file(std::string("Pac/") + name + ".")));
        }
    }
    void TearDown() override {
        // The hook captures this fixture, so it has to go before the fixture is destroyed. The
        // base TearDown must be called by hand because this one overrides it.
        pf::set_message_box_hook(nullptr);
        Archives::TearDown();
    }
};

TEST_F(StartUp, OpensAllFiveArchivesFromTheInstallPaths) {
    // The install values in a registry store of this test's own.
    trk_test::ScopedEnv xdg("XDG_CONFIG_HOME", dir.file("config").c_str());
    // Drops values cached from another store, so that the file written next is the one read. The
    // second call further down keeps these values from later tests.
    pf::registry::discard_cache();
    dir.write("config/trk/registry.ini",
              "[HKEY_CURRENT_USER\\SOFTWARE\\NorthQuill\\Harbor]\n"
              "\"TAK_PATH\"=\"pac\\\\tak.\"\n\"VIS_PATH\"=\"pac\\\\vis.\"\n\"SE_PATH\"=\"pac\\\\se.\"\n"
              "\"SOUND_PATH\"=\"pac\\\\snd.\"\n\"VOICE_PATH\"=\"pac\\\\voice.\"\n");
    dir.write("movie/m00001.mpg", "movie");
    cTRKConfig config;
    ASSERT_TRUE(config.ReadInstallPaths());
    g_config = &config;
    // The result is kept and asserted later: a failed ASSERT returns at once and would leave
    // g_config pointing at a local that is gone.
    bool opened = open_resource_archives();
    g_config = nullptr;
    pf::registry::discard_cache();
    ASSERT_TRUE(opened);
    EXPECT_TRUE(boxes_.empty());
    struct Case { int archive; const char* entry; };
    const Case cases[] = {{kPacScript, "tak.BIN"}, {kPacVisual, "vis.BIN"}, {kPacMusic, "snd.BIN"},
                          {kPacSoundEffect, "se.BIN"}, {kPacVoice, "voice.BIN"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(g_pac_archives[c.archive].count, 1);
        EXPECT_NE(g_pac_archives[c.archive].Find(c.entry), nullptr);
    }
    close_resource_archives();
    // Closing releases the index tables, and a null entries pointer is the sign of a closed
    // archive.
    for (const cPacInfo& pac : g_pac_archives) EXPECT_FALSE(pac.entries);
}

TEST_F(StartUp, EachFailureReportsItsOwnPrefixInOrder) {
    struct Case { const char* missing; int archive; const char* text; };
    const Case cases[] = {
        {"Pac/tak.hed", kPacScript, "スクリプト情報(pac\\tak.)の読み込みに失敗しました"},
        {"Pac/vis.hed", kPacVisual, "ビジュアル情報(pac\\vis.)の読み込みに失敗しました"},
        {"Pac/snd.hed", kPacMusic, "ストリーム情報(pac\\snd.)の読み込みみ失敗しました"},
        {"Pac/se.hed", kPacSoundEffect, "SE情報(pac\\se.)の読み込みに失敗しました"},
        {"Pac/voice.hed", kPacVoice, "VOICE情報(pac\\voice.)の読み込みに失敗しました"},
    };
    // The opening order, matching the rows of cases, so one index serves both. With snd.hed
    // missing (i = 2), script and visual are open while music, sound effects and voice are not.
    const int order[] = {kPacScript, kPacVisual, kPacMusic, kPacSoundEffect, kPacVoice};
    for (std::size_t i = 0; i < 5; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.missing);
        // The index is kept in memory and written back at the end of the round, so just one
        // archive is missing at a time.
        std::string kept = dir.read(c.missing);
        std::filesystem::remove(dir.file(c.missing));
        boxes_.clear();
        EXPECT_FALSE(open_resource_archives("pac\\tak.", "pac\\vis.", "pac\\snd.", "pac\\se.", "pac\\voice."));
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0].text, c.text);
        // The archives before the failing one are open, those after it were not tried.
        for (std::size_t j = 0; j < 5; ++j) EXPECT_EQ(bool(g_pac_archives[order[j]].entries), j < i);
        // Without this, archives opened in this round would still count as open in the next.
        close_resource_archives();
        dir.write(c.missing, kept);
    }
}

}  // namespace

namespace {

// The script and UI threads load from the same archive at the same time.
TEST(ThreadPacLoads, TwoThreadsReadOneArchive) {
    trk_test::TempDir dir;
    std::vector<u8> a = pattern(50000), b(30000, 'b');
    trk_tools::PacBuilder builder;
    ASSERT_TRUE(builder.Add("T00001.BIN", a, true));
    ASSERT_TRUE(builder.Add("T00002.BIN", b));
    ASSERT_TRUE(builder.Write(dir.file("pac/tak.")));
    cPacInfo pac;
    // This test does not change the working directory, so it passes an absolute prefix.
    ASSERT_TRUE(cPacReader::SetPacInfo(&pac, (dir.path() + "/pac/tak.").c_str()));
    // The threads share the loaded index and nothing else of the reading: each pass makes its own
    // reader and switches chunking on or off. One thread loads a packed entry with overlapped
    // reads, the other a plain one without. Results go into a flag per thread, checked after the
    // joins.
    auto run = [&pac](int number, const std::vector<u8>* want, u8 overlapped, bool* ok) {
        *ok = true;
        std::vector<u8> out(want->size());
        for (int i = 0; i < 50; ++i) {
            cPacReader reader;
            reader.SetOverlapped(overlapped);
            reader.SetChunked(static_cast<u8>(i & 1));
            u32 n = reader.LoadPacData(&pac, make_pac_entry_name(1, number), out.data(), static_cast<u32>(out.size()));
            if (n != want->size() || out != *want) *ok = false;
        }
    };
    bool ok_a = false, ok_b = false;
    std::thread ta(run, 1, &a, 1, &ok_a);
    std::thread tb(run, 2, &b, 0, &ok_b);
    ta.join();
    tb.join();
    EXPECT_TRUE(ok_a);
    EXPECT_TRUE(ok_b);
}

}  // namespace
