/*
 * Tests the golden comparison and the colour count on pictures drawn in memory, so no game has to
 * run. canvas makes a uniform picture, set_pixel alters it, and the result goes to a temporary
 * folder as PNG, because the tested functions take paths. TRK_UPDATE_GOLDEN must be unset, since
 * with it compare_with_golden writes the golden file instead of comparing.
 */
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

// A channel of -1 sets red, green and blue; alpha keeps its fill value.
void set_pixel(trk_tools::RgbaImage& image, u32 x, u32 y, u8 value, int channel = -1) {
    for (int k = 0; k < 3; ++k)
        if (channel < 0 || channel == k) image.rgba[(std::size_t(y) * image.width + x) * 4 + k] = value;
}

// The comparison is exact over the whole canvas, the menu bar included: one channel of one pixel
// off by one is a difference, and the first one is named.
TEST(E2EGoldenCompare, EveryPixelOfTheCanvasCounts) {
    struct Case {
        const char* what;
        std::function<void(trk_tools::RgbaImage&)> change;
        const char* difference;  // "" when they match
    };
    // Expected texts are fragments of the message. 0x41 against the fill of 0x40 in one channel is
    // the smallest possible change.
    const Case cases[] = {
        {"the same canvas", {}, ""},
        {"one channel off by one", [](trk_tools::RgbaImage& im) { set_pixel(im, 7, 300, 0x41, 2); }, "1 pixels differ"},
        {"a pixel of the menu bar", [](trk_tools::RgbaImage& im) { set_pixel(im, 600, 3, 0xF0); }, "the first at (600, 3)"},
        {"a line of stray pixels", [](trk_tools::RgbaImage& im) { for (u32 x = 10; x < 20; ++x) set_pixel(im, x, 499, 0); }, "10 pixels differ"},
    };
    trk_test::TempDir dir;
    std::string error;
    ASSERT_TRUE(trk_tools::write_png(dir.file("golden.png"), canvas(), error)) << error;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(trk_tools::write_png(dir.file("capture.png"), canvas(c.change), error)) << error;
        const std::string difference = compare_with_golden(dir.file("capture.png"), dir.file("golden.png"));
        // An empty fragment is found in every string, so the matching case needs an exact
        // comparison.
        if (*c.difference == '\0') {
            EXPECT_EQ(difference, "");
        } else {
            EXPECT_NE(difference.find(c.difference), std::string::npos) << difference;
        }
    }
    trk_tools::RgbaImage picture = canvas();
    picture.height = 480;
    // Cut to 480 rows so that the buffer agrees with the new height.
    picture.rgba.resize(std::size_t(640) * 480 * 4);
    ASSERT_TRUE(trk_tools::write_png(dir.file("picture.png"), picture, error));
    EXPECT_EQ(compare_with_golden(dir.file("picture.png"), dir.file("golden.png")), "size 640 x 480, golden 640 x 500");
    // none.png is never written, so this takes the missing golden path.
    EXPECT_NE(compare_with_golden(dir.file("picture.png"), dir.file("none.png")).find("no golden image"), std::string::npos);
}

TEST(E2EGoldenCompare, CountColourCountsExactMatchesInsideTheArea) {
    trk_test::TempDir dir;
    std::string error;
    ASSERT_TRUE(trk_tools::write_png(dir.file("c.png"), canvas([](trk_tools::RgbaImage& im) {
        for (u32 x = 0; x < 10; ++x) set_pixel(im, 630 + x, 10, 0xFF);
        set_pixel(im, 631, 11, 0xFE);
    }), error));
    // The area runs past the right edge at 640, so columns 630 to 639 count; the 0xFE pixel in row
    // 11 does not.
    EXPECT_EQ(count_colour(dir.file("c.png"), {630, 10, 100, 2}, 0xFFFFFF), 10);
    EXPECT_EQ(count_colour(dir.file("c.png"), {635, 10, 5, 1}, 0xFFFFFF), 5);
    EXPECT_EQ(count_colour(dir.file("c.png"), {630, 11, 10, 1}, 0xFFFFFF), 0);
    EXPECT_EQ(count_colour(dir.file("none.png"), {0, 0, 1, 1}, 0), -1);
}

}  // namespace
}  // namespace trk_e2e
