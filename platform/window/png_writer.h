#pragma once
// A minimal PNG writer (8-bit RGBA, stored deflate blocks) for captures of the composed UI.
#include <cstdint>
#include <string>
#include <vector>

namespace pf::window {

// `pixels` are A8R8G8B8 words, row after row.
std::vector<std::uint8_t> encode_png(const std::uint32_t* pixels, int width, int height);
bool write_png(const char* path, const std::uint32_t* pixels, int width, int height);

}  // namespace pf::window
