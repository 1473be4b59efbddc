/*
 * Decodes WAVE sound data to 16-bit PCM behind the ACM calls. Opening a stream checks both formats
 * and then takes one of two paths: MPEG layer III gets an Mp3Decoder, while the rest gets a
 * libavcodec decoder feeding a libswresample converter. The caller can ask for buffer sizes, must
 * prepare a header, converts, and finally closes the stream, which frees what it owns. Each
 * conversion treats its source as one complete sound, so no decoder state passes from one call to
 * the next. Format lookup is shared by enumeration, suggestion and opening.
 */
#include "platform/codec/acm.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/codec/av_format.h"
#include "platform/codec/mp3_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace pf {

inline constexpr MMRESULT MMSYSERR_NOTSUPPORTED = 8;

// Empty because only its address matters: it is the handle passed to the enumeration callback.
struct AcmDriver {};

// One open conversion, in one of two shapes. With mp3 set, the four FFmpeg pointers stay null;
// otherwise mp3 is null and all four are set once opening succeeds. The entry points test mp3
// first to choose the path.
struct AcmStream {
    AVCodecContext* ctx = nullptr;
    SwrContext* swr = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    // Only the fixed 18 bytes are copied here, not the codec bytes that follow the caller's
    // record. Passing this copy to real_tag would read beyond it when the format is extensible.
    WAVEFORMATEX source{};
    WAVEFORMATEX dest{};
    // Source bytes per packet, a whole number of blocks. It stays 0 in an MPEG layer III stream,
    // which never reaches the packet loop that steps by it.
    DWORD packet_bytes = 0;
    std::unique_ptr<Mp3Decoder> mp3;  // MPEG layer III streams decode here instead

    // The FFmpeg free functions accept pointers to null, so this also serves MPEG layer III
    // streams and streams abandoned halfway through opening.
    ~AcmStream() {
        swr_free(&swr);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&ctx);
    }
};

namespace {

AcmDriver g_driver;  // the one "driver" the enumeration names: libavcodec

// Largest record among the formats here: Microsoft ADPCM with its seven coefficient pairs.
constexpr DWORD kMaxFormatSize = 50;

inline constexpr WORD WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

// The tag that names the coding: an extensible format keeps it in its sub-format.
WORD real_tag(const WAVEFORMATEX& f) {
    // An extensible record carries 22 extra bytes; with fewer than that the sub-format cannot be
    // read, and the outer tag is returned as it stands.
    if (f.wFormatTag != WAVE_FORMAT_EXTENSIBLE || f.cbSize < 22) return f.wFormatTag;
    WORD tag;
    // The sub-format starts 6 bytes into the extra data, after the valid bits (2) and the channel
    // mask (4), and its first two bytes are the tag. The reference must therefore be to the
    // caller's full record, not to a copied WAVEFORMATEX.
    std::memcpy(&tag, reinterpret_cast<const BYTE*>(&f) + sizeof(WAVEFORMATEX) + 6, 2);
    return tag;
}

// Decoders report through the engine's own messages; FFmpeg's log stays quiet unless tracing.
void quiet_ffmpeg_log() {
    // The static initialiser runs once, on the first format lookup; the log level it sets applies
    // to FFmpeg in the whole process.
    static const bool once = [] {
        if (std::getenv("TRK_TRACE") == nullptr) av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)once;
}

struct TagCodec {
    WORD tag;
    AVCodecID id;
};
// A tag listed here resolves without loading libavformat.
constexpr TagCodec kKnownTags[] = {
    {0x0002, AV_CODEC_ID_ADPCM_MS},  {0x0006, AV_CODEC_ID_PCM_ALAW}, {0x0007, AV_CODEC_ID_PCM_MULAW},
    {0x0011, AV_CODEC_ID_ADPCM_IMA_WAV}, {0x0031, AV_CODEC_ID_GSM_MS}, {0x0055, AV_CODEC_ID_MP3},
    {0x0160, AV_CODEC_ID_WMAV1},     {0x0161, AV_CODEC_ID_WMAV2},
};

// PCM is chosen by sample width, as its tag alone does not name a codec; other widths give
// AV_CODEC_ID_NONE, which find_decoder turns into null.
AVCodecID codec_id(const WAVEFORMATEX& f) {
    quiet_ffmpeg_log();
    const WORD tag = real_tag(f);
    if (tag == WAVE_FORMAT_PCM) {
        switch (f.wBitsPerSample) {
        case 8: return AV_CODEC_ID_PCM_U8;
        case 16: return AV_CODEC_ID_PCM_S16LE;
        case 24: return AV_CODEC_ID_PCM_S24LE;
        case 32: return AV_CODEC_ID_PCM_S32LE;
        default: return AV_CODEC_ID_NONE;
        }
    }
    // The WAVE tags a game's sounds use are known here; libavformat's table (loaded for this)
    // names the rest.
    for (const TagCodec& known : kKnownTags)
        if (known.tag == tag) return known.id;
    const AvFormatCalls* av = av_format();
    if (av == nullptr) return AV_CODEC_ID_NONE;
    // The list of tables must end with a null entry, which is where the lookup stops.
    const AVCodecTag* tables[] = {av->riff_audio_tags(), nullptr};
    return av->codec_get_id(tables, tag);
}

const AVCodec* find_decoder(const WAVEFORMATEX& f) {
    const AVCodecID id = codec_id(f);
    return id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_decoder(id);
}

bool is_mp3(const WAVEFORMATEX& f) { return real_tag(f) == WAVE_FORMAT_MPEGLAYER3; }

// A decoder for the format exists: libmpg123 for MPEG layer III, else libavcodec's.
bool decodable(const WAVEFORMATEX& f) { return is_mp3(f) || find_decoder(f) != nullptr; }

// Samples per frame and the smallest frame in bytes of a layer III stream at the format's bit
// rate (MPEG-1 above 24 kHz, else MPEG-2); free format counts at the lowest bit rate.
void mp3_frame_shape(const WAVEFORMATEX& f, std::int64_t& samples, std::int64_t& bytes) {
    const bool mpeg1 = f.nSamplesPerSec > 24000;
    samples = mpeg1 ? 1152 : 576;
    const std::int64_t min_rate = mpeg1 ? 4000 : 1000;  // bytes a second at 32 and 8 kbit/s
    const std::int64_t rate = std::max<std::int64_t>(f.nAvgBytesPerSec, min_rate);
    // At 44100 Hz and 16000 bytes a second, 16000 x 1152 / 44100 gives 417 bytes, rounded down.
    // The division needs a nonzero rate, which usable_source has checked before a stream exists.
    bytes = std::max<std::int64_t>(1, rate * samples / f.nSamplesPerSec);
}

MMRESULT mp3_stream_size(const AcmStream& s, DWORD input, DWORD* output, DWORD flags) {
    std::int64_t samples = 0, frame = 0;
    mp3_frame_shape(s.source, samples, frame);
    const std::int64_t frame_bytes = 2 * s.dest.nChannels;
    std::int64_t result;
    if (flags == ACM_STREAMSIZEF_SOURCE) {
        // Dividing by the smallest frame and adding one keeps the estimate high. With 417-byte
        // frames in stereo, 4170 source bytes count as 11 frames: 11 x 1152 x 4 = 50688 bytes.
        result = (std::int64_t(input) / frame + 1) * samples * frame_bytes;
    } else if (flags == ACM_STREAMSIZEF_DESTINATION) {
        // Rounds up to whole frames and allows each one a padding byte. In the same example 50688
        // bytes are 12672 samples, so 11 frames of 418 bytes, 4598 in all.
        result = (std::int64_t(input) / frame_bytes + samples - 1) / samples * (frame + 1);
    } else {
        return MMSYSERR_INVALFLAG;
    }
    // The sum is done in 64 bits so that a size too large for a DWORD is refused instead of
    // wrapping.
    if (result > 0xFFFFFFFFll) return ACMERR_NOTPOSSIBLE;
    *output = static_cast<DWORD>(result);
    return MMSYSERR_NOERROR;
}

// One conversion is one whole sound: a fresh decoder takes all of the source.
MMRESULT mp3_convert(AcmStream& s, ACMSTREAMHEADER* header) {
    if (!s.mp3->Open(s.source.nChannels, static_cast<long>(s.source.nSamplesPerSec))) return MMSYSERR_NOMEM;
    DWORD used = 0;
    if (s.mp3->Feed(header->pbSrc, header->cbSrcLength)) {
        // Rounds the capacity down to whole sample frames: 4099 bytes in stereo become 4096, so
        // the output never ends inside a frame.
        const DWORD whole = header->cbDstLength / (2u * s.dest.nChannels) * (2u * s.dest.nChannels);
        const long got = s.mp3->Read(header->pbDst, whole);
        if (got > 0) used = static_cast<DWORD>(got);
    }
    // A source that Feed refuses still ends here with zero bytes produced and a success code, so
    // callers must look at cbDstLengthUsed.
    s.mp3->Close();
    header->cbSrcLengthUsed = header->cbSrcLength;
    header->cbDstLengthUsed = used;
    header->fdwStatus |= ACMSTREAMHEADER_STATUSF_DONE;
    return MMSYSERR_NOERROR;
}

// The lower bounds matter as much as the upper ones: the rate, the channel count and the block
// size are all divisors later on.
bool usable_source(const WAVEFORMATEX& f) {
    return f.nChannels >= 1 && f.nChannels <= 8 && f.nSamplesPerSec >= 1 && f.nSamplesPerSec <= 768000 &&
           f.nBlockAlign >= 1;
}

bool usable_dest(const WAVEFORMATEX& f) {
    return f.wFormatTag == WAVE_FORMAT_PCM && f.wBitsPerSample == 16 && f.nChannels >= 1 && f.nChannels <= 8 &&
           f.nSamplesPerSec >= 1 && f.nSamplesPerSec <= 768000;
}

// Samples per channel in one block of the source, from libavcodec's own frame sizes.
std::int64_t samples_per_block(const AcmStream& s) {
    AVCodecParameters* par = avcodec_parameters_alloc();
    if (par == nullptr) return 0;
    std::int64_t samples = 0;
    // Needs the opened context, since the duration depends on the codec, its channels and its bits
    // per sample as well as on the block size.
    if (avcodec_parameters_from_context(par, s.ctx) >= 0) samples = av_get_audio_frame_duration2(par, s.source.nBlockAlign);
    avcodec_parameters_free(&par);
    if (samples > 0) return samples;
    // Unknown framing: bound by the coded sample size (at least one bit per sample).
    const int bits = std::max<int>(1, s.source.wBitsPerSample);
    // For example, a mono block of 256 bytes at 4 bits gives 256 x 8 / 4 + 1 = 513 samples.
    return std::int64_t(s.source.nBlockAlign) * 8 / (bits * s.source.nChannels) + 1;
}

// Must run after avcodec_open2, because the decoder settles its sample format only when it is
// opened.
bool make_resampler(AcmStream& s) {
    AVChannelLayout out_layout;
    av_channel_layout_default(&out_layout, s.dest.nChannels);
    const int r = swr_alloc_set_opts2(&s.swr, &out_layout, AV_SAMPLE_FMT_S16, int(s.dest.nSamplesPerSec),
                                      &s.ctx->ch_layout, s.ctx->sample_fmt, s.ctx->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&out_layout);
    return r >= 0 && swr_init(s.swr) >= 0;
}

// Converts the decoder's frames (or the resampler's tail when `frame` is null) into the output.
void emit(AcmStream& s, const AVFrame* frame, BYTE* out, DWORD capacity, DWORD& used) {
    // Capacity is counted in whole frames, so used stays a multiple of the frame size. Once no
    // whole frame fits, further audio is dropped; what a call converts beyond the room given waits
    // inside the resampler.
    const DWORD frame_bytes = 2u * s.dest.nChannels;
    const int room = static_cast<int>((capacity - used) / frame_bytes);
    if (room <= 0) return;
    uint8_t* target = out + used;
    const int got = swr_convert(s.swr, &target, room, frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr,
                                frame ? frame->nb_samples : 0);
    if (got > 0) used += DWORD(got) * frame_bytes;
}

// One packet can yield several frames, so this reads until the decoder asks for more input or
// reports its end.
void drain(AcmStream& s, BYTE* out, DWORD capacity, DWORD& used) {
    while (avcodec_receive_frame(s.ctx, s.frame) >= 0) {
        emit(s, s.frame, out, capacity, used);
        av_frame_unref(s.frame);
    }
}

}  // namespace

MMRESULT acmMetrics(HACMOBJ object, UINT metric, void* value) {
    if (value == nullptr) return MMSYSERR_INVALPARAM;
    if (metric != ACM_METRIC_MAX_SIZE_FORMAT) return MMSYSERR_NOTSUPPORTED;
    *static_cast<DWORD*>(value) = kMaxFormatSize;
    return MMSYSERR_NOERROR;
}

MMRESULT acmFormatEnumA(HACMDRIVER driver, ACMFORMATDETAILSA* details, ACMFORMATENUMCBA callback,
                        DWORD_PTR instance, DWORD flags) {
    if (details == nullptr || callback == nullptr || details->cbStruct < sizeof(ACMFORMATDETAILSA)) {
        return MMSYSERR_INVALPARAM;
    }
    // The compressed WAVE formats a game may hold.
    static const WORD kTags[] = {0x0002, 0x0011, 0x0006, 0x0007, 0x0031, 0x0055, 0x0160, 0x0161};
    // The caller's tag is both the filter and a field overwritten for each callback, so it is
    // saved here and put back after every call.
    const DWORD filter = details->dwFormatTag;
    DWORD index = 0;
    for (WORD tag : kTags) {
        if (filter != 0 && filter != tag) continue;
        // The channels and rate are placeholders that make a plausible record; only the tag
        // decides which decoder is found.
        WAVEFORMATEX f = make_pcm_format(1, 22050, 16);
        f.wFormatTag = tag;
        const AVCodec* codec = find_decoder(f);
        if (!decodable(f)) continue;
        // The index counts the formats offered, not the tags tried, so it has no gaps when a
        // decoder is absent.
        details->dwFormatIndex = index++;
        details->dwFormatTag = tag;
        details->fdwSupport = ACMDRIVERDETAILS_SUPPORTF_CODEC;
        if (details->pwfx != nullptr && details->cbwfx >= sizeof(WAVEFORMATEX)) std::memcpy(details->pwfx, &f, sizeof f);
        // The MPEG layer III test must come first: that format is offered even when libavcodec has
        // no decoder for it and codec is null.
        const char* name = is_mp3(f) ? "MPEG Layer-3 (libmpg123)"
                           : codec->long_name != nullptr ? codec->long_name
                                                         : codec->name;
        std::snprintf(details->szFormat, sizeof details->szFormat, "%s", name);
        const BOOL more = callback(&g_driver, details, instance, ACMDRIVERDETAILS_SUPPORTF_CODEC);
        details->dwFormatTag = filter;
        if (!more) break;
    }
    return MMSYSERR_NOERROR;
}

MMRESULT acmFormatSuggest(HACMDRIVER driver, const WAVEFORMATEX* source, WAVEFORMATEX* dest, DWORD dest_size,
                          DWORD flags) {
    if (source == nullptr || dest == nullptr || dest_size < WAVEFORMAT_PCM_SIZE) return MMSYSERR_INVALPARAM;
    if (!usable_source(*source) || !decodable(*source)) return ACMERR_NOTPOSSIBLE;
    const WAVEFORMATEX pcm = make_pcm_format(source->nChannels, source->nSamplesPerSec, 16);
    // A 16-byte destination receives the record without cbSize. The suggested format also meets
    // usable_dest, so it can be given to acmStreamOpen.
    std::memcpy(dest, &pcm, std::min<DWORD>(dest_size, sizeof pcm));
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamOpen(HACMSTREAM* stream, HACMDRIVER driver, const WAVEFORMATEX* source, const WAVEFORMATEX* dest,
                       void* filter, DWORD_PTR callback, DWORD_PTR instance, DWORD flags) {
    if (stream == nullptr || source == nullptr || dest == nullptr) return MMSYSERR_INVALPARAM;
    *stream = nullptr;
    if (!usable_source(*source) || !usable_dest(*dest)) return ACMERR_NOTPOSSIBLE;
    if (is_mp3(*source)) {
        // This path has no resampler, so the output must keep the source's channels and rate.
        if (source->nChannels > 2 || dest->nChannels != source->nChannels ||
            dest->nSamplesPerSec != source->nSamplesPerSec)
            return ACMERR_NOTPOSSIBLE;
        auto s = std::make_unique<AcmStream>();
        s->source = *source;
        s->dest = *dest;
        s->mp3 = std::make_unique<Mp3Decoder>();
        // A trial opening, so that settings the decoder refuses fail now and not at the first
        // conversion. It is closed again because mp3_convert opens it afresh each time.
        if (!s->mp3->Open(source->nChannels, static_cast<long>(source->nSamplesPerSec))) return ACMERR_NOTPOSSIBLE;
        s->mp3->Close();
        *stream = s.release();
        return MMSYSERR_NOERROR;
    }
    const AVCodec* codec = find_decoder(*source);
    if (codec == nullptr) return ACMERR_NOTPOSSIBLE;
    auto s = std::make_unique<AcmStream>();
    s->source = *source;
    s->dest = *dest;
    s->ctx = avcodec_alloc_context3(codec);
    s->packet = av_packet_alloc();
    s->frame = av_frame_alloc();
    if (s->ctx == nullptr || s->packet == nullptr || s->frame == nullptr) return MMSYSERR_NOMEM;
    // A bare WAVE stream has no container to fill in the context, so the decoder learns its
    // parameters from the format record, before it is opened.
    s->ctx->sample_rate = static_cast<int>(source->nSamplesPerSec);
    av_channel_layout_default(&s->ctx->ch_layout, source->nChannels);
    s->ctx->block_align = source->nBlockAlign;
    s->ctx->bits_per_coded_sample = source->wBitsPerSample;
    s->ctx->bit_rate = std::int64_t(source->nAvgBytesPerSec) * 8;
    if (source->wFormatTag != WAVE_FORMAT_PCM && source->cbSize > 0) {
        // The codec bytes follow the record; the caller's area holds cbSize of them.
        s->ctx->extradata = static_cast<uint8_t*>(av_mallocz(source->cbSize + AV_INPUT_BUFFER_PADDING_SIZE));
        if (s->ctx->extradata == nullptr) return MMSYSERR_NOMEM;
        std::memcpy(s->ctx->extradata, reinterpret_cast<const BYTE*>(source) + sizeof(WAVEFORMATEX), source->cbSize);
        s->ctx->extradata_size = source->cbSize;
    }
    if (avcodec_open2(s->ctx, codec, nullptr) < 0 || !make_resampler(*s)) return ACMERR_NOTPOSSIBLE;
    // Whole blocks per packet, about 4 KB, as a WAVE demuxer hands them out.
    const DWORD block = source->nBlockAlign;
    // Blocks of 36 bytes give 113 x 36 = 4068; a block of 5000 makes the division 0, so the
    // maximum keeps one whole block.
    s->packet_bytes = std::max<DWORD>(block, 4096 / block * block);
    *stream = s.release();
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamSize(HACMSTREAM stream, DWORD input, DWORD* output, DWORD flags) {
    if (stream == nullptr) return MMSYSERR_INVALHANDLE;
    if (output == nullptr) return MMSYSERR_INVALPARAM;
    const AcmStream& s = *stream;
    if (s.mp3) return mp3_stream_size(s, input, output, flags);
    const std::int64_t per_block = samples_per_block(s);
    const std::int64_t block = s.source.nBlockAlign;
    const std::int64_t frame_bytes = 2 * s.dest.nChannels;
    const std::int64_t in_rate = s.source.nSamplesPerSec, out_rate = s.dest.nSamplesPerSec;
    std::int64_t result;
    if (flags == ACM_STREAMSIZEF_SOURCE) {
        // A partial last block counts as full. With 512-byte blocks of 1017 samples, 1300 bytes
        // make 3 blocks and 3051 samples, or 6102 bytes in mono at an unchanged rate. A rate
        // change adds 64 frames of headroom.
        const std::int64_t samples = (std::int64_t(input) + block - 1) / block * per_block;
        result = (samples * out_rate + in_rate - 1) / in_rate * frame_bytes + (in_rate != out_rate ? 64 * frame_bytes : 0);
    } else if (flags == ACM_STREAMSIZEF_DESTINATION) {
        // The reverse calculation, rounded up at both steps: 6102 bytes are 3051 samples, then 3
        // blocks, so 1536 source bytes.
        const std::int64_t samples = (std::int64_t(input) / frame_bytes * in_rate + out_rate - 1) / out_rate;
        result = (samples + per_block - 1) / per_block * block;
    } else {
        return MMSYSERR_INVALFLAG;
    }
    if (result > 0xFFFFFFFFll) return ACMERR_NOTPOSSIBLE;
    *output = static_cast<DWORD>(result);
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamPrepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags) {
    if (stream == nullptr) return MMSYSERR_INVALHANDLE;
    if (header == nullptr || header->cbStruct < sizeof(ACMSTREAMHEADER)) return MMSYSERR_INVALPARAM;
    // Assigns the status instead of adding to it, so a done flag left from an earlier use is
    // cleared.
    header->fdwStatus = ACMSTREAMHEADER_STATUSF_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamUnprepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags) {
    if (stream == nullptr) return MMSYSERR_INVALHANDLE;
    if (header == nullptr || header->cbStruct < sizeof(ACMSTREAMHEADER)) return MMSYSERR_INVALPARAM;
    if (!(header->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED)) return ACMERR_UNPREPARED;
    header->fdwStatus &= ~ACMSTREAMHEADER_STATUSF_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamConvert(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags) {
    if (stream == nullptr) return MMSYSERR_INVALHANDLE;
    if (header == nullptr || header->cbStruct < sizeof(ACMSTREAMHEADER)) return MMSYSERR_INVALPARAM;
    if (!(header->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED)) return ACMERR_UNPREPARED;
    // A null buffer is accepted only when its length is zero.
    if ((header->pbSrc == nullptr && header->cbSrcLength > 0) || (header->pbDst == nullptr && header->cbDstLength > 0)) {
        return MMSYSERR_INVALPARAM;
    }
    AcmStream& s = *stream;
    if (s.mp3) return mp3_convert(s, header);
    DWORD used = 0;
    for (DWORD at = 0; at < header->cbSrcLength; at += s.packet_bytes) {
        const DWORD n = std::min(s.packet_bytes, header->cbSrcLength - at);
        if (av_new_packet(s.packet, static_cast<int>(n)) < 0) return MMSYSERR_NOMEM;
        // The data is copied because FFmpeg needs padding after its input, which av_new_packet
        // provides and the caller's buffer need not have.
        std::memcpy(s.packet->data, header->pbSrc + at, n);
        // A block the decoder refuses is skipped, as a player would.
        if (avcodec_send_packet(s.ctx, s.packet) >= 0) drain(s, header->pbDst, header->cbDstLength, used);
        av_packet_unref(s.packet);
    }
    // A null packet marks the end, so the decoder releases frames it was holding. The resampler's
    // tail must come after them, or the last samples would be out of order. The decoder then takes
    // no more packets until it is flushed.
    if (avcodec_send_packet(s.ctx, nullptr) >= 0) drain(s, header->pbDst, header->cbDstLength, used);
    emit(s, nullptr, header->pbDst, header->cbDstLength, used);
    // Each conversion is a whole sound: the next one starts afresh.
    avcodec_flush_buffers(s.ctx);
    // Closing and initialising again discards samples still held in the resampler, such as those
    // that did not fit, while keeping its settings; otherwise they would begin the next sound.
    swr_close(s.swr);
    swr_init(s.swr);
    // The whole source counts as used even if blocks were refused or the output filled up.
    header->cbSrcLengthUsed = header->cbSrcLength;
    header->cbDstLengthUsed = used;
    header->fdwStatus |= ACMSTREAMHEADER_STATUSF_DONE;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamClose(HACMSTREAM stream, DWORD flags) {
    if (stream == nullptr) return MMSYSERR_INVALHANDLE;
    // The destructor releases the decoders and buffers; the handle must not be used afterwards.
    delete stream;
    return MMSYSERR_NOERROR;
}

}  // namespace pf
