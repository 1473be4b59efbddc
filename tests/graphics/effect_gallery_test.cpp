// Contact sheets of every registered effect number, one sheet a group: each row is one number,
// each cell one of three parameter settings after 0, 6 and 18 frames, drawn on the same fixture
// sprite over the same background and shrunk to 80 x 60. To regenerate them on purpose:
//   TRK_UPDATE_GOLDEN=1 build/default/tests/test_graphics --gtest_filter='EffectGallery*'
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "effect_tap.h"
#include "graphics/effects/effect_table.h"
#include "tools/lib/png_io.h"

namespace {

// Draws lists of effect numbers with their settings into one picture and compares it with a stored
// PNG, so a change in how an effect draws shows up in its cells. A test hands its rows to sheet(),
// which plays the frames of each setting through frame() and has shrink() average the kept ones;
// expect_sheet() then compares the result or writes it as the new reference. Effect objects and
// the pf::rand sequence carry state from frame to frame, so the number and order of draws are part
// of the expected picture.
struct Row {
    i32 number;
    std::array<std::array<i32, 3>, 3> settings;
};

// The steps must ascend, because sheet() only counts forward. The kept frames are the 1st, 7th and
// 19th of a run.
constexpr int kSteps[3] = {0, 6, 18};
// A cell is a 640 x 480 frame divided by 8 both ways; the pitch adds 2 pixels that stay white
// between cells.
constexpr u32 kCellW = 80, kCellH = 60, kPitchW = 82, kPitchH = 62;

class EffectGallery : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        create_ready();
        ASSERT_EQ(g_d3d_device->BeginScene(), 0);
        set_blend_states();
        background = std::make_unique<cVisual>();
        sprite = std::make_unique<cVisual>();
        ASSERT_TRUE(background->Create(640, 480, pf::gfx::D3DPOOL_MANAGED));
        ASSERT_TRUE(sprite->Create(256, 192, pf::gfx::D3DPOOL_MANAGED));
        fill(*background, [](u32 x, u32 y) { return 0xFF000000u | (y * 160 / 480) << 8 | (64 + x * 128 / 640); });
        fill(*sprite, [](u32 x, u32 y) {
            const bool check = ((x / 32) + (y / 32)) % 2 == 0;
            const u32 r = check ? 240 : 40 + x * 200 / 256, g = check ? 200 : y * 255 / 192, b = check ? 40 : 220;
            // A translucent frame round an opaque body.
            const u32 a = (x < 16 || y < 16 || x >= 240 || y >= 176) ? 128 : 255;
            return a << 24 | r << 16 | g << 8 | b;
        });
    }
    void TearDown() override {
        // Members outlive TearDown, so the visuals are released here, before the base class tears
        // down its part.
        background.reset();
        sprite.reset();
        // TearDown also runs after a failed assertion in SetUp, when there may be no device to end
        // a scene on.
        if (g_d3d_device) g_d3d_device->EndScene();
        DeviceTest::TearDown();
    }
    template <class Fn>
    static void fill(cVisual& v, Fn fn) {
        for (i32 t = 0; t < v.TilesX() * v.TilesY(); ++t) {
            pf::gfx::D3DLOCKED_RECT rect{};
            v.GetTile(t)->GetTexture()->LockRect(0, &rect, nullptr, 0);
            // Gives fn coordinates in the whole picture: with three tiles across, tile 4 starts at
            // (256, 256). Texels past the picture's edge are filled too.
            const u32 ox = u32(t % v.TilesX()) * 256, oy = u32(t / v.TilesX()) * 256;
            for (u32 y = 0; y < 256; ++y)
                for (u32 x = 0; x < 256; ++x)
                    static_cast<u32*>(rect.pBits)[y * u32(rect.Pitch) / 4 + x] = fn(ox + x, oy + y);
            v.GetTile(t)->GetTexture()->UnlockRect(0);
        }
    }

    // One frame: the background plainly, then the sprite through effect `number`.
    void frame(cSpriteRenderer& r, i32 number, const std::array<i32, 3>& p, bool with_background) {
        if (with_background) {
            r.SetCenter(320, 240);
            r.SetRotation(0, 0, 0);
            r.SetScale(100, 100);
            // 128 is full strength in each channel, so the picture keeps its own colours and
            // opacity.
            for (int k = 0; k < 4; ++k) r.SetCornerColor(k, 128, 128, 128, 128);
            r.SetDrawBlock(0, nullptr);
            r.Draw(background.get(), 0, 0, 640, 480, 0, 0);
        }
        // Set again so that the sprite does not depend on what the background draw or the previous
        // frame's effect left in the renderer.
        r.SetCenter(320, 240);
        r.SetRotation(0, 0, 0);
        r.SetScale(100, 100);
        for (int k = 0; k < 4; ++k) r.SetCornerColor(k, 128, 128, 128, 128);
        const i32 params[DRAW_BLOCK_PARAMS] = {p[0], p[1], p[2]};
        r.SetDrawBlock(number, params);
        // The sprite's middle, 192 + 128 and 144 + 96, falls on the centre (320, 240) set above.
        r.Draw(sprite.get(), 192, 144, 256, 192, 0, 0);
    }

    // The sheet of the given rows, each setting drawn from freshly made effect objects.
    trk_tools::RgbaImage sheet(const std::vector<Row>& rows) {
        trk_tools::RgbaImage out{9 * kPitchW, u32(rows.size()) * kPitchH, {}};
        // White and opaque throughout; shrink() writes only red, green and blue, so alpha stays
        // 255.
        out.rgba.assign(std::size_t(out.width) * out.height * 4, 255);
        for (size_t row = 0; row < rows.size(); ++row) {
            for (int s = 0; s < 3; ++s) {
                // Effects keep phases between draws; with a shared renderer the second setting
                // would start where the first one ended.
                cSpriteRenderer r;
                EXPECT_TRUE(r.CreateMesh());
                register_effects(&r);
                // Seeded for each setting, so that effects using the shared generator draw the
                // same whatever rows come before them.
                pf::srand(1);
                int drawn = 0;
                for (int step = 0; step < 3; ++step) {
                    // These frames only move the effect's state on, and the clear below wipes
                    // their pixels. For step 18, drawn is already 7, so 11 more frames run before
                    // the kept one.
                    for (; drawn < kSteps[step]; ++drawn) frame(r, rows[row].number, rows[row].settings[s], false);
                    g_d3d_device->Clear(0, nullptr, pf::gfx::D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
                    frame(r, rows[row].number, rows[row].settings[s], true);
                    ++drawn;
                    shrink(g_d3d_device->read_back_buffer(), out, u32(s * 3 + step) * kPitchW, u32(row) * kPitchH);
                }
            }
        }
        return out;
    }
    // The frame averaged over 8 x 8 blocks into the cell at (cx, cy).
    static void shrink(const std::vector<u32>& f, trk_tools::RgbaImage& out, u32 cx, u32 cy) {
        for (u32 y = 0; y < kCellH; ++y)
            for (u32 x = 0; x < kCellW; ++x) {
                u32 sum[3] = {};
                for (u32 j = 0; j < 8; ++j)
                    for (u32 i = 0; i < 8; ++i) {
                        const u32 p = f[(y * 8 + j) * 640 + x * 8 + i];
                        sum[0] += p >> 16 & 255, sum[1] += p >> 8 & 255, sum[2] += p & 255;
                    }
                u8* o = &out.rgba[((cy + y) * std::size_t(out.width) + cx + x) * 4];
                // Adding 32 rounds to nearest: a sum of 96 over 64 pixels is 1.5 and becomes 2,
                // while full white, 16320, stays 255.
                for (int c = 0; c < 3; ++c) o[c] = u8((sum[c] + 32) / 64);
            }
    }

    static void expect_sheet(const trk_tools::RgbaImage& got, const char* name) {
        std::string path = TRK_TEST_DATA;  // tests/data
        path.erase(path.rfind('/'));
        path += std::string("/golden/") + name;
        std::string error;
        // Being set is enough, whatever the value; such a run writes the file and compares
        // nothing.
        if (std::getenv("TRK_UPDATE_GOLDEN") != nullptr) {
            ASSERT_TRUE(trk_tools::write_png(path, got, error)) << error;
            return;
        }
        trk_tools::RgbaImage want;
        ASSERT_TRUE(trk_tools::read_png(path, want, error)) << error;
        // The loop below indexes both pictures with one index, so a difference in size has to end
        // the comparison here.
        ASSERT_EQ(want.width, got.width);
        ASSERT_EQ(want.height, got.height);
        // Averages hide single edge pixels that depend on the math library's last bit.
        int differing = 0;
        for (size_t i = 0; i < got.rgba.size(); i += 4)
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(got.rgba[i + c]) - int(want.rgba[i + c])) > 3) {
                    ++differing;
                    break;
                }
        // The limit is for the whole sheet, and a pixel counts once however many of its channels
        // are off by more than 3.
        EXPECT_LE(differing, 10) << "rewrite with TRK_UPDATE_GOLDEN=1 after an intended change";
    }

    std::unique_ptr<cVisual> background, sprite;
};

TEST_F(EffectGallery, MasksAndWipes) {
    // The order here is the order in the picture: inserting or moving a row shifts the others away
    // from the stored sheet.
    const std::vector<Row> rows = {
        {0, {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}}},
        {1, {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}}},
        {6, {{{1, 0, 0}, {0, 0, 0}, {5, 0, 0}}}},
        {12, {{{30, 20, 0}, {60, 40, 1}, {90, 0, 2}}}},
        {15, {{{20, 60, 0}, {40, 10, 1}, {70, 30, 2}}}},
        {16, {{{10, 0, 0}, {35, 80, 1}, {50, 50, 2}}}},
        {21, {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}}},
        {28, {{{25, 32, 0}, {50, 48, 0}, {75, 16, 0}}}},
        {29, {{{25, 32, 0}, {50, 48, 0}, {75, 16, 0}}}},
    };
    expect_sheet(sheet(rows), "effects_masks.png");
}

TEST_F(EffectGallery, Warps) {
    const std::vector<Row> rows = {
        {23, {{{4, 0, 0}, {8, 0, 0}, {16, 0, 0}}}},
        {22, {{{8, 20, 0}, {16, 45, 0}, {4, 90, 0}}}},
        {24, {{{8, 20, 0}, {16, 45, 0}, {4, 90, 0}}}},
        {25, {{{2, 6, 0}, {5, 12, 0}, {0, 20, 0}}}},
        {7, {{{1200, 1000, 0}, {800, 1200, 0}, {1000, 700, 0}}}},
        {17, {{{320, 240, 4}, {200, 150, 8}, {400, 300, 0}}}},
        {11, {{{45, 0, 0}, {90, 0, 0}, {180, 0, 0}}}},
        {30, {{{4, 30, 2}, {8, 60, 3}, {2, 90, 1}}}},
    };
    expect_sheet(sheet(rows), "effects_warps.png");
}

// The nine numbers here and the seventeen of the other two tests make up the 26 registered ones. A
// newly registered number is not picked up by itself and needs a row.
TEST_F(EffectGallery, CopiesBlocksAndParticles) {
    const std::vector<Row> rows = {
        {3, {{{2, 0, 0}, {3, 0, 0}, {4, 0, 0}}}},
        {4, {{{4, 2, 0}, {6, 3, 0}, {3, 4, 0}}}},
        {27, {{{8, 2, 0}, {2, 5, 0}, {10, 3, 0}}}},
        {5, {{{3, 8, 0}, {4, 10, 0}, {6, 4, 0}}}},
        {8, {{{0, 0, 0}, {2, 0, 0}, {4, 0, 0}}}},
        {9, {{{0, 50, 50}, {0, 30, 30}, {0, 100, 50}}}},
        {26, {{{2, 0, 0}, {4, 0, 0}, {8, 0, 0}}}},
        {2, {{{0, 0, 0}, {32, 0, 0}, {64, 0, 0}}}},
        {52, {{{50, 0, 0}, {200, 0, 0}, {400, 0, 0}}}},
    };
    expect_sheet(sheet(rows), "effects_copies.png");
}

}  // namespace
