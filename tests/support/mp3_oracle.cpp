/*
 * Runs a whole file through libmpg123 in one read loop and collects the samples in a vector. The
 * output format is queried and pinned before the first read.
 */
#include "tests/support/mp3_oracle.h"

#include <cstring>

#include <mpg123.h>

namespace trk_test {

bool mpg123_decode(const std::string& path, DecodedSound& out) {
    out = DecodedSound{};
    if (mpg123_init() != MPG123_OK) return false;
    mpg123_handle* h = mpg123_new(nullptr, nullptr);
    if (h == nullptr) return false;
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    bool ok = mpg123_open(h, path.c_str()) == MPG123_OK;
    long rate = 0;
    int channels = 0, encoding = 0;
    // The first frame fixes the format; everything is asked for as 16-bit samples of it.
    if (ok) ok = mpg123_getformat(h, &rate, &channels, &encoding) == MPG123_OK;
    if (ok) {
        // Clearing the accepted formats leaves the one set next as the only choice, so the library
        // must deliver 16-bit output.
        mpg123_format_none(h);
        ok = mpg123_format(h, rate, channels, MPG123_ENC_SIGNED_16) == MPG123_OK;
    }
    unsigned char buffer[16384];
    for (;;) {
        if (!ok) break;
        std::size_t done = 0;
        const int r = mpg123_read(h, buffer, sizeof buffer, &done);
        // Data is stored before the result is examined, because the final read may still carry
        // some. `done` counts bytes: 16384 make 8192 samples.
        const std::size_t at = out.samples.size();
        out.samples.resize(at + done / 2);
        std::memcpy(out.samples.data() + at, buffer, done / 2 * 2);
        if (r == MPG123_DONE) break;
        if (r != MPG123_OK && r != MPG123_NEW_FORMAT) ok = false;
    }
    mpg123_close(h);
    mpg123_delete(h);
    out.channels = channels;
    out.rate = static_cast<int>(rate);
    return ok;
}

}  // namespace trk_test
