/*
 * Plays a movie file on a worker thread that reads and decodes packets, writes the sound into a
 * looping DirectSound buffer and shows each picture once the clock reaches its time. With sound
 * the clock is the number of bytes played, otherwise it is a steady clock less the pauses. Play
 * opens everything on the caller's thread and then starts the worker; the other calls share its
 * state under one mutex and wake it when a flag changes. Callbacks run on the worker without the
 * lock, so they must not call Play or Stop, which join that thread.
 */
#include "platform/movie/movie_player.h"

#include "platform/codec/av_format.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace pf::movie {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int RATE = 44100;
constexpr int BYTES_PER_FRAME = 4;  // 16-bit stereo
// 44100 * 4 = 176400 bytes a second, the factor between sound bytes and clock time; the sound
// buffer is half of that, 88200 bytes.
constexpr int BYTES_PER_SECOND = RATE * BYTES_PER_FRAME;
constexpr DWORD SOUND_BUFFER_BYTES = BYTES_PER_SECOND / 2;  // half a second, looping
constexpr DWORD STREAM_FLAGS = 0x181E0;
constexpr std::size_t MAX_QUEUED_FRAMES = 6;   // ahead of the clock, when the sound has enough
constexpr std::size_t MAX_DECODED_FRAMES = 96; // while the sound still waits for data (interleaving)
constexpr std::size_t MAX_PENDING_PCM = BYTES_PER_SECOND;  // a second ahead at most
constexpr int MAX_DECODE_ERRORS = 64;                      // in a row, before the movie fails
constexpr auto MAX_WAIT = std::chrono::milliseconds(10);   // the sound buffer's refill interval


// The format and scaler closers go through the table from av_format(), which Open has found to be
// non-null before either object can exist.
struct FormatCloser { void operator()(AVFormatContext* f) const { av_format()->close_input(&f); } };
struct CodecCloser { void operator()(AVCodecContext* c) const { avcodec_free_context(&c); } };
struct SwsCloser { void operator()(SwsContext* s) const { av_format()->sws_free_context(s); } };
struct SwrCloser { void operator()(SwrContext* s) const { swr_free(&s); } };
struct PacketCloser { void operator()(AVPacket* p) const { av_packet_free(&p); } };
struct AvFrameCloser { void operator()(AVFrame* f) const { av_frame_free(&f); } };
struct Frame {
    std::int64_t ms = 0;
    std::unique_ptr<AVFrame, AvFrameCloser> picture;  // as decoded; scaled when shown
};

// A looping buffer plays on until it is stopped, and Release only gives up this reference, so Stop
// comes first.
struct BufferCloser {
    void operator()(IDirectSoundBuffer* b) const {
        b->Stop();
        b->Release();
    }
};

// Returns null on any failure, and Open then treats the stream as absent. The context is owned
// from its allocation, so early returns free it.
std::unique_ptr<AVCodecContext, CodecCloser> open_decoder(AVFormatContext* fmt, int index) {
    const AVCodecParameters* par = fmt->streams[index]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec) return nullptr;
    std::unique_ptr<AVCodecContext, CodecCloser> ctx(avcodec_alloc_context3(codec));
    if (!ctx || avcodec_parameters_to_context(ctx.get(), par) < 0) return nullptr;
    // Gives the decoder the unit of the packet timestamps, which the parameters copied above do
    // not carry.
    ctx->pkt_timebase = fmt->streams[index]->time_base;
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0) return nullptr;
    return ctx;
}

}  // namespace

// All that one movie needs. Each Play builds a new one, so no queue, counter or clock has to be
// reset between movies.
struct Player::State {
    // Set up by Play, then owned by the worker until Stop joins it.
    std::unique_ptr<AVFormatContext, FormatCloser> fmt;
    std::unique_ptr<AVCodecContext, CodecCloser> video, audio;
    std::unique_ptr<SwsContext, SwsCloser> sws;
    std::unique_ptr<SwrContext, SwrCloser> swr;
    std::unique_ptr<AVPacket, PacketCloser> packet;
    std::unique_ptr<AVFrame, AvFrameCloser> decoded;
    std::unique_ptr<IDirectSoundBuffer, BufferCloser> sound;
    // An index stays -1 while its stream is unused, which no packet's stream index matches.
    int video_index = -1, audio_index = -1;
    std::int64_t start_us = 0;  // the stream's start time
    std::int64_t length_ms = 0;
    Callbacks callbacks;
    std::deque<Frame> frames;
    std::vector<std::uint8_t> pcm;  // converted sound not yet written
    std::size_t pcm_read = 0;
    // Running totals that do not wrap with the buffer; write_pos and last_play are the offsets
    // inside it. ClockMs keeps played from passing written.
    std::uint64_t written = 0, played = 0;  // sound bytes written to and played from the buffer
    std::uint64_t sound_end = 0;            // bytes of real sound, once the stream has ended
    DWORD write_pos = 0, last_play = 0;
    bool eof = false, failed = false;
    int errors = 0;
    Clock::time_point wall_start{};
    // The sum of all finished pauses, taken off the wall clock.
    Clock::duration wall_paused{};
    Clock::time_point paused_at{};

    std::thread worker;
    mutable std::mutex mutex;  // guards everything below and the clock fields above
    std::condition_variable wake;
    bool quit = false, paused = false, playing = false, finished = false;
    std::deque<long> events;
    // Starts as opaque black and never changes size, so the pointer given to the frame callback
    // stays valid until Stop.
    std::vector<std::uint32_t> latest = std::vector<std::uint32_t>(FRAME_WIDTH * FRAME_HEIGHT, 0xFF000000u);
    // Counts every picture taken off the queue, also those skipped because a later one was due; 0
    // means none yet.
    std::uint64_t serial = 0;
    // Atomic, so Position can read it without the lock.
    std::atomic<std::int64_t> position{0};

    bool Open(const char* path, IDirectSound8* device);
    bool OpenSound(IDirectSound8* device);
    void Run();
    std::int64_t ClockMs();
    bool Demux();
    // More packets are wanted: too few pictures ahead, or too little sound for the buffer.
    bool NeedsData() const {
        const std::size_t pending = pcm.size() - pcm_read;
        // These caps win over any need, so a file with badly interleaved streams cannot fill the
        // memory.
        if (frames.size() >= MAX_DECODED_FRAMES || pending >= MAX_PENDING_PCM) return false;
        // With 10 pictures and 50000 bytes of sound waiting, reading goes on because 50000 is less
        // than 88200; without sound 6 pictures are enough.
        return frames.size() < MAX_QUEUED_FRAMES || (sound && pending < SOUND_BUFFER_BYTES);
    }
    void DecodeVideo();
    void DecodeAudio();
    void FillSound();
    void Show(AVFrame* f);
    void Finish(long code);
};

// Runs before the worker exists and so takes no lock. On false the state may be half filled; Play
// drops it and the owning pointers free what was opened.
bool Player::State::Open(const char* path, IDirectSound8* device) {
    const AvFormatCalls* av = av_format();
    if (av == nullptr) return false;
    AVFormatContext* raw = nullptr;
    if (av->open_input(&raw, path, nullptr, nullptr) < 0) return false;
    fmt.reset(raw);
    if (av->find_stream_info(fmt.get(), nullptr) < 0) return false;
    const int v = av->find_best_stream(fmt.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    // The index is set only when the decoder opens, so a file with an unusable video stream can
    // still play its sound.
    if (v >= 0 && (video = open_decoder(fmt.get(), v))) video_index = v;
    const int a = av->find_best_stream(fmt.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (a >= 0 && (audio = open_decoder(fmt.get(), a))) audio_index = a;
    if (video_index < 0 && audio_index < 0) return false;
    // FFmpeg gives start time and duration in microseconds, or a marker when unknown, which
    // becomes 0 here. A duration of 5000000 gives 5000 ms.
    start_us = fmt->start_time == AV_NOPTS_VALUE ? 0 : fmt->start_time;
    length_ms = fmt->duration == AV_NOPTS_VALUE ? 0 : fmt->duration / 1000;
    packet.reset(av_packet_alloc());
    decoded.reset(av_frame_alloc());
    if (!packet || !decoded) return false;
    if (audio_index >= 0 && !OpenSound(device)) {
        audio.reset();  // the picture plays without its sound
        audio_index = -1;
    }
    return true;
}

// Sets up the conversion of any source format to 16-bit stereo at 44100 Hz, and a buffer of that
// format. Needs the audio decoder opened first, as it reads its layout, format and rate.
bool Player::State::OpenSound(IDirectSound8* device) {
    if (!device) return false;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    SwrContext* s = nullptr;
    if (swr_alloc_set_opts2(&s, &stereo, AV_SAMPLE_FMT_S16, RATE, &audio->ch_layout, audio->sample_fmt,
                            audio->sample_rate, 0, nullptr) < 0)
        return false;
    swr.reset(s);
    if (swr_init(swr.get()) < 0) return false;
    WAVEFORMATEX wf{};
    wf.wFormatTag = WAVE_FORMAT_PCM;
    wf.nChannels = 2;
    wf.nSamplesPerSec = RATE;
    wf.wBitsPerSample = 16;
    wf.nBlockAlign = BYTES_PER_FRAME;
    wf.nAvgBytesPerSec = BYTES_PER_SECOND;
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = STREAM_FLAGS;
    desc.dwBufferBytes = SOUND_BUFFER_BYTES;
    desc.lpwfxFormat = &wf;
    IDirectSoundBuffer* b = nullptr;
    if (device->CreateSoundBuffer(&desc, &b, nullptr) != DS_OK || !b) return false;
    sound.reset(b);
    return true;
}

// Updates the sound counters as well as returning the time, so only the worker calls it, with the
// lock held. If the position can't be read, the time stands still.
std::int64_t Player::State::ClockMs() {
    if (sound) {
        DWORD play = 0, write = 0;
        if (sound->GetCurrentPosition(&play, &write) == DS_OK) {
            // The distance moved round the ring: from 80000 to 5000 is (5000 + 88200 - 80000) %
            // 88200 = 13200 bytes, about 74 ms. A full lap between two calls would go unseen, so
            // they must come less than half a second apart.
            played += (play + SOUND_BUFFER_BYTES - last_play) % SOUND_BUFFER_BYTES;
            last_play = play;
            if (played > written) {
                // Ran dry: the clock waits for the sound, which goes on from where the buffer is.
                played = written;
                // Rounded down to a whole stereo frame so that left and right stay in step: 1003
                // becomes 1000.
                write_pos = play - play % BYTES_PER_FRAME;
            }
        }
        const std::uint64_t heard = std::min(played, written);
        return std::int64_t(heard * 1000 / BYTES_PER_SECOND);
    }
    // While paused the time is frozen at the start of the pause, which is not in wall_paused until
    // Resume adds it.
    const Clock::time_point now = paused ? paused_at : Clock::now();
    return std::chrono::duration_cast<std::chrono::milliseconds>(now - wall_start - wall_paused).count();
}

// Reads one packet and decodes it. False at the end of the stream or on a read error.
bool Player::State::Demux() {
    const int r = av_format()->read_frame(fmt.get(), packet.get());
    if (r < 0) {
        if (r != AVERROR_EOF) failed = true;
        // A null packet tells a decoder that no more input comes. It then gives out the pictures
        // and sound it held back, which would otherwise be lost from the end of the movie.
        if (video) avcodec_send_packet(video.get(), nullptr);
        if (audio) avcodec_send_packet(audio.get(), nullptr);
        if (video) DecodeVideo();
        if (audio) DecodeAudio();
        return false;
    }
    // Packets of other streams, such as subtitles, get no decoder and are just released below.
    AVCodecContext* ctx = packet->stream_index == video_index ? video.get()
                          : packet->stream_index == audio_index ? audio.get() : nullptr;
    if (ctx) {
        // A packet that is accepted resets the count, so scattered damage is tolerated and only
        // the 65th refusal in a row fails the movie.
        if (avcodec_send_packet(ctx, packet.get()) < 0)
            ++errors;
        else
            errors = 0;
        // Taking out all output after each packet keeps the decoder ready to accept the next one.
        if (ctx == video.get()) DecodeVideo(); else DecodeAudio();
    }
    av_packet_unref(packet.get());
    if (errors > MAX_DECODE_ERRORS) {
        failed = true;
        return false;
    }
    return true;
}

void Player::State::DecodeVideo() {
    while (avcodec_receive_frame(video.get(), decoded.get()) == 0) {
        AVFrame* f = decoded.get();
        Frame out;
        out.picture.reset(av_frame_alloc());
        if (!out.picture) {
            av_frame_unref(f);
            continue;
        }
        // Moves the picture's buffers without copying the pixels and leaves decoded empty for the
        // next receive.
        av_frame_move_ref(out.picture.get(), f);
        f = out.picture.get();
        const std::int64_t pts = f->best_effort_timestamp;
        const AVRational tb = fmt->streams[video_index]->time_base;
        // Times count from the start of the stream: pts 90 at 1/30 s is 3000 ms, less a start of
        // 500 ms gives 2500. A picture without a timestamp takes that of the last one queued, or 0
        // when the queue is empty and so is due at once.
        out.ms = pts == AV_NOPTS_VALUE ? (frames.empty() ? 0 : frames.back().ms)
                                       : av_rescale_q(pts, tb, AVRational{1, 1000}) - start_us / 1000;
        frames.push_back(std::move(out));
    }
}

void Player::State::DecodeAudio() {
    while (avcodec_receive_frame(audio.get(), decoded.get()) == 0) {
        AVFrame* f = decoded.get();
        if (swr) {
            // An upper bound that includes samples still held in the resampler; the vector grows
            // by it and is cut to the real count afterwards.
            const int room = swr_get_out_samples(swr.get(), f->nb_samples);
            if (room > 0) {
                // Bytes already written to the sound buffer are dropped before appending, so the
                // vector does not grow through the whole movie.
                if (pcm_read > 0) {
                    pcm.erase(pcm.begin(), pcm.begin() + std::ptrdiff_t(pcm_read));
                    pcm_read = 0;
                }
                const std::size_t at = pcm.size();
                pcm.resize(at + std::size_t(room) * BYTES_PER_FRAME);
                // Taken after the resize, which may have moved the data.
                std::uint8_t* out = pcm.data() + at;
                const int n = swr_convert(swr.get(), &out, room, const_cast<const std::uint8_t**>(f->extended_data),
                                          f->nb_samples);
                // With room for 1100 frames and 1024 converted, 4096 of the 4400 added bytes stay.
                // An error gives a negative n and adds nothing.
                pcm.resize(at + std::size_t(std::max(n, 0)) * BYTES_PER_FRAME);
            }
        }
        av_frame_unref(f);
    }
}

// Writes queued sound (silence after the end) into the part of the buffer already played.
void Player::State::FillSound() {
    // With 100000 bytes written and 60000 played, 40000 are still to be heard and 88200 - 40000 =
    // 48200 may be overwritten.
    const std::uint64_t ahead = written - std::min(played, written);
    DWORD room = SOUND_BUFFER_BYTES - DWORD(std::min<std::uint64_t>(ahead, SOUND_BUFFER_BYTES));
    room -= room % BYTES_PER_FRAME;
    while (room > 0) {
        const std::size_t have = pcm.size() - pcm_read;
        // Before the end nothing is written when no sound is ready; if the buffer then runs dry,
        // ClockMs realigns the write position.
        if (have == 0 && !eof) break;
        // After the end all free room is filled with silence, or the looping buffer would repeat
        // old sound.
        const DWORD n = DWORD(have > 0 ? std::min<std::size_t>(have, room) : room);
        void *p1 = nullptr, *p2 = nullptr;
        DWORD b1 = 0, b2 = 0;
        // A range that passes the end of the buffer comes back in two parts: 20000 bytes at 80000
        // give 8200 there and 11800 at the start, where write_pos then stands.
        if (sound->Lock(write_pos, n, &p1, &b1, &p2, &b2, 0) != DS_OK) break;
        const std::uint8_t* src = have > 0 ? pcm.data() + pcm_read : nullptr;
        if (src) {
            std::memcpy(p1, src, b1);
            if (p2) std::memcpy(p2, src + b1, b2);
            pcm_read += n;
        } else {
            std::memset(p1, 0, b1);
            if (p2) std::memset(p2, 0, b2);
        }
        sound->Unlock(p1, b1, p2, b2);
        write_pos = (write_pos + n) % SOUND_BUFFER_BYTES;
        written += n;
        room -= n;
        // Marks where the real sound ends. The silence written later raises written but not this
        // mark.
        if (src && eof && pcm_read == pcm.size()) sound_end = written;
    }
    if (pcm_read == pcm.size()) {
        pcm.clear();
        pcm_read = 0;
    }
}

// Scales a decoded picture over the whole 640 x 480 frame (stretched, like the game picture).
void Player::State::Show(AVFrame* f) {
    const AvFormatCalls* av = av_format();
    // The call either returns the old context, if size and format still match, or frees it and
    // makes a new one. Ownership is therefore released to it first; keeping it would free the
    // context twice.
    sws.reset(av->sws_get_cached_context(sws.release(), f->width, f->height, AVPixelFormat(f->format), FRAME_WIDTH,
                                   FRAME_HEIGHT, AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr));
    // On failure the previous picture stays in latest.
    if (!sws) return;
    std::uint8_t* dst[4] = {reinterpret_cast<std::uint8_t*>(latest.data()), nullptr, nullptr, nullptr};
    int pitch[4] = {FRAME_WIDTH * 4, 0, 0, 0};
    av->sws_scale(sws.get(), f->data, f->linesize, 0, f->height, dst, pitch);
}

// Called with the lock held. The worker then sleeps until Stop sets quit, as nothing clears
// finished.
void Player::State::Finish(long code) {
    if (sound) sound->Stop();
    finished = true;
    events.push_back(code);
}

// Holds the lock except while decoding and during callbacks. Each round decodes, fills the sound
// buffer, reads the clock, shows what is due and tests for the end, in that order, as each step
// uses the results of the one before.
void Player::State::Run() {
    std::unique_lock lock(mutex);
    bool started = false;
    while (!quit) {
        // The flags are tested again after every wake-up, so a spurious one does no harm.
        if (paused || finished) {
            wake.wait(lock);
            continue;
        }
        // Decoding happens outside the lock so that Pause and the readers never wait for it.
        while (!eof && NeedsData()) {
            lock.unlock();
            const bool more = Demux();
            lock.lock();
            if (!more) {
                eof = true;
                // Counts the converted sound still waiting as well, so the movie does not end
                // before it has been written and heard.
                if (sound && sound_end == 0) sound_end = written + (pcm.size() - pcm_read);
            }
        }
        if (sound) {
            FillSound();
            // Playing starts only after the first write, so the buffer's initial content is not
            // heard. The eof case starts it for a stream that yielded no sound.
            if (!started && (written > 0 || eof)) {
                sound->Play(0, 0, DSBPLAY_LOOPING);
                started = true;
            }
        } else if (!started) {
            // Set after the first decoding, so that time does not count as movie time.
            wall_start = Clock::now();
            started = true;
        }
        const std::int64_t now = ClockMs();
        position = now;
        bool shown = false;
        AVFrame* due = nullptr;
        std::unique_ptr<AVFrame, AvFrameCloser> keep;
        // Takes every picture that is due but shows only the last. At 100 ms with pictures at 33,
        // 67, 100 and 133, three leave the queue and only the one at 100 is scaled, so a slow
        // machine skips pictures and keeps time.
        while (!frames.empty() && frames.front().ms <= now) {
            keep = std::move(frames.front().picture);
            due = keep.get();
            frames.pop_front();
            ++serial;
            shown = true;
        }
        if (due) Show(due);
        if (shown && callbacks.frame) {
            // Copied under the lock for the callback. The pixels can be read without it, as only
            // this thread writes them.
            const std::uint64_t n = serial;
            lock.unlock();
            callbacks.frame(latest.data(), n);
            lock.lock();
        }
        const bool sound_done = !sound || played >= sound_end;
        if (eof && frames.empty() && sound_done) {
            // A failed movie also plays out what was decoded before it reports the abort.
            const long code = failed ? EC_ERRORABORT : EC_COMPLETE;
            // Done before the callback, so that IsFinished is already true inside it.
            Finish(code);
            if (callbacks.event) {
                lock.unlock();
                callbacks.event(code);
                lock.lock();
            }
            continue;
        }
        auto wait = MAX_WAIT;
        // Without sound the worker wakes just when the next picture is due: at 1000 ms with a
        // picture at 1004 it waits 4 ms. With sound it keeps the fixed interval to refill the
        // buffer.
        if (!sound && !frames.empty())
            wait = std::min<std::chrono::milliseconds>(wait, std::chrono::milliseconds(frames.front().ms - now));
        if (wait.count() > 0) wake.wait_for(lock, wait);
    }
}

Player::Player() = default;

Player::~Player() { Stop(); }

// The previous movie is stopped first, even if the new one then fails to open, and in that case no
// movie is left.
bool Player::Play(const char* path, IDirectSound8* sound, Callbacks callbacks) {
    Stop();
    if (!path) return false;
    auto s = std::make_unique<State>();
    if (!s->Open(path, sound)) return false;
    s->callbacks = std::move(callbacks);
    s->playing = true;
    m = std::move(s);
    // The worker keeps a plain pointer to the state, which is valid because Stop joins it before
    // freeing the state.
    m->worker = std::thread([state = m.get()] { state->Run(); });
    return true;
}

void Player::Pause() {
    if (!m) return;
    std::lock_guard lock(m->mutex);
    // A second Pause must not move paused_at, or the time already spent paused would count as
    // playing.
    if (m->paused || m->finished) return;
    m->paused = true;
    m->paused_at = Clock::now();
    if (m->sound) m->sound->Stop();
    m->wake.notify_all();
}

void Player::Resume() {
    if (!m) return;
    std::lock_guard lock(m->mutex);
    if (!m->paused) return;
    m->paused = false;
    // After a pause of 5 s at 2 s the wall clock goes on from 2 s. The sound clock needs no such
    // correction, as its buffer stood still.
    m->wall_paused += Clock::now() - m->paused_at;
    // A finished movie must not start its buffer again, since nothing would refill or stop it.
    if (m->sound && !m->finished) m->sound->Play(0, 0, DSBPLAY_LOOPING);
    m->wake.notify_all();
}

void Player::Stop() {
    if (!m) return;
    {
        // The lock ends with this block, before the join: the worker needs the mutex to wake and
        // see quit, so joining with it held would hang.
        std::lock_guard lock(m->mutex);
        m->quit = true;
        m->wake.notify_all();
    }
    if (m->worker.joinable()) m->worker.join();
    m.reset();
}

bool Player::IsPlaying() const {
    if (!m) return false;
    std::lock_guard lock(m->mutex);
    // A paused movie still counts as playing.
    return m->playing && !m->finished;
}

bool Player::IsFinished() const {
    // With no movie loaded the answer is true, so a caller waiting for the end does not wait
    // forever.
    if (!m) return true;
    std::lock_guard lock(m->mutex);
    return m->finished;
}

bool Player::IsPaused() const {
    if (!m) return false;
    std::lock_guard lock(m->mutex);
    return m->paused;
}

// The time as of the worker's last round; it does not advance during a pause.
std::int64_t Player::Position() const { return m ? m->position.load() : 0; }

std::int64_t Player::Length() const { return m ? m->length_ms : 0; }

// Each event is handed out once, oldest first; on false the code is left untouched.
bool Player::GetEvent(long* code) {
    if (!m || !code) return false;
    std::lock_guard lock(m->mutex);
    if (m->events.empty()) return false;
    *code = m->events.front();
    m->events.pop_front();
    return true;
}

// The buffer must hold FRAME_WIDTH * FRAME_HEIGHT pixels. With null only the serial comes back, so
// a caller can check cheaply for a new picture before copying it.
std::uint64_t Player::LatestFrame(std::uint32_t* pixels) const {
    if (!m) return 0;
    std::lock_guard lock(m->mutex);
    if (pixels) std::copy(m->latest.begin(), m->latest.end(), pixels);
    return m->serial;
}

}  // namespace pf::movie
