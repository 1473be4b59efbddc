// trk-tim2: PNG pictures to TIM2 files and back.
//   trk-tim2 encode IN.png OUT.tm2 [--type 24|32|8]
//   trk-tim2 decode IN.tm2 OUT.png
// Decoding goes through the engine's own reader, so the PNG shows the pixels the engine holds.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/tim2_reader.h"
#include "tools/lib/file_io.h"
#include "tools/lib/png_io.h"
#include "tools/lib/tim2_writer.h"

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "trk-tim2: %s\n", message.c_str());
    return 1;
}

// Goes through fail(), so the usage text appears on stderr after the program name and the exit
// status is 1.
int usage() {
    return fail("usage: trk-tim2 encode IN.png OUT.tm2 [--type 24|32|8]\n"
                "       trk-tim2 decode IN.tm2 OUT.png");
}

int encode(const std::string& in, const std::string& out, int bits) {
    trk_tools::RgbaImage picture;
    std::string error;
    if (!trk_tools::read_png(in, picture, error)) return fail(error);
    std::vector<std::uint8_t> file;
    // The encoder's message does not say which picture it concerns, so the input path is put in
    // front.
    if (!trk_tools::tim2_encode(picture, bits, file, error)) return fail(in + ": " + error);
    if (!trk_tools::write_file(out, file.data(), file.size())) return fail(out + ": cannot write the file");
    return 0;
}

int decode(const std::string& in, const std::string& out) {
    std::vector<unsigned char> file;
    if (!trk_tools::read_file(in, file)) return fail(in + ": cannot read the file");
    // The reader takes a 32-bit size, so the length is checked before the cast below could cut it.
    if (file.size() > 0xFFFFFFFFu) return fail(in + ": the file is too large");
    const auto size = static_cast<u32>(file.size());
    cTim2Reader reader;
    // Asked separately from Decode() so that a file of another type gets a different message from
    // a damaged TIM2 file.
    if (!reader.CanDecode(file.data(), size)) return fail(in + ": not a TIM2 file");
    if (!reader.Decode(file.data(), size)) return fail(in + ": the TIM2 file is damaged or inconsistent");
    const cPictureInfo* info = reader.GetInfo();
    if (info->width == 0 || info->height == 0) return fail(in + ": the picture has no pixels");
    trk_tools::RgbaImage picture;
    picture.width = info->width;
    picture.height = info->height;
    // Widened before multiplying: 40000 x 60000 is 2400000000, more than a 32-bit int can hold.
    const std::size_t pixels = std::size_t(info->width) * info->height;
    picture.rgba.resize(pixels * 4);
    // The engine holds each pixel as blue, green, red, alpha, and the PNG side wants red first.
    // Bytes 10 20 30 FF become 30 20 10 FF, with green and alpha keeping their places.
    for (std::size_t i = 0; i < pixels; ++i) {
        const u8* p = info->pixels + i * 4;
        u8* q = &picture.rgba[i * 4];
        q[0] = p[2];
        q[1] = p[1];
        q[2] = p[0];
        q[3] = p[3];
    }
    std::string error;
    if (!trk_tools::write_png(out, picture, error)) return fail(error);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Both commands need IN and OUT, so past this test argv[1] to argv[3] exist.
    if (argc < 4) return usage();
    const std::string command = argv[1];
    if (command == "encode") {
        int bits = 32;
        // The option is accepted only after both paths and with a value. Five arguments, or
        // another word in that place, end at the usage text, and without the option the type is
        // 32.
        if (argc == 6 && std::strcmp(argv[4], "--type") == 0) {
            const std::string t = argv[5];
            if (t == "24") bits = 24;
            else if (t == "32") bits = 32;
            else if (t == "8") bits = 8;
            else return fail("--type is 24, 32 or 8, not " + t);
        } else if (argc != 4) {
            return usage();
        }
        return encode(argv[2], argv[3], bits);
    }
    if (command == "decode" && argc == 4) return decode(argv[2], argv[3]);
    return usage();
}
