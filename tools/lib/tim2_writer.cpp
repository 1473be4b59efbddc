/*
 * Builds TIM2 files holding one picture in memory. tim2_encode checks an RGBA picture and turns it
 * into 32-bit, 24-bit or palette pixels, then hands them to tim2_write, which lays out header,
 * image and colour table in that order. tim2_write does not check that the image fits the given
 * size, and its overrides can make header fields disagree with the data that follows.
 */
#include "tools/lib/tim2_writer.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "graphics/tim2_format.h"

namespace trk_tools {

namespace {

// Overwrites bytes already in `f` and does not grow it, so the offset has to lie inside the header
// allocated by tim2_write.
void put_u16(std::vector<std::uint8_t>& f, std::size_t at, std::uint16_t v) {
    f[at] = static_cast<std::uint8_t>(v);
    f[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void put_u32(std::vector<std::uint8_t>& f, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The table has 256 entries of 4 bytes whatever the palette's length: missing colours stay zero,
// and those past 256 are ignored. Colours are placed where tim2::clut_entry says, not in index
// order.
std::vector<std::uint8_t> stored_clut(const std::vector<std::uint8_t>& palette) {
    std::vector<std::uint8_t> clut(256 * 4, 0);
    const std::size_t entries = std::min<std::size_t>(palette.size() / 4, 256);
    for (std::size_t b = 0; b < entries; ++b)
        std::memcpy(&clut[tim2::clut_entry(static_cast<u32>(b)) * 4], &palette[b * 4], 4);
    return clut;
}

}  // namespace

std::vector<std::uint8_t> tim2_write(std::uint8_t type, std::uint16_t width, std::uint16_t height,
                                     const std::vector<std::uint8_t>& image,
                                     const std::vector<std::uint8_t>& palette,
                                     const Tim2Overrides& overrides) {
    std::vector<std::uint8_t> clut;
    // A raw table is written as it is, without reordering, and for any picture type. Without one,
    // only the 8-bit type gets a table.
    if (overrides.raw_clut) clut = *overrides.raw_clut;
    else if (type == kTim2Type8) clut = stored_clut(palette);

    const std::uint32_t image_size = static_cast<std::uint32_t>(image.size());
    const std::uint32_t clut_size = static_cast<std::uint32_t>(clut.size());
    std::vector<std::uint8_t> f(tim2::kImageDataOffset, 0);
    std::string signature = overrides.signature.value_or("TIM2");
    // Cut or zero-padded so that the copy below has exactly four bytes to read.
    signature.resize(4, '\0');
    std::memcpy(f.data(), signature.data(), 4);
    f[4] = 4;  // format version
    f[5] = overrides.format_id.value_or(0);
    put_u16(f, 6, 1);  // picture count
    // Picture size with its 48-byte header, taken from the real data even when overrides change
    // the fields below. A 16 x 16 picture of 8 bits gives 48 + 256 + 1024 = 1328.
    put_u32(f, 16, 48 + image_size + clut_size);
    put_u32(f, tim2::kClutSizeOffset, overrides.clut_size.value_or(clut_size));
    put_u32(f, tim2::kImageSizeOffset, overrides.image_size.value_or(image_size));
    put_u16(f, 28, overrides.header_size.value_or(48));
    put_u16(f, tim2::kColourCountOffset,
            overrides.colour_count.value_or(static_cast<std::uint16_t>(clut_size / 4)));
    f[32] = 0;  // picture format
    f[33] = 1;  // mipmap count
    f[34] = type == kTim2Type8 ? 0x03 : 0;  // 32-bit colour entries, interleaved order
    f[tim2::kImageTypeOffset] = overrides.image_type.value_or(type);
    put_u16(f, tim2::kWidthOffset, width);
    put_u16(f, tim2::kHeightOffset, height);
    f.insert(f.end(), image.begin(), image.end());
    f.insert(f.end(), clut.begin(), clut.end());
    // Can only shorten the file; a small value cuts into the header itself.
    if (overrides.truncate_to && *overrides.truncate_to < f.size()) f.resize(*overrides.truncate_to);
    return f;
}

// `out` is assigned only on success and `error` only on failure. Extra bytes in the picture beyond
// width * height * 4 are ignored.
bool tim2_encode(const RgbaImage& picture, int bits, std::vector<std::uint8_t>& out, std::string& error) {
    const std::size_t pixels = std::size_t(picture.width) * picture.height;
    if (picture.width < 1 || picture.height < 1 || picture.width > 65535 || picture.height > 65535) {
        error = "a TIM2 picture is 1 to 65535 pixels wide and high; this one is " +
                std::to_string(picture.width) + " x " + std::to_string(picture.height);
        return false;
    }
    if (picture.rgba.size() < pixels * 4) {
        error = "the picture has fewer pixels than its size says";
        return false;
    }
    const auto w = static_cast<std::uint16_t>(picture.width);
    const auto h = static_cast<std::uint16_t>(picture.height);
    const std::uint8_t* px = picture.rgba.data();
    switch (bits) {
        case 32:
            out = tim2_write(kTim2Type32, w, h, std::vector<std::uint8_t>(px, px + pixels * 4));
            return true;
        case 24: {
            std::vector<std::uint8_t> image(pixels * 3);
            for (std::size_t i = 0; i < pixels; ++i) {
                // Any alpha other than 255 counts as transparent. The position comes from the
                // running index: with a width of 4, pixel 10 is reported as 2, 2.
                if (px[i * 4 + 3] != 255) {
                    error = "the picture has transparent pixels (the first at " +
                            std::to_string(i % picture.width) + ", " + std::to_string(i / picture.width) +
                            "); a 24-bit TIM2 stores no alpha, use 32 bits";
                    return false;
                }
                std::memcpy(&image[i * 3], px + i * 4, 3);
            }
            out = tim2_write(kTim2Type24, w, h, image);
            return true;
        }
        case 8: {
            std::unordered_map<std::uint32_t, std::uint8_t> index_of;
            std::vector<std::uint8_t> palette;
            std::vector<std::uint8_t> image(pixels);
            for (std::size_t i = 0; i < pixels; ++i) {
                std::uint32_t colour;
                // All four bytes form the key, so the same colour with a different alpha takes an
                // entry of its own.
                std::memcpy(&colour, px + i * 4, 4);
                auto found = index_of.find(colour);
                if (found == index_of.end()) {
                    // Checked only when a new colour turns up: 256 colours fit with indices 0 to
                    // 255, and the 257th is refused.
                    if (index_of.size() == 256) {
                        error = "the picture has more than 256 colours; an 8-bit TIM2 holds at most 256";
                        return false;
                    }
                    // The size is read before the insertion, so the first colour gets index 0.
                    // Appending to the palette in the same step keeps entry n at byte n * 4.
                    found = index_of.emplace(colour, static_cast<std::uint8_t>(index_of.size())).first;
                    palette.insert(palette.end(), px + i * 4, px + i * 4 + 4);
                }
                image[i] = found->second;
            }
            // The palette is passed in index order; tim2_write puts it into the stored order.
            out = tim2_write(kTim2Type8, w, h, image, palette);
            return true;
        }
        default:
            error = "the TIM2 type is 24, 32 or 8 bits, not " + std::to_string(bits);
            return false;
    }
}

}  // namespace trk_tools
