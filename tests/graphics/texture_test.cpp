#include "graphics/texture.h"

#include "device_fixture.h"
#include "platform/os/clock.h"

using namespace pf;
using namespace pf::gfx;

using TextureTest = DeviceTest;

TEST_F(TextureTest, CreatesZeroFilledTexturesWithPackedRows) {
    create_ready();
    struct Case { D3DFORMAT format; int width, height; int pitch; };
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
    EXPECT_FALSE(tex.Create(5, 0, 256, g_texture_format, D3DPOOL_MANAGED));
    EXPECT_EQ(tex.GetStage(), 5u);
    EXPECT_FALSE(tex.Create(2, 256, -1, g_texture_format, D3DPOOL_MANAGED));
    EXPECT_EQ(tex.GetStage(), 2u);
    inject_failure(Call::CreateTexture, 1, D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_FALSE(tex.Create(1, 256, 256, g_texture_format, D3DPOOL_MANAGED));
    EXPECT_EQ(tex.GetTexture(), nullptr);
    EXPECT_FALSE(tex.Load(0, "picture.bmp"));
    EXPECT_FALSE(tex.Load(8, "picture.bmp"));
}

TEST_F(TextureTest, ActiveBindsAndRetriesABusyStage) {
    create_ready();
    cTexture tex;
    ASSERT_TRUE(tex.Create(0, 4, 4, g_texture_format, D3DPOOL_MANAGED));
    inject_failure(Call::SetTexture, 2, D3DERR_INVALIDCALL);  // busy twice, then bound
    tex.Active();
    EXPECT_EQ(injected_failure(Call::SetTexture), D3D_OK);
    // A stage that never binds gives up instead of spinning for ever.
    pf::clock::ManualClock clock;  // its retry sleeps pass no real time
    inject_failure(Call::SetTexture, -1, D3DERR_INVALIDCALL);
    tex.Unactive();
    reset_test_hooks();
    tex.Release();
    EXPECT_EQ(tex.GetTexture(), nullptr);
}
