/*
 * Works on the caller's values in place or through output pointers, keeping no state but a sine
 * and cosine table built at the first lookup. The rotations share one pair rotation applied axis
 * by axis, and the projecting ones then scale x and y by the depth it produced.
 */
#include "graphics/math.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr double kDegToRad = 3.14159 / 180.0;

struct TrigTables {
    i32 sine[360];
    i32 cosine[360];
    TrigTables() {
        for (int k = 0; k < 360; ++k) {
            // The cast truncates towards zero: 30 degrees gives about 49.99996 and is stored as
            // 49.
            sine[k] = static_cast<i32>(100.0 * std::sin(k * kDegToRad));
            cosine[k] = static_cast<i32>(100.0 * std::cos(k * kDegToRad));
        }
    }
};

const TrigTables& tables() {
    static const TrigTables t;
    return t;
}

// Rotates (a, b) by `radians`: a' = a cos - b sin, b' = a sin + b cos.
void rotate_pair(double radians, float* a, float* b) {
    double c = std::cos(radians), s = std::sin(radians);
    float na = static_cast<float>(*a * c - *b * s);
    float nb = static_cast<float>(*a * s + *b * c);
    *a = na;
    *b = nb;
}

}  // namespace

float vec3_dot(const float a[3], const float b[3]) { return a[2] * b[2] + a[1] * b[1] + a[0] * b[0]; }

float vec3_length(const float v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

void vec3_normalize(float v[3]) {
    float len = vec3_length(v);
    if (len == 0.0f) return;
    v[0] /= len;
    v[1] /= len;
    v[2] /= len;
}

void vec3_cross(float out[3], const float a[3], const float b[3]) {
    // Computed into locals first, so out may be the same array as a or b.
    float x = a[1] * b[2] - a[2] * b[1];
    float y = a[2] * b[0] - a[0] * b[2];
    float z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

const float* vec3_sub(float out[3], const float a[3], const float b[3]) {
    out[0] = a[0] - b[0];
    out[1] = a[1] - b[1];
    out[2] = a[2] - b[2];
    return a;
}

void plane_from_points(const float p[9], float n[3], float* d) {
    float e1[3], e2[3];
    vec3_sub(e1, p + 3, p);
    vec3_sub(e2, p + 6, p);
    // The order of the points sets which way n faces. Three equal points leave n at zero, which
    // vec3_normalize keeps.
    vec3_cross(n, e1, e2);
    vec3_normalize(n);
    *d = -vec3_dot(n, p);
}

i32 line_intercept(i32 k, i32 a, i32 b, i32 c) {
    if (b == a) return 0;
    // Widened to 64 bits before multiplying. With k 10, a 2, b 6 and c 0, q is 5 and the result
    // -5.
    i64 q = (static_cast<i64>(a) - c) * k / (static_cast<i64>(b) - a);
    return static_cast<i32>(-q);
}

void scale_point_percent(i32 cx, i32 cy, i32* x, i32* y, i32 sx, i32 sy) {
    if (sx == 100 && sy == 100) return;
    if (*x == cx && *y == cy) return;
    // With cx 100, x 110 and sx 150, the offset 10 becomes 15 and x becomes 115.
    if (*x != cx) *x = static_cast<i32>(static_cast<i64>(*x - cx) * sx * 10 / 1000 + cx);
    if (*y != cy) *y = static_cast<i32>(static_cast<i64>(*y - cy) * sy * 10 / 1000 + cy);
}

void rotate_z_deg(float angle, float* x, float* y) {
    if (angle == 0.0f) return;
    rotate_pair(-angle * kDegToRad, x, y);
}

void rotate_xyz_project(float ax, float ay, float az, float* x, float* y, float* z) {
    // The order matters: each turn uses the coordinates left by the one before. Depth 0 then keeps
    // x and y, while depth 160 scales x by 1.25.
    if (ax != 0.0f) rotate_pair(-ax * kDegToRad, y, z);
    if (ay != 0.0f) rotate_pair(ay * kDegToRad, x, z);
    if (az != 0.0f) rotate_pair(-az * kDegToRad, x, y);
    *x = *x * (*z + 640.0f) * 0.0015625f;
    *y = *y * (*z + 480.0f) * 0.0020833334f;
}

void rotate_x_project(float angle, float* x, float* y, float* z) {
    // Angle 0 skips the projection as well as the turn.
    if (angle == 0.0f) return;
    rotate_pair(angle * kDegToRad, y, z);
    *x = *x * (*z + 640.0f) * 0.0015625f;
    *y = *y * (*z + 640.0f) * -0.0015625f;
}

void rotate_y_project(float angle, float* x, float* y, float* z) {
    if (angle == 0.0f) return;
    rotate_pair(angle * kDegToRad, x, z);
    *x = *x * (*z + 640.0f) * 0.0015625f;
    *y = *y * (*z + 640.0f) * 0.0015625f;
}

// Widened before abs so that the lowest i32 has a positive counterpart; -30 and 390 both read
// entry 30.
i32 sin_deg100(i32 degrees) { return tables().sine[std::abs(static_cast<i64>(degrees)) % 360]; }

i32 cos_deg100(i32 degrees) { return tables().cosine[std::abs(static_cast<i64>(degrees)) % 360]; }

void reset_colour_block(u16 block[16]) {
    for (int i = 0; i < 16; ++i) block[i] = 128;
}

void set_corner_colour(u8 corner, u16 block[16], u16 r, u16 g, u16 b, u16 a) {
    // A higher corner would land in the next channel's group; corner 2 writes entries 2, 6, 10 and
    // 14.
    if (corner > 3) return;
    block[corner] = r;
    block[4 + corner] = g;
    block[8 + corner] = b;
    block[12 + corner] = a;
}
