#pragma once
// The TIM2 writer of the data tools: one picture of type 2 (24-bit), 3 (32-bit) or 5 (8-bit
// indexed), laid out as the engine reads it, with the colour table in the engine's entry order.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trk_tools {

// A picture as R, G, B, A bytes per pixel, rows top to bottom.
struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

// Deliberate faults for tests of readers; every field left empty is written correctly.
struct Tim2Overrides {
    std::optional<std::string> signature;       // the first four bytes
    std::optional<std::uint8_t> format_id;      // byte 5
    std::optional<std::uint32_t> clut_size;     // declared colour table bytes
    std::optional<std::uint32_t> image_size;    // declared image data bytes
    std::optional<std::uint16_t> header_size;   // picture header size
    std::optional<std::uint16_t> colour_count;
    std::optional<std::uint8_t> image_type;     // the type byte written (the data stays as given)
    std::optional<std::vector<std::uint8_t>> raw_clut;  // stored as is, not reordered
    std::optional<std::size_t> truncate_to;     // the file cut to this many bytes
};

inline constexpr std::uint8_t kTim2Type24 = 2;
inline constexpr std::uint8_t kTim2Type32 = 3;
inline constexpr std::uint8_t kTim2Type8 = 5;

// Lays out a TIM2 file. `image` is the image data as the file stores it: R, G, B (type 2),
// R, G, B, A (type 3) or one index a pixel (type 5). `palette` is the logical palette of type 5,
// 4 bytes R, G, B, A an entry, at most 256 entries: index b shows palette entry b. The colour
// table always has 256 entries; entries past the palette are zero.
std::vector<std::uint8_t> tim2_write(std::uint8_t type, std::uint16_t width, std::uint16_t height,
                                     const std::vector<std::uint8_t>& image,
                                     const std::vector<std::uint8_t>& palette = {},
                                     const Tim2Overrides& overrides = {});

// Encodes a picture as a TIM2 of 24, 32 or 8 bits. False with a message in `error` when the picture
// cannot be stored in that type: alpha other than 255 in 24 bits, more than 256 colours in 8 bits,
// sizes outside 1 to 65535.
bool tim2_encode(const RgbaImage& picture, int bits, std::vector<std::uint8_t>& out, std::string& error);

}  // namespace trk_tools
