#pragma once
// A reader of plain ASF files of Windows Media Audio (v1 or v2), with video streams described but
// not read: the streams of the header in their order and the whole media objects of the data
// packets in file order. The media reader uses it so that playing such music needs libavcodec
// only. A file this reader does not take (another audio codec or stream type, audio spread over
// several packets, encryption, packets of varying size, streams declared in the header extension)
// is left to libavformat.
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/wave_format.h"

namespace pf::asf {

inline constexpr WORD WAVE_FORMAT_WMAUDIO1 = 0x0160;
inline constexpr WORD WAVE_FORMAT_WMAUDIO2 = 0x0161;

struct Stream {
    WAVEFORMATEX format{};   // audio: the stream's record, its codec bytes in `extra`
    std::vector<BYTE> extra;
    int number = 0;  // the ASF stream number, 1-127
    bool video = false;
    DWORD width = 0, height = 0;  // video: the picture's size
};

struct MediaObject {
    int stream = -1;  // index into Streams()
    std::vector<BYTE> data;
};

class File {
public:
    // False when the file is not ASF or not a layout this reader takes.
    bool Open(const std::string& path);
    const std::vector<Stream>& Streams() const { return m_streams; }
    // The next whole media object of an audio stream; false at the end of the data. A damaged
    // packet or object is skipped.
    bool Next(MediaObject* object);

private:
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    struct Assembly {
        bool open = false;
        std::uint32_t number = 0, size = 0;
        std::vector<BYTE> data;
    };
    bool ParseHeader(const std::vector<BYTE>& header);
    bool ReadPacket();
    void ParsePacket(const std::vector<BYTE>& packet);
    void AddFragment(int index, std::uint32_t number, std::uint32_t offset, std::uint32_t size, const BYTE* data,
                     std::uint32_t length);
    int StreamIndex(int number) const;

    std::unique_ptr<std::FILE, Closer> m_file;
    std::vector<Stream> m_streams;
    std::vector<Assembly> m_assembly;  // per stream
    std::deque<MediaObject> m_ready;
    std::uint32_t m_packet_size = 0;
    std::uint64_t m_next_packet = 0, m_data_end = 0;
};

}  // namespace pf::asf
