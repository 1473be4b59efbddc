/*
 * Turns raw vertex bytes into lit clip-space vertices, and clip-space triangles into
 * viewport-mapped ones. untransformed_layout works out where the parts of a vertex lie,
 * process_vertices uses that layout to transform and colour each vertex, and clip_and_project then
 * takes the results three at a time. The matrices and camera-space lights are prepared once per
 * process_vertices call in a Lighting object, which light_vertex only reads. Arithmetic runs in
 * double and is narrowed to float when a vertex is stored. No state is kept between calls.
 */
#include "platform/gfx/tnl.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pf::gfx {

namespace {

constexpr DWORD kColor1 = 1;
constexpr DWORD kColor2 = 2;
constexpr DWORD kPointLight = 1;
constexpr DWORD kSpotLight = 2;
// Clip-space x and y are kept within twice the viewport; the scissor trims the rest.
constexpr double kGuardBand = 2.0;
// The smallest w that clipping lets through. It keeps the division by w in project away from zero
// and from points behind the eye.
constexpr double kMinW = 1e-6;

struct Vec3 {
    double x = 0, y = 0, z = 0;
};
Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(Vec3 a, double k) { return {a.x * k, a.y * k, a.z * k}; }
double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double length(Vec3 a) { return std::sqrt(dot(a, a)); }
// A zero vector stays zero instead of becoming NaN, so a missing normal simply gives no diffuse or
// specular light.
Vec3 normalized(Vec3 a) {
    const double n = length(a);
    return n > 0.0 ? a * (1.0 / n) : Vec3{};
}

struct Color {
    double r = 0, g = 0, b = 0, a = 0;
};
Color operator+(Color p, Color q) { return {p.r + q.r, p.g + q.g, p.b + q.b, p.a + q.a}; }
Color operator*(Color p, Color q) { return {p.r * q.r, p.g * q.g, p.b * q.b, p.a * q.a}; }
Color operator*(Color p, double k) { return {p.r * k, p.g * k, p.b * k, p.a * k}; }
Color from_value(const D3DCOLORVALUE& c) { return {c.r, c.g, c.b, c.a}; }
// The word holds alpha in the top byte, then red, green and blue: 0xFF804020 gives r = 128/255, g
// = 64/255, b = 32/255 and a = 1.
Color from_word(std::uint32_t w) {
    return {((w >> 16) & 255) / 255.0, ((w >> 8) & 255) / 255.0, (w & 255) / 255.0, (w >> 24) / 255.0};
}

struct Matrix {
    double m[4][4];
};
Matrix to_matrix(const D3DMATRIX& d) {
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = d.m[i][j];
    return r;
}
// With row vectors the left matrix acts first, so world times view times projection has to be
// multiplied in that order.
Matrix multiply(const Matrix& a, const Matrix& b) {
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
            r.m[i][j] = s;
        }
    return r;
}
// Row vector (p, 1) times m.
void transform_point(const Matrix& m, Vec3 p, double out[4]) {
    for (int j = 0; j < 4; ++j) out[j] = p.x * m.m[0][j] + p.y * m.m[1][j] + p.z * m.m[2][j] + m.m[3][j];
}
Vec3 transform_direction(const double m[3][3], Vec3 d) {
    return {d.x * m[0][0] + d.y * m[1][0] + d.z * m[2][0], d.x * m[0][1] + d.y * m[1][1] + d.z * m[2][1],
            d.x * m[0][2] + d.y * m[1][2] + d.z * m[2][2]};
}
// Divides by w so that a matrix with a projective part still yields a plain point; a w of 0 is
// replaced by 1 to avoid dividing by zero.
Vec3 camera_point(const Matrix& m, Vec3 p) {
    double h[4];
    transform_point(m, p, h);
    const double w = h[3] != 0.0 ? h[3] : 1.0;
    return {h[0] / w, h[1] / w, h[2] / w};
}

// The inverse transpose of the upper 3 x 3 of m, for normals; zero when m is singular, so that a
// degenerate transform lights with ambient and emissive colour only.
void normal_matrix(const Matrix& m, double out[3][3]) {
    const auto& a = m.m;
    double c[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // Taking the indices cyclically gives each cofactor its sign without a separate factor
            // of -1. The cofactors divided by the determinant are the inverse transpose; a scale
            // of 2 along x therefore scales the x of normals by 0.5, which keeps them
            // perpendicular to the surface.
            const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            c[i][j] = a[i1][j1] * a[i2][j2] - a[i1][j2] * a[i2][j1];
        }
    const double det = a[0][0] * c[0][0] + a[0][1] * c[0][1] + a[0][2] * c[0][2];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out[i][j] = (det != 0.0 && std::isfinite(det)) ? c[i][j] / det : 0.0;
}

struct Light {
    DWORD type;
    Color diffuse, specular, ambient;
    Vec3 position, direction;  // camera space; direction normalised
    double range, falloff, att0, att1, att2, cos_theta, cos_phi;
};

// Everything that stays the same for all vertices of one call. It refers to the caller's setup
// rather than copying it, so it must not outlive that setup.
struct Lighting {
    const VertexProcessing& setup;
    Matrix world_view;
    Matrix combined;
    double normals[3][3];
    std::vector<Light> lights;
    Color global_ambient;
};

// Moves the lights from world into camera space, where light_vertex computes. Only the view matrix
// applies, since lights do not move with the world matrix of the object. It appends to l.lights,
// so it must run just once for each Lighting.
void prepare_lights(Lighting& l) {
    const Matrix view = to_matrix(l.setup.view);
    double view3[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) view3[i][j] = view.m[i][j];
    for (const D3DLIGHT8& d : l.setup.lights) {
        Light light;
        light.type = d.Type;
        light.diffuse = from_value(d.Diffuse);
        light.specular = from_value(d.Specular);
        light.ambient = from_value(d.Ambient);
        light.position = camera_point(view, {d.Position.x, d.Position.y, d.Position.z});
        light.direction = normalized(transform_direction(view3, {d.Direction.x, d.Direction.y, d.Direction.z}));
        light.range = d.Range;
        light.falloff = d.Falloff;
        light.att0 = d.Attenuation0;
        light.att1 = d.Attenuation1;
        light.att2 = d.Attenuation2;
        // Theta and Phi are full cone angles, while the spot test compares against the axis, hence
        // the halves. Comparing cosines saves an arccosine per vertex; a larger cosine means
        // closer to the axis.
        light.cos_theta = std::cos(d.Theta * 0.5);
        light.cos_phi = std::cos(d.Phi * 0.5);
        l.lights.push_back(light);
    }
}

// Attenuation times spot factor of a point or spot light at camera-space point p; `to_light` is
// the unit vector from p towards the light. 0 when p is out of range.
double light_factor(const Light& light, Vec3 p, Vec3& to_light) {
    // A directional light has no position: the vector towards it is its direction reversed, and
    // neither distance nor cone weakens it.
    if (light.type != kPointLight && light.type != kSpotLight) {
        to_light = light.direction * -1.0;
        return 1.0;
    }
    const Vec3 d = light.position - p;
    const double dist = length(d);
    if (dist > light.range) return 0.0;
    to_light = normalized(d);
    const double denom = light.att0 + light.att1 * dist + light.att2 * dist * dist;
    // With all three attenuation terms at 0 the light keeps full strength instead of dividing by
    // zero.
    double factor = denom > 0.0 ? 1.0 / denom : 1.0;
    if (light.type == kSpotLight) {
        const double rho = dot(to_light * -1.0, light.direction);
        if (rho <= light.cos_phi) return 0.0;
        // Between the inner and outer cone the light fades. With cos_phi 0.5, cos_theta 0.9 and
        // rho 0.7, t is 0.5, which is then raised to the falloff. Inside the inner cone the factor
        // is left as it is.
        if (rho <= light.cos_theta) {
            const double span = light.cos_theta - light.cos_phi;
            const double t = span > 0.0 ? (rho - light.cos_phi) / span : 1.0;
            factor *= light.falloff == 1.0 ? t : std::pow(t, light.falloff);
        }
    }
    return factor;
}

double saturate(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }
// Rounds to the nearest whole channel value after clamping, so 0.5 becomes 128 and sums of several
// lights above 1 end at 255.
float to_channel(double v) { return static_cast<float>(std::floor(saturate(v) * 255.0 + 0.5)); }

struct Sources {
    Color diffuse, ambient, specular, emissive;
};

// A vertex colour is used only if vertex colours are enabled, the source names it and the format
// has it. Otherwise the material colour stands in, which is why absent colours arrive as null and
// not as a default.
Color pick_source(DWORD source, const Color& material, const Color* color1, const Color* color2, bool color_vertex) {
    if (color_vertex && source == kColor1 && color1) return *color1;
    if (color_vertex && source == kColor2 && color2) return *color2;
    return material;
}

// Sums emissive and ambient light first, then adds what each light gives. The sums may pass 1
// while they build up and are clamped only when they are written to out, so the order of the
// lights does not cause early saturation.
void light_vertex(const Lighting& l, Vec3 position, Vec3 normal, const Color* color1, const Color* color2,
                  ClipVertex& out) {
    const VertexProcessing& s = l.setup;
    const D3DMATERIAL8& m = s.material;
    const Sources src{pick_source(s.diffuse_source, from_value(m.Diffuse), color1, color2, s.color_vertex),
                      pick_source(s.ambient_source, from_value(m.Ambient), color1, color2, s.color_vertex),
                      pick_source(s.specular_source, from_value(m.Specular), color1, color2, s.color_vertex),
                      pick_source(s.emissive_source, from_value(m.Emissive), color1, color2, s.color_vertex)};
    const Vec3 p = camera_point(l.world_view, position);
    Vec3 n = transform_direction(l.normals, normal);
    if (s.normalize_normals) n = normalized(n);
    // Without a local viewer the eye counts as infinitely far away along -z in camera space, so
    // the same vector serves every vertex.
    const Vec3 to_eye = s.local_viewer ? normalized(p * -1.0) : Vec3{0, 0, -1};

    Color diffuse = src.emissive + src.ambient * l.global_ambient;
    Color specular;
    for (const Light& light : l.lights) {
        Vec3 to_light;
        const double factor = light_factor(light, p, to_light);
        // A light that is out of range or outside its cone may leave to_light at zero, and it is
        // skipped before that vector is used.
        if (factor == 0.0) continue;
        // Ambient light is added before the facing test, so a surface turned away from the light
        // still receives it, weakened by distance and cone.
        diffuse = diffuse + src.ambient * light.ambient * factor;
        const double n_dot_l = dot(n, to_light);
        if (n_dot_l <= 0.0) continue;
        diffuse = diffuse + src.diffuse * light.diffuse * (n_dot_l * factor);
        if (!s.specular) continue;
        const double n_dot_h = dot(n, normalized(to_light + to_eye));
        if (n_dot_h > 0.0) specular = specular + src.specular * light.specular * (std::pow(n_dot_h, m.Power) * factor);
    }
    out.diffuse[0] = to_channel(diffuse.r);
    out.diffuse[1] = to_channel(diffuse.g);
    out.diffuse[2] = to_channel(diffuse.b);
    // Alpha comes straight from the diffuse source; lights never change it.
    out.diffuse[3] = to_channel(src.diffuse.a);
    out.specular[0] = to_channel(specular.r);
    out.specular[1] = to_channel(specular.g);
    out.specular[2] = to_channel(specular.b);
}

void copy_word(std::uint32_t w, float out[4]) {
    out[0] = static_cast<float>((w >> 16) & 255);
    out[1] = static_cast<float>((w >> 8) & 255);
    out[2] = static_cast<float>(w & 255);
    out[3] = static_cast<float>(w >> 24);
}

Vec3 read_vec3(const std::uint8_t* p) {
    float f[3];
    std::memcpy(f, p, sizeof f);
    return {f[0], f[1], f[2]};
}

}  // namespace

// Adds up offsets in the fixed order in which a flexible vertex format stores its parts. Position,
// normal, diffuse and one texture set give normal 12, diffuse 24, tex 28 and size 36. When the
// format is refused, out is left untouched.
bool untransformed_layout(DWORD fvf, VertexLayout& out) {
    if ((fvf & 0xE) != D3DFVF_XYZ) return false;
    UINT offset = 12;
    out = VertexLayout{};
    if (fvf & D3DFVF_NORMAL) out.normal = static_cast<int>(offset), offset += 12;
    if (fvf & 0x20) offset += 4;  // point size
    if (fvf & D3DFVF_DIFFUSE) out.diffuse = static_cast<int>(offset), offset += 4;
    if (fvf & D3DFVF_SPECULAR) out.specular = static_cast<int>(offset), offset += 4;
    const UINT sets = (fvf >> 8) & 0xF;
    // Only the first texture set is read, but the others still count towards the size, each as two
    // floats.
    if (sets >= 1) out.tex = static_cast<int>(offset);
    offset += 8 * sets;
    out.size = offset;
    return true;
}

// Replaces the contents of out. The result can be shorter than count when the bytes run out, so
// indices into it must be checked against its size and not against count.
void process_vertices(const VertexProcessing& setup, const std::uint8_t* bytes, std::size_t length, UINT stride,
                      const VertexLayout& layout, std::size_t count, std::vector<ClipVertex>& out) {
    Lighting l{setup, {}, {}, {}, {}, from_word(setup.ambient)};
    l.world_view = multiply(to_matrix(setup.world), to_matrix(setup.view));
    l.combined = multiply(l.world_view, to_matrix(setup.projection));
    normal_matrix(l.world_view, l.normals);
    if (setup.lighting) prepare_lights(l);
    out.clear();
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t offset = i * stride;
        if (offset + layout.size > length) break;
        const std::uint8_t* p = bytes + offset;
        ClipVertex v{};
        const Vec3 position = read_vec3(p);
        double h[4];
        transform_point(l.combined, position, h);
        v.x = static_cast<float>(h[0]);
        v.y = static_cast<float>(h[1]);
        v.z = static_cast<float>(h[2]);
        v.w = static_cast<float>(h[3]);
        // Without lighting, a format with no colours draws in opaque white with no specular. With
        // lighting these defaults are not used, because light_vertex is given null for an absent
        // colour.
        std::uint32_t diffuse = 0xFFFFFFFFu, specular = 0;
        if (layout.diffuse >= 0) std::memcpy(&diffuse, p + layout.diffuse, 4);
        if (layout.specular >= 0) std::memcpy(&specular, p + layout.specular, 4);
        if (layout.tex >= 0) {
            std::memcpy(&v.u, p + layout.tex, 4);
            std::memcpy(&v.v, p + layout.tex + 4, 4);
        }
        if (setup.lighting) {
            const Color c1 = from_word(diffuse), c2 = from_word(specular);
            const Vec3 normal = layout.normal >= 0 ? read_vec3(p + layout.normal) : Vec3{};
            light_vertex(l, position, normal, layout.diffuse >= 0 ? &c1 : nullptr,
                         layout.specular >= 0 ? &c2 : nullptr, v);
        } else {
            copy_word(diffuse, v.diffuse);
            float s[4];
            copy_word(specular, s);
            std::copy(s, s + 3, v.specular);
        }
        out.push_back(v);
    }
}

namespace {

// Signed distance to one clip plane (inside when >= 0).
using PlaneFn = double (*)(const ClipVertex&);
// The w plane comes first, then near, far and the four guard-band sides. Depth runs from 0 to w,
// so near is z >= 0 and not z >= -w.
const PlaneFn kPlanes[] = {
    [](const ClipVertex& v) { return static_cast<double>(v.w) - kMinW; },
    [](const ClipVertex& v) { return static_cast<double>(v.z); },
    [](const ClipVertex& v) { return static_cast<double>(v.w) - v.z; },
    [](const ClipVertex& v) { return kGuardBand * v.w + v.x; },
    [](const ClipVertex& v) { return kGuardBand * v.w - v.x; },
    [](const ClipVertex& v) { return kGuardBand * v.w + v.y; },
    [](const ClipVertex& v) { return kGuardBand * v.w - v.y; },
};

// Colours and texture coordinates can be mixed linearly here because clip space comes before the
// division by w.
ClipVertex lerp(const ClipVertex& a, const ClipVertex& b, double t) {
    auto mix = [t](float p, float q) { return static_cast<float>(p + (static_cast<double>(q) - p) * t); };
    ClipVertex r;
    r.x = mix(a.x, b.x);
    r.y = mix(a.y, b.y);
    r.z = mix(a.z, b.z);
    r.w = mix(a.w, b.w);
    for (int k = 0; k < 4; ++k) r.diffuse[k] = mix(a.diffuse[k], b.diffuse[k]);
    for (int k = 0; k < 3; ++k) r.specular[k] = mix(a.specular[k], b.specular[k]);
    r.u = mix(a.u, b.u);
    r.v = mix(a.v, b.v);
    return r;
}

// One Sutherland-Hodgman pass; the polygon stays in its winding.
void clip_polygon(PlaneFn plane, const std::vector<ClipVertex>& in, std::vector<ClipVertex>& out) {
    out.clear();
    for (std::size_t i = 0; i < in.size(); ++i) {
        const ClipVertex& a = in[i];
        const ClipVertex& b = in[(i + 1) % in.size()];
        const double da = plane(a), db = plane(b);
        if (da >= 0) out.push_back(a);
        // The edge crosses the plane only when the signs differ, so da - db cannot be 0. Distances
        // of 3 and -1 give t = 0.75, three quarters of the way from a to b.
        if ((da >= 0) != (db >= 0)) out.push_back(lerp(a, b, da / (da - db)));
    }
}

raster::ProjectedVertex project(const ClipVertex& c, const D3DVIEWPORT8& vp) {
    raster::ProjectedVertex p;
    const double rhw = 1.0 / c.w;
    p.x = static_cast<float>(vp.X + (1.0 + c.x * rhw) * vp.Width * 0.5);
    // Clip-space y points up and screen y points down, hence the minus: y = w lands on the top
    // edge of the viewport and y = -w on the bottom edge.
    p.y = static_cast<float>(vp.Y + (1.0 - c.y * rhw) * vp.Height * 0.5);
    p.rhw = static_cast<float>(rhw);
    std::copy(c.diffuse, c.diffuse + 4, p.diffuse);
    std::copy(c.specular, c.specular + 3, p.specular);
    p.u = c.u;
    p.v = c.v;
    return p;
}

bool inside_all(const ClipVertex& v) {
    // Written as a negated comparison so that a NaN distance counts as outside.
    for (PlaneFn plane : kPlanes)
        if (!(plane(v) >= 0)) return false;
    return true;
}

}  // namespace

void clip_and_project(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c, const D3DVIEWPORT8& viewport,
                      std::vector<raster::ProjectedVertex>& out) {
    for (const ClipVertex* v : {&a, &b, &c})
        if (!std::isfinite(v->x) || !std::isfinite(v->y) || !std::isfinite(v->z) || !std::isfinite(v->w)) return;
    // The common case skips the clipper and its allocations. A vertex at x = 1.5w passes too: in a
    // viewport 640 wide starting at 0 it lands at x = 800.
    if (inside_all(a) && inside_all(b) && inside_all(c)) {
        for (const ClipVertex* v : {&a, &b, &c}) out.push_back(project(*v, viewport));
        return;
    }
    std::vector<ClipVertex> poly{a, b, c}, next;
    for (PlaneFn plane : kPlanes) {
        clip_polygon(plane, poly, next);
        poly.swap(next);
        if (poly.size() < 3) return;
    }
    // What is left is convex, so a fan from its first vertex covers it: five corners give the
    // triangles 0-1-2, 0-2-3 and 0-3-4.
    for (std::size_t i = 1; i + 1 < poly.size(); ++i)
        for (const ClipVertex* v : {&poly[0], &poly[i], &poly[i + 1]}) out.push_back(project(*v, viewport));
}

}  // namespace pf::gfx
