#pragma once
// Frames compared with PNG pictures under tests/golden/. To regenerate them on purpose:
//   TRK_UPDATE_GOLDEN=1 build/default/tests/test_scene --gtest_filter='SceneGolden*'
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/types.h"
#include "tools/lib/png_io.h"

inline std::string golden_path(const char* name) {
    std::string tests_dir = TRK_TEST_DATA;  // tests/data
    tests_dir.erase(tests_dir.rfind('/'));
    return tests_dir + "/golden/" + name;
}

// Compares a `width` x `height` picture with the golden picture: every pixel must match exactly
// except for at most `loose_pixels` (edge pixels of sprites whose vertices are not on whole pixels,
// which depend on the last bit of the math library).
inline void expect_golden_picture(const std::vector<u32>& frame, u32 width, u32 height, const char* name,
                                  int loose_pixels) {
    ASSERT_EQ(frame.size(), size_t(width) * height);
    const std::string path = golden_path(name);
    std::string error;
    if (std::getenv("TRK_UPDATE_GOLDEN") != nullptr) {
        trk_tools::RgbaImage out{width, height, {}};
        for (u32 p : frame) out.rgba.insert(out.rgba.end(), {u8(p >> 16), u8(p >> 8), u8(p), 255});
        ASSERT_TRUE(trk_tools::write_png(path, out, error)) << error;
        return;
    }
    trk_tools::RgbaImage want;
    ASSERT_TRUE(trk_tools::read_png(path, want, error)) << error;
    ASSERT_EQ(want.width, width);
    ASSERT_EQ(want.height, height);
    int differing = 0;
    for (size_t i = 0; i < frame.size(); ++i) {
        const u8 got[3] = {u8(frame[i] >> 16), u8(frame[i] >> 8), u8(frame[i])};
        if (got[0] == want.rgba[i * 4] && got[1] == want.rgba[i * 4 + 1] && got[2] == want.rgba[i * 4 + 2]) continue;
        if (++differing <= 5) std::printf("pixel (%zu, %zu) differs\n", i % width, i / width);
    }
    EXPECT_LE(differing, loose_pixels);
}

// The same for a 640 x 480 frame.
inline void expect_golden(const std::vector<u32>& frame, const char* name, int loose_pixels) {
    expect_golden_picture(frame, 640, 480, name, loose_pixels);
}
