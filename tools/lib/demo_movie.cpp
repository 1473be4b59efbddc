/*
 * Encodes a run of drawn RGBA pictures as MPEG-1 video inside an MPEG program stream.
 * write_mpeg1_movie checks the format, has the caller draw each frame into a zeroed picture and
 * passes it to MovieWriter, whose calls must come as Open, then Write with rising indexes, then
 * Finish. Write converts the picture into one reused YUV frame, and Send hands that to the encoder
 * and moves finished packets on to the muxer. Failures return false with the reason in the
 * caller's error string, and the smart pointers release the FFmpeg objects on either way out.
 */
#include "tools/lib/demo_movie.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
}

#include <algorithm>
#include <cstring>
#include <memory>

namespace trk_tools {

namespace {

// FFmpeg's free functions take the address of a pointer and null it. Here that nulls the local
// parameter, which is enough because unique_ptr drops its own copy.
struct CodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
// Closes the file (when open) and frees the muxer.
struct FormatContextFree {
    void operator()(AVFormatContext* f) const {
        // avformat_free_context leaves the output file alone, so it is closed first. After a
        // successful Finish pb is already null and this step is skipped.
        if (f->pb) avio_closep(&f->pb);
        avformat_free_context(f);
    }
};

std::string av_message(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

std::uint8_t clamp_byte(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// BT.601 limited range, integer arithmetic; chroma from the average of each 2 x 2 block.
void rgba_to_yuv420(const RgbaImage& picture, AVFrame* frame) {
    const int w = static_cast<int>(picture.width), h = static_cast<int>(picture.height);
    // The picture's rows are tightly packed, while FFmpeg may pad the rows of a frame; that is why
    // the writes below step by linesize and not by w.
    auto px = [&](int x, int y) { return &picture.rgba[(std::size_t(y) * w + x) * 4]; };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = px(x, y);
            // The weights add up to 220, so white gives (220 * 255 + 128) >> 8 = 219, plus 16 is
            // 235, and black gives 16.
            frame->data[0][y * frame->linesize[0] + x] = clamp_byte(((66 * p[0] + 129 * p[1] + 25 * p[2] + 128) >> 8) + 16);
        }
    }
    for (int y = 0; y < h / 2; ++y) {
        for (int x = 0; x < w / 2; ++x) {
            int r = 0, g = 0, b = 0;
            for (int k = 0; k < 4; ++k) {
                // k runs over the block as (0,0), (1,0), (0,1), (1,1). Even picture sizes
                // guarantee that both columns and rows exist.
                const std::uint8_t* p = px(2 * x + (k & 1), 2 * y + (k >> 1));
                r += p[0];
                g += p[1];
                b += p[2];
            }
            r /= 4;
            g /= 4;
            b /= 4;
            // The weights of each chroma line add up to zero, so greys land on 128. Pure blue
            // gives (112 * 255 + 128) >> 8 = 112, plus 128 is 240.
            frame->data[1][y * frame->linesize[1] + x] = clamp_byte(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
            frame->data[2][y * frame->linesize[2] + x] = clamp_byte(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
        }
    }
}

class MovieWriter {
public:
    // Keeps a reference to the caller's string, which must outlive the writer.
    explicit MovieWriter(std::string& error) : m_error(error) {}

    // The order matters: the encoder is opened before its parameters are copied to the stream, and
    // the stream must be complete before the header is written.
    bool Open(const std::string& path, const MovieFormat& format) {
        AVFormatContext* raw = nullptr;
        int rc = avformat_alloc_output_context2(&raw, nullptr, "mpeg", path.c_str());
        if (rc < 0 || !raw) return Fail("no MPEG muxer: " + av_message(rc));
        m_format.reset(raw);
        m_format->flags |= AVFMT_FLAG_BITEXACT;

        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG1VIDEO);
        if (!codec) return Fail("FFmpeg has no MPEG-1 video encoder");
        // The stream belongs to m_format and is freed with it, so m_stream stays a plain pointer.
        m_stream = avformat_new_stream(m_format.get(), nullptr);
        m_codec.reset(avcodec_alloc_context3(codec));
        if (!m_stream || !m_codec) return Fail("out of memory");
        AVCodecContext* c = m_codec.get();
        c->width = format.width;
        c->height = format.height;
        // One tick is one frame, which lets Write use the frame index as the timestamp.
        c->time_base = AVRational{1, format.fps};
        c->framerate = AVRational{format.fps, 1};
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        c->bit_rate = format.bit_rate;
        // The VBV buffer of MPEG-1's constrained parameters, with a matching peak rate.
        c->rc_buffer_size = 40 * 16384;
        // Widened before use as a 64-bit rate, so doubling a large bit rate cannot overflow an
        // int.
        c->rc_max_rate = 2 * static_cast<std::int64_t>(format.bit_rate);
        c->gop_size = 12;
        // Without B-frames the packets leave the encoder in display order.
        c->max_b_frames = 0;
        c->thread_count = 1;
        c->flags |= AV_CODEC_FLAG_BITEXACT;
        // Some containers keep the codec headers apart from the packets; the encoder has to know
        // this before it is opened.
        if (m_format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if ((rc = avcodec_open2(c, codec, nullptr)) < 0) return Fail("the encoder refused the settings: " + av_message(rc));
        if ((rc = avcodec_parameters_from_context(m_stream->codecpar, c)) < 0) return Fail(av_message(rc));
        m_stream->time_base = c->time_base;
        // The muxer takes the buffer size from the stream's copy of the encoder's side data.
        for (int i = 0; i < c->nb_coded_side_data; ++i) {
            const AVPacketSideData& side = c->coded_side_data[i];
            std::uint8_t* copy = av_stream_new_side_data(m_stream, side.type, side.size);
            if (!copy) return Fail("out of memory");
            // A deep copy, because the codec context and the stream each free their own side data.
            std::memcpy(copy, side.data, side.size);
        }

        if ((rc = avio_open(&m_format->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0)
            return Fail(path + ": " + av_message(rc));
        // The muxer may replace the stream's time base here, so later code reads it from the
        // stream again and does not assume 1/fps.
        if ((rc = avformat_write_header(m_format.get(), nullptr)) < 0) return Fail(av_message(rc));

        m_frame.reset(av_frame_alloc());
        m_packet.reset(av_packet_alloc());
        if (!m_frame || !m_packet) return Fail("out of memory");
        m_frame->format = c->pix_fmt;
        m_frame->width = c->width;
        m_frame->height = c->height;
        // Format and size must be set before this call, which derives the planes from them; 0
        // leaves the alignment to FFmpeg.
        if ((rc = av_frame_get_buffer(m_frame.get(), 0)) < 0) return Fail(av_message(rc));
        return true;
    }

    bool Write(const RgbaImage& picture, int index) {
        // The encoder may still hold a reference to the buffers of the previous frame. This call
        // gives the frame fresh ones in that case, so that the new picture does not overwrite the
        // old.
        int rc = av_frame_make_writable(m_frame.get());
        if (rc < 0) return Fail(av_message(rc));
        rgba_to_yuv420(picture, m_frame.get());
        m_frame->pts = index;
        return Send(m_frame.get());
    }

    bool Finish() {
        // The null frame drains the encoder. Packets it held back must be written before the
        // trailer, and no frame can follow.
        if (!Send(nullptr)) return false;
        int rc = av_write_trailer(m_format.get());
        if (rc < 0) return Fail(av_message(rc));
        // Closed here and not left to the deleter, because buffered bytes may fail to reach the
        // disk at this point and the deleter ignores the result.
        if ((rc = avio_closep(&m_format->pb)) < 0) return Fail(av_message(rc));
        return true;
    }

private:
    bool Fail(const std::string& message) {
        m_error = message;
        return false;
    }

    // Sends a frame (null: the end) and writes every packet the encoder gives back.
    bool Send(AVFrame* frame) {
        int rc = avcodec_send_frame(m_codec.get(), frame);
        if (rc < 0) return Fail("encoding failed: " + av_message(rc));
        for (;;) {
            rc = avcodec_receive_packet(m_codec.get(), m_packet.get());
            // EAGAIN means the encoder wants another frame, EOF that it is drained; both are
            // normal ends of the loop.
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
            if (rc < 0) return Fail("encoding failed: " + av_message(rc));
            // Converts from frame ticks to the stream's clock: at 25 fps and a 90 kHz clock, frame
            // 1 becomes 3600.
            av_packet_rescale_ts(m_packet.get(), m_codec->time_base, m_stream->time_base);
            m_packet->stream_index = m_stream->index;
            // Takes over the packet's data and leaves the packet blank, so the same one can be
            // filled again.
            rc = av_interleaved_write_frame(m_format.get(), m_packet.get());
            if (rc < 0) return Fail("writing failed: " + av_message(rc));
        }
    }

    std::string& m_error;
    std::unique_ptr<AVFormatContext, FormatContextFree> m_format;
    std::unique_ptr<AVCodecContext, CodecContextFree> m_codec;
    std::unique_ptr<AVFrame, FrameFree> m_frame;
    std::unique_ptr<AVPacket, PacketFree> m_packet;
    AVStream* m_stream = nullptr;
};

}  // namespace

bool write_mpeg1_movie(const std::string& path, const MovieFormat& format, const MovieFrameFn& draw, std::string& error) {
    // Odd sizes are refused because a chroma sample covers 2 x 2 pixels.
    if (format.width < 16 || format.height < 16 || format.width > 4096 || format.height > 4096 || format.width % 2 ||
        format.height % 2) {
        error = "the movie size must be even, 16 to 4096";
        return false;
    }
    if (format.frames < 1 || format.fps < 1) {
        error = "the movie needs at least one frame and a frame rate";
        return false;
    }
    MovieWriter writer(error);
    if (!writer.Open(path, format)) return false;
    RgbaImage picture;
    for (int i = 0; i < format.frames; ++i) {
        // Size and pixels are set anew for each frame, so nothing drawn earlier shows through.
        picture.width = static_cast<std::uint32_t>(format.width);
        picture.height = static_cast<std::uint32_t>(format.height);
        picture.rgba.assign(std::size_t(format.width) * format.height * 4, 0);
        draw(i, picture);
        // The callback may resize the picture, and the conversion trusts its size when writing
        // into a frame allocated for the format's size. A mismatch has to stop here.
        if (picture.width != std::uint32_t(format.width) || picture.height != std::uint32_t(format.height) ||
            picture.rgba.size() != std::size_t(format.width) * format.height * 4) {
            error = "a movie frame was drawn at the wrong size";
            return false;
        }
        if (!writer.Write(picture, i)) return false;
    }
    return writer.Finish();
}

}  // namespace trk_tools
