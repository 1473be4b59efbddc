#pragma once
// 2-D and 3-D arithmetic of the renderer, the effects and the frame passes. Angles are degrees,
// turned into radians with 3.14159 / 180; values are floats, trigonometry runs in double.
#include "core/types.h"

struct cVector3 {
    float x, y, z;
    cVector3() {}  // leaves the components as they are
    cVector3(float ax, float ay, float az) : x(ax), y(ay), z(az) {}
};

float vec3_dot(const float a[3], const float b[3]);
float vec3_length(const float v[3]);
// A vector of length 0 stays as it is.
void vec3_normalize(float v[3]);
void vec3_cross(float out[3], const float a[3], const float b[3]);
const float* vec3_sub(float out[3], const float a[3], const float b[3]);
// The plane through three points (p holds them one after the other): unit normal n and distance d.
void plane_from_points(const float p[9], float n[3], float* d);
// -((a - c) * k / (b - a)), truncated; 0 when b equals a.
i32 line_intercept(i32 k, i32 a, i32 b, i32 c);
// Moves (x, y) towards or away from (cx, cy) by the percentages sx and sy.
void scale_point_percent(i32 cx, i32 cy, i32* x, i32* y, i32 sx, i32 sy);
void rotate_z_deg(float angle, float* x, float* y);
// Rotation about X, Y and Z in that order, then the perspective of the screen.
void rotate_xyz_project(float ax, float ay, float az, float* x, float* y, float* z);
void rotate_x_project(float angle, float* x, float* y, float* z);
void rotate_y_project(float angle, float* x, float* y, float* z);
// 100 x sine and cosine from 360-entry tables, of abs(degrees) mod 360.
i32 sin_deg100(i32 degrees);
i32 cos_deg100(i32 degrees);
// Corner-colour block: red of corners 0..3, then green, blue and alpha; 128 is full intensity.
void reset_colour_block(u16 block[16]);
void set_corner_colour(u8 corner, u16 block[16], u16 r, u16 g, u16 b, u16 a);
