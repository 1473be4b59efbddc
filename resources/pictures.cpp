/*
 * Paints the two pictures pixel by pixel into 32-bit ARGB buffers. For each pixel a background
 * colour is chosen first, then shapes are laid over it by mixing in their colour by a coverage
 * from 0 to 1. The order of the mixes is therefore the stacking order. Nothing depends on time or
 * random state, so each call gives the same image.
 */
#include "resources/pictures.h"

#include <algorithm>
#include <cmath>

namespace {

std::uint32_t argb(int a, int r, int g, int b) {
    auto c = [](int v) { return std::uint32_t(std::clamp(v, 0, 255)); };
    return (c(a) << 24) | (c(r) << 16) | (c(g) << 8) | c(b);
}

// Blends each of the four channels, alpha included, from x at t = 0 to y at t = 1. A channel going
// from 0 to 200 at t = 0.25 becomes 50; t outside the range is clamped.
std::uint32_t mix(std::uint32_t x, std::uint32_t y, float t) {
    auto ch = [&](int s) {
        const float a = float((x >> s) & 0xFF), b = float((y >> s) & 0xFF);
        return std::uint32_t(std::lround(a + (b - a) * std::clamp(t, 0.0f, 1.0f))) << s;
    };
    return ch(24) | ch(16) | ch(8) | ch(0);
}

// Coverage of a disc at (cx, cy) for the pixel (x, y), anti-aliased over one pixel.
float disc(float x, float y, float cx, float cy, float r) {
    const float d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
    return std::clamp(r - d + 0.5f, 0.0f, 1.0f);
}

// The disc minus a smaller one shifted right and up. For r = 8 the cut-out has radius 6.8 and its
// centre lies 3.6 right and 2 up, which leaves the lit edge at the lower left.
float crescent(float x, float y, float cx, float cy, float r) {
    return std::min(disc(x, y, cx, cy, r), 1.0f - disc(x, y, cx + r * 0.45f, cy - r * 0.25f, r * 0.85f));
}

}  // namespace

pf::Image draw_main_icon() {
    pf::Image img;
    img.width = img.height = 32;
    img.pixels.resize(32 * 32);
    const std::uint32_t sky = argb(255, 20, 30, 80), moon = argb(255, 250, 225, 120), sea = argb(255, 30, 70, 130);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
            const float body = disc(fx, fy, 16, 16, 15.5f);
            std::uint32_t c = y >= 22 ? mix(sea, argb(255, 60, 110, 170), float((x + y) % 6 == 0)) : sky;
            c = mix(c, moon, crescent(fx, fy, 13, 12, 8));
            c = mix(c, argb(255, 255, 200, 80), disc(fx, fy, 24, 22, 1.8f));
            // The mixes above work on opaque colours, so their alpha is dropped here and replaced
            // by the coverage of the round body, which makes the corners transparent.
            img.pixels[std::size_t(y * 32 + x)] = (c & 0x00FFFFFFu) | (std::uint32_t(std::lround(body * 255)) << 24);
        }
    }
    return img;
}

pf::Image draw_init_picture() {
    pf::Image img;
    img.width = 352;
    img.height = 232;
    img.pixels.resize(std::size_t(img.width) * std::size_t(img.height));
    const std::uint32_t top = argb(255, 10, 16, 48), horizon = argb(255, 70, 60, 120);
    const std::uint32_t sea_top = argb(255, 30, 50, 100), sea_bottom = argb(255, 8, 16, 40);
    const std::uint32_t moon = argb(255, 252, 232, 150);
    const int horizon_y = 150;
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            const float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
            std::uint32_t c;
            if (y < horizon_y) {
                c = mix(top, horizon, fy / float(horizon_y));
                // A few fixed stars.
                const unsigned h = unsigned(x * 73856093u ^ y * 19349663u);
                // The hash depends only on x and y, so the stars stay put. They come before the
                // moon, which paints over them.
                if (h % 997 == 0) c = mix(c, argb(255, 255, 255, 230), 0.8f);
                c = mix(c, moon, crescent(fx, fy, 250, 60, 26));
                // The difference of the two discs is a ring between radius 27 and 40, a faint halo
                // of at most a quarter strength that leaves the moon itself untouched.
                c = mix(c, argb(255, 120, 110, 170), 0.25f * disc(fx, fy, 250, 60, 40) * (1 - disc(fx, fy, 250, 60, 27)));
            } else {
                c = mix(sea_top, sea_bottom, (fy - float(horizon_y)) / float(img.height - horizon_y));
                // The moon's path on the water: broken stripes below it.
                const float dx = std::fabs(fx - 250.0f);
                // Three rows on, three rows off. The half-width shrinks with depth, from 30 at the
                // horizon to about 18 at the bottom row.
                const bool stripe = (y / 3) % 2 == 0 && dx < 30.0f - float(y - horizon_y) * 0.15f;
                if (stripe) c = mix(c, moon, 0.55f - dx / 80.0f);
            }
            // A pier with a harbour light on the left.
            if (x >= 40 && x < 150 && y >= horizon_y - 6 && y < horizon_y) c = argb(255, 20, 20, 30);
            if (x >= 60 && x < 64 && y >= horizon_y - 40 && y < horizon_y - 6) c = argb(255, 25, 25, 35);
            // The post's top row is 110 and the lamp's centre is at 107 with radius 4, so the lamp
            // just overlaps the post.
            c = mix(c, argb(255, 255, 190, 90), disc(fx, fy, 62, float(horizon_y - 43), 4.0f));
            img.pixels[std::size_t(y * img.width + x)] = c;
        }
    }
    return img;
}
