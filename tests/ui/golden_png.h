/*
 * Reads a golden PNG into 32-bit pixels and holds a captured picture against it, after writing the
 * optional copy and, on request, the golden itself. The caller's pixels must hold w * h entries,
 * since the comparison indexes both pictures alike.
 */
#pragma once
// Compares a captured picture with a golden PNG under tests/golden/ (a few pixels may differ by
// a few levels); TRK_UPDATE_GOLDEN=1 rewrites the golden, TRK_TEST_CAPTURE=dir keeps a copy.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/window/png_writer.h"

namespace trk_test {

inline bool read_golden_png(const std::string& path, std::vector<std::uint32_t>& out, int& w, int& h) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // Set after the begin call, which fills in the file's own format; the finish call then
    // converts to BGRA, one 32-bit value a pixel.
    image.format = PNG_FORMAT_BGRA;
    w = int(image.width);
    h = int(image.height);
    out.assign(std::size_t(w) * std::size_t(h), 0);
    const bool ok = png_image_finish_read(&image, nullptr, out.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

inline void expect_golden(const std::string& name, const std::vector<std::uint32_t>& pixels, int w, int h) {
    if (const char* dir = std::getenv("TRK_TEST_CAPTURE"))
        pf::window::write_png((std::string(dir) + "/" + name).c_str(), pixels.data(), w, h);
    std::string golden = TRK_TEST_DATA;
    golden = golden.substr(0, golden.rfind('/')) + "/golden/" + name;
    if (std::getenv("TRK_UPDATE_GOLDEN")) {
        ASSERT_TRUE(pf::window::write_png(golden.c_str(), pixels.data(), w, h));
    }
    std::vector<std::uint32_t> want;
    int gw = 0, gh = 0;
    // A rewritten golden is read back and compared too. A failed ASSERT leaves this function, not
    // the calling test.
    ASSERT_TRUE(read_golden_png(golden, want, gw, gh)) << golden;
    ASSERT_EQ(gw, w);
    ASSERT_EQ(gh, h);
    int differing = 0;
    // Shifts 0, 8 and 16 compare the colour channels and leave out alpha; the break counts a pixel
    // once.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        for (int s = 0; s < 24; s += 8)
            if (std::abs(int((pixels[i] >> s) & 0xFF) - int((want[i] >> s) & 0xFF)) > 8) {
                ++differing;
                break;
            }
    // For 180 x 120 pixels the limit is 21600 / 200 = 108, so 107 may differ.
    EXPECT_LT(differing, int(pixels.size() / 200)) << "differing pixels: " << differing;
}

}  // namespace trk_test
