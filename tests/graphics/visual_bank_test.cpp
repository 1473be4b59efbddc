/*
 * Tests for cVisualBank, which keeps visuals in numbered slots and passes operations on to them by
 * slot number. TIM2 files are built in memory, decoded by the bank's reader and stored as tiles,
 * and the texels are then read back through the tiles' textures. The pictures carry their
 * coordinates in red and green and a seed in blue, so a misplaced texel or one left from an
 * earlier picture can be told apart. Failures fall into two groups: a file that does not decode
 * leaves its slot alone, while a device failure during storing can empty it.
 */
#include "graphics/visual_bank.h"

#include <gtest/gtest.h>

#include <string>

#include "tools/lib/tim2_writer.h"
#include "visual_fixture.h"

using namespace pf;
using namespace pf::gfx;
using Bytes = std::vector<u8>;

namespace {

// Packs the A8R8G8B8 value that texel() returns, with red in bits 16 to 23, whereas tim2_picture
// writes its bytes red first.
constexpr u32 argb(u32 a, u32 r, u32 g, u32 b) { return a << 24 | r << 16 | g << 8 | b; }

// A w x h 32-bit TIM2 whose pixel (x, y) is R = x, G = y, B = seed, A = 255.
Bytes tim2_picture(u16 w, u16 h, u8 seed) {
    Bytes rgba;
    // The casts to u8 wrap at 256, so column 639 is stored as red 127; expected values mask with
    // 0xFF for the same reason.
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x) rgba.insert(rgba.end(), {u8(x), u8(y), seed, 255});
    return trk_tools::tim2_write(trk_tools::kTim2Type32, w, h, rgba);
}

class VisualBankTest : public VisualTest {
protected:
    void SetUp() override {
        // The device has to be ready before the bank makes textures on it.
        VisualTest::SetUp();
        // 25 slots make 0 to 24 the valid numbers.
        ASSERT_TRUE(bank.Create(1, 25));
    }
    bool load(const Bytes& file, i32 slot) {
        return bank.LoadVisual(file.data(), static_cast<u32>(file.size()), slot, D3DPOOL_MANAGED);
    }
    cVisualBank bank;
};

}  // namespace

TEST_F(VisualBankTest, CreateNeedsAKnownReaderType) {
    cVisualBank other;
    EXPECT_TRUE(other.Create(0, 3));
    EXPECT_EQ(other.Count(), 3);
    // Reader types 0 and 1 are known, 2 is not; a negative slot count is refused as well.
    EXPECT_FALSE(other.Create(2, 3));
    EXPECT_FALSE(other.Create(1, -1));
    EXPECT_TRUE(bank.CreateBankSpace(0, 768, 512, D3DPOOL_MANAGED));  // the glyph bank
    // 768 / 256 + 1 = 4 tiles across and 512 / 256 + 1 = 3 down.
    EXPECT_EQ(bank.GetVisual(0)->TilesX() * bank.GetVisual(0)->TilesY(), 12);
}

TEST_F(VisualBankTest, LoadedPicturesSpanTheirTiles) {
    // 255 fits one tile, 256 already takes a second one per axis, and 640 x 480 takes 3 x 2.
    for (u16 size : {255, 256, 640}) {
        SCOPED_TRACE(size);
        const u16 h = size == 640 ? 480 : size;
        ASSERT_TRUE(load(tim2_picture(size, h, 9), 3));
        cVisual* v = bank.GetVisual(3);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->Width(), size);
        EXPECT_EQ(v->Height(), h);
        for (u32 y : {0u, 100u, u32(h) - 1})
            for (u32 x : {0u, u32(size) / 2, u32(size) - 1}) EXPECT_EQ(texel(*v, x, y), argb(255, x & 0xFF, y & 0xFF, 9));
        EXPECT_EQ(bank.Reader()->GetInfo()->pixels, nullptr);  // the decode buffer is freed
    }
}

TEST_F(VisualBankTest, ReloadedSlotShowsNothingOfTheOldPicture) {
    ASSERT_TRUE(load(tim2_picture(640, 480, 7), 2));
    cTexture* first_tile = bank.GetVisual(2)->GetTile(0);
    ASSERT_TRUE(load(tim2_picture(600, 300, 8), 2));  // the same 3 x 2 tiles
    cVisual* v = bank.GetVisual(2);
    // The same pointer shows that the tiles were reused, which is why the old texels have to be
    // cleared.
    EXPECT_EQ(v->GetTile(0), first_tile);
    EXPECT_EQ(v->Width(), 600u);
    EXPECT_EQ(v->Height(), 300u);
    EXPECT_EQ(texel(*v, 599, 299), argb(255, 599 & 0xFF, 299 & 0xFF, 8));
    // The first four points lie inside the old 640 x 480 picture but outside the new one, and
    // would show blue 7 if left over; the last is the far corner of the tiles.
    for (auto [x, y] : {std::pair{600u, 0u}, {639u, 100u}, {0u, 300u}, {300u, 479u}, {767u, 511u}})
        EXPECT_EQ(texel(*v, x, y), 0u) << x << "," << y;

    inject_failure(Call::LockRect, -1, D3DERR_INVALIDCALL);  // neither the old nor new tiles lock
    EXPECT_FALSE(load(tim2_picture(600, 300, 9), 2));
    // A count of -1 keeps LockRect failing until the hooks are reset.
    reset_test_hooks();
    // The slot ends empty rather than still showing the 600 x 300 picture.
    EXPECT_EQ(bank.GetVisual(2), nullptr);
}

TEST_F(VisualBankTest, PicturesThatDoNotDecodeLeaveTheSlotAlone) {
    ASSERT_TRUE(load(tim2_picture(20, 10, 5), 4));
    Bytes truncated = tim2_picture(30, 30, 6);
    // The pixels alone take 30 x 30 x 4 = 3600 bytes, so this cuts the file off in the middle of
    // them.
    truncated.resize(500);
    const Bytes blob = {'P', 'N', 'G', ' ', 'n', 'o', 't', ' ', 'T', 'I', 'M', '2'};
    EXPECT_FALSE(load(blob, 4));
    EXPECT_FALSE(load(truncated, 4));
    ASSERT_NE(bank.GetVisual(4), nullptr);
    EXPECT_EQ(bank.GetVisual(4)->Width(), 20u);
    EXPECT_EQ(texel(*bank.GetVisual(4), 19, 9), argb(255, 19, 9, 5));
}

TEST_F(VisualBankTest, LoadReportsAPictureThatCouldNotBeStored) {
    inject_failure(Call::LockRect, 1, D3DERR_INVALIDCALL);
    EXPECT_FALSE(load(tim2_picture(20, 10, 5), 4));
    inject_failure(Call::CreateTexture, 1, D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_FALSE(load(tim2_picture(20, 10, 5), 5));
    EXPECT_EQ(bank.GetVisual(5), nullptr);
    // The decode buffer is freed on the failing path too.
    EXPECT_EQ(bank.Reader()->GetInfo()->pixels, nullptr);
}

TEST_F(VisualBankTest, SlotNumbersOutsideTheBankAreRefused) {
    const Bytes picture = tim2_picture(4, 4, 1);
    ASSERT_TRUE(load(picture, 24));
    for (i32 slot : {-1, 25, 1000}) {
        SCOPED_TRACE(slot);
        EXPECT_FALSE(load(picture, slot));
        EXPECT_FALSE(bank.IsCreated(slot));
        EXPECT_EQ(bank.GetVisual(slot), nullptr);
        EXPECT_FALSE(bank.CreateBankSpace(slot, 4, 4, D3DPOOL_MANAGED));
        EXPECT_FALSE(bank.CopyVisual(slot, 24));
        EXPECT_FALSE(bank.CopyVisual(24, slot));
        EXPECT_FALSE(bank.CompVisual(slot, 0, 0, 4, 4, 24, 0, 0));
        EXPECT_FALSE(bank.CompVisual(24, 0, 0, 4, 4, slot, 0, 0));
        // These four return nothing, so the check is that they come back and that slot 24 still
        // holds its texel afterwards.
        bank.Tone(slot, 0, 0, 0, 256);
        bank.Negate(slot);
        bank.Mosaic(slot, 2);
        bank.ReleaseVisual(slot);
    }
    EXPECT_EQ(texel(*bank.GetVisual(24), 3, 3), argb(255, 3, 3, 1));
}

TEST_F(VisualBankTest, SlotOperationsReachTheirVisual) {
    ASSERT_TRUE(load(tim2_picture(8, 8, 0), 1));
    EXPECT_EQ(bank.GetVisual(2), nullptr);
    // The destination slot comes first, and it may be empty.
    ASSERT_TRUE(bank.CopyVisual(2, 1));
    EXPECT_EQ(texel(*bank.GetVisual(2), 7, 7), argb(255, 7, 7, 0));

    bank.Negate(2);
    // 255 - 7 = 248 and 255 - 0 = 255; alpha is kept.
    EXPECT_EQ(texel(*bank.GetVisual(2), 7, 7), argb(255, 248, 248, 255));
    // The level comes last here, unlike in ToneColor; 256 moves the colour all the way to the
    // target.
    bank.Tone(2, 0, 0, 0, 256);
    EXPECT_EQ(texel(*bank.GetVisual(2), 7, 7), argb(255, 0, 0, 0));
    ASSERT_TRUE(bank.CompVisual(2, 0, 0, 2, 2, 1, 6, 6));  // an opaque source replaces the colour
    // Source (6, 6) lands on (0, 0), so (1, 1) receives (7, 7), and (2, 2) lies just outside the 2
    // x 2 rectangle.
    EXPECT_EQ(texel(*bank.GetVisual(2), 1, 1), argb(255, 7, 7, 0));
    EXPECT_EQ(texel(*bank.GetVisual(2), 2, 2), argb(255, 0, 0, 0));
    bank.Mosaic(1, 8);
    // One block covers the picture; its sample point (8, 8) is clamped to (7, 7).
    EXPECT_EQ(texel(*bank.GetVisual(1), 0, 0), argb(255, 7, 7, 0));
    EXPECT_FALSE(bank.CompVisual(3, 0, 0, 2, 2, 1, 0, 0));  // an empty destination

    bank.ReleaseVisual(2);
    EXPECT_EQ(bank.GetVisual(2), nullptr);
    EXPECT_FALSE(bank.IsCreated(2));
    EXPECT_TRUE(bank.IsCreated(1));
    EXPECT_FALSE(bank.CopyVisual(3, 2));  // nothing to copy
}

// The two texel lookups that nothing calls: a 32-bit texel clamped into the picture is always
// found, a 16-bit one only inside it; an empty slot or one outside the bank gives none.
TEST_F(VisualBankTest, TexelLookupsLockFindAndUnlock) {
    ASSERT_TRUE(load(tim2_picture(8, 8, 0), 1));
    struct Case { i32 slot; u32 x, y; bool found32, found16; };
    const Case cases[] = {
        {1, 0, 0, true, true}, {1, 7, 7, true, true}, {1, 8, 3, true, false},
        {1, 3, 100, true, false}, {2, 0, 0, false, false}, {25, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.slot) + " " + std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(bank.LocatePixel32(c.slot, c.x, c.y), c.found32);
        EXPECT_EQ(bank.LocatePixel16(c.slot, c.x, c.y), c.found16);
        if (cVisual* v = bank.GetVisual(c.slot)) {
            // Lock fails while a tile is still locked, so success here shows that both lookups let
            // go of theirs.
            ASSERT_TRUE(v->Lock());  // unlocked again
            v->Unlock();
        }
    }
}

