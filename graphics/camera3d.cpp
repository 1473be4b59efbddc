/*
 * Builds projection, view and world matrices and hands them to the Direct3D device. SetProjection
 * and SetView compute their matrix and set it at once, whereas the world matrix is gathered step
 * by step through multiply_world and reaches the device only in ApplyWorld. Calculations are
 * mostly done in double and narrowed to float when stored.
 */
#include "graphics/camera3d.h"

#include <cmath>

#include "graphics/d3d_device.h"
#include "platform/window/message_box.h"

using namespace pf::gfx;

namespace {

// Built on 3.14159, so 180 degrees ends about 0.0000027 radian short of a true half turn.
constexpr double kDegToRad = 3.14159 / 180.0;
constexpr double kQuarterTurn = 1.5707950592041016;
// Below this length a view direction or up vector counts as none.
constexpr double kShortest = 1e-6;

struct Vec {
    double x, y, z;
};
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double length(Vec a) { return std::sqrt(dot(a, a)); }
Vec scaled(Vec a, double k) { return {a.x * k, a.y * k, a.z * k}; }
Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec vec(const float v[3]) { return {v[0], v[1], v[2]}; }

bool set_transform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX& m) {
    return g_d3d_device != nullptr && g_d3d_device->SetTransform(type, &m) == D3D_OK;
}

// Rows are turned for row vectors: 90 degrees about z sets m[0][1] to 1 and m[1][0] to -1, which
// takes (1, 0, 0) to (0, 1, 0).
D3DMATRIX rotation(int axis, double radians) {
    D3DMATRIX r;
    matrix_identity(&r);
    const float c = static_cast<float>(std::cos(radians)), s = static_cast<float>(std::sin(radians));
    const int a = (axis + 1) % 3, b = (axis + 2) % 3;  // x: rows y, z; y: z, x; z: x, y
    r.m[a][a] = c;
    r.m[a][b] = s;
    r.m[b][a] = -s;
    r.m[b][b] = c;
    return r;
}

}  // namespace

void matrix_identity(D3DMATRIX* out) {
    *out = D3DMATRIX{};
    for (int i = 0; i < 4; ++i) out->m[i][i] = 1.0f;
}

void matrix_multiply(D3DMATRIX* out, const D3DMATRIX* a, const D3DMATRIX* b) {
    // The product is built in a local because multiply_world passes m_world as both input and
    // output.
    D3DMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] + a->m[i][2] * b->m[2][j] +
                        a->m[i][3] * b->m[3][j];
    *out = r;
}

cCamera3D::cCamera3D() { matrix_identity(&m_world); }

bool cCamera3D::SetProjection(float near_z, float far_z, float fov_x, float fov_y) {
    matrix_identity(&m_projection);
    const double sx = 1.0 / std::tan(fov_x * 0.5), sy = 1.0 / std::tan(fov_y * 0.5);
    // For near 1 and far 101, q is 1.01 and m[3][2] becomes -1.01, so a point on the near plane
    // gets depth 0. Equal distances divide by zero and a zero field of view has tangent 0; the
    // finite test refuses both before the device is touched.
    const double q = far_z / (static_cast<double>(far_z) - near_z);
    if (!std::isfinite(sx) || !std::isfinite(sy) || !std::isfinite(q) || !std::isfinite(q * near_z)) return false;
    m_projection.m[0][0] = static_cast<float>(sx);
    m_projection.m[1][1] = static_cast<float>(sy);
    m_projection.m[2][2] = static_cast<float>(q);
    m_projection.m[3][2] = static_cast<float>(-q * near_z);
    m_projection.m[2][3] = 1.0f;
    // If the device is missing or refuses the matrix, the result is false but m_projection keeps
    // the computed values.
    if (set_transform(D3DTS_PROJECTION, m_projection)) return true;
    pf::MessageBoxA(nullptr, "投影行列の作成に失敗", "Error", pf::MB_ICONERROR);
    return false;
}

bool cCamera3D::SetView(const float eye_in[3], const float at_in[3], const float up_in[3]) {
    matrix_identity(&m_view);
    const Vec eye = vec(eye_in), up = vec(up_in);
    Vec f{at_in[0] - eye.x, at_in[1] - eye.y, at_in[2] - eye.z};
    const double f_len = length(f);
    // Written as a negated comparison so that a NaN length is refused too.
    if (!(f_len >= kShortest) || !std::isfinite(f_len)) return false;
    f = scaled(f, 1.0 / f_len);
    const double along = dot(up, f);
    // Each candidate is an up vector with its part along f removed: first the caller's, then the y
    // axis, then the z axis. Looking straight down with up (0, 1, 0), the first two shrink to
    // nothing and (0, 0, 1) is taken.
    const Vec candidates[3] = {{up.x - f.x * along, up.y - f.y * along, up.z - f.z * along},
                               {-f.x * f.y, 1.0 - f.y * f.y, -f.z * f.y},
                               {-f.x * f.z, -f.y * f.z, 1.0 - f.z * f.z}};
    const Vec* u = nullptr;
    for (const Vec& c : candidates)
        if (length(c) >= kShortest) {
            u = &c;
            break;
        }
    if (u == nullptr) return false;
    const Vec un = scaled(*u, 1.0 / length(*u));
    // Up and forward are perpendicular unit vectors, so their cross product needs no normalising.
    // In the straight-down case it gives (1, 0, 0).
    const Vec r = cross(un, f);
    const Vec rows[3] = {r, un, f};
    // Columns right, up, forward; the eye moved to the origin.
    for (int i = 0; i < 3; ++i) {
        m_view.m[0][i] = static_cast<float>(rows[i].x);
        m_view.m[1][i] = static_cast<float>(rows[i].y);
        m_view.m[2][i] = static_cast<float>(rows[i].z);
        m_view.m[3][i] = static_cast<float>(-dot(eye, rows[i]));
    }
    if (set_transform(D3DTS_VIEW, m_view)) return true;
    pf::MessageBoxA(nullptr, "ビュ－行列の作成に失敗", "Error", pf::MB_OK);
    return false;
}

// The new matrix goes on the right, so it acts after those already gathered. Translate by 10 and
// then Scale by 2 puts the origin at 20; the other order puts it at 10. Nothing in the class sets
// the world back to identity, so calls keep adding up.
void cCamera3D::multiply_world(const D3DMATRIX& m) { matrix_multiply(&m_world, &m_world, &m); }

void cCamera3D::Translate(float x, float y, float z) {
    D3DMATRIX t;
    matrix_identity(&t);
    t.m[3][0] = x;
    t.m[3][1] = y;
    t.m[3][2] = z;
    multiply_world(t);
}

void cCamera3D::Scale(float x, float y, float z) {
    D3DMATRIX s{};
    s.m[0][0] = x;
    s.m[1][1] = y;
    s.m[2][2] = z;
    s.m[3][3] = 1.0f;
    multiply_world(s);
}

void cCamera3D::RotateX(float degrees) { multiply_world(rotation(0, degrees * kDegToRad)); }
void cCamera3D::RotateY(float degrees) { multiply_world(rotation(1, degrees * kDegToRad)); }
void cCamera3D::RotateZ(float degrees) { multiply_world(rotation(2, degrees * kDegToRad)); }

void cCamera3D::FaceToward(float x0, float y0, float z0, float x1, float y1, float z1, i32 mode) {
    const double dx = static_cast<double>(x1) - x0, dy = static_cast<double>(y1) - y0,
                 dz = static_cast<double>(z1) - z0;
    D3DMATRIX r;
    matrix_identity(&r);
    // A direction with nothing to turn by (0 / 0) keeps the identity.
    if (mode == 0 && !(dy == 0.0 && dz == 0.0)) {
        const double a = std::atan(dz / dy);
        r = rotation(0, dx >= 0.0 ? a - kQuarterTurn : a + kQuarterTurn);
    } else if (mode == 1 && !(dx == 0.0 && dz == 0.0)) {
        // A zero dx gives an infinite quotient, which atan turns into a quarter turn. As atan
        // cannot tell opposite directions apart, the sign of dx picks the half: direction +x gives
        // about -90 degrees and -x about +90, so the -z axis ends up pointing along the direction.
        const double a = std::atan(dz / dx);
        r = rotation(1, dx >= 0.0 ? -a - kQuarterTurn : kQuarterTurn - a);
    }
    // Any other mode multiplies by the identity and leaves the world as it was.
    multiply_world(r);
}

bool cCamera3D::ApplyWorld() { return set_transform(D3DTS_WORLD, m_world); }
