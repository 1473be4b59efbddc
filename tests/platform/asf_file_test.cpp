// The ASF reader against libavformat on the same files: the same streams with the same codec
// parameters, and the same media objects in the same order. And the ACM's own table of WAVE tags
// against libavformat's.
#include <gtest/gtest.h>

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
