/*
 * Decodes a file's best audio stream with FFmpeg into interleaved 16-bit samples, and reads or
 * edits WAV files held as bytes. ffmpeg_decode feeds packets to the decoder, and take_frames
 * empties it through the resampler after each one. The Reading object owns the FFmpeg state and
 * frees it on every return. For the WAV helpers, find_chunk supplies the offsets at which sizes
 * are read and patched.
 */
#include "tests/support/sound_oracle.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace trk_test {

namespace {

struct Reading {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* swr = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    ~Reading() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&swr);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

void take_frames(Reading& r, DecodedSound& out) {
    while (avcodec_receive_frame(r.codec, r.frame) >= 0) {
        // Input and output rates are equal, so a frame needs no more room than its own sample
        // count. swr_convert counts samples per channel, hence the multiplication by channels.
        std::vector<i16> part(std::size_t(r.frame->nb_samples) * out.channels);
        uint8_t* target = reinterpret_cast<uint8_t*>(part.data());
        const int got = swr_convert(r.swr, &target, r.frame->nb_samples,
                                    const_cast<const uint8_t**>(r.frame->extended_data), r.frame->nb_samples);
        if (got > 0) out.samples.insert(out.samples.end(), part.begin(), part.begin() + std::size_t(got) * out.channels);
        av_frame_unref(r.frame);
    }
}

}  // namespace

bool ffmpeg_decode(const std::string& path, DecodedSound& out) {
    Reading r;
    if (avformat_open_input(&r.format, path.c_str(), nullptr, nullptr) < 0) return false;
    if (avformat_find_stream_info(r.format, nullptr) < 0) return false;
    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(r.format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (index < 0 || codec == nullptr) return false;
    r.codec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(r.codec, r.format->streams[index]->codecpar);
    if (avcodec_open2(r.codec, codec, nullptr) < 0) return false;
    out.channels = r.codec->ch_layout.nb_channels;
    out.rate = r.codec->sample_rate;
    out.samples.clear();
    AVChannelLayout layout;
    av_channel_layout_default(&layout, out.channels);
    swr_alloc_set_opts2(&r.swr, &layout, AV_SAMPLE_FMT_S16, out.rate, &r.codec->ch_layout, r.codec->sample_fmt,
                        out.rate, 0, nullptr);
    av_channel_layout_uninit(&layout);
    if (r.swr == nullptr || swr_init(r.swr) < 0) return false;
    while (av_read_frame(r.format, r.packet) >= 0) {
        // Packets of other streams are skipped; one the decoder refuses is dropped and reading
        // goes on.
        if (r.packet->stream_index == index && avcodec_send_packet(r.codec, r.packet) >= 0) take_frames(r, out);
        av_packet_unref(r.packet);
    }
    // A null packet makes the decoder release the frames it still holds back.
    avcodec_send_packet(r.codec, nullptr);
    take_frames(r, out);
    return true;
}

std::vector<i16> as_samples(const std::vector<u8>& bytes) {
    // An odd last byte is dropped.
    std::vector<i16> out(bytes.size() / 2);
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

long find_chunk(const std::vector<u8>& wav, const char* id) {
    // Chunks start after the 12 bytes of RIFF tag, size and WAVE tag.
    std::size_t at = 12;
    while (at + 8 <= wav.size()) {
        u32 size;
        std::memcpy(&size, &wav[at + 4], 4);
        if (std::memcmp(&wav[at], id, 4) == 0) return static_cast<long>(at);
        // Chunk bodies are padded to an even length: size 5 advances by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return -1;
}

// memcpy allows an unaligned offset and writes in the host's byte order.
void put_u32_at(std::vector<u8>& bytes, std::size_t at, u32 value) { std::memcpy(&bytes[at], &value, 4); }
void put_u16_at(std::vector<u8>& bytes, std::size_t at, u16 value) { std::memcpy(&bytes[at], &value, 2); }

// Needs a data chunk holding at least `bytes` bytes; whatever follows that chunk is lost. With
// data at 36, size 100 and 10 bytes to cut, the file shrinks to 134 bytes, the chunk size becomes
// 90 and the RIFF size 126.
void cut_data(std::vector<u8>& wav, u32 bytes) {
    const long data = find_chunk(wav, "data");
    u32 size;
    std::memcpy(&size, &wav[data + 4], 4);
    wav.resize(std::size_t(data) + 8 + size - bytes);
    put_u32_at(wav, std::size_t(data) + 4, size - bytes);
    put_u32_at(wav, 4, static_cast<u32>(wav.size() - 8));
}

}  // namespace trk_test
