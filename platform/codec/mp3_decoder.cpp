/*
 * Turns a fed MP3 byte stream into 16-bit PCM through one libmpg123 handle. Open must succeed
 * first; it narrows the handle to a single rate and channel count, and Read then holds the stream
 * to them. Feed and Read alternate: Read stops when the fed bytes run out and goes on after the
 * next Feed. A null handle is the closed state, in which Feed answers false and Read -1.
 */
#include "platform/codec/mp3_decoder.h"

#include <cstdlib>

#include <mpg123.h>

namespace pf {
namespace {

bool library_ready() {
    // A function-local static runs the library's init once, even with several threads; a failed
    // init stays failed for the whole process.
    static const bool ready = mpg123_init() == MPG123_OK;
    return ready;
}

}  // namespace

Mp3Decoder::~Mp3Decoder() { Close(); }

bool Mp3Decoder::Open(int channels, long rate) {
    Close();
    if (!library_ready() || (channels != 1 && channels != 2) || rate <= 0) return false;
    m_handle = mpg123_new(nullptr, nullptr);
    if (m_handle == nullptr) return false;
    m_channels = channels;
    m_rate = rate;
    // The one output format the stream's first frame announced; libmpg123 reports nothing itself.
    const bool ok =
        (std::getenv("TRK_TRACE") != nullptr || mpg123_param(m_handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0) == MPG123_OK) &&
        mpg123_format_none(m_handle) == MPG123_OK &&
        mpg123_format(m_handle, rate, channels == 1 ? MPG123_MONO : MPG123_STEREO, MPG123_ENC_SIGNED_16) == MPG123_OK &&
        mpg123_open_feed(m_handle) == MPG123_OK;
    if (!ok) Close();
    return ok;
}

bool Mp3Decoder::Feed(const BYTE* data, std::size_t bytes) {
    if (m_handle == nullptr) return false;
    if (bytes == 0) return true;
    return mpg123_feed(m_handle, data, bytes) == MPG123_OK;
}

long Mp3Decoder::Read(BYTE* out, std::size_t capacity) {
    if (m_handle == nullptr) return -1;
    std::size_t total = 0;
    // libmpg123 announces the format before the first samples, so one announcement is normal; a
    // second one with no samples between them returns -1.
    bool announced = false;  // a format announcement without samples after it ends the loop
    while (total < capacity) {
        std::size_t done = 0;
        const int r = mpg123_read(m_handle, out + total, capacity - total, &done);
        total += done;
        if (r == MPG123_NEW_FORMAT) {
            long rate = 0;
            int channels = 0, encoding = 0;
            if (announced || mpg123_getformat(m_handle, &rate, &channels, &encoding) != MPG123_OK || rate != m_rate ||
                channels != m_channels || encoding != MPG123_ENC_SIGNED_16)
                return -1;
            announced = true;
            continue;
        }
        if (r == MPG123_NEED_MORE || r == MPG123_DONE) break;
        // A stream broken after good frames keeps what came before the fault.
        if (r != MPG123_OK) return total > 0 ? static_cast<long>(total) : -1;
        // Success without new bytes would repeat this loop forever.
        if (done == 0) break;
        announced = false;
    }
    return static_cast<long>(total);
}

void Mp3Decoder::Close() {
    if (m_handle != nullptr) {
        mpg123_close(m_handle);
        mpg123_delete(m_handle);
    }
    m_handle = nullptr;
}

}  // namespace pf
