/*
 * Encodes generated pictures and a sine tone and muxes them into one file. write_test_movie sets
 * up the encoders and the header, then alternates each video frame with enough audio to keep pace,
 * flushes both encoders and writes the trailer. The Out object carries the contexts along with one
 * frame and one packet that both writers reuse, and its destructor releases them on every return
 * path. Streams must be added video first, since their indices 0 and 1 are passed as constants.
 */
#include "tests/support/movie_fixture.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

#include <cmath>
#include <memory>

namespace trk_test {

namespace {

struct Out {
    AVFormatContext* fmt = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    ~Out() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        // The free calls above accept null, but reading pb needs a context. The file is closed
        // first because avformat_free_context does not close it.
        if (fmt) {
            if (fmt->pb) avio_closep(&fmt->pb);
            avformat_free_context(fmt);
        }
    }
};

bool drain(Out& o, AVCodecContext* ctx, int stream) {
    for (;;) {
        const int r = avcodec_receive_packet(ctx, o.packet);
        // EAGAIN means the encoder wants more input and EOF that it is fully flushed; both end the
        // loop as success.
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
        if (r < 0) return false;
        // The muxer may choose its own time base when the header is written. With 1/90000, video
        // tick 1 of 1/25 becomes 3600.
        av_packet_rescale_ts(o.packet, ctx->time_base, o.fmt->streams[stream]->time_base);
        o.packet->stream_index = stream;
        // Takes over the packet's data and leaves the packet blank, ready for the next receive.
        if (av_interleaved_write_frame(o.fmt, o.packet) < 0) return false;
    }
}

AVCodecContext* add_stream(Out& o, AVCodecID id, void (*setup)(AVCodecContext*)) {
    const AVCodec* codec = avcodec_find_encoder(id);
    if (!codec) return nullptr;
    AVStream* st = avformat_new_stream(o.fmt, nullptr);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    if (!st || !c) return c;
    setup(c);
    // Parameters are copied after opening, so that they include what the encoder itself filled in.
    if (avcodec_open2(c, codec, nullptr) < 0 || avcodec_parameters_from_context(st->codecpar, c) < 0) {
        // The caller has not received this context yet, so Out would not free it.
        avcodec_free_context(&c);
        return nullptr;
    }
    st->time_base = c->time_base;
    return c;
}

void fill_colour(AVFrame* f, std::uint32_t argb) {
    // Converts to limited-range YCbCr and ignores alpha. Red 0xFFFF0000 gives y = 82, u = 90, v =
    // 240.
    const double r = (argb >> 16) & 255, g = (argb >> 8) & 255, b = argb & 255;
    const int y = int(std::lround(16 + 0.257 * r + 0.504 * g + 0.098 * b));
    const int u = int(std::lround(128 - 0.148 * r - 0.291 * g + 0.439 * b));
    const int v = int(std::lround(128 + 0.439 * r - 0.368 * g - 0.071 * b));
    // Rows are stepped by linesize, which may exceed the width because of padding. The two chroma
    // planes have half the width and half the height.
    for (int row = 0; row < f->height; ++row) std::fill_n(f->data[0] + row * f->linesize[0], f->width, y);
    for (int row = 0; row < f->height / 2; ++row) {
        std::fill_n(f->data[1] + row * f->linesize[1], f->width / 2, u);
        std::fill_n(f->data[2] + row * f->linesize[2], f->width / 2, v);
    }
}

bool write_video(Out& o, const MovieSpec& spec, int stream, int index) {
    AVFrame* f = o.frame;
    // The unref at the end resets these fields, so each call sets them again; this also lets audio
    // and video share the frame.
    f->format = AV_PIX_FMT_YUV420P;
    f->width = 320;
    f->height = 240;
    if (av_frame_get_buffer(f, 0) < 0 || av_frame_make_writable(f) < 0) return false;
    // Frames 0 to 24 take the first colour, 25 to 49 the second.
    fill_colour(f, spec.colours[std::size_t(index / 25) % spec.colours.size()]);
    f->pts = index;
    const bool ok = avcodec_send_frame(o.video, f) >= 0 && drain(o, o.video, stream);
    av_frame_unref(f);
    return ok;
}

bool write_audio(Out& o, int stream, std::int64_t first_sample) {
    AVFrame* f = o.frame;
    f->format = AV_SAMPLE_FMT_S16;
    // The block length is set by the encoder when it is opened, so audio must be opened before
    // this runs.
    f->nb_samples = o.audio->frame_size;
    f->sample_rate = 44100;
    av_channel_layout_copy(&f->ch_layout, &o.audio->ch_layout);
    if (av_frame_get_buffer(f, 0) < 0) return false;
    auto* s = reinterpret_cast<std::int16_t*>(f->data[0]);
    for (int i = 0; i < f->nb_samples; ++i) {
        // The phase follows the absolute sample number, so the tone runs on smoothly from block to
        // block.
        const auto v = std::int16_t(8000 * std::sin(2 * M_PI * 440 * double(first_sample + i) / 44100));
        s[2 * i] = s[2 * i + 1] = v;
    }
    // The audio time base is 1/44100, so the timestamp is simply the sample number.
    f->pts = first_sample;
    const bool ok = avcodec_send_frame(o.audio, f) >= 0 && drain(o, o.audio, stream);
    av_frame_unref(f);
    return ok;
}

}  // namespace

bool write_test_movie(const std::string& path, const MovieSpec& spec) {
    if (spec.colours.empty()) return false;
    av_log_set_level(AV_LOG_ERROR);
    Out o;
    // Naming the format makes the muxer independent of the file extension in the path.
    if (avformat_alloc_output_context2(&o.fmt, nullptr, "mpeg", path.c_str()) < 0) return false;
    o.video = add_stream(o, AV_CODEC_ID_MPEG1VIDEO, [](AVCodecContext* c) {
        c->width = 320;
        c->height = 240;
        c->time_base = AVRational{1, 25};
        c->framerate = AVRational{25, 1};
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        c->bit_rate = 800000;
        c->gop_size = 12;
        c->max_b_frames = 0;
    });
    if (!o.video) return false;
    if (spec.sound) {
        o.audio = add_stream(o, AV_CODEC_ID_MP2, [](AVCodecContext* c) {
            c->sample_fmt = AV_SAMPLE_FMT_S16;
            c->sample_rate = 44100;
            c->time_base = AVRational{1, 44100};
            c->bit_rate = 128000;
            AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
            av_channel_layout_copy(&c->ch_layout, &stereo);
        });
        if (!o.audio) return false;
    }
    o.frame = av_frame_alloc();
    o.packet = av_packet_alloc();
    if (!o.frame || !o.packet) return false;
    // The file is opened only once the encoders are ready, so a failure above leaves the path
    // untouched.
    if (avio_open(&o.fmt->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return false;
    if (avformat_write_header(o.fmt, nullptr) < 0) return false;
    const int frames = int(spec.colours.size()) * 25;
    const std::int64_t samples = std::int64_t(spec.colours.size()) * 44100;
    std::int64_t sample = 0;
    for (int i = 0; i < frames; ++i) {
        if (!write_video(o, spec, 0, i)) return false;
        // Compares sample / 44100 with (i + 1) / 25 in integers. With blocks of 1152 samples,
        // frame 0 is followed by two blocks: 0 and 28800 are below 44100, 57600 is not. The last
        // block is written whole, so the sound may run slightly past the pictures.
        while (o.audio && sample < samples && sample * 25 < std::int64_t(i + 1) * 44100) {
            if (!write_audio(o, 1, sample)) return false;
            sample += o.audio->frame_size;
        }
    }
    // A null frame starts the flush; packets still held in the encoders must be written before the
    // trailer.
    if (avcodec_send_frame(o.video, nullptr) < 0 || !drain(o, o.video, 0)) return false;
    if (o.audio && (avcodec_send_frame(o.audio, nullptr) < 0 || !drain(o, o.audio, 1))) return false;
    return av_write_trailer(o.fmt) >= 0;
}

}  // namespace trk_test
