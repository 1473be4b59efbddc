/*
 * Builds the demo game from its sources and reads the result back: archives, scripts, pictures,
 * the choice's hit map, the movie and the installed settings. The DemoBuild fixture runs
 * build_demo once into a shared temporary folder and keeps the outcome in static members, which
 * its tests then only read from. Archive contents pass through entry(), which extracts one entry
 * for the disassembler, the picture reader or the colour map, while FFmpeg opens the movie
 * directly from disk. The tests outside the fixture feed small broken source folders to build_demo
 * and call movie_frame_recipe on its own.
 */
#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <map>
#include <set>

#include "core/config.h"
#include "graphics/color_map.h"
#include "graphics/tim2_reader.h"
#include "platform/registry/registry.h"
#include "tests/support/temp_dir.h"
#include "tools/lib/asm.h"
#include "tools/lib/demo_build.h"
#include "tools/lib/disasm.h"
#include "tools/lib/install.h"
#include "tools/lib/pac.h"

namespace trk_tools {
namespace {

// TRK_TEST_DATA is SOURCE/tests/data, which need not exist.
const std::string kDemoSource = std::string(TRK_TEST_DATA).substr(0, std::string(TRK_TEST_DATA).rfind("/tests/")) + "/demo";

// The demo game is built once for the whole suite: painting and encoding take a moment.
class DemoBuild : public ::testing::Test {
protected:
    // GoogleTest runs this once, before the first test of the fixture. The outcome is stored in
    // built and not asserted here, so that SetUp can fail each test with the build's own message.
    static void SetUpTestSuite() {
        dir = new trk_test::TempDir;
        DemoBuildOptions options{kDemoSource, dir->file("game"), dir->file("work"), true};
        DemoBuildReport report;
        built = build_demo(options, report, *error);
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(built) << *error; }

    // The trailing dot belongs to the prefix: the archive's two files are named by adding "hed"
    // and "pac" to it, as in vis.hed and vis.pac.
    static std::string prefix(const std::string& archive) { return dir->file("game/pac/" + archive + "."); }
    // A function that returns a value cannot use ASSERT_TRUE, so a failed extraction is recorded
    // and the test goes on. Callers must therefore check the size before they index into the
    // result.
    static std::vector<u8> entry(const std::string& archive, const std::string& name) {
        std::vector<u8> bytes;
        std::string why;
        EXPECT_TRUE(extract_pac_entry(prefix(archive), name, bytes, why)) << name << ": " << why;
        return bytes;
    }

    // GoogleTest creates a new fixture object for each test, so the shared build has to live in
    // static members.
    static trk_test::TempDir* dir;
    static bool built;
    static std::string* error;
};

trk_test::TempDir* DemoBuild::dir = nullptr;
bool DemoBuild::built = false;
std::string* DemoBuild::error = new std::string;

TEST_F(DemoBuild, ArchivesListTheGameEntries) {
    struct Case {
        const char* archive;
        std::set<std::string> names;
        bool lzs;
    };
    // The lzs flag holds for a whole archive: scripts and pictures are stored compressed, while
    // the three sound archives are stored as they are.
    const Case cases[] = {
        {"tak", {"T00000.BIN", "T00001.BIN", "T00002.BIN"}, true},
        {"vis",
         {"V10000.EXT", "V10001.EXT", "V10002.EXT", "V10003.EXT", "V20000.EXT", "V20001.EXT", "V30000.EXT",
          "V30100.EXT", "V42000.EXT", "V42100.EXT", "V42200.EXT", "V42400.EXT", "V42500.EXT", "V65000.EXT"},
         true},
        {"se", {"W00001.WAV", "W00002.WAV", "W00411.WAV"}, false},
        {"snd", {"S00001.WAV", "S00001.WMA"}, false},
        {"voice",
         {"00001.OGG", "00002.OGG", "00003.OGG", "00004.OGG", "00005.OGG", "00006.OGG", "00007.OGG", "00008.OGG",
          "00009.OGG", "00010.OGG", "00011.OGG", "00012.OGG"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        std::vector<PacListing> listing;
        std::string why;
        ASSERT_TRUE(list_pac(prefix(c.archive), listing, why)) << why;
        // Comparing sets ignores the order of the listing and catches both missing and extra
        // names. A name listed twice would not show.
        std::set<std::string> names;
        for (const PacListing& e : listing) {
            names.insert(e.name);
            EXPECT_EQ(e.lzs, c.lzs) << e.name;
        }
        EXPECT_EQ(names, c.names);
    }
    // Each sound in the form its line names: PCM and IMA ADPCM RIFF WAVE (format tags 1 and 0x11),
    // an Ogg stream, an ASF file.
    for (const auto& [name, tag] : {std::pair{"W00411.WAV", 1}, std::pair{"W00002.WAV", 0x11}}) {
        SCOPED_TRACE(name);
        std::vector<u8> wav = entry("se", name);
        // The size check keeps the fixed offsets below inside the buffer.
        ASSERT_GE(wav.size(), 44u);
        EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
        EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 12), "WAVE");
        // The format tag is a little-endian 16-bit value at offset 20, after the 12-byte RIFF
        // header and the 8-byte header of a format chunk that comes first. For 0x11 the two bytes
        // are 11 00.
        EXPECT_EQ(wav[20] | wav[21] << 8, tag);
    }
    const std::vector<u8> ogg = entry("voice", "00003.OGG");
    ASSERT_GE(ogg.size(), 4u);
    EXPECT_EQ(std::string(ogg.begin(), ogg.begin() + 4), "OggS");
    const std::vector<u8> wma = entry("snd", "S00001.WMA");
    ASSERT_GE(wma.size(), 16u);
    // An ASF file opens with a 16-byte GUID, of which the first four bytes are compared.
    EXPECT_EQ(std::vector<u8>(wma.begin(), wma.begin() + 4), (std::vector<u8>{0x30, 0x26, 0xB2, 0x75}));
}

TEST_F(DemoBuild, ScriptsDisassembleAndAssembleToTheSameBytes) {
    for (const char* name : {"T00000.BIN", "T00001.BIN", "T00002.BIN"}) {
        SCOPED_TRACE(name);
        std::vector<u8> bytes = entry("tak", name);
        // An empty script also survives the round trip, so without this check a failed extraction
        // would pass the comparison below.
        ASSERT_FALSE(bytes.empty());
        std::string text;
        ScriptError why;
        ASSERT_TRUE(disassemble_script(bytes, text, why)) << why.message;
        std::vector<u8> again;
        ASSERT_TRUE(assemble_script(text, again, why)) << format_script_error(why);
        EXPECT_EQ(again, bytes);
    }
}

// A pixel of a decoded picture as 0xAARRGGBB.
u32 pixel(const cPictureInfo* info, u32 x, u32 y) {
    // Pixels are stored as blue, green, red, alpha, four bytes each, with no padding between rows.
    // Shifting the result right by 24 leaves the alpha.
    const u8* p = info->pixels + (std::size_t(y) * info->width + x) * 4;
    return u32(p[3]) << 24 | u32(p[2]) << 16 | u32(p[1]) << 8 | p[0];
}

TEST_F(DemoBuild, PicturesDecodeThroughTheEngineReader) {
    struct Case {
        const char* name;
        u32 width, height;
        u8 type;
    };
    const Case cases[] = {
        {"V10000.EXT", 640, 480, 2}, {"V10001.EXT", 640, 480, 2}, {"V10002.EXT", 640, 480, 2},
        {"V10003.EXT", 640, 480, 2}, {"V20000.EXT", 512, 480, 3}, {"V20001.EXT", 512, 480, 3},
        {"V30000.EXT", 256, 100, 3}, {"V30100.EXT", 640, 480, 5}, {"V65000.EXT", 768, 512, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<u8> file = entry("vis", c.name);
        // The engine's picture load buffer: 768 x 512 x 4 + 1024 bytes.
        EXPECT_LE(file.size(), 1573888u);
        // A new reader for each picture keeps one decode from hiding a failure in the next.
        cTim2Reader reader;
        ASSERT_TRUE(reader.CanDecode(file.data(), u32(file.size())));
        ASSERT_TRUE(reader.Decode(file.data(), u32(file.size())));
        const cPictureInfo* info = reader.GetInfo();
        EXPECT_EQ(info->width, c.width);
        EXPECT_EQ(info->height, c.height);
        EXPECT_EQ(info->image_type, c.type);
        // Only type 2 is expected to be opaque in the corner. V20000.EXT, which has type 3, is
        // transparent near its corner, as checked further down.
        if (c.type == 2) {
            EXPECT_EQ(pixel(info, 0, 0) >> 24, 0xFFu);
        }
    }

    // Characters stand on a transparent ground; the message-window parts lie where the engine
    // takes them from.
    cTim2Reader reader;
    // One reader decodes both pictures in turn, so GetInfo has to be asked again after the second
    // Decode.
    std::vector<u8> character = entry("vis", "V20000.EXT");
    ASSERT_TRUE(reader.Decode(character.data(), u32(character.size())));
    EXPECT_EQ(pixel(reader.GetInfo(), 5, 5) >> 24, 0u);
    EXPECT_EQ(pixel(reader.GetInfo(), 256, 140) >> 24, 0xFFu);  // the face

    std::vector<u8> parts = entry("vis", "V65000.EXT");
    ASSERT_TRUE(reader.Decode(parts.data(), u32(parts.size())));
    const cPictureInfo* info = reader.GetInfo();
    // The base covers rows 119 to 278, so (320, 200) lies well inside it. Alpha 0xC8 is 200 of
    // 255.
    EXPECT_EQ(pixel(info, 320, 200) >> 24, 0xC8u);    // window base (0, 119) 640 x 160, translucent
    EXPECT_EQ(pixel(info, 700, 400) >> 24, 0u);       // nothing there
    // The probe lies 16 pixels right of and 27 below the frame's corner: 640 + 16 = 656 and 183 +
    // 27 = 210. The same spot in frame 4 is at y 232 + 27 = 259, which the next check uses.
    EXPECT_GT(pixel(info, 656, 210) >> 24, 0x80u);    // click-wait mark, frame 0 at (640, 183)
    EXPECT_EQ(pixel(info, 656, 210), pixel(info, 656, 259));  // frame 4 repeats frame 0 at y 232
    // This probe is 15 pixels in from the icon's corner both ways.
    EXPECT_GT(pixel(info, 108, 295) >> 24, 0x80u);    // auto icon at (93, 280)
}

// The choice's hit map answers the script's codes through the engine's colour map: 1 and 2 over
// the two boxes to their edges, 0 beside them.
TEST_F(DemoBuild, ChoiceHitMapNamesTheTwoBoxes) {
    std::vector<u8> map = entry("vis", "V30100.EXT");
    ASSERT_TRUE(tim2_load_color_map_data(map.data(), u32(map.size())));
    // The points pin the exact edges. Box 1 spans x 192 to 447 and y 120 to 163, box 2 the same
    // columns and y 176 to 219. So x 191 and x 448 give 0, as does y 170 in the gap between the
    // boxes.
    const struct {
        i32 x, y;
        u16 code;
    } points[] = {{320, 142, 1}, {192, 120, 1}, {447, 163, 1}, {320, 198, 2}, {192, 176, 2}, {447, 219, 2},
                  {320, 170, 0}, {191, 142, 0}, {448, 198, 0}, {320, 240, 0}, {0, 0, 0}};
    for (const auto& p : points) EXPECT_EQ(tim2_color_at(p.x, p.y), p.code) << p.x << ", " << p.y;
    // tim2_color_at takes no handle, so the loaded map is shared state and has to be dropped
    // before another test runs.
    tim2_free_color_map();
}

TEST_F(DemoBuild, MovieIsAnMpeg1ProgramStreamOfFiftyFrames) {
    const std::string path = dir->file("game/movie/m00001.mpg");
    AVFormatContext* format = nullptr;
    ASSERT_EQ(avformat_open_input(&format, path.c_str(), nullptr, nullptr), 0);
    // Probing reads into the file to fill in codec details such as the width and height that are
    // checked below.
    ASSERT_GE(avformat_find_stream_info(format, nullptr), 0);
    EXPECT_STREQ(format->iformat->name, "mpeg");
    // A single stream means the movie carries no sound.
    ASSERT_EQ(format->nb_streams, 1u);
    const AVCodecParameters* video = format->streams[0]->codecpar;
    EXPECT_EQ(video->codec_id, AV_CODEC_ID_MPEG1VIDEO);
    EXPECT_EQ(video->width, 320);
    EXPECT_EQ(video->height, 240);
    AVPacket* packet = av_packet_alloc();
    int packets = 0;
    // FFmpeg returns one video frame per packet here, so counting packets counts frames without
    // decoding. Unreferencing each packet frees its data before the next read fills it.
    while (av_read_frame(format, packet) >= 0) {
        ++packets;
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    // Closing also frees the streams, so video must not be used after this.
    avformat_close_input(&format);
    EXPECT_EQ(packets, 50);
}

TEST_F(DemoBuild, SecondBuildGivesTheSameBytes) {
    // The second build runs in another empty folder, so an output that took in its absolute path
    // or an unseeded random value would differ from the first.
    trk_test::TempDir again;
    DemoBuildOptions options{kDemoSource, again.file("game"), again.file("work"), true};
    DemoBuildReport report;
    std::string why;
    ASSERT_TRUE(build_demo(options, report, why)) << why;
    for (const char* file : {"pac/tak.pac", "pac/vis.pac", "pac/vis.hed", "movie/m00001.mpg"})
        EXPECT_TRUE(again.read("game/" + std::string(file)) == dir->read("game/" + std::string(file))) << file;
}

// Failures come back as marker texts that no expected path equals, so the comparison in the test
// fails and prints what went wrong.
std::string query_string(pf::HKEY key, const char* name) {
    char data[256] = {};
    pf::DWORD type = 0, size = sizeof data;
    if (pf::RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<pf::BYTE*>(data), &size) != pf::ERROR_SUCCESS)
        return "<missing>";
    return type == pf::REG_SZ ? std::string(data) : "<not a string>";
}

TEST_F(DemoBuild, InstallWritesTheArchivePrefixes) {
    // The order of these two matters: xdg is destroyed first, so the variable no longer names the
    // folder when config removes it.
    trk_test::TempDir config;
    trk_test::ScopedEnv xdg("XDG_CONFIG_HOME", config.path().c_str());
    // Settings cached by earlier code would hide the new XDG_CONFIG_HOME, so the cache is dropped
    // before the install reads or writes anything.
    pf::registry::discard_cache();
    InstallResult result;
    ASSERT_TRUE(install_game(dir->file("game"), result)) << result.error;
    EXPECT_EQ(result.warning, "");
    pf::registry::discard_cache();  // read back what a new process would see
    pf::HKEY key = nullptr;
    ASSERT_EQ(pf::RegOpenKeyExA(pf::HKEY_CURRENT_USER, INSTALL_KEY, 0, pf::KEY_READ, &key), pf::ERROR_SUCCESS);
    // The values are relative to the game folder, use backslashes and keep the dot that ends an
    // archive prefix.
    const std::map<std::string, std::string> expected = {
        {"TAK_PATH", "pac\\tak."},   {"VIS_PATH", "pac\\vis."},     {"SE_PATH", "pac\\se."},
        {"SOUND_PATH", "pac\\snd."}, {"VOICE_PATH", "pac\\voice."},
    };
    for (const auto& [name, value] : expected) EXPECT_EQ(query_string(key, name.c_str()), value) << name;
    pf::RegCloseKey(key);
    EXPECT_TRUE(config.exists("trk/registry.ini"));
    // Nothing read from the temporary settings may stay cached for later tests.
    pf::registry::discard_cache();
}

// Broken sources are refused with the file and line that are wrong.
TEST(DemoBuildErrors, NameTheFaultySource) {
    struct Case {
        const char* file;
        const char* text;
        const char* message;
    };
    // Messages are matched as substrings, so wording after the tested part may change. The last
    // case is a valid sound line: the build fails only because no line fills the snd archive.
    const Case cases[] = {
        {"scripts/t00001.txt", ".labels 1\nRET\nJUMP nowhere\n", "scripts/t00001.txt: line 3:"},
        {"pictures/v00001.txt", "size 4 4\nsplash #ffffff\n", "pictures/v00001.txt: line 2: unknown operation: splash"},
        {"sounds.txt", "se 1 440\n", "sounds.txt: line 1: expected ARCHIVE NUMBER HZ MS"},
        {"sounds.txt", "music 1 440 100\n", "sounds.txt: line 1: the archive is se, snd or voice"},
        {"sounds.txt", "se 1 440 100 ogg\n", "sounds.txt: line 1: the form is pcm or adpcm (se, snd)"},
        {"movie/m00001.txt", "movie 32 32 25 2\nsize 16 16\n", "movie/m00001.txt: the recipe's size differs"},
        {"sounds.txt", "se 1 440 100\n", "the archive snd has no entries"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        trk_test::TempDir dir;
        // A good script and a good picture come first, then the case's file is added or replaces
        // nothing else, so the fault under test is the one to be reported. Cases about scripts,
        // pictures or the movie have no sounds.txt and must still get their own message.
        dir.write("src/scripts/t00000.txt", ".labels 1\nRET\n");
        dir.write("src/pictures/v00000.txt", "size 2 2\nfill #ffffff\n");
        dir.write(std::string("src/") + c.file, c.text);
        DemoBuildOptions options{dir.file("src"), dir.file("game"), dir.file("work"), true};
        DemoBuildReport report;
        std::string why;
        EXPECT_FALSE(build_demo(options, report, why));
        EXPECT_NE(why.find(c.message), std::string::npos) << why;
    }
}

// A value moves in a straight line from the first frame to the last, so the divisor is the frame
// count less one. Frame 1 of 3 gives 10 + (20 - 10) * 1 / 2 = 15 and -4 + 8 * 1 / 2 = 0. Moving
// numbers are written with three decimals, while the plain 5 and the non-numeric a~b stay as they
// are.
TEST(DemoMovieRecipe, NumbersWithATildeRunAcrossTheFrames) {
    const std::string recipe = "circle 10~20 5 -4~4 #ffffff\n";
    EXPECT_EQ(movie_frame_recipe(recipe, 0, 3), "circle 10.000 5 -4.000 #ffffff\n");
    EXPECT_EQ(movie_frame_recipe(recipe, 1, 3), "circle 15.000 5 0.000 #ffffff\n");
    EXPECT_EQ(movie_frame_recipe(recipe, 2, 3), "circle 20.000 5 4.000 #ffffff\n");
    EXPECT_EQ(movie_frame_recipe("rect a~b\n", 1, 3), "rect a~b\n");
}

}  // namespace
}  // namespace trk_tools
