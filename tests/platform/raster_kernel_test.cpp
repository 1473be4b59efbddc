// The vector steps of the sprite-state runs against the scalar pixel they stand for.
#include "platform/raster/kernel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

using pf::raster::SpritePixel;
using pf::raster::VectorLevel;

TEST(RasterKernel, EveryVectorLevelGivesTheBytesOfTheScalarPixel) {
    std::mt19937 rng(3);
    // Texel alphas in stretches of 0, of 255 and of anything, so that whole vector steps take each
    // shortcut and mixed steps blend.
    auto texels = [&](int n) {
        std::vector<std::uint32_t> t(std::size_t(n) + 1);
        std::uint32_t kind = 0;
        for (std::uint32_t& v : t) {
            if (rng() % 6 == 0) kind = rng() % 3;
            std::uint32_t a = kind == 0 ? 0u : kind == 1 ? 255u : rng() >> 24;
            v = a << 24 | (rng() & 0xFFFFFFu);
        }
        return t;
    };
    const std::uint32_t diffuses[] = {0xFFFFFFFFu, 0x80C0A0FFu, 0x00FFFFFFu, 0xFF808080u, 0x01020304u, 0xFFFFFFFEu};
    const int lengths[] = {0, 1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 256, 301};
    if (pf::raster::vector_level() == VectorLevel::Scalar) GTEST_SKIP() << "no vector steps on this machine";
    for (VectorLevel level : {VectorLevel::Sse2, VectorLevel::Avx2}) {
        if (level > pf::raster::vector_level()) continue;
        for (int config = 0; config < 8; ++config) {
            const SpritePixel sprite{(config & 1) != 0, (config & 2) != 0, (config & 4) ? 0xFF000000u : 0u};
            for (std::uint32_t diffuse : diffuses)
                for (int n : lengths) {
                    SCOPED_TRACE(testing::Message() << int(level) << " " << config << " " << std::hex << diffuse
                                                    << std::dec << " " << n);
                    std::vector<std::uint32_t> src = texels(n), dst(std::size_t(n) + 1), expected;
                    for (std::uint32_t& d : dst) d = rng();
                    expected = dst;
                    // From the second element: loads and stores off the vector alignment.
                    for (int i = 0; i < n; ++i) expected[i + 1] = sprite(src[i + 1], diffuse, expected[i + 1]);
                    pf::raster::sprite_run_at(level, dst.data() + 1, src.data() + 1, n, diffuse, sprite);
                    ASSERT_EQ(dst, expected);
                }
        }
    }
}
