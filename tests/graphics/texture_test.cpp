/*
 * Checks creating, loading, binding and releasing a texture on a test device. Failures are
 * injected into single device calls to reach the error paths, and bitmap files are written into a
 * temporary directory to be loaded back. The texture remembers the stage it was given, and the
 * tests check that it does so even when creation or loading fails.
 */
#include "graphics/texture.h"

#include <SDL.h>

#include <cstdint>
#include <filesystem>

#include "device_fixture.h"
#include "platform/os/clock.h"
#include "tests/support/temp_dir.h"

using namespace pf;
using namespace pf::gfx;

using TextureTest = DeviceTest;

TEST_F(TextureTest, CreatesZeroFilledTexturesWithPackedRows) {
    create_ready();
    struct Case { D3DFORMAT format; int width, height; int pitch; };
    // The pitch is width times bytes per pixel with no padding: 256 * 4 = 1024, 256 * 2 = 512 and
    // 80 * 4 = 320, even though 80 is no power of two.
    const Case cases[] = {{D3DFMT_A8R8G8B8, 256, 256, 1024}, {D3DFMT_A4R4G4B4, 256, 128, 512}, {D3DFMT_A8R8G8B8, 80, 60, 320}};
    for (const Case& c : cases) {
        cTexture tex;
        ASSERT_TRUE(tex.Create(3, c.width, c.height, c.format, D3DPOOL_MANAGED));
        EXPECT_EQ(tex.GetStage(), 3u);
        D3DSURFACE_DESC desc{};
        tex.GetDesc(&desc);
        EXPECT_EQ(desc.Format, c.format);
        EXPECT_EQ(desc.Width, UINT(c.width));
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(tex.GetTexture()->LockRect(0, &locked, nullptr, D3DLOCK_NOSYSLOCK), D3D_OK);
        EXPECT_EQ(locked.Pitch, c.pitch);
        const auto* bytes = static_cast<const std::uint8_t*>(locked.pBits);
        bool zero = true;
        for (int i = 0; i < c.pitch * c.height; ++i) zero = zero && bytes[i] == 0;
        EXPECT_TRUE(zero);
        D3DLOCKED_RECT again{};
        EXPECT_EQ(tex.GetTexture()->LockRect(0, &again, nullptr, 0), D3DERR_INVALIDCALL);  // a second lock fails
        EXPECT_EQ(tex.GetTexture()->UnlockRect(0), D3D_OK);
        EXPECT_EQ(tex.GetTexture()->UnlockRect(0), D3DERR_INVALIDCALL);
    }
}

TEST_F(TextureTest, RefusesEmptySizesAndFailedCreationButKeepsTheStage) {
    create_ready();
    cTexture tex;
    // The stage is stored although the size is refused, so the failed calls still move it to 5 and
    // then 2.
    EXPECT_FALSE(tex.Create(5, 0, 256, g_texture_format, D3DPOOL_MANAGED));
    EXPECT_EQ(tex.GetStage(), 5u);
    EXPECT_FALSE(tex.Create(2, 256, -1, g_texture_format, D3DPOOL_MANAGED));
    EXPECT_EQ(tex.GetStage(), 2u);
    // Fails just the next CreateTexture; the valid size makes sure the call gets that far.
    inject_failure(Call::CreateTexture, 1, D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_FALSE(tex.Create(1, 256, 256, g_texture_format, D3DPOOL_MANAGED));
    EXPECT_EQ(tex.GetTexture(), nullptr);
}

// A bitmap file into a texture of its size; its pixels opaque where the file has no alpha.
TEST_F(TextureTest, LoadReadsABitmapFile) {
    create_ready();
    trk_test::TempDir dir;
    trk_test::ScopedCwd cwd(dir.path());
    std::filesystem::create_directories(dir.file("Data"));
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 3, 2, 24, SDL_PIXELFORMAT_RGB24);
    ASSERT_NE(s, nullptr);
    auto* p = static_cast<std::uint8_t*>(s->pixels);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            // Rows are stepped by pitch, since SDL may pad them beyond 3 * 3 bytes.
            std::uint8_t* px = p + y * s->pitch + x * 3;
            px[0] = std::uint8_t(10 * x);  // R
            px[1] = std::uint8_t(100 + y);  // G
            px[2] = 7;  // B
        }
    ASSERT_EQ(SDL_SaveBMP(s, dir.file("Data/pic.bmp").c_str()), 0);
    SDL_FreeSurface(s);
    dir.write("not.bmp", "this is not a bitmap");
    struct Case { u32 stage; const char* file; bool ok; };
    // Names are relative to the temporary directory, and backslashes and a different letter case
    // must still find Data/pic.bmp. Stage 7 is the highest accepted; 8 fails even with a good
    // file.
    const Case cases[] = {
        {2, "data\\PIC.BMP", true}, {7, "Data\\pic.bmp", true}, {8, "Data\\pic.bmp", false},
        {0, "missing.bmp", false},     {0, "not.bmp", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        cTexture tex;
        EXPECT_EQ(tex.Load(c.stage, c.file), c.ok);
        if (c.stage <= 7) {
            EXPECT_EQ(tex.GetStage(), c.stage);
        }
        if (!c.ok) {
            EXPECT_EQ(tex.GetTexture(), nullptr);
            continue;
        }
        D3DSURFACE_DESC desc{};
        tex.GetDesc(&desc);
        EXPECT_EQ(desc.Width, 3u);
        EXPECT_EQ(desc.Height, 2u);
        EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(tex.GetTexture()->LockRect(0, &locked, nullptr, 0), D3D_OK);
        const auto* texels = static_cast<const std::uint32_t*>(locked.pBits);
        // The first pixel is red 0, green 100, blue 7 with full alpha added.
        EXPECT_EQ(texels[0], 0xFF006407u);
        // Third pixel of the second row: red 20 (0x14), green 101 (0x65), blue 7. Pitch is in
        // bytes and a texel takes 4, hence the division.
        EXPECT_EQ(texels[locked.Pitch / 4 + 2], 0xFF146507u);
        tex.GetTexture()->UnlockRect(0);
    }
}

TEST_F(TextureTest, ActiveBindsAndRetriesABusyStage) {
    create_ready();
    cTexture tex;
    ASSERT_TRUE(tex.Create(0, 4, 4, g_texture_format, D3DPOOL_MANAGED));
    inject_failure(Call::SetTexture, 2, D3DERR_INVALIDCALL);  // busy twice, then bound
    tex.Active();
    // D3D_OK means both injected failures were used up, so Active did try again.
    EXPECT_EQ(injected_failure(Call::SetTexture), D3D_OK);
    // A stage that never binds gives up instead of spinning for ever.
    pf::clock::ManualClock clock;  // its retry sleeps pass no real time
    // A count of -1 keeps failing until the hooks are reset, so Unactive can return only by giving
    // up.
    inject_failure(Call::SetTexture, -1, D3DERR_INVALIDCALL);
    tex.Unactive();
    reset_test_hooks();
    tex.Release();
    EXPECT_EQ(tex.GetTexture(), nullptr);
}
