#pragma once
// MPEG audio layer III decoding on libmpg123 in feed mode: bytes go in as they come, 16-bit PCM at
// the stream's own channels and rate comes out. The ACM's MP3 streams decode through it.
#include <cstddef>

#include "platform/types.h"

struct mpg123_handle_struct;

namespace pf {

class Mp3Decoder {
public:
    Mp3Decoder() = default;
    ~Mp3Decoder();
    Mp3Decoder(const Mp3Decoder&) = delete;
    Mp3Decoder& operator=(const Mp3Decoder&) = delete;

    // Starts a new stream that must decode to `channels` (1 or 2) at `rate`; false when libmpg123
    // cannot give that format.
    bool Open(int channels, long rate);
    // Hands the next `bytes` of the stream to the decoder (it keeps its own copy).
    bool Feed(const BYTE* data, std::size_t bytes);
    // Decodes into `out` as far as the bytes fed so far go: the bytes written (whole frames of PCM),
    // or -1 when the stream is broken or changes its format. Frames that do not fit stay for the
    // next call.
    long Read(BYTE* out, std::size_t capacity);
    void Close();

private:
    mpg123_handle_struct* m_handle = nullptr;
    int m_channels = 0;
    long m_rate = 0;
};

}  // namespace pf
