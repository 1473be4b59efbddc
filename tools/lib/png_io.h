#pragma once
// PNG files to and from R, G, B, A pictures, through libpng.
#include <string>

#include "tools/lib/tim2_writer.h"

namespace trk_tools {

// Any PNG colour type is expanded to 8-bit R, G, B, A. False with a message in `error` otherwise.
bool read_png(const std::string& path, RgbaImage& out, std::string& error);
bool write_png(const std::string& path, const RgbaImage& picture, std::string& error);

}  // namespace trk_tools
