/*
 * Paints tiny recipes held in strings and compares single pixels, edge smoothing and error texts
 * with expected values. paint_recipe turns a recipe into a PaintResult, holding the image and its
 * bit depth, or fails with a message. The pixel tests then read the image through rgba_at, while
 * the error test compares the whole message.
 */
#include <gtest/gtest.h>

#include "core/types.h"
#include "tools/lib/demo_paint.h"

namespace trk_tools {
namespace {

// Red ends up in the top byte and alpha in the lowest, the same order as a recipe colour such as
// #ffffff80.
u32 rgba_at(const RgbaImage& image, u32 x, u32 y) {
    const std::uint8_t* p = &image.rgba[(std::size_t(y) * image.width + x) * 4];
    return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | p[3];
}

TEST(DemoPaint, OperationsPaintTheirPixels) {
    struct Case {
        const char* recipe;
        u32 x, y;
        u32 rgba;
    };
    // Half-covering white (0x80) over black gives 255 * 128 / 255 = 128, or 0x80. Painted twice on
    // the transparent ground, alpha becomes 128 + 128 * 127 / 255, about 192, or 0xC0, and the
    // colour stays white. Gradients reach their end colour on the last pixel, so the middle one of
    // three is halfway: 127.5, rounded to 0x80.
    const Case cases[] = {
        {"size 4 4\nfill #102030", 3, 3, 0x102030FF},
        {"size 4 4\nrect 1 1 2 2 #ff0000 ; a comment", 1, 1, 0xFF0000FF},
        {"size 4 4\nrect 1 1 2 2 #ff0000", 0, 0, 0x00000000},  // the ground is transparent
        {"size 4 4\nfill #000000\nrect 0 0 4 4 #ffffff80", 2, 2, 0x808080FF},  // blended over
        {"size 4 4\nrect 0 0 4 4 #ffffff80\nrect 0 0 4 4 #ffffff80", 0, 0, 0xFFFFFFC0},
        {"size 1 3\nvgradient 0 0 1 3 #000000 #ff0000", 0, 1, 0x800000FF},
        {"size 3 1\nhgradient 0 0 3 1 #00ff00 #0000ff", 2, 0, 0x0000FFFF},
        {"size 10 10\ncircle 5 5 3 #ffffff", 5, 5, 0xFFFFFFFF},
        {"size 10 10\nellipse 5 5 4 1 #ffffff", 5, 2, 0x00000000},
        {"size 6 6\nframe 0 0 6 6 1 #ffffff", 0, 3, 0xFFFFFFFF},
        {"size 6 6\nframe 0 0 6 6 1 #ffffff", 3, 3, 0x00000000},
        {"size 9 9\nring 4.5 4.5 4 1 #ffffff", 4, 4, 0x00000000},
        {"size 9 3\nline 0 1.5 9 1.5 1 #ffffff", 4, 1, 0xFFFFFFFF},
        {"size 4 4\npolygon #ffffff 0 0 4 0 0 4", 0, 0, 0xFFFFFFFF},
        {"size 4 4\npolygon #ffffff 0 0 4 0 0 4", 3, 3, 0x00000000},
        {"size 4 1\nrect 0 0 1 1 #ff0000\ncopy 0 0 1 1 3 0", 3, 0, 0xFF0000FF},
        {"size 4 4\nroundrect 0 0 4 4 2 #ffffff", 1, 1, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recipe);
        PaintResult result;
        std::string error;
        ASSERT_TRUE(paint_recipe(c.recipe, result, error)) << error;
        EXPECT_EQ(rgba_at(result.image, c.x, c.y), c.rgba);
    }
}

TEST(DemoPaint, EdgesAreSmoothedAndBitsAreKept) {
    PaintResult result;
    std::string error;
    ASSERT_TRUE(paint_recipe("size 10 10\nbits 24\ncircle 5 5 3 #ffffff\n", result, error)) << error;
    EXPECT_EQ(result.bits, 24);
    EXPECT_EQ(result.image.width, 10u);
    // The circle's edge crosses pixel (2, 3): its corner (3, 4) is about 2.2 from the centre, its
    // corner (2, 3) about 3.6, and the radius is 3. Its alpha must therefore lie between the
    // extremes.
    u32 alpha = rgba_at(result.image, 2, 3) & 0xFF;
    EXPECT_GT(alpha, 0u);
    EXPECT_LT(alpha, 255u);
    // Shapes reaching past the picture are clipped, not refused.
    ASSERT_TRUE(paint_recipe("size 4 4\ncircle -100 -100 300 #ffffff\nstars 1 50 -10 -10 30 30 #ffffff\n", result, error));
    // The pixel is about 146 from the circle's centre, far inside the radius of 300.
    EXPECT_EQ(rgba_at(result.image, 3, 3), 0xFFFFFFFFu);
}

TEST(DemoPaint, BadRecipesNameTheLine) {
    struct Case {
        const char* recipe;
        const char* message;
    };
    const Case cases[] = {
        {"", "the recipe has no size"},
        {"fill #ffffff", "line 1: size must come first"},
        {"size 0 4", "line 1: the size must be whole numbers of 1 to 4096"},
        {"size 4 4\nsize 4 4", "line 2: size is given twice"},
        {"size 4 4\nbits 16", "line 2: bits is 24, 32 or 8"},
        {"size 4 4\n\nrect 1 2 3 #ffffff", "line 3: expected 5 arguments, got 4"},
        {"size 4 4\ncircle 1 1 1 #ggg000", "line 2: not a colour: #ggg000"},
        {"size 4 4\ncircle 1 1 x #ffffff", "line 2: not a number: x"},
        {"size 4 4\ncircle 1 1 0 #ffffff", "line 2: the radius must be positive"},
        {"size 4 4\npolygon #ffffff 0 0 1 1", "line 2: polygon takes a colour and at least three points"},
        {"size 4 4\nblur 3", "line 2: unknown operation: blur"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recipe);
        PaintResult result;
        std::string error;
        EXPECT_FALSE(paint_recipe(c.recipe, result, error));
        EXPECT_EQ(error, c.message);
    }
}

}  // namespace
}  // namespace trk_tools
