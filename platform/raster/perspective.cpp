/*
 * Draws lists of already projected triangles with perspective-correct texture and colour. Each
 * three vertices pass through setup, which snaps them, culls, clips the pixel box and builds one
 * screen plane per attribute over w; draw_triangle then walks that box with integer edge
 * functions, and shade divides the interpolated values by the interpolated rhw at each covered
 * pixel. The attribute order written by attributes_of is the one shade reads back by index.
 * Triangles are drawn in list order, so later ones blend over earlier ones.
 */
#include "platform/raster/perspective.h"

#include <algorithm>
#include <cmath>

#include "platform/raster/pixel.h"
#include "platform/raster/sampler.h"
#include "platform/raster/setup.h"

namespace pf::raster {

namespace {

// rhw, u / w, v / w, four diffuse and three specular channels over w.
constexpr int kAttributes = 10;

// A value linear in screen space: at0 at the point (x0, y0), with its change per pixel along each
// axis.
struct Attribute {
    double at0, dx, dy;
    double at(double px, double py, double x0, double y0) const { return at0 + dx * (px - x0) + dy * (py - y0); }
};

struct Triangle {
    std::int64_t X[3], Y[3];  // snapped, clockwise on screen
    // The first vertex's snapped position in pixels, where every plane holds its at0.
    double x0, y0;
    Attribute attr[kAttributes];
    // Pixel box inside the clip, both ends included.
    int min_x, min_y, max_x, max_y;
};

// C++ division truncates toward zero, so a remainder with differing signs needs one less: -7 / 4
// gives -1, the floor is -2. Negating argument and result gives the ceiling.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Only values multiplied by rhw vary linearly across the screen, so these are interpolated instead
// of u, v and the colours themselves.
void attributes_of(const ProjectedVertex& p, double out[kAttributes]) {
    const double q = p.rhw;
    out[0] = q;
    out[1] = p.u * q;
    out[2] = p.v * q;
    for (int c = 0; c < 4; ++c) out[3 + c] = p.diffuse[c] * q;
    for (int c = 0; c < 3; ++c) out[7 + c] = p.specular[c] * q;
}

bool finite_vertex(const ProjectedVertex& p) {
    // Written as a negated comparison so that a NaN rhw is refused too.
    if (!(p.rhw > 0.0f) || !std::isfinite(p.rhw) || !std::isfinite(p.u) || !std::isfinite(p.v)) return false;
    for (float c : p.diffuse)
        if (!std::isfinite(c)) return false;
    for (float c : p.specular)
        if (!std::isfinite(c)) return false;
    return true;
}

bool setup(const ProjectedVertex* in[3], Cull cull, const Rect& clip, Triangle& t) {
    for (int i = 0; i < 3; ++i)
        if (!finite_vertex(*in[i]) || !snap(in[i]->x, t.X[i]) || !snap(in[i]->y, t.Y[i])) return false;
    // Twice the signed area, positive for clockwise with y pointing down: (0,0), (4,0), (0,4)
    // gives 16. The products are taken in 128 bits so they cannot overflow.
    __int128 area = static_cast<__int128>(t.X[1] - t.X[0]) * (t.Y[2] - t.Y[0]) -
                    static_cast<__int128>(t.X[2] - t.X[0]) * (t.Y[1] - t.Y[0]);
    if (area == 0) return false;
    if (area < 0) {
        if (cull == Cull::CounterClockwise) return false;
        // The vertex pointers are swapped along with the positions, or attributes would end up on
        // the wrong corners.
        std::swap(in[1], in[2]);
        std::swap(t.X[1], t.X[2]);
        std::swap(t.Y[1], t.Y[2]);
        area = -area;
    } else if (cull == Cull::Clockwise) {
        return false;
    }
    const std::int64_t min_x = std::min({t.X[0], t.X[1], t.X[2]}), max_x = std::max({t.X[0], t.X[1], t.X[2]});
    const std::int64_t min_y = std::min({t.Y[0], t.Y[1], t.Y[2]}), max_y = std::max({t.Y[0], t.Y[1], t.Y[2]});
    // Pixels are sampled at whole coordinates, so the low end rounds up and the high end down:
    // 2.25 to 5.5 covers pixels 3 to 5.
    t.min_x = static_cast<int>(std::max<std::int64_t>(-floor_div(-min_x, kSubpixel), clip.left));
    t.min_y = static_cast<int>(std::max<std::int64_t>(-floor_div(-min_y, kSubpixel), clip.top));
    t.max_x = static_cast<int>(std::min<std::int64_t>(floor_div(max_x, kSubpixel), clip.right - 1));
    t.max_y = static_cast<int>(std::min<std::int64_t>(floor_div(max_y, kSubpixel), clip.bottom - 1));
    if (t.min_x > t.max_x || t.min_y > t.max_y) return false;

    // Attribute planes over the snapped positions, in pixels.
    const double s = kSubpixel;
    t.x0 = t.X[0] / s;
    t.y0 = t.Y[0] / s;
    const double dx1 = (t.X[1] - t.X[0]) / s, dy1 = (t.Y[1] - t.Y[0]) / s;
    const double dx2 = (t.X[2] - t.X[0]) / s, dy2 = (t.Y[2] - t.Y[0]) / s;
    const double a = dx1 * dy2 - dx2 * dy1;
    double v[3][kAttributes];
    for (int i = 0; i < 3; ++i) attributes_of(*in[i], v[i]);
    for (int k = 0; k < kAttributes; ++k) {
        const double d1 = v[1][k] - v[0][k], d2 = v[2][k] - v[0][k];
        // Solves the two edge equations for the gradient. With corners (0,0), (4,0), (0,4) holding
        // 0, 8, 4, a is 16, dx is 32 / 16 = 2 and dy is 16 / 16 = 1.
        t.attr[k] = {v[0][k], (d1 * dy2 - d2 * dy1) / a, (d2 * dx1 - d1 * dx2) / a};
        if (!std::isfinite(t.attr[k].dx) || !std::isfinite(t.attr[k].dy)) return false;
    }
    return true;
}

// Clamps before converting, since casting an out-of-range double is undefined; NaN fails the first
// test and gives 0. 127.5 becomes 128.
std::uint32_t channel_byte(double value) {
    if (!(value > 0.0)) return 0;
    if (value >= 255.0) return 255;
    return static_cast<std::uint32_t>(value + 0.5);
}

struct PixelContext {
    const Sampler& sampler;
    const PixelOps& ops;
    bool specular;
};

// The source colour of one covered pixel; false when its texture coordinate is out of reach.
bool shade(const PixelContext& c, const Triangle& t, int px, int py, std::uint32_t& out) {
    double a[kAttributes];
    for (int k = 0; k < kAttributes; ++k) a[k] = t.attr[k].at(px, py, t.x0, t.y0);
    if (!(a[0] > 0.0)) return false;
    const double w = 1.0 / a[0];
    std::uint32_t texel = kOpaqueWhite;
    if (c.sampler.active()) {
        // With rhw 0.5 and u / w 0.25, w is 2 and u is 0.5, which is texel position 32 in a
        // texture 64 wide. The negated test below also drops NaN before the conversion to an
        // index.
        const double u = a[1] * w * c.sampler.width(), v = a[2] * w * c.sampler.height();
        if (!(std::fabs(u) < kMaxTexel && std::fabs(v) < kMaxTexel)) return false;
        texel = c.sampler.fetch(c.sampler.address_u(texel_index(u)), c.sampler.address_v(texel_index(v)));
    }
    const std::uint32_t diffuse = channel_byte(a[6] * w) << 24 | channel_byte(a[3] * w) << 16 |
                                  channel_byte(a[4] * w) << 8 | channel_byte(a[5] * w);
    std::uint32_t src = c.ops.combine(texel, diffuse);
    if (c.specular) {
        const std::uint32_t add[3] = {channel_byte(a[7] * w), channel_byte(a[8] * w), channel_byte(a[9] * w)};
        // Specular is added after the texture is combined, red first, each channel stopping at 255
        // so that no carry reaches its neighbour; alpha is kept.
        for (int k = 0; k < 3; ++k) {
            const int shift = 16 - 8 * k;
            const std::uint32_t sum = std::min<std::uint32_t>(((src >> shift) & 255) + add[k], 255);
            src = (src & ~(255u << shift)) | sum << shift;
        }
    }
    out = src;
    return true;
}

// Each edge value is a cross product, not negative on the inner side because setup left the
// corners clockwise. Being integers, the values can be stepped across the box without drift.
void draw_triangle(const Target& target, const Triangle& t, const PixelContext& c) {
    std::int64_t step_x[3], step_y[3], bias[3], row[3];
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        const std::int64_t dx = t.X[j] - t.X[i], dy = t.Y[j] - t.Y[i];
        step_x[i] = -dy * kSubpixel;
        step_y[i] = dx * kSubpixel;
        // A pixel exactly on an edge has cross product 0; the bias makes that -1 on right and
        // bottom edges, so two triangles sharing an edge do not both draw it.
        bias[i] = ((dy == 0 && dx > 0) || dy < 0) ? 0 : 1;  // top-left rule
        const std::int64_t px = static_cast<std::int64_t>(t.min_x) * kSubpixel - t.X[i];
        const std::int64_t py = static_cast<std::int64_t>(t.min_y) * kSubpixel - t.Y[i];
        row[i] = static_cast<std::int64_t>(static_cast<__int128>(dx) * py - static_cast<__int128>(dy) * px) - bias[i];
    }
    for (int py = t.min_y; py <= t.max_y; ++py) {
        std::int64_t e[3] = {row[0], row[1], row[2]};
        std::uint32_t* line = target.pixels + static_cast<std::ptrdiff_t>(py) * target.pitch;
        for (int px = t.min_x; px <= t.max_x; ++px) {
            if (e[0] >= 0 && e[1] >= 0 && e[2] >= 0) {
                std::uint32_t src;
                if (shade(c, t, px, py, src) && c.ops.passes_alpha_test(src)) line[px] = c.ops.blend(src, line[px]);
            }
            // Runs for uncovered pixels too, as the edge values must stay in step with px.
            for (int i = 0; i < 3; ++i) e[i] += step_x[i];
        }
        for (int i = 0; i < 3; ++i) row[i] += step_y[i];
    }
}

}  // namespace

void draw_projected_triangles(const Target& target, const State& state, bool specular, const ProjectedVertex* v,
                              std::size_t count) {
    const Rect clip = clip_rect(target, state);
    if (!v || !usable(target, clip)) return;
    Sampler sampler(state.texture, state.clamp);
    PixelOps ops(state, target.has_alpha);
    const PixelContext context{sampler, ops, specular};
    Triangle t;
    // One or two vertices left over at the end are ignored: 7 vertices give two triangles.
    for (std::size_t p = 0; p + 3 <= count; p += 3) {
        // Built anew for each triangle because setup may reorder the pointers; the vertices
        // themselves stay untouched.
        const ProjectedVertex* in[3] = {&v[p], &v[p + 1], &v[p + 2]};
        if (setup(in, state.cull, clip, t)) draw_triangle(target, t, context);
    }
}

}  // namespace pf::raster
