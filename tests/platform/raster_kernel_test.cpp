// The vector steps of the sprite-state runs against the scalar pixel they stand for.
#include "platform/raster/kernel.h"

#include <gtest/gtest.h>

#include <algorithm>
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
                    std::vector<std::uint32_t> widest = dst;
                    // From the second element: loads and stores off the vector alignment.
                    for (int i = 0; i < n; ++i) expected[i + 1] = sprite(src[i + 1], diffuse, expected[i + 1]);
                    pf::raster::sprite_run_at(level, dst.data() + 1, src.data() + 1, n, diffuse, sprite);
                    ASSERT_EQ(dst, expected);
                    if (level != pf::raster::vector_level()) continue;
                    pf::raster::sprite_run(widest.data() + 1, src.data() + 1, n, diffuse, sprite);
                    ASSERT_EQ(widest, expected);
                }
        }
    }
}

namespace {

std::vector<VectorLevel> vector_levels() {
    std::vector<VectorLevel> levels;
    for (VectorLevel level : {VectorLevel::Sse2, VectorLevel::Avx2})
        if (level <= pf::raster::vector_level()) levels.push_back(level);
    return levels;
}

}  // namespace

// Every source channel s, destination channel d and source alpha a, in steps that mix alphas (so the
// blend formula, not the all-opaque or all-transparent shortcut, meets a = 0 and a = 255 too).
TEST(RasterKernel, TheBlendIsExactForEverySourceDestinationAndAlpha) {
    if (vector_levels().empty()) GTEST_SKIP() << "no vector steps on this machine";
    const SpritePixel sprite{true, true, 0};
    std::vector<std::uint32_t> src(65536), dst(65536), expected(65536);
    for (VectorLevel level : vector_levels())
        for (std::uint32_t a = 0; a < 256; ++a) {
            for (std::uint32_t i = 0; i < 65536; ++i) {
                src[i] = ((a + i) & 255) << 24 | (i >> 8) * 0x010101u;
                dst[i] = (i & 255) * 0x01010101u;
                expected[i] = sprite(src[i], 0xFFFFFFFFu, dst[i]);
            }
            pf::raster::sprite_run_at(level, dst.data(), src.data(), 65536, 0xFFFFFFFFu, sprite);
            ASSERT_EQ(dst, expected) << int(level) << " " << a;
        }
}

// Every texel channel against every diffuse channel, with the texel alpha modulated or kept.
TEST(RasterKernel, TheModulationIsExactForEveryTexelAndDiffuseChannel) {
    if (vector_levels().empty()) GTEST_SKIP() << "no vector steps on this machine";
    std::vector<std::uint32_t> src(256), dst(256), expected(256);
    for (std::uint32_t t = 0; t < 256; ++t) src[t] = t * 0x01010101u;
    for (VectorLevel level : vector_levels())
        for (bool alpha_modulate : {false, true})
            for (std::uint32_t c = 0; c < 256; ++c) {
                const SpritePixel sprite{false, alpha_modulate, 0};
                const std::uint32_t diffuse = c * 0x01010101u;
                for (std::uint32_t t = 0; t < 256; ++t) expected[t] = sprite(src[t], diffuse, 0);
                pf::raster::sprite_run_at(level, dst.data(), src.data(), 256, diffuse, sprite);
                ASSERT_EQ(dst, expected) << int(level) << " " << alpha_modulate << " " << c;
            }
}

// Texels picked from one row by a column table: repeated columns (scaled up a little or a lot),
// skipped ones (scaled down), across the wrap from the last texel to the first, to the end of the
// row, backwards; the pixels around the run stay untouched and no texel past the row is read.
TEST(RasterKernel, ColumnTablesGiveTheBytesOfTheScalarPixel) {
    if (vector_levels().empty()) GTEST_SKIP() << "no vector steps on this machine";
    std::mt19937 rng(5);
    std::vector<std::uint32_t> row(256);
    std::uint32_t kind = 0;
    for (std::uint32_t& v : row) {
        if (rng() % 8 == 0) kind = rng() % 3;
        std::uint32_t a = kind == 0 ? 0u : kind == 1 ? 255u : rng() >> 24;
        v = a << 24 | (rng() & 0xFFFFFFu);
    }
    auto table = [&](int kind_of_table, int n) {
        std::vector<int> c(std::size_t(n) + 1);
        for (int i = 0; i <= n; ++i) {
            switch (kind_of_table) {
            case 0: c[i] = (i * 3 / 7) % 256; break;     // scaled up
            case 1: c[i] = (i * 5 / 2) % 256; break;     // scaled down
            case 2: c[i] = 255 - i % 256; break;         // backwards to the first texel
            case 3: c[i] = (i * 33 / 34 + 200) % 256; break;
            case 4: c[i] = 255 - (i * 5 / 6) % 256; break;
            case 5: c[i] = (i * 5 / 3) % 256; break;
            default: c[i] = int(rng() % 256); break;
            }
        }
        return c;
    };
    const std::uint32_t diffuses[] = {0xFFFFFFFFu, 0x80FFFFFFu, 0x00FFFFFFu, 0x40C0A0FFu};
    const int lengths[] = {1, 5, 7, 8, 9, 16, 23, 64, 257};
    for (VectorLevel level : vector_levels())
        for (int config = 0; config < 8; ++config) {
            const SpritePixel sprite{(config & 1) != 0, (config & 2) != 0, (config & 4) ? 0xFF000000u : 0u};
            for (std::uint32_t diffuse : diffuses)
                for (int kind_of_table = 0; kind_of_table < 7; ++kind_of_table)
                    for (int n : lengths) {
                        SCOPED_TRACE(testing::Message() << int(level) << " " << config << " " << std::hex << diffuse
                                                        << std::dec << " " << kind_of_table << " " << n);
                        const std::vector<int> columns = table(kind_of_table, n);
                        std::vector<std::uint32_t> dst(std::size_t(n) + 2), expected;
                        for (std::uint32_t& d : dst) d = rng();
                        expected = dst;
                        std::vector<std::uint32_t> widest = dst;
                        for (int i = 0; i < n; ++i)
                            expected[i + 1] = sprite(row[columns[i + 1]], diffuse, expected[i + 1]);
                        pf::raster::sprite_run_columns_at(level, dst.data() + 1, row.data(), 256, columns.data() + 1,
                                                          n, diffuse, sprite);
                        ASSERT_EQ(dst, expected);
                        if (level != pf::raster::vector_level()) continue;
                        pf::raster::sprite_run_columns(widest.data() + 1, row.data(), 256, columns.data() + 1, n,
                                                       diffuse, sprite);
                        ASSERT_EQ(widest, expected);
                    }
        }
    // Runs from each of the last columns to the end of the row, the last texel repeated.
    const SpritePixel sprite{true, true, 0};
    for (VectorLevel level : vector_levels())
        for (int first = 240; first < 256; ++first) {
            SCOPED_TRACE(testing::Message() << int(level) << " " << first);
            std::vector<int> columns(16);
            for (int i = 0; i < 16; ++i) columns[i] = std::min(first + i, 255);
            std::vector<std::uint32_t> dst(16), expected;
            for (std::uint32_t& d : dst) d = rng();
            expected = dst;
            for (int i = 0; i < 16; ++i) expected[i] = sprite(row[columns[i]], 0xFFFFFFFFu, expected[i]);
            pf::raster::sprite_run_columns_at(level, dst.data(), row.data(), 256, columns.data(), 16, 0xFFFFFFFFu,
                                              sprite);
            ASSERT_EQ(dst, expected);
        }
}
