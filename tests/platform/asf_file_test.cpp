// The ASF reader against libavformat on the same files: the same streams with the same codec
// parameters, and the same media objects in the same order. And the ACM's own table of WAVE tags
// against libavformat's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/codec/acm.h"
#include "platform/codec/asf_file.h"
#include "tests/support/temp_dir.h"
#include "tools/lib/asf_files.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace trk_test {
namespace {

struct Packet {
    int stream;
    std::vector<pf::BYTE> data;
    bool operator==(const Packet&) const = default;
};

// What libavformat reads from the file: its streams' parameters are checked against `file`'s,
// and its audio packets returned.
std::vector<Packet> libavformat_packets(const std::string& path, const pf::asf::File& file) {
    std::vector<Packet> packets;
    AVFormatContext* f = nullptr;
    EXPECT_GE(avformat_open_input(&f, path.c_str(), nullptr, nullptr), 0);
    if (f == nullptr) return packets;
    EXPECT_GE(avformat_find_stream_info(f, nullptr), 0);
    const std::vector<pf::asf::Stream>& streams = file.Streams();
    EXPECT_EQ(f->nb_streams, streams.size());
    for (unsigned i = 0; i < f->nb_streams && i < streams.size(); ++i) {
        const AVCodecParameters* p = f->streams[i]->codecpar;
        const pf::asf::Stream& s = streams[i];
        SCOPED_TRACE(i);
        if (s.video) {
            EXPECT_EQ(p->codec_type, AVMEDIA_TYPE_VIDEO);
            EXPECT_EQ(s.width, pf::DWORD(p->width));
            EXPECT_EQ(s.height, pf::DWORD(p->height));
            continue;
        }
        EXPECT_EQ(p->codec_type, AVMEDIA_TYPE_AUDIO);
        // Fields of the packed record are read as values.
        const pf::WAVEFORMATEX f = s.format;
        EXPECT_EQ(p->codec_tag, unsigned{f.wFormatTag});
        EXPECT_EQ(p->sample_rate, int(f.nSamplesPerSec));
        EXPECT_EQ(p->ch_layout.nb_channels, int{f.nChannels});
        EXPECT_EQ(p->ch_layout.order, AV_CHANNEL_ORDER_UNSPEC);
        EXPECT_EQ(p->bit_rate, std::int64_t(f.nAvgBytesPerSec) * 8);
        EXPECT_EQ(p->block_align, int{f.nBlockAlign});
        EXPECT_EQ(p->bits_per_coded_sample, int{f.wBitsPerSample});
        EXPECT_EQ(std::vector<pf::BYTE>(p->extradata, p->extradata + p->extradata_size), s.extra);
    }
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(f, packet) >= 0) {
        const unsigned i = unsigned(packet->stream_index);
        if (i < streams.size() && !streams[i].video)
            packets.push_back({packet->stream_index, std::vector<pf::BYTE>(packet->data, packet->data + packet->size)});
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&f);
    return packets;
}

TEST(AsfFile, StreamsAndMediaObjectsAreThoseLibavformatReads) {
    struct Case {
        const char* name;
        trk_tools::AsfContent content;
        int audio_streams, video_streams;
    };
    const Case cases[] = {
        {"stereo.wma", {trk_tools::sine_samples(2.0, 441, 2, 44100), 2, 44100, 0}, 1, 0},
        {"mono.wma", {trk_tools::sine_samples(1.5, 300, 1, 22050), 1, 22050, 0}, 1, 0},
        {"both.wmv", {trk_tools::sine_samples(0.8, 441, 2, 44100), 2, 44100, 6}, 1, 1},
        {"video.wmv", {{}, 2, 44100, 4}, 0, 1},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const std::string path = dir.file(c.name);
        ASSERT_TRUE(trk_tools::write_asf(path, c.content, error)) << error;
        pf::asf::File file;
        ASSERT_TRUE(file.Open(path));
        int audio = 0, video = 0;
        for (const pf::asf::Stream& s : file.Streams()) (s.video ? video : audio)++;
        EXPECT_EQ(audio, c.audio_streams);
        EXPECT_EQ(video, c.video_streams);
        std::vector<Packet> ours;
        pf::asf::MediaObject object;
        while (file.Next(&object)) ours.push_back({object.stream, object.data});
        const std::vector<Packet> theirs = libavformat_packets(path, file);
        EXPECT_EQ(ours.size(), theirs.size());
        EXPECT_TRUE(ours == theirs);
        if (c.audio_streams > 0) {
            EXPECT_GT(ours.size(), 10u);
        }
    }
}

TEST(AsfFile, OtherFilesAreLeftToLibavformat) {
    TempDir dir;
    dir.write("text.wma", std::string(4096, 'x'));
    dir.write("riff.wav", std::string("RIFF\x24\0\0\0WAVEfmt ", 16) + std::string(40, '\0'));
    dir.write("empty.wma", "");
    // A header that claims more than the file holds.
    std::string cut;
    {
        std::string error;
        ASSERT_TRUE(trk_tools::write_asf(dir.file("whole.wma"), {trk_tools::sine_samples(0.5, 441, 2, 44100), 2, 44100, 0},
                                         error))
            << error;
        cut = dir.read("whole.wma").substr(0, 200);
    }
    dir.write("cut.wma", cut);
    for (const char* name : {"text.wma", "riff.wav", "empty.wma", "cut.wma", "missing.wma"}) {
        SCOPED_TRACE(name);
        pf::asf::File file;
        EXPECT_FALSE(file.Open(dir.file(name)));
    }
}

// Damaged copies of a file the reader takes: bytes of the header and of the first packets
// overwritten, or fields set to extremes. Each is refused or read to its end without reading past
// what the file holds, and no media object is larger than its packets could give.
TEST(AsfFile, DamagedFilesAreRefusedOrReadToTheirEnd) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(trk_tools::write_asf(dir.file("whole.wmv"), {trk_tools::sine_samples(0.6, 441, 2, 22050), 2, 22050, 2},
                                     error))
        << error;
    const std::string whole = dir.read("whole.wmv");
    ASSERT_GT(whole.size(), 200u);
    std::uint64_t header = 0;
    for (int i = 0; i < 8; ++i) header |= std::uint64_t(std::uint8_t(whole[16 + i])) << (8 * i);
    ASSERT_LT(header + 50, whole.size());
    // The header, the data object's head and the first packets are where the lengths are.
    const std::size_t span = std::min<std::size_t>(whole.size(), header + 50 + 12000);
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    const auto next = [&] {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        return state;
    };
    const std::string path = dir.file("damaged.wmv");
    int opened = 0;
    for (int k = 0; k < 3000; ++k) {
        std::string bytes = whole;
        const int edits = 1 + int(next() % 4);
        for (int e = 0; e < edits; ++e) {
            // Every other copy is damaged in the header alone.
            const std::size_t at = std::size_t(next() % (k % 2 == 0 ? header + 50 : span));
            switch (next() % 4) {
            case 0: bytes[at] = char(next()); break;
            case 1: bytes[at] = char(0xFF); break;
            case 2: bytes[at] = 0; break;
            default:
                for (std::size_t i = at; i < std::min(bytes.size(), at + 4); ++i) bytes[i] = char(0xFF);
            }
        }
        if (next() % 8 == 0) bytes.resize(std::size_t(next() % bytes.size()));
        dir.write("damaged.wmv", bytes);
        pf::asf::File file;
        if (!file.Open(path)) continue;
        ++opened;
        pf::asf::MediaObject object;
        std::size_t objects = 0, total = 0;
        while (file.Next(&object)) {
            ASSERT_GE(object.stream, 0);
            ASSERT_LT(std::size_t(object.stream), file.Streams().size());
            ASSERT_FALSE(file.Streams()[std::size_t(object.stream)].video);
            ++objects;
            total += object.data.size();
        }
        EXPECT_LE(total, bytes.size()) << k;
        EXPECT_LE(objects, bytes.size()) << k;
    }
    // Damage in a packet only drops what it carries.
    EXPECT_GT(opened, 300) << opened;
}

TEST(AcmTags, TheCodecsOfGameSoundTagsAreThoseLibavformatNames) {
    const AVCodecTag* tables[] = {avformat_get_riff_audio_tags(), nullptr};
    for (pf::WORD tag : {0x0002, 0x0006, 0x0007, 0x0011, 0x0031, 0x0160, 0x0161}) {
        SCOPED_TRACE(tag);
        const AVCodec* codec = avcodec_find_decoder(av_codec_get_id(tables, tag));
        pf::ACMFORMATDETAILSA details{};
        details.cbStruct = sizeof details;
        details.dwFormatTag = tag;
        std::string named;
        pf::acmFormatEnumA(
            nullptr, &details,
            [](pf::HACMDRIVERID, pf::ACMFORMATDETAILSA* d, pf::DWORD_PTR out, pf::DWORD) -> pf::BOOL {
                *reinterpret_cast<std::string*>(out) = d->szFormat;
                return pf::FALSE;
            },
            reinterpret_cast<pf::DWORD_PTR>(&named), 0);
        if (codec == nullptr) {
            EXPECT_EQ(named, "");
        } else {
            EXPECT_EQ(named, codec->long_name != nullptr ? codec->long_name : codec->name);
        }
    }
}

}  // namespace
}  // namespace trk_test
