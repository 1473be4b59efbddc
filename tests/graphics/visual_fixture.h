#pragma once
// A ready device for visual tests, with helpers to fill and read texels through the tiles' own
// textures (not through the visual's addressing).
#include <cstring>
#include <vector>

#include "device_fixture.h"
#include "graphics/picture_reader.h"
#include "graphics/visual.h"

class VisualTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        create_ready();
    }
    void use_format(pf::gfx::D3DFORMAT format) { ASSERT_TRUE(g_d3d_manager->SetTextureFormat(format)); }
    static u32 bytes() { return g_texture_format == pf::gfx::D3DFMT_A8R8G8B8 ? 4 : 2; }

    // Texel (x, y) of the tile that holds it.
    static u32 texel(cVisual& v, u32 x, u32 y) {
        u32 value = 0;
        with_texel(v, x, y, [&](u8* p) { std::memcpy(&value, p, bytes()); });
        return value;
    }
    static void set_texel(cVisual& v, u32 x, u32 y, u32 value) {
        with_texel(v, x, y, [&](u8* p) { std::memcpy(p, &value, bytes()); });
    }
    // Fills every texel of the picture from fn(x, y).
    template <class Fn>
    static void fill(cVisual& v, Fn fn) {
        for (u32 y = 0; y < v.Height(); ++y)
            for (u32 x = 0; x < v.Width(); ++x) set_texel(v, x, y, fn(x, y));
    }
    // A small visual filled from fn(x, y).
    template <class Fn>
    static void make(cVisual& v, i32 w, i32 h, Fn fn) {
        ASSERT_TRUE(v.Create(w, h, pf::gfx::D3DPOOL_MANAGED));
        fill(v, fn);
    }

private:
    template <class Fn>
    static void with_texel(cVisual& v, u32 x, u32 y, Fn fn) {
        cTexture* tile = v.GetTile(i32((y / 256) * u32(v.TilesX()) + x / 256));
        ASSERT_NE(tile, nullptr);
        pf::gfx::D3DLOCKED_RECT rect{};
        ASSERT_EQ(tile->GetTexture()->LockRect(0, &rect, nullptr, 0), pf::gfx::D3D_OK);
        fn(static_cast<u8*>(rect.pBits) + (y % 256) * u32(rect.Pitch) + (x % 256) * bytes());
        tile->GetTexture()->UnlockRect(0);
    }
};

// A decoded picture of w x h pixels; bgra(x, y) gives each pixel as an A8R8G8B8 value.
struct TestPicture {
    cPictureInfo info;
    std::vector<u8> pixels;

    template <class Fn>
    TestPicture(u32 w, u32 h, Fn bgra) : pixels(std::size_t(w) * h * 4) {
        for (u32 y = 0; y < h; ++y)
            for (u32 x = 0; x < w; ++x) {
                const u32 v = bgra(x, y);
                std::memcpy(&pixels[(std::size_t(y) * w + x) * 4], &v, 4);
            }
        info.width = w;
        info.height = h;
        info.pixels = pixels.data();
    }
};
