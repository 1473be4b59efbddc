/*
 * Checks TIM2 encoding from both ends: encoded pictures must come back pixel for pixel through the
 * graphics reader, and single header and palette bytes must lie at fixed offsets. Generated
 * pictures feed the in-process encoder tests and the trk-tim2 command tests alike, so both work on
 * known colours. The command tests start the built program through a shell, exchange files in a
 * temporary folder and judge it by exit status and stderr text. They are skipped when the program
 * has not been built.
 */
#include "tools/lib/tim2_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "graphics/tim2_reader.h"
#include "tests/support/temp_dir.h"
#include "tools/lib/file_io.h"
#include "tools/lib/png_io.h"

using trk_tools::RgbaImage;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Low byte first, so the bytes 48, 0 read as 48. The index is not checked: i + 1 must lie inside
// the file.
u16 at16(const Bytes& f, std::size_t i) { return static_cast<u16>(f[i] | f[i + 1] << 8); }
// The upper half is widened to u32 before the shift, because a u16 would be promoted to int and a
// high top bit would not fit there.
u32 at32(const Bytes& f, std::size_t i) { return at16(f, i) | u32(at16(f, i + 2)) << 16; }

// A w x h picture of `colours` distinct colours (all opaque unless `alpha` is set).
RgbaImage picture(u32 w, u32 h, u32 colours, bool alpha = false) {
    RgbaImage p{w, h, {}};
    for (u32 i = 0; i < w * h; ++i) {
        // Colours repeat after `colours` pixels, and a picture with fewer pixels than that shows
        // only the first w * h of them: 255 x 3 with 1000 colours holds 765.
        const u32 c = i % colours;
        p.rgba.push_back(static_cast<u8>(c * 37));
        // Keeps colours apart beyond 256. Red and blue repeat there: c = 0 and c = 256 both give
        // red 0 and blue 0x5A, but green is 0 for the first and 32 for the second.
        p.rgba.push_back(static_cast<u8>(c >> 3));
        p.rgba.push_back(static_cast<u8>(c ^ 0x5A));
        // With `alpha` set the first colour is fully transparent (0 * 13), so even a 1 x 1 picture
        // has alpha to preserve.
        p.rgba.push_back(alpha ? static_cast<u8>(c * 13) : 255);
    }
    return p;
}

// The reader's B, G, R, A pixels back as R, G, B, A.
RgbaImage decode(const Bytes& file) {
    cTim2Reader reader;
    RgbaImage out;
    // A failed decode returns an image without pixels, which the callers' comparison with a
    // non-empty picture then reports.
    if (!reader.Decode(file.data(), static_cast<u32>(file.size()))) return out;
    const cPictureInfo* info = reader.GetInfo();
    out.width = info->width;
    out.height = info->height;
    for (u32 i = 0; i < info->width * info->height; ++i) {
        const u8* p = info->pixels + i * 4;
        // Copies each pixel while the reader is still alive; the returned image owns its bytes and
        // does not depend on it.
        out.rgba.insert(out.rgba.end(), {p[2], p[1], p[0], p[3]});
    }
    return out;
}

}  // namespace

TEST(Tim2Writer, EncodedPicturesDecodeToTheirPixels) {
    struct Case { int bits; RgbaImage picture; };
    // Odd widths such as 255, 257 and 33 would expose any row padding. The 33 x 9 picture has 297
    // pixels, enough to use all 256 colours of a full palette, each with its own alpha value.
    const Case cases[] = {
        {32, picture(1, 1, 1, true)}, {32, picture(255, 3, 1000, true)},
        {24, picture(1, 1, 1)},       {24, picture(257, 2, 1000)},
        {8, picture(1, 1, 1)},        {8, picture(33, 9, 256, true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.picture.width << " x " << c.picture.height);
        Bytes file;
        std::string error;
        // Stops the test on failure, since decoding a file that was not produced would only add
        // misleading errors.
        ASSERT_TRUE(trk_tools::tim2_encode(c.picture, c.bits, file, error)) << error;
        const RgbaImage back = decode(file);
        EXPECT_EQ(back.width, c.picture.width);
        EXPECT_EQ(back.height, c.picture.height);
        EXPECT_EQ(back.rgba, c.picture.rgba);
    }
}

TEST(Tim2Writer, HeaderFieldsAreFilled) {
    Bytes file;
    std::string error;
    // 5 x 3 pixels in 4 colours keeps every size distinct: 15 bytes of pixels against a palette
    // that is 256 entries long however few colours are used.
    ASSERT_TRUE(trk_tools::tim2_encode(picture(5, 3, 4), 8, file, error));
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "TIM2");
    EXPECT_EQ(file[4], 4);                  // version
    EXPECT_EQ(file[5], 0);                  // 16-byte alignment
    EXPECT_EQ(at16(file, 6), 1);            // one picture
    // Picture header, pixels and palette together: 48 + 15 + 1024 = 1087. The 16 bytes of the file
    // header are not counted here.
    EXPECT_EQ(at32(file, 16), 48u + 15 + 1024);
    EXPECT_EQ(at32(file, 20), 1024u);
    // One byte for each of the 5 * 3 pixels; neither the rows nor the block are padded, although
    // the header announces 16-byte alignment.
    EXPECT_EQ(at32(file, 24), 15u);
    EXPECT_EQ(at16(file, 28), 48);
    EXPECT_EQ(at16(file, 30), 256);
    EXPECT_EQ(file[33], 1);                 // mipmaps
    EXPECT_EQ(file[34], 0x03);              // 32-bit colour entries
    EXPECT_EQ(file[35], 5);
    EXPECT_EQ(at16(file, 36), 5);
    EXPECT_EQ(at16(file, 38), 3);
    // 64 is the 16-byte file header plus the 48-byte picture header, so the pixels begin at offset
    // 64 and the palette follows them directly.
    EXPECT_EQ(file.size(), 64u + 15 + 1024);

    // Encodes into the same vector on purpose: the fixed offsets below hold only if the old
    // contents are replaced, not appended to.
    ASSERT_TRUE(trk_tools::tim2_encode(picture(5, 3, 4), 24, file, error));
    EXPECT_EQ(at32(file, 20), 0u);
    // Three bytes a pixel without padding: 5 * 3 * 3 = 45. There is no palette, so its size above
    // and its entry type below are both 0.
    EXPECT_EQ(at32(file, 24), 45u);
    EXPECT_EQ(file[34], 0);
    EXPECT_EQ(file[35], 2);
}

TEST(Tim2Writer, PaletteIsStoredInTheInterleavedOrder) {
    Bytes palette(256 * 4);
    // All four bytes of an entry hold the entry's own number, so any byte read back from the file
    // tells which logical entry was stored there.
    for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<u8>(i / 4);
    const Bytes file = trk_tools::tim2_write(trk_tools::kTim2Type8, 1, 1, {0}, palette);
    // The headers take 64 bytes and the 1 x 1 picture a single index byte, which puts the palette
    // at offset 65.
    const std::size_t clut = 64 + 1;
    struct Case { std::size_t stored, logical; };
    // In each block of 32 entries the second and third groups of eight change places, while the
    // first and last stay. Stored entry 240 is 7 * 32 + 16, the start of the third group in the
    // last block, and so holds logical entry 224 + 8 = 232.
    for (Case c : {Case{0, 0}, Case{8, 16}, Case{16, 8}, Case{31, 31}, Case{240, 232}})
        EXPECT_EQ(file[clut + c.stored * 4], c.logical) << c.stored;
}

TEST(Tim2Writer, PicturesThatCannotBeStoredAreRefused) {
    struct Case { const char* name; RgbaImage picture; int bits; const char* says; };
    // Each case breaks one limit. The 257 x 1 picture has exactly one colour too many for a
    // palette, and a width of 65536 is one more than a 16-bit field can hold.
    const Case cases[] = {
        {"alpha in 24 bits", picture(4, 4, 3, true), 24, "transparent"},
        {"257 colours in 8 bits", picture(257, 1, 257), 8, "256 colours"},
        {"no pixels", RgbaImage{0, 5, {}}, 32, "65535"},
        {"too wide", picture(65536, 1, 1), 32, "65535"},
        {"unknown type", picture(1, 1, 1), 16, "24, 32 or 8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file;
        std::string error;
        EXPECT_FALSE(trk_tools::tim2_encode(c.picture, c.bits, file, error));
        // The text is checked too, so that a picture refused for some other reason does not pass.
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

namespace {

// The trk-tim2 command sits beside the test programs' folder in the build tree.
std::string tool_path() {
    std::error_code ec;
    // The error_code form does not throw. If the link cannot be read, the path stays empty, does
    // not exist, and the command tests are skipped.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    // The first parent_path() drops the program name, the second its folder: /build/tests/x leads
    // to /build/trk-tim2.
    return (self.parent_path().parent_path() / "trk-tim2").string();
}

// Returns the exit status, or -1 if the command did not exit normally. The shell splits `args` and
// both paths at spaces, so none of them may contain any. Each run overwrites `err_file`.
int run(const std::string& args, const std::string& err_file) {
    const std::string cmd = tool_path() + " " + args + " 2>" + err_file;
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(Tim2Command, EncodesAndDecodesThroughPng) {
    if (!std::filesystem::exists(tool_path())) GTEST_SKIP() << "trk-tim2 is not built";
    trk_test::TempDir dir;
    // 200 colours fit a 256-entry palette, so all three types below must give back the same
    // pixels, alpha included.
    const RgbaImage original = picture(300, 7, 200, true);
    std::string error;
    ASSERT_TRUE(trk_tools::write_png(dir.file("in.png"), original, error)) << error;
    const std::string err = dir.file("err.txt");

    // The empty string leaves the option out and so covers the command's default type.
    for (const char* type : {"", " --type 32", " --type 8"}) {
        SCOPED_TRACE(type);
        ASSERT_EQ(run(dir.file("in.png") + " " + dir.file("out.tm2") + type, err), 1);  // no command word
        ASSERT_EQ(run("encode " + dir.file("in.png") + " " + dir.file("out.tm2") + type, err), 0)
            << dir.read("err.txt");
        ASSERT_EQ(run("decode " + dir.file("out.tm2") + " " + dir.file("back.png"), err), 0)
            << dir.read("err.txt");
        RgbaImage back;
        ASSERT_TRUE(trk_tools::read_png(dir.file("back.png"), back, error)) << error;
        EXPECT_EQ(back.width, original.width);
        EXPECT_EQ(back.height, original.height);
        EXPECT_EQ(back.rgba, original.rgba);
    }
}

TEST(Tim2Command, FailuresExitOneWithAMessage) {
    if (!std::filesystem::exists(tool_path())) GTEST_SKIP() << "trk-tim2 is not built";
    trk_test::TempDir dir;
    std::string error;
    ASSERT_TRUE(trk_tools::write_png(dir.file("alpha.png"), picture(4, 4, 3, true), error));
    dir.write("junk.tm2", "not a picture at all");
    Bytes cut;
    // The pixels alone take 16 * 16 * 4 = 1024 bytes, so cutting at 200 keeps the headers intact
    // and ends the file inside the pixel data.
    ASSERT_TRUE(trk_tools::tim2_encode(picture(16, 16, 3), 32, cut, error));
    cut.resize(200);
    ASSERT_TRUE(trk_tools::write_file(dir.file("cut.tm2"), cut.data(), cut.size()));
    struct Case { std::string args; const char* says; };
    const Case cases[] = {
        {"encode " + dir.file("alpha.png") + " " + dir.file("o.tm2") + " --type 24", "transparent"},
        {"encode " + dir.file("alpha.png") + " " + dir.file("o.tm2") + " --type 12", "--type"},
        {"encode " + dir.file("missing.png") + " " + dir.file("o.tm2"), "missing.png"},
        {"decode " + dir.file("junk.tm2") + " " + dir.file("o.png"), "not a TIM2"},
        {"decode " + dir.file("cut.tm2") + " " + dir.file("o.png"), "damaged"},
        {"decode " + dir.file("missing.tm2") + " " + dir.file("o.png"), "cannot read"},
        {"rotate a b", "usage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(run(c.args, dir.file("err.txt")), 1);
        EXPECT_NE(dir.read("err.txt").find(c.says), std::string::npos) << dir.read("err.txt");
    }
    // Every failing case names one of these two outputs, so a single check after the loop shows
    // that none left a partial file behind.
    EXPECT_FALSE(dir.exists("o.png"));
    EXPECT_FALSE(dir.exists("o.tm2"));
}
