/*
 * Reads and writes PNG files with libpng's simplified API, which needs a zeroed png_image with its
 * version set before the first call. Both functions use tightly packed rows of four bytes per
 * pixel, top row first.
 */
#include "tools/lib/png_io.h"

#include <png.h>

#include <cstring>

namespace trk_tools {

bool read_png(const std::string& path, RgbaImage& out, std::string& error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        error = path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    // Asking for this format makes libpng convert whatever the file holds. It must be set before
    // PNG_IMAGE_SIZE, which computes the buffer size from it.
    image.format = PNG_FORMAT_RGBA;
    out.width = image.width;
    out.height = image.height;
    out.rgba.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
        error = path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

bool write_png(const std::string& path, const RgbaImage& picture, std::string& error) {
    // libpng is not told the buffer's length, so it is checked here: 2 x 3 pixels need 24 bytes.
    if (picture.rgba.size() < std::size_t(picture.width) * picture.height * 4) {
        error = "the picture has fewer pixels than its size says";
        return false;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = picture.width;
    image.height = picture.height;
    image.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&image, path.c_str(), 0, picture.rgba.data(), 0, nullptr)) {
        error = path + ": " + image.message;
        return false;
    }
    return true;
}

}  // namespace trk_tools
