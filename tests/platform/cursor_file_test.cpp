/*
 * Checks the cursor file parser and the handle functions above it, using .cur and .ani images
 * assembled byte by byte in memory. make_cur lays out one picture and make_ani wraps such pictures
 * in an animation. The parser tests hand those bytes to parse, while the handle tests write them
 * to a temporary folder and load them by path. Many refusal cases patch one field at a fixed
 * offset, so a change to the builders' layout moves those offsets too. The chosen cursor is state
 * shared between tests, so a test that chooses one sets it back to null before destroying its
 * handle.
 */
#include "platform/input/cursor_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/os/clock.h"
#include "tests/support/temp_dir.h"

using pf::CursorData;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Low byte first, as the file formats need. The bytes must already exist: b is not grown here,
// unlike in append32.
void put16(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = std::uint8_t(v);
    b[at + 1] = std::uint8_t(v >> 8);
}
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
}
void append32(Bytes& b, std::uint32_t v) {
    b.resize(b.size() + 4);
    put32(b, b.size() - 4, v);
}
void append_tag(Bytes& b, const char* tag) {
    for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(tag[i]));
}
void append(Bytes& b, const Bytes& more) {
    for (std::uint8_t v : more) b.push_back(v);
}

// A .cur of one w x h picture: 4 bits a pixel, palette 0 black, 1 red, 2 green; pixel (x, y) has
// index (x + y) % 3; the AND mask makes the top-left pixel transparent.
Bytes make_cur(int w, int h, int hot_x, int hot_y) {
    const int bpp = 4, colours = 16;
    // Rows are padded to whole 32-bit words. For w = 5 the colour row is (20 + 31) / 32 * 4 = 4
    // bytes and the mask row (5 + 31) / 32 * 4 = 4 bytes.
    const std::size_t xor_stride = (std::size_t(w) * bpp + 31) / 32 * 4, and_stride = (std::size_t(w) + 31) / 32 * 4;
    // Info header, palette, then both bitmaps. A 5 x 3 picture gives 40 + 64 + (4 + 4) * 3 = 128
    // bytes, and 150 with the 22 bytes in front.
    const std::size_t dib_size = 40 + colours * 4 + (xor_stride + and_stride) * h;
    Bytes b(6 + 16 + dib_size, 0);
    put16(b, 2, 2);
    put16(b, 4, 1);
    b[6] = std::uint8_t(w);
    b[7] = std::uint8_t(h);
    // In a cursor's directory entry these two words hold the hot spot; an icon uses the same place
    // for planes and bit depth.
    put16(b, 10, hot_x);
    put16(b, 12, hot_y);
    put32(b, 14, std::uint32_t(dib_size));
    put32(b, 18, 22);
    const std::size_t dib = 22;
    put32(b, dib, 40);
    put32(b, dib + 4, w);
    // The stored height counts the colour rows and the mask rows together, so it is twice the
    // picture's height and must be even.
    put32(b, dib + 8, h * 2);
    put16(b, dib + 12, 1);
    put16(b, dib + 14, bpp);
    const std::size_t pal = dib + 40;
    b[pal + 4 + 2] = 255;  // entry 1 red (B, G, R, 0)
    b[pal + 8 + 1] = 255;  // entry 2 green
    const std::size_t xor_rows = pal + colours * 4;
    for (int y = 0; y < h; ++y) {
        // Rows are stored bottom up: y = 0 goes into the last row, h - 1 rows after the start.
        std::uint8_t* row = b.data() + xor_rows + xor_stride * (h - 1 - y);
        // Two pixels share a byte, the even x in the high half. Pixels 0 and 1 of row 0 have
        // indexes 0 and 1, which gives the byte 0x01.
        for (int x = 0; x < w; ++x) row[x / 2] |= std::uint8_t(((x + y) % 3) << (x % 2 ? 0 : 4));
    }
    const std::size_t and_rows = xor_rows + xor_stride * h;
    b[and_rows + and_stride * (h - 1)] = 0x80;  // top row, first pixel
    return b;
}

// A RIFF ACON file with the given frames, optional seq and rate chunks.
Bytes make_ani(const std::vector<Bytes>& frames, std::uint32_t header_frames, std::uint32_t steps,
               const std::vector<std::uint32_t>& seq, const std::vector<std::uint32_t>& rate) {
    Bytes body;
    append_tag(body, "ACON");
    append_tag(body, "anih");
    append32(body, 36);
    // The 36 counts these nine words, itself included. The 6 is the default rate in sixtieths of a
    // second, used when there is no rate chunk, and the final 1 marks the frames as icon or cursor
    // images.
    const std::uint32_t anih[9] = {36, header_frames, steps, 0, 0, 0, 0, 6, 1};
    for (std::uint32_t v : anih) append32(body, v);
    auto chunk_of = [&](const char* tag, const std::vector<std::uint32_t>& v) {
        // An empty list means that the chunk is absent, not present with a length of zero.
        if (v.empty()) return;
        append_tag(body, tag);
        append32(body, std::uint32_t(v.size() * 4));
        for (std::uint32_t x : v) append32(body, x);
    };
    chunk_of("rate", rate);
    chunk_of("seq ", seq);
    Bytes list;
    append_tag(list, "fram");
    for (const Bytes& f : frames) {
        append_tag(list, "icon");
        append32(list, std::uint32_t(f.size()));
        append(list, f);
        // RIFF chunks start on even offsets. The pad byte is not counted in the chunk's own size,
        // but it is counted in the size of the list around it.
        if (f.size() & 1) list.push_back(0);
    }
    append_tag(body, "LIST");
    append32(body, std::uint32_t(list.size()));
    append(body, list);
    Bytes file;
    append_tag(file, "RIFF");
    // The RIFF size covers what follows it, the ACON tag included, so it is eight less than the
    // file's length.
    append32(file, std::uint32_t(body.size()));
    append(file, body);
    return file;
}

bool parse(const Bytes& b, CursorData* out) { return pf::parse_cursor_file(b.data(), b.size(), out); }

TEST(CursorFile, StaticCursorDecodesPaletteMaskAndHotSpot) {
    CursorData d;
    ASSERT_TRUE(parse(make_cur(5, 3, 2, 1), &d));
    ASSERT_EQ(d.frames.size(), 1u);
    const pf::CursorFrame& f = d.frames[0];
    EXPECT_EQ(f.width, 5);
    EXPECT_EQ(f.height, 3);
    EXPECT_EQ(f.hot_x, 2);
    EXPECT_EQ(f.hot_y, 1);
    const std::uint32_t colour[3] = {0xFF000000u, 0xFFFF0000u, 0xFF00FF00u};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            // The masked corner pixel must come out as 0, fully transparent, although its palette
            // index gives opaque black elsewhere in the picture.
            const std::uint32_t want = x == 0 && y == 0 ? 0 : colour[(x + y) % 3];
            EXPECT_EQ(f.argb[y * 5 + x], want) << x << "," << y;
        }
    EXPECT_EQ(d.step_frames, (std::vector<std::uint32_t>{0}));
}

TEST(CursorFile, AnimatedCursorFollowsItsSequenceAndRates) {
    CursorData d;
    // Two frames but three steps: the sequence may show a frame more than once. Rates are
    // sixtieths of a second, so 6, 12 and 3 become 100, 200 and 50 ms.
    ASSERT_TRUE(parse(make_ani({make_cur(2, 2, 0, 0), make_cur(3, 3, 1, 1)}, 2, 3, {1, 0, 1}, {6, 12, 3}), &d));
    ASSERT_EQ(d.frames.size(), 2u);
    EXPECT_EQ(d.frames[1].width, 3);
    EXPECT_EQ(d.step_frames, (std::vector<std::uint32_t>{1, 0, 1}));
    EXPECT_EQ(d.step_ms, (std::vector<std::uint32_t>{100, 200, 50}));

    // Without seq and rate the frames play in order at the header's rate.
    ASSERT_TRUE(parse(make_ani({make_cur(2, 2, 0, 0), make_cur(2, 2, 0, 0)}, 2, 2, {}, {}), &d));
    EXPECT_EQ(d.step_frames, (std::vector<std::uint32_t>{0, 1}));
    EXPECT_EQ(d.step_ms, (std::vector<std::uint32_t>{100, 100}));
}

// An animated cursor steps through its sequence at its rates from the moment it is chosen, and
// after a long pause goes on where the time puts it.
TEST(CursorFile, AnimatedCursorStepsThroughItsFramesAtItsRates) {
    trk_test::TempDir dir;
    const Bytes ani = make_ani({make_cur(2, 2, 0, 0), make_cur(3, 3, 1, 1)}, 2, 3, {1, 0, 1}, {6, 12, 3});
    dir.write("cur/a.ani", std::string(ani.begin(), ani.end()));
    const Bytes cur = make_cur(3, 2, 1, 0);
    dir.write("cur/s.cur", std::string(cur.begin(), cur.end()));
    trk_test::ScopedCwd cwd(dir.path());
    pf::HCURSOR animated = pf::LoadCursorFromFileA("cur\\a.ani");
    pf::HCURSOR still = pf::LoadCursorFromFileA("cur\\s.cur");
    ASSERT_NE(animated, nullptr);
    ASSERT_NE(still, nullptr);

    // The clock must stand at 1000 before SetCursor, since the animation counts from the moment of
    // choosing and the first case expects a full 100 ms left.
    pf::clock::ManualClock clock(1000);
    pf::SetCursor(animated);
    struct Case { pf::DWORD now; std::uint32_t frame; int wait; };
    // One cycle lasts 350 ms. The last case is 1730 ms after the start: four cycles take 1400, and
    // the remaining 330 lies 30 ms into the 50 ms third step, so 20 are left.
    const Case cases[] = {
        {1000, 1, 100},  // steps of 100, 200 and 50 ms showing frames 1, 0, 1
        {1099, 1, 1},
        {1100, 0, 200},
        {1299, 0, 1},
        {1300, 1, 50},
        {1350, 1, 100},  // the sequence starts again
        {1450, 0, 200},
        {1450 + 3 * 350 + 230, 1, 20},  // three whole cycles and 230 ms later: the last step
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now);
        // The return value is the time left until the next frame change, and -1 when nothing will
        // change. The call also moves the shown frame on, so it must come before
        // shown_cursor_frame.
        EXPECT_EQ(pf::animate_cursor(c.now), c.wait);
        EXPECT_EQ(pf::shown_cursor_frame(), c.frame);
    }
    pf::SetCursor(still);
    EXPECT_EQ(pf::animate_cursor(5000), -1);
    EXPECT_EQ(pf::shown_cursor_frame(), 0u);
    clock.Set(8000);
    pf::SetCursor(animated);  // chosen again: from its first step
    // 50 ms into the first step of 100, counted from 8000 and not from the first choosing at 1000.
    EXPECT_EQ(pf::animate_cursor(8050), 50);
    EXPECT_EQ(pf::shown_cursor_frame(), 1u);
    pf::SetCursor(nullptr);
    EXPECT_EQ(pf::animate_cursor(9000), -1);
    pf::DestroyFileCursor(animated);
    pf::DestroyFileCursor(still);
}

TEST(CursorFile, MalformedFilesAreRefused) {
    const Bytes good = make_cur(4, 4, 0, 0);
    const Bytes good_ani = make_ani({good}, 1, 1, {}, {});
    struct Case {
        const char* what;
        std::function<Bytes()> make;
    };
    // Cases start from a 4 x 4 picture of 158 bytes or build their own input. Offsets written as
    // 22 + n are fields of the info header, which begins at byte 22; byte 16 of the animation is
    // the size of its anih chunk.
    const Case cases[] = {
        {"empty", [] { return Bytes{}; }},
        {"header only", [&] { return Bytes(good.begin(), good.begin() + 6); }},
        {"icon, not cursor", [&] { Bytes b = good; put16(b, 2, 1); return b; }},
        {"no pictures", [&] { Bytes b = good; put16(b, 4, 0); return b; }},
        {"picture past the end", [&] { Bytes b = good; put32(b, 18, 0xFFFFFFF0u); return b; }},
        {"picture size past the end", [&] { Bytes b = good; put32(b, 14, std::uint32_t(b.size())); return b; }},
        {"truncated rows", [&] { return Bytes(good.begin(), good.end() - 20); }},
        {"16 bits a pixel", [&] { Bytes b = good; put16(b, 22 + 14, 16); return b; }},
        {"compressed", [&] { Bytes b = good; put32(b, 22 + 16, 1); return b; }},
        {"odd height", [&] { Bytes b = good; put32(b, 22 + 8, 7); return b; }},
        {"too wide", [&] { Bytes b = good; put32(b, 22 + 4, 100000); return b; }},
        {"negative width", [&] { Bytes b = good; put32(b, 22 + 4, 0xFFFFFFFFu); return b; }},
        {"palette larger than the depth", [&] { Bytes b = good; put32(b, 22 + 32, 17); return b; }},
        {"ani frame count differs", [&] { return make_ani({good}, 2, 1, {}, {}); }},
        {"ani sequence out of range", [&] { return make_ani({good}, 1, 2, {0, 5}, {}); }},
        {"ani bad frame", [&] { return make_ani({Bytes(good.begin(), good.begin() + 30)}, 1, 1, {}, {}); }},
        {"ani chunk past the end", [&] { Bytes b = good_ani; put32(b, 16, 0x7FFFFFFF); return b; }},
        {"ani without frames", [&] { return make_ani({}, 0, 0, {}, {}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CursorData d;
        EXPECT_FALSE(parse(c.make(), &d));
        // A refused file must leave no frames behind, even when the fault is found late, as in a
        // bad sequence after good frames.
        EXPECT_TRUE(d.frames.empty());
    }
    CursorData d;
    // Shows that the animation used as a base is accepted unpatched, so its refusal above comes
    // from the patch.
    EXPECT_TRUE(parse(good_ani, &d));
}

TEST(CursorFile, LoadsFromTheCursorFolderAndFreesItsHandles) {
    trk_test::TempDir dir;
    const Bytes cur = make_cur(3, 2, 1, 0);
    dir.write("cur/c00001.cur", std::string(cur.begin(), cur.end()));
    dir.write("cur/c00002.cur", "not a cursor");
    trk_test::ScopedCwd cwd(dir.path());

    pf::HCURSOR h = pf::LoadCursorFromFileA("cur\\c00001.cur");
    ASSERT_NE(h, nullptr);
    ASSERT_NE(pf::file_cursor_data(h), nullptr);
    EXPECT_EQ(pf::file_cursor_data(h)->frames[0].width, 3);
    EXPECT_EQ(pf::LoadCursorFromFileA("cur\\c00002.cur"), nullptr);
    // A file that is there but malformed and a file that does not exist give the same null handle.
    EXPECT_EQ(pf::LoadCursorFromFileA("cur\\c00003.cur"), nullptr);

    // SetCursor returns the previous cursor, so this null depends on earlier tests leaving none
    // chosen.
    EXPECT_EQ(pf::SetCursor(h), nullptr);
    EXPECT_EQ(pf::SetCursor(nullptr), h);
    EXPECT_EQ(pf::DestroyFileCursor(h), pf::TRUE);
    // Destroying a handle a second time is reported as FALSE, and the lookup below no longer finds
    // its data.
    EXPECT_EQ(pf::DestroyFileCursor(h), pf::FALSE);
    EXPECT_EQ(pf::file_cursor_data(h), nullptr);
}

}  // namespace
