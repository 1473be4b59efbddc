/*
 * Checks how surface pixels decode to ARGB and how the back buffer is copied out, thinned into a
 * caller's array or whole into a cVisual texture. The decoding test works on plain byte arrays.
 * The capture tests share a fixture that paints the 640 x 480 back buffer with a colour computed
 * from position, so the expected value is that same function at the source coordinates. Injected
 * Direct3D failures must come back as false.
 */
#include <gtest/gtest.h>

#include "graphics/visual.h"
#include "visual_fixture.h"

using namespace pf;
using namespace pf::gfx;

TEST(SurfacePixels, EachDisplayFormatReadsToArgb) {
    struct Case { D3DFORMAT format; std::vector<u8> bytes; u8 a, r, g, b; };
    // Bytes are in memory order, low byte first: 0x41, 0x08 is the word 0x0841. Narrow channels
    // are shifted up with zero low bits, so a full 5-bit channel reads 0xF8, not 0xFF. The
    // A1R5G5B5 row has its alpha bit clear and still expects 255.
    const Case cases[] = {
        {D3DFMT_A8R8G8B8, {0x10, 0x20, 0x30, 0x40}, 0x40, 0x30, 0x20, 0x10},
        {D3DFMT_X8R8G8B8, {0x10, 0x20, 0x30, 0x40}, 255, 0x30, 0x20, 0x10},
        {D3DFMT_R8G8B8, {0x10, 0x20, 0x30}, 255, 0x30, 0x20, 0x10},
        {D3DFMT_R5G6B5, {0xFF, 0xFF}, 255, 0xF8, 0xFC, 0xF8},
        {D3DFMT_R5G6B5, {0x41, 0x08}, 255, 0x08, 0x08, 0x08},  // 00001 000010 00001
        {D3DFMT_X1R5G5B5, {0x21, 0x84}, 255, 0x08, 0x08, 0x08},  // 1 00001 00001 00001
        {D3DFMT_A1R5G5B5, {0x00, 0x7C}, 255, 0xF8, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        u8 a, r, g, b;
        ASSERT_TRUE(read_surface_pixel(c.format, c.bytes.data(), a, r, g, b));
        EXPECT_EQ(std::vector<int>({a, r, g, b}), std::vector<int>({c.a, c.r, c.g, c.b}));
        EXPECT_EQ(surface_pixel_bytes(c.format), c.bytes.size());
    }
    u8 a, r, g, b;
    const u8 any[4] = {};
    EXPECT_FALSE(read_surface_pixel(D3DFMT_A4R4G4B4, any, a, r, g, b));
    EXPECT_EQ(surface_pixel_bytes(D3DFMT_A4R4G4B4), 0u);
}

namespace {

class CaptureTest : public VisualTest {
protected:
    void SetUp() override {
        VisualTest::SetUp();
        // R = x & 255, G = y & 255, B = high bits of both: every position has its own colour.
        IDirect3DSurface8* back = nullptr;
        ASSERT_EQ(g_d3d_device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
        D3DLOCKED_RECT rect{};
        ASSERT_EQ(back->LockRect(&rect, nullptr, 0), D3D_OK);
        // Pitch counts bytes and may exceed 640 * 4, so the row offset is added before the cast to
        // u32.
        for (u32 y = 0; y < 480; ++y)
            for (u32 x = 0; x < 640; ++x)
                reinterpret_cast<u32*>(static_cast<u8*>(rect.pBits) + y * u32(rect.Pitch))[x] = pattern(x, y);
        back->UnlockRect();
        back->Release();
    }
    // Alpha is 0x7F, not opaque, so the tests can tell that a copy forces it to 0xFF. For example,
    // (632, 472) gives 0x7F78D812.
    static u32 pattern(u32 x, u32 y) { return 0x7F000000u | (x & 255) << 16 | (y & 255) << 8 | ((x >> 8) | (y >> 8) << 4); }
};

}  // namespace

TEST_F(CaptureTest, ThumbnailTakesTheTopLeftPixelOfEachCell) {
    std::vector<u32> thumb(80 * 60 + 1, 0xDEADBEEF);
    ASSERT_TRUE(capture_back_buffer(thumb.data(), 32, 8, 8));
    for (u32 r = 0; r < 60; ++r)
        for (u32 c = 0; c < 80; ++c)
            ASSERT_EQ(thumb[r * 80 + c], pattern(c * 8, r * 8) | 0xFF000000u) << c << "," << r;
    EXPECT_EQ(thumb[80 * 60], 0xDEADBEEFu);  // nothing past 80 x 60

    std::vector<u16> thumb16(80 * 60 + 1, 0xBEEF);
    ASSERT_TRUE(capture_back_buffer(thumb16.data(), 16, 8, 8));
    // The last cell, column 79 and row 59, starts at (632, 472). The 16-bit form keeps the high
    // four bits of R, G and B, here 0x7D1, and leaves the top four zero.
    const u32 p = pattern(632, 472);
    EXPECT_EQ(thumb16[59 * 80 + 79], ((p >> 20) & 0xF) << 8 | ((p >> 12) & 0xF) << 4 | ((p >> 4) & 0xF));
    EXPECT_EQ(thumb16[80 * 60], 0xBEEF);

    // Partial cells are dropped: 91 columns by 4 rows, the last cell starting at (630, 300).
    std::vector<u32> odd(640 / 7 * (480 / 100));
    ASSERT_TRUE(capture_back_buffer(odd.data(), 32, 7, 100));
    EXPECT_EQ(odd.back(), pattern(90 * 7, 300) | 0xFF000000u);
}

TEST_F(CaptureTest, RefusesBadArgumentsAndAMissingBackBuffer) {
    std::vector<u32> thumb(80 * 60);
    EXPECT_FALSE(capture_back_buffer(nullptr, 32, 8, 8));
    EXPECT_FALSE(capture_back_buffer(thumb.data(), 24, 8, 8));
    EXPECT_FALSE(capture_back_buffer(thumb.data(), 32, 0, 8));
    inject_failure(Call::GetBackBuffer, 1, D3DERR_INVALIDCALL);
    EXPECT_FALSE(capture_back_buffer(thumb.data(), 32, 8, 8));
    inject_failure(Call::LockRect, 1, D3DERR_INVALIDCALL);
    EXPECT_FALSE(capture_back_buffer(thumb.data(), 32, 8, 8));
    EXPECT_TRUE(capture_back_buffer(thumb.data(), 32, 8, 8));  // the back buffer was unlocked
}

TEST_F(CaptureTest, BackSurfaceToTextureCopiesTheFrame) {
    cVisual v;
    ASSERT_TRUE(v.Create(640, 480, D3DPOOL_MANAGED));
    ASSERT_TRUE(v.BackSurfaceToTexture());
    // Rows 255 and 256 straddle the step where green wraps to 0 and blue takes over.
    for (u32 y : {0u, 255u, 256u, 479u})
        for (u32 x : {0u, 300u, 639u}) EXPECT_EQ(texel(v, x, y), pattern(x, y) | 0xFF000000u) << x << "," << y;
    inject_failure(Call::CreateImageSurface, 1, D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_FALSE(v.BackSurfaceToTexture());
    EXPECT_EQ(boxes.size(), 1u);
    cVisual small;
    ASSERT_TRUE(small.Create(100, 50, D3DPOOL_MANAGED));
    EXPECT_TRUE(small.BackSurfaceToTexture());  // only what fits is written
    // The copy is cropped, not scaled: the last texel equals the same back buffer position.
    EXPECT_EQ(texel(small, 99, 49), pattern(99, 49) | 0xFF000000u);
}
