#include <gtest/gtest.h>

#include <functional>

#include "core/types.h"
#include "tests/e2e/e2e_support.h"
#include "tools/lib/png_io.h"

namespace trk_e2e {
namespace {

// A 640 x 500 canvas: a 20-row menu bar above the 640 x 480 game picture.
trk_tools::RgbaImage canvas(const std::function<void(trk_tools::RgbaImage&)>& change = {}) {
    trk_tools::RgbaImage image;
    image.width = 640;
    image.height = 500;
    image.rgba.assign(std::size_t(640) * 500 * 4, 0x40);
    if (change) change(image);
    return image;
}

void set_pixel(trk_tools::RgbaImage& image, u32 x, u32 y, u8 value) {
    for (int k = 0; k < 3; ++k) image.rgba[(std::size_t(y) * image.width + x) * 4 + k] = value;
}

TEST(E2EGoldenCompare, ToleratesSmallDifferencesAndIgnoresTheMenuBar) {
    struct Case {
        const char* what;
        std::function<void(trk_tools::RgbaImage&)> change;
        bool match;
    };
    const Case cases[] = {
        {"the same picture", {}, true},
        {"every channel off by 24", [](trk_tools::RgbaImage& im) { for (auto& b : im.rgba) b = 0x40 + 24; }, true},
        {"every channel off by 25", [](trk_tools::RgbaImage& im) { for (auto& b : im.rgba) b = 0x40 + 25; }, false},
        {"600 stray pixels", [](trk_tools::RgbaImage& im) { for (u32 i = 0; i < 600; ++i) set_pixel(im, i, 100, 0xFF); }, true},
        {"700 stray pixels", [](trk_tools::RgbaImage& im) { for (u32 i = 0; i < 700; ++i) set_pixel(im, i % 640, 100 + i / 640, 0xFF); }, false},
        {"a different menu bar", [](trk_tools::RgbaImage& im) { for (u32 y = 0; y < 20; ++y) for (u32 x = 0; x < 640; ++x) set_pixel(im, x, y, 0xF0); }, true},
    };
    trk_test::TempDir dir;
    std::string error;
    trk_tools::RgbaImage picture = canvas();
    picture.height = 480;
    picture.rgba.resize(std::size_t(640) * 480 * 4);
    ASSERT_TRUE(trk_tools::write_png(dir.file("golden.png"), picture, error)) << error;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(trk_tools::write_png(dir.file("capture.png"), canvas(c.change), error)) << error;
        EXPECT_EQ(compare_with_golden(dir.file("capture.png"), dir.file("golden.png")).empty(), c.match);
    }
    trk_tools::RgbaImage small = canvas();
    small.width = 320;
    small.height = 240;
    small.rgba.resize(std::size_t(320) * 240 * 4);
    ASSERT_TRUE(trk_tools::write_png(dir.file("small.png"), small, error));
    EXPECT_EQ(compare_with_golden(dir.file("small.png"), dir.file("golden.png")), "size 320 x 240, golden 640 x 480");
    EXPECT_NE(compare_with_golden(dir.file("small.png"), dir.file("none.png")).find("no golden image"), std::string::npos);
}

}  // namespace
}  // namespace trk_e2e
