/*
 * Runs the configuration class against a registry store and a cfg file in a temporary folder,
 * checking the values held, the bytes written and the message boxes raised. The values sit in one
 * global table: a load fills it, Save and Write put it into the store, and ReadCfgFile and
 * WriteCfgFile exchange it with a flat file. Tests imitate a new process with restart(), which
 * drops the cached store and resets the table, so later reads come from disk. TRK_NORM links one
 * run to the next: 1 left in the store means that the last run ended without Save.
 */
#include "core/config.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <latch>
#include <thread>

#include "platform/os/atomic_file.h"
#include "tests/core/config_fixture.h"

using config_test::ConfigFixture;

namespace {

using Config = ConfigFixture;

// Entries are addressed by index everywhere, so an insertion or a reordering would shift the
// meaning of stored data. These samples pin index, name and default together, up to index 102, the
// last one.
TEST_F(Config, TableNamesAndDefaults) {
    struct Case { i32 index; const char* name; i32 value; };
    const Case cases[] = {
        {cfg::TRK_NORM, "TRK_NORM", 1},           {cfg::TRK_DSSAMPLE, "TRK_DSSAMPLE", 44100},
        {cfg::TRK_SBGM_VOL, "TRK_SBGM_VOL", -500}, {19, "TRK_TRK_SSE_FLAG", 1},
        {37, "TRK_LASTSAVENO", -1},               {54, "CV_STG", 0},
        {61, "CV7_VOL", 0},                       {68, "CV7_FLAG", 1},
        {73, "CMCOL2_R", 241},                    {84, "CMCOL5_B", 161},
        {102, "CMCOL11_B", 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The live table and the defaults are separate arrays, and both must carry the same name
        // at the same index.
        EXPECT_STREQ(g_config_table[c.index].name, c.name);
        EXPECT_STREQ(g_config_defaults[c.index].name, c.name);
        EXPECT_EQ(g_config_defaults[c.index].value.load(), c.value);
    }
}

// The abnormal-exit protocol over three starts: first start, normal exit, crash.
TEST_F(Config, FirstStartNormalExitAndCrash) {
    install();
    cTRKEnvConfig record;
    {
        // The scope ends the object before the next start. The crash case below relies on its
        // destructor not saving.
        cTRKConfig config;
        ASSERT_TRUE(config.LoadAll(&record));
        // Nothing is stored yet, so TRK_NORM has its default 1 and a first start asks the same
        // question as a start after a crash.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, config_test::ABNORMAL_EXIT);
        EXPECT_EQ(boxes[0].caption, "Inforamtion");
        EXPECT_EQ(boxes[0].type, pf::MB_OKCANCEL);
        EXPECT_TRUE(config_test::dialog_calls().empty());  // cancelled
        // The table now holds 0 while the store holds 1. Save writes the table, so a normal exit
        // leaves 0 behind; a run that never gets there leaves the 1, and the next start asks.
        EXPECT_EQ(config.Get(cfg::TRK_NORM), 0);
        EXPECT_STREQ(config.GetTakPath(), "pac\\tak.");
        EXPECT_STREQ(config.GetVoicePath(), "pac\\voice.");
        EXPECT_EQ(record.GetMesSpeed(), 2);
    }
    // The store holds every default, and TRK_NORM 1 while the program runs.
    restart();
    // Starts at 1 because entry 0 is TRK_NORM, whose stored value follows the run and is checked
    // by itself below.
    for (i32 i = 1; i < CONFIG_ENTRY_COUNT; ++i)
        EXPECT_EQ(stored(g_config_defaults[i].name), g_config_defaults[i].value.load()) << g_config_defaults[i].name;
    EXPECT_EQ(stored("TRK_NORM"), 1);

    // A normal exit writes 0 and the next start does not ask.
    {
        cTRKConfig config;
        config.LoadAll(&record);
        EXPECT_TRUE(config.Save());
    }
    // Without this the check could be answered from the cached store and would not prove that Save
    // reached the file.
    restart();
    EXPECT_EQ(stored("TRK_NORM"), 0);
    // Boxes pile up over the whole test, and the question from the first start would still be
    // counted.
    boxes.clear();
    {
        cTRKConfig config;
        ASSERT_TRUE(config.LoadAll(&record));
        EXPECT_EQ(questions(), 0);
        // ...and crashes here: no Save.
    }
    restart();
    EXPECT_EQ(stored("TRK_NORM"), 1);
    // The hook returns this for the next box. OK opens the settings dialog, where the cancel of
    // the first start left dialog_calls() empty.
    answer = pf::IDOK;
    {
        cTRKConfig config;
        ASSERT_TRUE(config.LoadAll(&record));
        EXPECT_EQ(questions(), 1);
        EXPECT_EQ(config_test::dialog_calls(), std::vector<int>{1});  // immediate mode
    }
}

// Breaks one part of an installation at a time. Each case must fail with the same single message,
// whichever part is at fault.
TEST_F(Config, InstallationCheck) {
    struct Case { const char* what; const char* registry; bool movie; bool movie_dir; bool empty_movie; };
    // Everything but VOICE_PATH. Used alone it is the missing value case; the strings below
    // complete it with a good, a too long and a mistyped value.
    const char* good = "[HKEY_CURRENT_USER\\SOFTWARE\\NorthQuill\\Harbor]\n"
                       "\"TAK_PATH\"=\"pac\\\\tak.\"\n\"VIS_PATH\"=\"pac\\\\vis.\"\n\"SE_PATH\"=\"pac\\\\se.\"\n"
                       "\"SOUND_PATH\"=\"pac\\\\snd.\"\n";
    std::string voice = std::string(good) + "\"VOICE_PATH\"=\"pac\\\\voice.\"\n";
    // 128 characters are one too many: 127 still fit, as the end of this test shows.
    std::string long_voice = std::string(good) + "\"VOICE_PATH\"=\"" + std::string(128, 'v') + "\"\n";
    std::string dword_voice = std::string(good) + "\"VOICE_PATH\"=dword:1\n";
    const Case cases[] = {
        {"no key", "", true, false, false},
        {"value missing", good, true, false, false},
        {"value too long", long_voice.c_str(), true, false, false},
        {"value not a string", dword_voice.c_str(), true, false, false},
        {"movie missing", voice.c_str(), false, false, false},
        {"movie is a folder", voice.c_str(), false, true, false},
        {"movie empty", voice.c_str(), false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cached store of the case before must go first, or the registry file written below
        // would not be read.
        restart();
        boxes.clear();
        // The case before may have left a file or a folder under the movie's name, so the whole
        // folder is removed.
        std::filesystem::remove_all(dir.file("game/movie"));
        dir.write("config/trk/registry.ini", c.registry);
        if (c.movie) dir.write("game/movie/m00001.mpg", "movie");
        if (c.movie_dir) std::filesystem::create_directories(dir.file("game/movie/m00001.mpg"));
        if (c.empty_movie) dir.write("game/movie/m00001.mpg", "");

        cTRKEnvConfig record;
        cTRKConfig config;
        EXPECT_FALSE(config.LoadAll(&record));
        // One box only: TRK_NORM is at its default 1 here, yet the question about the last exit is
        // not asked on top of the error.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, config_test::NOT_INSTALLED);
        // The table is still loaded, quietly, so that the exit keeps the user's values.
        EXPECT_EQ(record.GetMesWait(), 1500);
        EXPECT_EQ(stored("TRK_MES_WAIT"), 1500);
    }
    // A 127-character prefix is the longest that fits.
    restart();
    boxes.clear();
    std::string longest = std::string(good) + "\"VOICE_PATH\"=\"" + std::string(127, 'v') + "\"\n";
    dir.write("config/trk/registry.ini", longest);
    dir.write("game/movie/m00001.mpg", "movie");
    cTRKConfig config;
    // Only the install paths are read here, so the abnormal exit question plays no part in the
    // length check.
    EXPECT_TRUE(config.ReadInstallPaths());
    EXPECT_EQ(std::string(config.GetVoicePath()), std::string(127, 'v'));
}

TEST_F(Config, DeletedOrMistypedValueIsRecreatedFromTheTable) {
    cTRKConfig config;
    // The first load writes the table out and so creates the key that is opened next.
    config.Load(0);
    pf::HKEY key = nullptr;
    ASSERT_EQ(pf::RegOpenKeyExA(pf::HKEY_CURRENT_USER, CONFIG_KEY, 0, pf::KEY_ALL_ACCESS, &key), pf::ERROR_SUCCESS);
    pf::RegDeleteValueA(key, "TRK_MES_SPEED");
    // Two things at once: the name differs in case from the table's, and a string takes the place
    // of a number. Size 4 counts the closing zero of "abc".
    pf::RegSetValueExA(key, "trk_mes_wait", 0, pf::REG_SZ, reinterpret_cast<const pf::BYTE*>("abc"), 4);
    // A sound value beside the damaged ones. It must survive, which shows that the load repairs
    // single values and does not reset the whole table.
    pf::DWORD fron = 1;
    pf::RegSetValueExA(key, "TRK_FRON", 0, pf::REG_DWORD, reinterpret_cast<const pf::BYTE*>(&fron), 4);
    pf::RegCloseKey(key);

    restart();
    boxes.clear();
    cTRKConfig again;
    again.Load(0);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(again.Get(cfg::TRK_MES_SPEED), 2);
    EXPECT_EQ(again.Get(cfg::TRK_MES_WAIT), 1500);
    EXPECT_EQ(again.Get(cfg::TRK_FRON), 1);
    // The repaired values must be in the file too, not just in the table.
    restart();
    EXPECT_EQ(stored("TRK_MES_SPEED"), 2);
    EXPECT_EQ(stored("TRK_MES_WAIT"), 1500);
}

TEST_F(Config, IndexBounds) {
    cTRKConfig config;
    EXPECT_EQ(config.Get(-1), 0);
    EXPECT_EQ(config.Get(CONFIG_ENTRY_COUNT), 0);
    // One below the range, one past its end, and 1 << 30, whose byte offset into the table no
    // longer fits in 32 bits.
    for (i32 bad : {-1, CONFIG_ENTRY_COUNT, 1 << 30}) {
        config.Set(bad, 77);
        config.SetPending(bad, 77);
    }
    // Had a pending value landed in some real entry, this would move it into the table, where the
    // loop below would find it.
    config.ApplyPending();
    for (i32 i = 0; i < CONFIG_ENTRY_COUNT; ++i) {
        EXPECT_EQ(config.Get(i), g_config_defaults[i].value.load());
        EXPECT_EQ(g_config_table[i].pending_flag.load(), 0);
    }
}

// At exit the record's values go into the table first, then the pending ones over them, then the
// table into the store. MES_SPEED shows the order: the record says 3, pending says 7, and 7 is
// stored.
TEST_F(Config, PendingAndRecordValuesReachTheStoreOnlyAtExit) {
    install();
    // Save takes no argument and still collects from this record, so it has to stay alive from
    // LoadAll to Save.
    cTRKEnvConfig record;
    cTRKConfig config;
    ASSERT_TRUE(config.LoadAll(&record));
    config.SetPending(cfg::TRK_DISPMODE, 0);
    config.SetPending(cfg::TRK_MES_SPEED, 7);  // overrides what the record gives back
    record.SetMesSpeed(3);
    record.SetMesWait(900);
    EXPECT_EQ(config.Get(cfg::TRK_DISPMODE), 1);
    // Not restart(): that would also reset the table, and with it the pending values that Save is
    // to apply.
    pf::registry::discard_cache();
    EXPECT_EQ(stored("TRK_DISPMODE"), 1);
    EXPECT_EQ(stored("TRK_MES_WAIT"), 1500);

    EXPECT_TRUE(config.Save());
    restart();
    EXPECT_EQ(stored("TRK_DISPMODE"), 0);
    EXPECT_EQ(stored("TRK_MES_SPEED"), 7);
    EXPECT_EQ(stored("TRK_MES_WAIT"), 900);
    EXPECT_EQ(stored("TRK_NORM"), 0);
}

TEST_F(Config, WriteCreatesAMissingKeyAndReportsFailure) {
    cTRKConfig config;
    config.Set(cfg::TRK_FRON, 1);
    // Nothing was loaded before, so there is no key yet and Write has to create it.
    EXPECT_TRUE(config.Write());
    restart();
    EXPECT_EQ(stored("TRK_FRON"), 1);
    EXPECT_TRUE(boxes.empty());

    pf::fs::set_replace_failure_after(0);
    config.Set(cfg::TRK_FRON, 0);
    EXPECT_FALSE(config.Write());
    // The failure setting outlives the test, so it is lifted as soon as the failing call is done.
    pf::fs::set_replace_failure_after(-1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "設定情報の書き込みに失敗しました。");
    restart();
    // The table says 0, but the failed write left the file with the value of the last good one.
    EXPECT_EQ(stored("TRK_FRON"), 1);
}

// The expected cfg file: no header, the entries in index order, each as four bytes with the lowest
// first.
std::string cfg_bytes(const cTRKConfig& config) {
    std::string out;
    for (i32 i = 0; i < CONFIG_ENTRY_COUNT; ++i) {
        u32 v = static_cast<u32>(config.Get(i));
        for (int b = 0; b < 4; ++b) out += static_cast<char>(v >> (8 * b));
    }
    return out;
}

TEST_F(Config, CfgFileRoundTrip) {
    cTRKConfig config;
    // Missing: written from the table.
    config.Set(cfg::TRK_NORM, 0);
    // A missing file is no error: it is created and the call succeeds without a load.
    EXPECT_TRUE(config.ReadCfgFile());
    EXPECT_EQ(dir.read("game/ttrkD_Config.cfg"), cfg_bytes(config));

    config.Set(cfg::TRK_SBGM_VOL, -1234);
    config.Set(cfg::CMCOL11_B, 7);
    EXPECT_TRUE(config.WriteCfgFile());
    std::string file = dir.read("game/ttrkD_Config.cfg");
    // 103 entries of four bytes each.
    ASSERT_EQ(file.size(), 412u);
    // TRK_SBGM_VOL is entry 16, so it starts at byte 64. -1234 is FFFFFB2E, stored lowest byte
    // first.
    EXPECT_EQ(file.substr(16 * 4, 4), std::string("\x2e\xfb\xff\xff", 4));

    // Puts the defaults back, so that -1234 and 7 can only come from the file.
    reset_config_table();
    EXPECT_TRUE(config.ReadCfgFile());
    EXPECT_EQ(questions(), 0);  // TRK_NORM was 0 in the file
    EXPECT_EQ(config.Get(cfg::TRK_SBGM_VOL), -1234);
    EXPECT_EQ(config.Get(cfg::CMCOL11_B), 7);
    EXPECT_EQ(config.Get(cfg::TRK_NORM), 0);
    // Byte 0 belongs to TRK_NORM. As with the registry, the file says 1 during the run while the
    // table keeps 0.
    EXPECT_EQ(dir.read("game/ttrkD_Config.cfg")[0], 1);  // marked as running
}

TEST_F(Config, TruncatedCfgFileRestoresTheTable) {
    cTRKConfig config;
    // 100 bytes cover 25 entries of 103. None of those 25 may stay in the table, so a short file
    // is dropped as a whole.
    std::string bytes(100, '\x05');
    dir.write("game/ttrkD_Config.cfg", bytes);
    EXPECT_TRUE(config.ReadCfgFile());
    // The read error comes first and the abnormal exit question follows, so more than one box is
    // in order.
    ASSERT_GE(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "コンフィグファイルの読み出しに失敗しました。\nコンフィグファイルが破壊されている恐れがあります。");
    for (i32 i = 1; i < CONFIG_ENTRY_COUNT; ++i) EXPECT_EQ(config.Get(i), g_config_defaults[i].value.load());
    EXPECT_EQ(questions(), 1);  // the restored TRK_NORM is the default 1
    EXPECT_EQ(dir.read("game/ttrkD_Config.cfg").size(), 412u);
}

TEST_F(Config, FailedCfgWriteKeepsTheOldFile) {
    cTRKConfig config;
    config.WriteCfgFile();
    std::string before = dir.read("game/ttrkD_Config.cfg");
    config.Set(cfg::TRK_FRON, 1);
    pf::fs::set_replace_failure_after(10);
    EXPECT_FALSE(config.WriteCfgFile());
    pf::fs::set_replace_failure_after(-1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "コンフィグ情報の書き出しに失敗しました。");
    // The comparison covers the whole content: a failed write may not leave a cut or mixed file.
    EXPECT_EQ(dir.read("game/ttrkD_Config.cfg"), before);
}

// The settings dialog writes while the game threads read. The writer counts one entry up; a
// reader sees only values that were written, never one older than it saw before, and the entry
// ends at the last one written while its neighbours keep theirs.
TEST(ThreadConfig, ReadersSeeWholeValues) {
    // This is a plain TEST without the fixture, so it resets the shared table itself, here and at
    // its end.
    reset_config_table();
    cTRKConfig config;
    constexpr i32 kWrites = 20000;
    const i32 before = config.Get(cfg::TRK_DISPMODE - 1), after = config.Get(cfg::TRK_DISPMODE + 1);
    // Starts the count below the first value written, so the reader's lower bound of 0 holds from
    // its first read.
    config.Set(cfg::TRK_DISPMODE, 0);
    std::atomic<bool> stop{false};
    int bad = 0;
    i32 last = 0;
    // Holds the writer back until the reader runs; otherwise all writes might be over before the
    // first read.
    std::latch reading(1);
    std::thread reader([&] {
        reading.count_down();
        // One more read after the writer is done: it must see the last value.
        for (bool done = false; !done;) {
            // The flag is read before the value. Once it is seen set, all writes are done and the
            // read below must give kWrites; the other way round, an old value could be the last
            // one.
            done = stop.load();
            const i32 v = config.Get(cfg::TRK_DISPMODE);
            bad += v < last || v > kWrites;
            last = v;
        }
    });
    reading.wait();
    for (i32 i = 1; i <= kWrites; ++i) config.Set(cfg::TRK_DISPMODE, i);
    stop = true;
    reader.join();
    // bad and last are plain variables, which may be read here only because join() has ended the
    // reader.
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(last, kWrites);
    EXPECT_EQ(config.Get(cfg::TRK_DISPMODE), kWrites);
    EXPECT_EQ(config.Get(cfg::TRK_DISPMODE - 1), before);
    EXPECT_EQ(config.Get(cfg::TRK_DISPMODE + 1), after);
    reset_config_table();
}

}  // namespace
