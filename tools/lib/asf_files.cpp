/*
 * Writes ASF files from PCM samples and a generated moving picture, makes sine waves as sample
 * input, and decodes the audio of a media file straight through the FFmpeg libraries. The writer
 * opens its encoders, writes the header, feeds sound and pictures in time order, flushes the
 * encoders and then writes the trailer, an order the muxer needs. One frame and one packet, kept
 * in a shared struct, serve both encoders and must be empty again after each use. The decoder
 * returns interleaved 16-bit samples in one or two channels at the file's own rate. Failures
 * return false with a text in the error argument.
 */
#include "tools/lib/asf_files.h"

#include <cmath>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace trk_tools {
namespace {

std::string av_text(const char* what, int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return std::string(what) + ": " + text;
}

// Owns the codec context only. The stream belongs to the muxer's format context and is freed with
// it, so it must not be freed here.
struct Encoder {
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    ~Encoder() { avcodec_free_context(&codec); }
};

// The muxer and its scratch objects, freed on every path.
struct Muxing {
    AVFormatContext* format = nullptr;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    Encoder audio, video;
    // The body runs before the members are destroyed, so the format context and its streams go
    // first and the codec contexts after them. The output file is closed separately because
    // freeing the format context does not close it; pb is null if the file was never opened.
    ~Muxing() {
        av_packet_free(&packet);
        av_frame_free(&frame);
        if (format != nullptr) {
            if (format->pb != nullptr) avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }
};

// Must follow each send to the encoder, which may have no packet, one or several ready. "Needs
// more input" and "fully flushed" are the normal ends and return 0; other codes are errors.
int drain(Muxing& m, Encoder& e) {
    int r;
    while ((r = avcodec_receive_packet(e.codec, m.packet)) >= 0) {
        // The encoder counts in its own time base and the muxer may have chosen another for the
        // stream. With a stream base of 1/1000, picture 3 at ten per second becomes 300.
        av_packet_rescale_ts(m.packet, e.codec->time_base, e.stream->time_base);
        m.packet->stream_index = e.stream->index;
        // The muxer takes over the packet's data and leaves the packet blank, so the loop can
        // reuse it without an unref.
        if ((r = av_interleaved_write_frame(m.format, m.packet)) < 0) return r;
    }
    return r == AVERROR(EAGAIN) || r == AVERROR_EOF ? 0 : r;
}

// Needs the format context and must run before the header is written, since the header describes
// the streams. The codec's type decides whether the sound or the picture settings apply.
bool open_encoder(Muxing& m, Encoder& e, const char* name, const AsfContent& c, std::string& error) {
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (codec == nullptr) return error = std::string("no encoder ") + name, false;
    e.stream = avformat_new_stream(m.format, nullptr);
    e.codec = avcodec_alloc_context3(codec);
    if (e.stream == nullptr || e.codec == nullptr) return error = "out of memory", false;
    if (codec->type == AVMEDIA_TYPE_AUDIO) {
        e.codec->sample_rate = c.rate;
        e.codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
        av_channel_layout_default(&e.codec->ch_layout, c.channels);
        // One tick is one sample, so send_audio() can use the sample position as the timestamp.
        // Pictures below use a tenth of a second, which makes the timestamp the picture number.
        e.codec->time_base = AVRational{1, c.rate};
        e.codec->bit_rate = 128000;
    } else {
        e.codec->width = 64;
        e.codec->height = 48;
        e.codec->pix_fmt = AV_PIX_FMT_YUV420P;
        e.codec->time_base = AVRational{1, 10};
        e.codec->bit_rate = 100000;
    }
    // Has to be set before the encoder is opened, because it makes the encoder put its setup data
    // in the context, where such a container's header takes it from.
    if (m.format->oformat->flags & AVFMT_GLOBALHEADER) e.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int r = avcodec_open2(e.codec, codec, nullptr);
    if (r < 0) return error = av_text(name, r), false;
    // Copied after opening, when the encoder has filled in its setup data and final values.
    if ((r = avcodec_parameters_from_context(e.stream->codecpar, e.codec)) < 0) return error = av_text("parameters", r), false;
    e.stream->time_base = e.codec->time_base;
    return true;
}

int send_audio(Muxing& m, const AsfContent& c, int at, int n) {
    Encoder& e = m.audio;
    AVFrame* f = m.frame;
    // A codec with a fixed frame size gets full frames, and the missing part is silence. With 5000
    // samples and frames of 2048, the last call has n = 904 and adds 1144 zeros.
    f->nb_samples = e.codec->frame_size > 0 ? e.codec->frame_size : n;
    f->format = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_copy(&f->ch_layout, &e.codec->ch_layout);
    f->sample_rate = c.rate;
    int r = av_frame_get_buffer(f, 0);
    if (r < 0) return r;
    for (int ch = 0; ch < c.channels; ++ch) {
        // Input is interleaved 16-bit, while the encoder wants one float plane per channel.
        // Dividing by 32768 maps -32768 to -1.0 and 16384 to 0.5.
        float* plane = reinterpret_cast<float*>(f->extended_data[ch]);
        for (int i = 0; i < f->nb_samples; ++i)
            plane[i] = i < n ? c.samples[std::size_t(at + i) * c.channels + ch] / 32768.0f : 0.0f;
    }
    f->pts = at;
    r = avcodec_send_frame(e.codec, f);
    // The encoder keeps its own reference to what it needs. Clearing the frame here lets the next
    // call, for sound or picture, set it up from scratch.
    av_frame_unref(f);
    return r < 0 ? r : drain(m, e);
}

int send_video(Muxing& m, int index) {
    Encoder& e = m.video;
    AVFrame* f = m.frame;
    f->format = AV_PIX_FMT_YUV420P;
    f->width = e.codec->width;
    f->height = e.codec->height;
    int r = av_frame_get_buffer(f, 0);
    if (r < 0) return r;
    // Fills all three planes with a diagonal gradient that shifts by 8 per picture and wraps at
    // 256: x = 3, y = 4 in picture 2 gives 23. The two colour planes have half the height, 24 rows
    // for 48.
    for (int p = 0; p < 3; ++p) {
        const int h = p == 0 ? f->height : f->height / 2;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < f->linesize[p]; ++x) f->data[p][y * f->linesize[p] + x] = static_cast<uint8_t>(x + y + index * 8);
    }
    f->pts = index;
    r = avcodec_send_frame(e.codec, f);
    av_frame_unref(f);
    return r < 0 ? r : drain(m, e);
}

}  // namespace

bool write_asf(const std::string& path, const AsfContent& c, std::string& error) {
    Muxing m;
    if (m.frame == nullptr || m.packet == nullptr) return error = "out of memory", false;
    int r = avformat_alloc_output_context2(&m.format, nullptr, "asf", path.c_str());
    if (r < 0) return error = av_text("asf muxer", r), false;
    const bool audio = !c.samples.empty(), video = c.video_frames > 0;
    if (video && !open_encoder(m, m.video, "wmv2", c, error)) return false;
    if (audio && !open_encoder(m, m.audio, "wmav2", c, error)) return false;
    if ((r = avio_open(&m.format->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0) return error = av_text(path.c_str(), r), false;
    // Both streams must exist by now, and no packet may be written earlier.
    if ((r = avformat_write_header(m.format, nullptr)) < 0) return error = av_text("header", r), false;
    // Counts samples per channel: 88200 stored values in stereo are 44100.
    const int total = audio ? static_cast<int>(c.samples.size() / c.channels) : 0;
    const int per_frame = audio && m.audio.codec->frame_size > 0 ? m.audio.codec->frame_size : 2048;
    int at = 0, picture = 0;
    // At 44100 Hz with frames of 2048 the order starts as sound, picture 0, sound, sound, picture
    // 1, because the third sound frame would start at 0.093 s and the fourth at 0.139 s, past
    // picture 1 at 0.1 s. When one stream is used up, the other goes on alone.
    while (at < total || picture < c.video_frames) {
        // Interleave by time: the stream that is behind goes next.
        const bool audio_next = at < total && (picture >= c.video_frames || double(at) / c.rate <= picture / 10.0);
        if (audio_next) {
            r = send_audio(m, c, at, std::min(per_frame, total - at));
            // Moves a whole frame even after a short last block, which takes the position to or
            // past the total and ends the sound.
            at += per_frame;
        } else {
            r = send_video(m, picture++);
        }
        if (r < 0) return error = av_text("encode", r), false;
    }
    // A null frame tells an encoder that input is over, and draining then brings out the packets
    // it held back. This must come before the trailer. An encoder that was never opened is
    // skipped.
    for (Encoder* e : {&m.video, &m.audio}) {
        if (e->codec == nullptr) continue;
        if ((r = avcodec_send_frame(e->codec, nullptr)) < 0 || (r = drain(m, *e)) < 0) return error = av_text("flush", r), false;
    }
    if ((r = av_write_trailer(m.format)) < 0) return error = av_text("trailer", r), false;
    return true;
}

// The amplitude is in sample units and should stay within 32767 to fit the result type. Each
// channel gets the same value: half a second at 8000 Hz in stereo gives 4000 frames and 8000
// values.
std::vector<i16> sine_samples(double seconds, double hz, int channels, int rate, double amplitude) {
    const int frames = static_cast<int>(seconds * rate);
    std::vector<i16> out(std::size_t(frames) * channels);
    for (int i = 0; i < frames; ++i) {
        const double v = amplitude * std::sin(2 * M_PI * hz * i / rate);
        for (int ch = 0; ch < channels; ++ch) out[std::size_t(i) * channels + ch] = static_cast<i16>(std::lround(v));
    }
    return out;
}

bool decode_audio_direct(const std::string& path, std::vector<i16>& samples, int& channels, int& rate,
                         std::string& error) {
    AVFormatContext* format = nullptr;
    int r = avformat_open_input(&format, path.c_str(), nullptr, nullptr);
    if (r < 0) return error = av_text(path.c_str(), r), false;
    // Takes ownership only after a successful open, as a failed open frees the context itself.
    // From here on each early return closes the input.
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> format_owner(format, [](AVFormatContext* f) {
        avformat_close_input(&f);
    });
    if ((r = avformat_find_stream_info(format, nullptr)) < 0) return error = av_text("stream info", r), false;
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0) return error = "no audio stream", false;
    const AVCodec* codec = avcodec_find_decoder(format->streams[index]->codecpar->codec_id);
    if (codec == nullptr) return error = "no decoder", false;
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> ctx(avcodec_alloc_context3(codec),
                                                                   [](AVCodecContext* c) { avcodec_free_context(&c); });
    if (!ctx || avcodec_parameters_to_context(ctx.get(), format->streams[index]->codecpar) < 0 ||
        avcodec_open2(ctx.get(), codec, nullptr) < 0)
        return error = "cannot open the decoder", false;
    // More than two channels are mixed down to stereo by the converter below, which changes layout
    // and sample format but not the rate.
    channels = ctx->ch_layout.nb_channels >= 2 ? 2 : 1;
    rate = ctx->sample_rate;
    AVChannelLayout layout;
    av_channel_layout_default(&layout, channels);
    SwrContext* swr = nullptr;
    if (swr_alloc_set_opts2(&swr, &layout, AV_SAMPLE_FMT_S16, rate, &ctx->ch_layout, ctx->sample_fmt, rate, 0, nullptr) < 0 ||
        swr_init(swr) < 0) {
        // Accepts a null pointer, so one call covers a failed allocation and a failed init.
        swr_free(&swr);
        return error = "cannot convert", false;
    }
    std::unique_ptr<SwrContext, void (*)(SwrContext*)> swr_owner(swr, [](SwrContext* s) { swr_free(&s); });
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    samples.clear();
    // Grows the output by the converter's upper estimate, converts into that space, then cuts it
    // back to what really arrived, or to nothing on an error. A null frame asks for samples the
    // converter still holds.
    auto take = [&](AVFrame* f) {
        const int room = swr_get_out_samples(swr, f ? f->nb_samples : 0);
        if (room <= 0) return;
        const std::size_t base = samples.size();
        samples.resize(base + std::size_t(room) * channels);
        uint8_t* out = reinterpret_cast<uint8_t*>(samples.data() + base);
        const int got = swr_convert(swr, &out, room, f ? const_cast<const uint8_t**>(f->extended_data) : nullptr,
                                    f ? f->nb_samples : 0);
        samples.resize(base + std::size_t(std::max(got, 0)) * channels);
    };
    auto receive = [&] {
        while (avcodec_receive_frame(ctx.get(), frame) >= 0) {
            take(frame);
            av_frame_unref(frame);
        }
    };
    // Packets of other streams are dropped, and one the decoder refuses is skipped without ending
    // the run. Each is released before the next read.
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(ctx.get(), packet) >= 0) receive();
        av_packet_unref(packet);
    }
    // The order matters: the null packet makes the decoder give up its delayed frames, receive()
    // converts them, and only then is the converter itself emptied.
    avcodec_send_packet(ctx.get(), nullptr);
    receive();
    take(nullptr);
    av_packet_free(&packet);
    av_frame_free(&frame);
    return true;
}

}  // namespace trk_tools
