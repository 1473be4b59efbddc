/*
 * Checks the graphics maths helpers against results worked out by hand: integer scaling, sine and
 * cosine tables, rotation with perspective, vectors and corner colours. Many of them write through
 * their arguments, so a later check can start from what an earlier call left behind.
 */
#include "graphics/math.h"

#include <gtest/gtest.h>

TEST(Math, IntegerHelpers) {
    EXPECT_EQ(line_intercept(10, 0, 20, -5), -2);  // -(5 * 10 / 20) truncated
    EXPECT_EQ(line_intercept(10, 7, 7, 3), 0);     // no divisor
    struct Case { int cx, cy, x, y, sx, sy, want_x, want_y; };
    // The offset from the centre is scaled: 220 lies 100 left of 320, so 200 percent puts it at
    // 120.
    const Case cases[] = {
        {320, 240, 420, 240, 50, 50, 370, 240},
        {320, 240, 220, 140, 200, 100, 120, 140},
        {320, 240, 420, 340, 100, 100, 420, 340},
        {0, 0, -15, 7, 50, 50, -7, 3},  // truncated toward zero
    };
    for (const Case& c : cases) {
        int x = c.x, y = c.y;
        scale_point_percent(c.cx, c.cy, &x, &y, c.sx, c.sy);
        EXPECT_EQ(x, c.want_x);
        EXPECT_EQ(y, c.want_y);
    }
}

TEST(Math, TrigTables) {
    // The peak is 99, not 100. A negative angle reads as its positive one, even for the sine, and
    // angles past 360 wrap.
    EXPECT_EQ(sin_deg100(90), 99);
    EXPECT_EQ(cos_deg100(180), -99);
    EXPECT_EQ(cos_deg100(-60), cos_deg100(60));
    EXPECT_EQ(sin_deg100(-30), sin_deg100(30));
    EXPECT_EQ(sin_deg100(370), sin_deg100(10));
    EXPECT_EQ(sin_deg100(0), 0);
}

TEST(Math, Rotations) {
    float x = 10, y = 0;
    // A positive angle turns the x axis towards negative y.
    rotate_z_deg(90, &x, &y);
    EXPECT_NEAR(x, 0.0f, 1e-3f);
    EXPECT_NEAR(y, -10.0f, 1e-3f);
    float px = 12, py = -7, pz = 0;
    rotate_xyz_project(0, 0, 0, &px, &py, &pz);
    EXPECT_FLOAT_EQ(px, 12.0f);
    EXPECT_FLOAT_EQ(py, -7.0f);
    // Depth enlarges x by (640 + 640) / 640 = 2 and y by (640 + 480) / 480.
    pz = 640;
    rotate_xyz_project(0, 0, 0, &px, &py, &pz);
    EXPECT_FLOAT_EQ(px, 24.0f);
    EXPECT_NEAR(py, -7.0f * 1120.0f / 480.0f, 1e-4f);
    float a = 3, b = 4, c = 5;
    rotate_x_project(0, &a, &b, &c);  // angle 0: untouched, no projection
    EXPECT_EQ(a, 3.0f);
    EXPECT_EQ(b, 4.0f);
}

TEST(Math, Vectors) {
    const float a[3] = {1, 2, 3}, b[3] = {4, 5, 6};
    EXPECT_EQ(vec3_dot(a, b), 32.0f);
    float c[3];
    vec3_cross(c, a, b);
    EXPECT_EQ(c[0], -3.0f);
    EXPECT_EQ(c[1], 6.0f);
    EXPECT_EQ(c[2], -3.0f);
    float zero[3] = {0, 0, 0};
    vec3_normalize(zero);  // stays zero instead of becoming NaN
    EXPECT_EQ(zero[0], 0.0f);
    EXPECT_EQ(zero[2], 0.0f);
    // Three packed points in the plane z = 5; d is minus the distance along the normal, so n * p +
    // d = 0.
    const float p[9] = {0, 0, 5, 1, 0, 5, 0, 1, 5};
    float n[3], d = 0;
    plane_from_points(p, n, &d);
    EXPECT_FLOAT_EQ(n[2], 1.0f);
    EXPECT_FLOAT_EQ(d, -5.0f);
    u16 block[16];
    reset_colour_block(block);
    // Components lie 4 apart, so corner 2 fills 2, 6, 10 and 14; the others keep 128.
    set_corner_colour(2, block, 10, 20, 30, 40);
    EXPECT_EQ(block[2], 10);
    EXPECT_EQ(block[6], 20);
    EXPECT_EQ(block[10], 30);
    EXPECT_EQ(block[14], 40);
    EXPECT_EQ(block[0], 128);
}
