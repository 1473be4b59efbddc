/*
 * Makes sample data and wraps it in sound file formats. test_signal yields interleaved 16-bit
 * samples, which pcm16_bytes flattens into the bytes make_pcm_wav expects, while the compressed
 * writers take the samples directly. WAVE and MP3 output share one FFmpeg routine that writes to a
 * path; Ogg Vorbis goes through libvorbis and comes back as a vector. Both encoders follow a fixed
 * order: set up, write headers, feed samples in chunks, signal the end, drain what is buffered,
 * then finish.
 */
#include "tools/lib/sound_files.h"

#include <cmath>
#include <cstring>
#include <memory>

#include <vorbis/vorbisenc.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace trk_tools {

namespace {

// Low byte first, as RIFF wants it. Bits above 16 are dropped.
void put_u16(std::vector<u8>& out, u32 v) {
    out.push_back(static_cast<u8>(v));
    out.push_back(static_cast<u8>(v >> 8));
}
void put_u32(std::vector<u8>& out, u32 v) {
    put_u16(out, v & 0xFFFF);
    put_u16(out, v >> 16);
}
void put_tag(std::vector<u8>& out, const char* tag) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<u8>(tag[i]));
}

std::string av_message(const char* what, int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return std::string(what) + ": " + text;
}

// The FFmpeg objects of one encoding, freed on every path.
struct Encoding {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    // Runs on every early return of write_encoded, so it has to cope with members that are still
    // null. The output file is closed before the format context goes, because
    // avformat_free_context does not close it.
    ~Encoding() {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        if (format != nullptr) {
            if (format->pb != nullptr) avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }
};

// Takes every packet the encoder has ready. EAGAIN (it wants more input) and EOF (it is fully
// flushed) are the normal ends of the loop and count as success, so 0 is returned for both.
int write_packets(Encoding& e, AVStream* stream) {
    int r;
    while ((r = avcodec_receive_packet(e.codec, e.packet)) >= 0) {
        // The encoder stamps packets in its own time base, but the muxer may have picked another
        // for the stream when the header was written.
        av_packet_rescale_ts(e.packet, e.codec->time_base, stream->time_base);
        e.packet->stream_index = stream->index;
        // This call takes over the packet's data and leaves the packet blank, so the same one can
        // be received into again.
        if ((r = av_interleaved_write_frame(e.format, e.packet)) < 0) return r;
    }
    return r == AVERROR(EAGAIN) || r == AVERROR_EOF ? 0 : r;
}

}  // namespace

std::vector<u8> make_pcm_wav(const std::vector<u8>& data, int channels, int rate, int bits) {
    // Bytes per frame over all channels: 16-bit stereo gives 2 * 16 / 8 = 4.
    const u32 block = static_cast<u32>(channels * bits / 8);
    std::vector<u8> out;
    put_tag(out, "RIFF");
    // The RIFF size leaves out its own 8-byte header: 36 bytes of other headers, the data and the
    // pad byte. Five data bytes give 36 + 5 + 1 = 42 in a file of 50 bytes.
    put_u32(out, 36 + static_cast<u32>(data.size()) + (data.size() & 1));
    put_tag(out, "WAVE");
    put_tag(out, "fmt ");
    // The format chunk is 16 bytes long, and the format tag 1 that follows means PCM.
    put_u32(out, 16);
    put_u16(out, 1);
    put_u16(out, static_cast<u32>(channels));
    put_u32(out, static_cast<u32>(rate));
    put_u32(out, static_cast<u32>(rate) * block);
    put_u16(out, block);
    put_u16(out, static_cast<u32>(bits));
    put_tag(out, "data");
    put_u32(out, static_cast<u32>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    // RIFF chunks are padded to an even length; the pad byte is not part of the data size written
    // above.
    if (data.size() & 1) out.push_back(0);
    return out;
}

std::vector<u8> pcm16_bytes(const std::vector<i16>& samples) {
    std::vector<u8> out;
    out.reserve(samples.size() * 2);
    for (i16 s : samples) put_u16(out, static_cast<u16>(s));
    return out;
}

std::vector<i16> test_signal(int frames, int channels, int rate, int amplitude) {
    std::vector<i16> out;
    out.reserve(static_cast<std::size_t>(frames) * channels);
    // A fixed seed makes the noise the same on every run.
    u32 noise = 12345;
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        for (int c = 0; c < channels; ++c) {
            noise = noise * 1103515245u + 12345u;
            // As this value is multiplied by t again in the phase, the pitch rises by 800 Hz per
            // second, not 400: the first channel starts at 220 Hz and reaches 1020 Hz after one
            // second. Each channel starts 220 Hz above the one before.
            const double hz = 220.0 * (c + 1) + 400.0 * t;
            // The noise term runs from -100 to 100. Nothing clamps the sum before the cast to 16
            // bits, so `amplitude` must not exceed 32667.
            const double v = std::sin(2.0 * 3.14159265358979 * hz * t) * amplitude + double((noise >> 16) % 201) - 100;
            out.push_back(static_cast<i16>(std::lround(v)));
        }
    }
    return out;
}

namespace {

// Encodes 16-bit samples with `encoder` into a file of `muxer`.
bool write_encoded(const std::string& path, const std::vector<i16>& samples, int channels, int rate,
                   const char* encoder, const char* muxer, int bit_rate, std::string& error,
                   const char* muxer_options = "") {
    // Declared first so that its destructor covers all returns below. Those use the comma
    // operator: the message is assigned and false is returned.
    Encoding e;
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder);
    if (codec == nullptr) return error = std::string("no encoder ") + encoder, false;
    int r = avformat_alloc_output_context2(&e.format, nullptr, muxer, path.c_str());
    if (r < 0) return error = av_message(muxer, r), false;
    AVStream* stream = avformat_new_stream(e.format, nullptr);
    e.codec = avcodec_alloc_context3(codec);
    e.frame = av_frame_alloc();
    e.packet = av_packet_alloc();
    if (stream == nullptr || e.codec == nullptr || e.frame == nullptr || e.packet == nullptr) {
        return error = "out of memory", false;
    }
    e.codec->sample_rate = rate;
    // The first format the encoder lists is taken, so the fill loop below has to handle packed and
    // planar layouts, with 16 or 32 bits.
    e.codec->sample_fmt = codec->sample_fmts != nullptr ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&e.codec->ch_layout, channels);
    e.codec->time_base = AVRational{1, rate};
    e.codec->bit_rate = bit_rate;
    if ((r = avcodec_open2(e.codec, codec, nullptr)) < 0) return error = av_message(encoder, r), false;
    if ((r = avcodec_parameters_from_context(stream->codecpar, e.codec)) < 0) return error = av_message("parameters", r), false;
    // Only a proposal to the muxer, which may replace it in avformat_write_header.
    stream->time_base = e.codec->time_base;
    if ((r = avio_open(&e.format->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0) return error = av_message(path.c_str(), r), false;
    AVDictionary* options = nullptr;
    av_dict_parse_string(&options, muxer_options, "=", ":", 0);
    // Options the muxer knows are taken out of the dictionary and the rest stay in it, so it is
    // freed before the result is checked.
    r = avformat_write_header(e.format, &options);
    av_dict_free(&options);
    if (r < 0) return error = av_message("header", r), false;
    const bool planar = av_sample_fmt_is_planar(e.codec->sample_fmt) != 0;
    const AVSampleFormat packed = av_get_packed_sample_fmt(e.codec->sample_fmt);
    // Planar formats are compared through their packed counterpart, so 16-bit planar passes as
    // 16-bit.
    if (packed != AV_SAMPLE_FMT_S16 && packed != AV_SAMPLE_FMT_S32) return error = "encoder needs float samples", false;
    const bool wide = packed == AV_SAMPLE_FMT_S32;
    // A frame_size of 0 means the encoder takes frames of any length; 1024 is then the chunk used.
    const int per_frame = e.codec->frame_size > 0 ? e.codec->frame_size : 1024;
    // Counts whole frames; leftover samples that do not fill all channels are not encoded.
    const int total = static_cast<int>(samples.size() / channels);
    for (int at = 0; at < total; at += per_frame) {
        const int n = std::min(per_frame, total - at);
        // Encoders of fixed frame size take a short last frame only when they say so.
        const bool fixed = e.codec->frame_size > 0 && !(codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME);
        // With a fixed size of 1152 and 2500 frames in total, the last round starts at 2304 with n
        // = 196, and the other 956 positions are filled with silence.
        e.frame->nb_samples = fixed ? per_frame : n;
        e.frame->format = e.codec->sample_fmt;
        av_channel_layout_copy(&e.frame->ch_layout, &e.codec->ch_layout);
        e.frame->sample_rate = rate;
        // The buffer is sized from the fields set just above. They are set anew each round because
        // av_frame_unref resets the frame.
        if ((r = av_frame_get_buffer(e.frame, 0)) < 0) return error = av_message("frame", r), false;
        for (int i = 0; i < e.frame->nb_samples; ++i) {
            for (int c = 0; c < channels; ++c) {
                const i16 s = i < n ? samples[std::size_t(at + i) * channels + c] : 0;
                uint8_t* plane = e.frame->extended_data[planar ? c : 0];
                const int slot = planar ? i : i * channels + c;
                // Puts the 16 bits in the upper half of the 32-bit sample, so full scale stays
                // full scale: 1 becomes 65536.
                if (wide) reinterpret_cast<std::int32_t*>(plane)[slot] = std::int32_t(s) * 65536;
                else reinterpret_cast<i16*>(plane)[slot] = s;
            }
        }
        // Timestamps count sample frames, because the codec's time base is 1 / rate.
        e.frame->pts = at;
        r = avcodec_send_frame(e.codec, e.frame);
        // The encoder holds its own reference to the data if it needs it, so the frame can be
        // released before the result is looked at.
        av_frame_unref(e.frame);
        if (r < 0 || (r = write_packets(e, stream)) < 0) return error = av_message("encode", r), false;
    }
    // A null frame tells the encoder that the input has ended; the packets it still holds come out
    // now and must be written before the trailer.
    if ((r = avcodec_send_frame(e.codec, nullptr)) < 0 || (r = write_packets(e, stream)) < 0) {
        return error = av_message("flush", r), false;
    }
    if ((r = av_write_trailer(e.format)) < 0) return error = av_message("trailer", r), false;
    return true;
}

}  // namespace

bool write_encoded_wav(const std::string& path, const std::vector<i16>& samples, int channels, int rate,
                       const char* encoder, std::string& error) {
    return write_encoded(path, samples, channels, rate, encoder, "wav", 64000, error);
}

bool write_encoded_mp3(const std::string& path, const std::vector<i16>& samples, int channels, int rate,
                       int bit_rate, std::string& error, bool tags) {
    return write_encoded(path, samples, channels, rate, "libmp3lame", "mp3", bit_rate, error,
                         tags ? "" : "write_xing=0:id3v2_version=0");
}

std::vector<u8> encode_ogg_vorbis(const std::vector<i16>& samples, int channels, int rate, float quality,
                                  const char* comment_text) {
    std::vector<u8> out;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0) {
        vorbis_info_clear(&info);
        return out;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    if (comment_text != nullptr) vorbis_comment_add(&comment, comment_text);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);
    ogg_page page;
    ogg_packet packet;
    // The page points into memory owned by the stream, so its bytes are copied out before the next
    // call on that stream.
    auto put_page = [&] { out.insert(out.end(), page.header, page.header + page.header_len);
                          out.insert(out.end(), page.body, page.body + page.body_len); };
    ogg_packet header, header_comment, header_code;
    vorbis_analysis_headerout(&dsp, &comment, &header, &header_comment, &header_code);
    // Vorbis requires the three headers in this order. The flush after them ends the page, so
    // audio data starts on a fresh one.
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &header_comment);
    ogg_stream_packetin(&stream, &header_code);
    while (ogg_stream_flush(&stream, &page) != 0) put_page();
    const long frames = static_cast<long>(samples.size() / channels);
    const long chunk = 1024;
    // The last pass writes no samples: that marks the end of the stream.
    for (long at = 0;; at += chunk) {
        // 2500 frames go in as 1024, 1024, 452 and then 0. Empty input gets 0 on the first pass
        // and still yields a finished stream.
        const long n = std::max(0L, std::min(chunk, frames - at));
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
            for (long i = 0; i < n; ++i) {
                for (int c = 0; c < channels; ++c) buffer[c][i] = samples[std::size_t(at + i) * channels + c] / 32768.0f;
            }
        }
        // The count must not exceed what was asked of vorbis_analysis_buffer. A count of 0
        // declares the end, after which the loop below receives the remaining blocks.
        vorbis_analysis_wrote(&dsp, static_cast<int>(n));
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) put_page();
            }
        }
        // Tested here and not in the loop head, so that the pass with no samples still drains the
        // encoder.
        if (n <= 0) break;
    }
    while (ogg_stream_flush(&stream, &page) != 0) put_page();
    // Teardown runs in reverse of the setup: the block depends on the dsp state, and that on
    // `info`, which therefore goes last.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

}  // namespace trk_tools
