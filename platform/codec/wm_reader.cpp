/*
 * Plays the audio of a media file to a callback from a thread of its own. Open starts the thread,
 * which parses the file, posts the result and then waits for requests. Start, Stop and Close queue
 * steps that the thread serves in order, while Pause and Resume change the run state directly.
 * During playback each round waits for its pace, decodes one block of PCM and delivers it. One
 * mutex guards the shared state, and it is released around callbacks, parsing and decoding, so a
 * callback can call back into the reader.
 */
#include "platform/codec/wm_reader.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/codec/asf_file.h"
#include "platform/codec/av_format.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace pf {
namespace {

using Clock = std::chrono::steady_clock;

// A paced delivery looks at the consumer again after the time it needs to catch up, within these
// bounds (ms); requests wake it at once.
constexpr QWORD kPaceMinMs = 2;
constexpr QWORD kPaceMaxMs = 50;

struct FormatCloser {
    // A context exists only after av_format() gave its call table, so the table is there when one
    // is closed.
    void operator()(AVFormatContext* f) const { av_format()->close_input(&f); }
};
struct CodecCloser {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct SwrCloser {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct FrameCloser {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketCloser {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ParametersCloser {
    void operator()(AVCodecParameters* p) const { avcodec_parameters_free(&p); }
};

// One output of the file: its stream, and for audio the decoder and converter to s16.
struct Output {
    // Index of the stream in the file, which can differ from the output's own index: with cover
    // art as stream 0 and music as stream 1, output 0 has stream 1.
    int stream = -1;
    WM_MEDIA_TYPE type{};
    std::unique_ptr<AVCodecContext, CodecCloser> codec;
    std::unique_ptr<SwrContext, SwrCloser> swr;
    // PCM frames (one sample for each channel) handed out since Start; both the timestamps and the
    // pacing are computed from it.
    QWORD delivered_frames = 0;
};

// The opened file: its outputs, decoders and scratch. Plain Windows Media audio is read by the
// ASF reader here, anything else by libavformat.
struct Source {
    asf::File asf;
    std::unique_ptr<AVFormatContext, FormatCloser> format;
    std::vector<Output> outputs;
    std::unique_ptr<AVFrame, FrameCloser> frame{av_frame_alloc()};
    std::unique_ptr<AVPacket, PacketCloser> packet{av_packet_alloc()};
    // The one decoded block waiting for delivery; the next decode overwrites it.
    std::vector<BYTE> pcm;
    bool draining = false;
};

// Opens the decoder for `par` and a converter from its sample format to interleaved s16 at the
// same rate, then describes that PCM in out.type. On failure `out` may be half filled, and the
// callers drop it.
bool setup_audio(const AVCodecParameters* par, Output& out) {
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (codec == nullptr) return false;
    out.codec.reset(avcodec_alloc_context3(codec));
    if (!out.codec || avcodec_parameters_to_context(out.codec.get(), par) < 0 ||
        avcodec_open2(out.codec.get(), codec, nullptr) < 0)
        return false;
    AVCodecContext* c = out.codec.get();
    if (c->sample_rate <= 0 || c->ch_layout.nb_channels <= 0) return false;
    // Mono stays mono and anything wider is mixed to stereo: 6 channels become 2, so a block is 4
    // bytes and 44100 Hz gives 176400 bytes per second.
    const int channels = c->ch_layout.nb_channels >= 2 ? 2 : 1;
    AVChannelLayout layout;
    av_channel_layout_default(&layout, channels);
    SwrContext* swr = nullptr;
    if (swr_alloc_set_opts2(&swr, &layout, AV_SAMPLE_FMT_S16, c->sample_rate, &c->ch_layout, c->sample_fmt,
                            c->sample_rate, 0, nullptr) < 0)
        return false;
    out.swr.reset(swr);
    if (swr_init(swr) < 0) return false;
    WAVEFORMATEX& f = out.type.format;
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = static_cast<WORD>(channels);
    f.nSamplesPerSec = static_cast<DWORD>(c->sample_rate);
    f.wBitsPerSample = 16;
    f.nBlockAlign = static_cast<WORD>(2 * channels);
    f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
    f.cbSize = 0;
    return true;
}

// The codec parameters of an ASF audio stream, as libavformat gives them for the same stream.
bool setup_audio(const asf::Stream& st, Output& out) {
    // Fills a temporary parameter set from the WAVEFORMATEX; the decoder context copies it, so it
    // can be freed on return.
    std::unique_ptr<AVCodecParameters, ParametersCloser> par(avcodec_parameters_alloc());
    if (!par) return false;
    const WAVEFORMATEX& f = st.format;
    par->codec_type = AVMEDIA_TYPE_AUDIO;
    par->codec_id = f.wFormatTag == asf::WAVE_FORMAT_WMAUDIO1 ? AV_CODEC_ID_WMAV1 : AV_CODEC_ID_WMAV2;
    par->codec_tag = f.wFormatTag;
    par->sample_rate = static_cast<int>(f.nSamplesPerSec);
    // The format gives a channel count but no speaker order here, so the layout carries the count
    // alone.
    par->ch_layout.order = AV_CHANNEL_ORDER_UNSPEC;
    par->ch_layout.nb_channels = f.nChannels;
    // The header counts bytes per second and FFmpeg bits: 16000 becomes 128000.
    par->bit_rate = std::int64_t(f.nAvgBytesPerSec) * 8;
    par->block_align = f.nBlockAlign;
    par->bits_per_coded_sample = f.wBitsPerSample;
    if (!st.extra.empty()) {
        // FFmpeg requires zeroed padding after the extradata, since its bit readers may read past
        // the end. The buffer comes from FFmpeg's allocator because avcodec_parameters_free
        // releases it.
        par->extradata = static_cast<uint8_t*>(av_mallocz(st.extra.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (par->extradata == nullptr) return false;
        std::copy(st.extra.begin(), st.extra.end(), par->extradata);
        par->extradata_size = static_cast<int>(st.extra.size());
    }
    return setup_audio(par.get(), out);
}

// Makes one output for each ASF stream, in the same order, so output and stream indices agree on
// this path. One audio stream that cannot be set up fails the whole file.
bool open_asf(Source& s) {
    const std::vector<asf::Stream>& streams = s.asf.Streams();
    for (size_t i = 0; i < streams.size(); ++i) {
        Output out;
        out.stream = static_cast<int>(i);
        if (streams[i].video) {
            out.type.majortype = WMMajorType::Video;
            out.type.width = streams[i].width;
            out.type.height = streams[i].height;
        } else {
            out.type.majortype = WMMajorType::Audio;
            if (!setup_audio(streams[i], out)) return false;
        }
        s.outputs.push_back(std::move(out));
    }
    return s.frame && s.packet;
}

// Opens `path` and finds its outputs; false when FFmpeg cannot parse it or an audio stream has
// no decoder.
bool open_source(const std::string& path, Source& s) {
    if (s.asf.Open(path)) return open_asf(s);
    // Drops whatever the failed ASF attempt left before libavformat takes the file over.
    s.asf = asf::File{};
    const AvFormatCalls* av = av_format();
    if (av == nullptr) return false;
    AVFormatContext* f = nullptr;
    if (av->open_input(&f, path.c_str(), nullptr, nullptr) < 0) return false;
    // Owned from here on, so the failure returns below close it.
    s.format.reset(f);
    if (av->find_stream_info(f, nullptr) < 0) return false;
    for (unsigned i = 0; i < f->nb_streams; ++i) {
        AVStream* st = f->streams[i];
        const AVMediaType kind = st->codecpar->codec_type;
        if (kind == AVMEDIA_TYPE_VIDEO && (st->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0) {
            Output out;
            out.stream = static_cast<int>(i);
            out.type.majortype = WMMajorType::Video;
            out.type.width = static_cast<DWORD>(st->codecpar->width);
            out.type.height = static_cast<DWORD>(st->codecpar->height);
            s.outputs.push_back(std::move(out));
        } else if (kind == AVMEDIA_TYPE_AUDIO) {
            Output out;
            out.stream = static_cast<int>(i);
            out.type.majortype = WMMajorType::Audio;
            if (!setup_audio(st->codecpar, out)) return false;
            s.outputs.push_back(std::move(out));
        }
    }
    return s.frame && s.packet;
}

// The next packet of the file, as av_read_frame gives it.
int read_packet(Source& s) {
    // A set format context is what marks a source as libavformat's; without one the packets come
    // from the ASF reader.
    if (s.format) return av_format()->read_frame(s.format.get(), s.packet.get());
    asf::MediaObject object;
    if (!s.asf.Next(&object)) return AVERROR_EOF;
    // The object's bytes are copied into a packet FFmpeg allocates, which brings the padding the
    // decoders need. The caller unreferences it.
    const int r = av_new_packet(s.packet.get(), static_cast<int>(object.data.size()));
    if (r < 0) return r;
    std::copy(object.data.begin(), object.data.end(), s.packet->data);
    s.packet->stream_index = object.stream;
    return 0;
}

bool readable(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    std::fclose(f);
    return true;
}

}  // namespace

// State shared by the public calls and the reader thread. The mutex covers all of it except
// `refs`, which is atomic. Only the reader thread replaces the source during playback, so it may
// decode from it without the lock.
struct IWMReader::Impl {
    enum class Run { Idle, Playing, Paused, Closing };
    enum class Step { None, Start, Stop, Close };

    std::atomic<ULONG> refs{1};
    std::mutex mutex;
    std::condition_variable wake;
    std::thread thread;
    std::string path;
    IWMReaderCallback* callback = nullptr;
    std::unique_ptr<Source> source;  // the reader thread's; outputs are read under the mutex
    bool opened = false;
    // Lets the first Start after opening use the source already parsed; a later Start has to parse
    // the file again.
    bool fresh = false;  // the source is at its beginning
    Run run = Run::Idle;
    std::vector<Step> steps;  // requests for the thread, in order
    DWORD lead = 0;
    bool lead_set = false;
    Clock::time_point started{};
    // Total length of the finished pauses since Start, taken off the wall clock when that sets the
    // pace.
    Clock::duration paused_for{};
    Clock::time_point paused_at{};

    // Must be called with the mutex released: the callback may call reader methods that lock it,
    // and it is not recursive.
    void Post(WMT_STATUS status, HRESULT result) {
        if (callback != nullptr) callback->OnStatus(status, result);
    }

    void ThreadMain();
    bool ServeSteps(std::unique_lock<std::mutex>& lock);
    void Playback(std::unique_lock<std::mutex>& lock);
    bool Reopen();
    // Decodes until one PCM sample is ready (output index), or EOF (-1) or error (-2).
    int DecodeNext(std::unique_lock<std::mutex>& lock);
    int Drain(Output& out, int index);
    bool Paced(std::unique_lock<std::mutex>& lock);
};

bool IWMReader::Impl::Reopen() {
    auto s = std::make_unique<Source>();
    if (!open_source(path, *s)) return false;
    source = std::move(s);
    fresh = true;
    return true;
}

void IWMReader::Impl::ThreadMain() {
    // Open holds the mutex while it stores the thread object. Taking it once here delays the first
    // callback until that is done, so a Close from within a callback finds the right thread id.
    std::unique_lock lock(mutex);
    lock.unlock();
    auto s = std::make_unique<Source>();
    const bool ok = open_source(path, *s);
    lock.lock();
    // On failure `opened` stays false: requests are refused, but the thread still waits for the
    // Close that ends it.
    if (ok) {
        source = std::move(s);
        fresh = true;
        opened = true;
    }
    lock.unlock();
    Post(WMT_OPENED, ok ? S_OK : NS_E_INVALID_DATA);
    lock.lock();
    for (;;) {
        wake.wait(lock, [&] { return !steps.empty(); });
        if (!ServeSteps(lock)) break;
        if (run == Run::Playing || run == Run::Paused) Playback(lock);
        if (run == Run::Closing) break;
    }
    source.reset();
    lock.unlock();
    Post(WMT_CLOSED, S_OK);
}

// Serves the queued requests; false once Close is among them.
bool IWMReader::Impl::ServeSteps(std::unique_lock<std::mutex>& lock) {
    // Expects the lock held and returns with it held, though it is released around callbacks and
    // parsing. Requests that arrive in those gaps are appended and served by the same loop.
    while (!steps.empty()) {
        const Step step = steps.front();
        // Removed before the lock is released, since other threads may append to the vector
        // meanwhile.
        steps.erase(steps.begin());
        if (step == Step::Close) {
            run = Run::Closing;
            return false;
        }
        if (step == Step::Stop) {
            run = Run::Idle;
            lock.unlock();
            Post(WMT_STOPPED, S_OK);
            lock.lock();
        } else if (step == Step::Start) {
            bool ok = true;
            // Playing has used the source up, so going back to the beginning means opening the
            // file anew. The old source stays in place until the new one is ready, and also if
            // parsing fails, so `source` is not null below.
            if (!fresh) {
                lock.unlock();
                auto s = std::make_unique<Source>();
                ok = open_source(path, *s);
                lock.lock();
                if (ok) source = std::move(s);
            }
            fresh = false;
            for (Output& o : source->outputs) o.delivered_frames = 0;
            started = Clock::now();
            paused_for = {};
            run = ok ? Run::Playing : Run::Idle;
            if (!ok) {
                lock.unlock();
                Post(WMT_ERROR, NS_E_INVALID_DATA);
                lock.lock();
            }
        }
    }
    return true;
}

// Pulls frames from one decoder until the converter yields PCM into s.pcm. Returns `index` for a
// block ready, -1 when the decoder wants another packet or has ended, and -2 on an error.
int IWMReader::Impl::Drain(Output& out, int index) {
    Source& s = *source;
    AVCodecContext* c = out.codec.get();
    for (;;) {
        const int r = avcodec_receive_frame(c, s.frame.get());
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return -1;
        if (r < 0) return -2;
        // An upper bound that includes samples the converter still holds; the buffer is cut to the
        // real count after the conversion.
        const int room = swr_get_out_samples(out.swr.get(), s.frame->nb_samples);
        const int block = out.type.format.nBlockAlign;
        if (room <= 0) continue;
        s.pcm.resize(static_cast<size_t>(room) * block);
        uint8_t* target = s.pcm.data();
        const int got = swr_convert(out.swr.get(), &target, room, const_cast<const uint8_t**>(s.frame->extended_data),
                                    s.frame->nb_samples);
        av_frame_unref(s.frame.get());
        if (got < 0) return -2;
        // The converter may keep all its input for now; the next frame pushes it out.
        if (got == 0) continue;
        s.pcm.resize(static_cast<size_t>(got) * block);
        return index;
    }
}

// Runs without the mutex and returns after one block, so the caller can look at requests and pace
// between blocks. Every decoder is drained before the next packet is read: one that still held
// frames could refuse the packet, and that refusal would count as an error.
int IWMReader::Impl::DecodeNext(std::unique_lock<std::mutex>& lock) {
    Source& s = *source;
    // Frames left in a decoder from the last packet come first.
    for (size_t i = 0; i < s.outputs.size(); ++i) {
        Output& o = s.outputs[i];
        if (!o.codec) continue;
        const int r = Drain(o, static_cast<int>(i));
        if (r != -1) return r;
    }
    if (s.draining) {
        // The resamplers' tails, then the end.
        for (size_t i = 0; i < s.outputs.size(); ++i) {
            Output& o = s.outputs[i];
            if (!o.swr) continue;
            const int room = swr_get_out_samples(o.swr.get(), 0);
            if (room <= 0) continue;
            s.pcm.resize(static_cast<size_t>(room) * o.type.format.nBlockAlign);
            uint8_t* target = s.pcm.data();
            // A null input flushes what the converter holds back. Each call returns one output's
            // tail, and the end is reported once none has any left.
            const int got = swr_convert(o.swr.get(), &target, room, nullptr, 0);
            if (got > 0) {
                s.pcm.resize(static_cast<size_t>(got) * o.type.format.nBlockAlign);
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    for (;;) {
        const int r = read_packet(s);
        if (r < 0) {
            // A null packet tells a decoder to give out its last frames. The recursion goes one
            // level deep, because with `draining` set the call returns before it reaches this
            // loop. A read error takes the same path as the end of the file.
            s.draining = true;
            for (Output& o : s.outputs)
                if (o.codec) avcodec_send_packet(o.codec.get(), nullptr);
            return DecodeNext(lock);
        }
        for (size_t i = 0; i < s.outputs.size(); ++i) {
            Output& o = s.outputs[i];
            // Packets of video and other streams without a decoder match nothing here and are
            // dropped below the loop.
            if (o.stream != s.packet->stream_index || !o.codec) continue;
            const int sent = avcodec_send_packet(o.codec.get(), s.packet.get());
            av_packet_unref(s.packet.get());
            // A damaged packet is skipped as the decoder asks; anything else ends the file.
            if (sent < 0 && sent != AVERROR_INVALIDDATA) return -2;
            const int got = Drain(o, static_cast<int>(i));
            if (got != -1) return got;
            break;
        }
        av_packet_unref(s.packet.get());
    }
}

// Waits while output 0 is a lead or more ahead of the consumer; false when a request came.
bool IWMReader::Impl::Paced(std::unique_lock<std::mutex>& lock) {
    // The first output with a decoder sets the pace for all; a file without audio is not held
    // back.
    const Output* first = nullptr;
    for (const Output& o : source->outputs)
        if (o.codec) {
            first = &o;
            break;
        }
    if (first == nullptr) return true;
    const WAVEFORMATEX& f = first->type.format;
    const DWORD ahead = lead_set ? lead : f.nAvgBytesPerSec;
    for (;;) {
        // Checked before each wait, so a queued Start, Stop or Close cuts the pacing short, also
        // while paused.
        if (!steps.empty()) return false;
        if (run == Run::Playing) {
            const QWORD delivered = first->delivered_frames * f.nBlockAlign;
            QWORD consumed = 0;
            // The consumer's answer may need its own locks or this reader's, so it is asked
            // without the mutex.
            lock.unlock();
            const bool told = callback != nullptr && callback->ConsumedBytes(&consumed);
            lock.lock();
            if (!told) {
                const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started - paused_for);
                // Rounded down to whole blocks: 333 ms of 44100 Hz stereo is 58741 bytes, which
                // becomes 58740.
                consumed = static_cast<QWORD>(ms.count()) * f.nAvgBytesPerSec / 1000 / f.nBlockAlign * f.nBlockAlign;
            }
            // The test comes before the decode, so the output can pass the lead by up to one
            // block.
            if (delivered < consumed + ahead) return true;
            // The consumer uses the output in real time: sleep until it has used the excess.
            const QWORD excess = delivered + 1 - (consumed + ahead);
            // With 200000 bytes delivered, 20000 consumed and a lead of 176400, the excess is 3601
            // bytes, a sleep of 20 ms at 176400 bytes per second. Very small and very large
            // results are held to the bounds.
            const auto ms = std::chrono::milliseconds(
                std::clamp<QWORD>(excess * 1000 / std::max<DWORD>(1, f.nAvgBytesPerSec), kPaceMinMs, kPaceMaxMs));
            wake.wait_for(lock, ms);
            continue;
        }
        // Paused: Resume or a request wakes the thread at once, and the timeout only makes it look
        // again.
        wake.wait_for(lock, std::chrono::milliseconds(kPaceMaxMs));
    }
}

// Entered and left with the lock held. It runs until a request stops or closes the reader, or the
// source ends or fails; a Start served meanwhile replaces the source and playback goes on with it.
void IWMReader::Impl::Playback(std::unique_lock<std::mutex>& lock) {
    source->draining = false;
    for (;;) {
        if (!Paced(lock)) {
            // Pause and Resume change the run state; other requests end the playback.
            if (!ServeSteps(lock) || run == Run::Idle) return;
            continue;
        }
        lock.unlock();
        const int index = DecodeNext(lock);
        lock.lock();
        if (index < 0) {
            // Set before the status goes out, so a callback already finds the reader idle and can
            // queue a new Start.
            run = Run::Idle;
            lock.unlock();
            Post(index == -1 ? WMT_EOF : WMT_ERROR, index == -1 ? S_OK : NS_E_INVALID_DATA);
            lock.lock();
            return;
        }
        Output& o = source->outputs[static_cast<size_t>(index)];
        const DWORD rate = o.type.format.nSamplesPerSec;
        const QWORD frames = source->pcm.size() / o.type.format.nBlockAlign;
        // Taken before the count grows, so it is the block's start: 22050 frames at 44100 Hz give
        // 5000000, half a second.
        const QWORD time = o.delivered_frames * 10000000 / rate;
        o.delivered_frames += frames;
        lock.unlock();
        if (callback != nullptr)
            callback->OnSample(static_cast<DWORD>(index), time, frames * 10000000 / rate, 0, source->pcm.data(),
                               static_cast<DWORD>(source->pcm.size()));
        lock.lock();
    }
}

IWMReader::IWMReader() : m_impl(new Impl) {}

IWMReader::~IWMReader() {
    // Ends a thread still running; on a reader with none, the refusal is ignored.
    Close();
    delete m_impl;
}

ULONG IWMReader::AddRef() { return ++m_impl->refs; }

ULONG IWMReader::Release() {
    // Kept in a local because the object, and the counter with it, is gone after the delete.
    const ULONG left = --m_impl->refs;
    if (left == 0) delete this;
    return left;
}

HRESULT IWMReader::Open(const char* path, IWMReaderCallback* callback, void* context) {
    Impl& m = *m_impl;
    if (path == nullptr || callback == nullptr) return E_INVALIDARG;
    std::lock_guard lock(m.mutex);
    // One file at a time: the thread lives on after EOF, Stop or a failed parse, so Close has to
    // come before another Open.
    if (m.thread.joinable()) return NS_E_INVALID_REQUEST;
    if (!readable(path)) return NS_E_FILE_NOT_FOUND;
    if (std::getenv("TRK_TRACE") == nullptr) av_log_set_level(AV_LOG_QUIET);
    m.path = path;
    m.callback = callback;
    m.steps.clear();
    m.run = Impl::Run::Idle;
    // The new thread blocks on the mutex until this function returns.
    m.thread = std::thread([&m] { m.ThreadMain(); });
    return S_OK;
}

HRESULT IWMReader::GetOutputCount(DWORD* count) {
    std::lock_guard lock(m_impl->mutex);
    if (count == nullptr) return E_INVALIDARG;
    // Refused until parsing has succeeded, and again once the thread has dropped the source on
    // closing.
    if (!m_impl->opened || !m_impl->source) return NS_E_INVALID_REQUEST;
    *count = static_cast<DWORD>(m_impl->source->outputs.size());
    return S_OK;
}

HRESULT IWMReader::GetOutputType(DWORD output, WM_MEDIA_TYPE* type) {
    std::lock_guard lock(m_impl->mutex);
    if (type == nullptr) return E_INVALIDARG;
    if (!m_impl->opened || !m_impl->source) return NS_E_INVALID_REQUEST;
    if (output >= m_impl->source->outputs.size()) return E_INVALIDARG;
    *type = m_impl->source->outputs[output].type;
    return S_OK;
}

namespace {
// Only queues the step; S_OK means accepted, and the outcome arrives through the callback. Refused
// before a successful open and once closing has begun.
HRESULT request(IWMReader::Impl& m, IWMReader::Impl::Step step) {
    std::lock_guard lock(m.mutex);
    if (!m.opened || m.run == IWMReader::Impl::Run::Closing) return NS_E_INVALID_REQUEST;
    m.steps.push_back(step);
    m.wake.notify_all();
    return S_OK;
}
}  // namespace

HRESULT IWMReader::Start(QWORD start, QWORD duration, float rate, void* context) {
    if (start != 0 || duration != 0 || rate != 1.0f) return E_INVALIDARG;
    return request(*m_impl, Impl::Step::Start);
}

HRESULT IWMReader::Pause() {
    Impl& m = *m_impl;
    std::lock_guard lock(m.mutex);
    // The state turns to Playing when the thread serves Start, not when Start returns, so a Pause
    // before that is refused.
    if (m.run != Impl::Run::Playing) return NS_E_INVALID_REQUEST;
    m.run = Impl::Run::Paused;
    m.paused_at = Clock::now();
    m.wake.notify_all();
    return S_OK;
}

HRESULT IWMReader::Resume() {
    Impl& m = *m_impl;
    std::lock_guard lock(m.mutex);
    if (m.run != Impl::Run::Paused) return NS_E_INVALID_REQUEST;
    // Moves the wall clock's zero point on by the pause: after 10 s with 3 s paused, the pace
    // counts 7 s.
    m.paused_for += Clock::now() - m.paused_at;
    m.run = Impl::Run::Playing;
    m.wake.notify_all();
    return S_OK;
}

HRESULT IWMReader::Stop() { return request(*m_impl, Impl::Step::Stop); }

HRESULT IWMReader::Close() {
    Impl& m = *m_impl;
    {
        std::lock_guard lock(m.mutex);
        if (!m.thread.joinable()) return NS_E_INVALID_REQUEST;
        // Queued directly and not through request(), because a reader whose file failed to parse
        // must still be closable.
        m.steps.push_back(Impl::Step::Close);
        m.wake.notify_all();
    }
    // Called from a callback, this is the reader thread itself, which cannot join itself. It is
    // detached and posts CLOSED later, after this call has returned.
    if (m.thread.get_id() == std::this_thread::get_id()) {
        m.thread.detach();
        return S_OK;
    }
    // The mutex is free here, as the thread needs it to serve the step. CLOSED has been posted by
    // the time the join returns.
    m.thread.join();
    std::lock_guard lock(m.mutex);
    m.opened = false;
    m.source.reset();
    return S_OK;
}

HRESULT IWMReader::SetLead(DWORD bytes) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->lead = bytes;
    m_impl->lead_set = true;
    // Wakes a pacing wait so the new lead counts at once.
    m_impl->wake.notify_all();
    return S_OK;
}

HRESULT WMCreateReader(void* certificate, DWORD rights, IWMReader** out) {
    if (out == nullptr) return E_INVALIDARG;
    *out = new (std::nothrow) IWMReader;
    // The new reader holds one reference, which the caller gives back with Release.
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

bool wma_decoder_available() { return avcodec_find_decoder(AV_CODEC_ID_WMAV2) != nullptr; }

}  // namespace pf
