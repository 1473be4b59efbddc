/*
 * Decides what drives the mixer and at what pace: SDL's callback thread, a timed thread, or the
 * caller itself. make_output picks the output from the override or, without one, the environment;
 * after that Open sets the format and Start and Pause gate the pull, which ends in Mixer::Render.
 * If SDL audio or its device cannot be had, the timed output takes over and discards the mix.
 * Three process-wide records, each under its own mutex, hold the kind override, the captured
 * samples and the output that render_output may drive.
 */
#include "platform/audio/output.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

namespace pf::audio {

namespace {

// An empty `kind` means no override, so the environment decides.
struct Choice {
    std::mutex mutex;
    std::optional<OutputKind> kind;
};

Choice& choice() {
    static Choice c;
    return c;
}

// Only an exact, lower-case match selects another kind; an unset or unknown value means Sdl.
OutputKind kind_from_environment() {
    const char* value = std::getenv("TRK_AUDIO_OUTPUT");
    if (value == nullptr) return OutputKind::Sdl;
    if (std::strcmp(value, "null") == 0) return OutputKind::Null;
    if (std::strcmp(value, "manual") == 0) return OutputKind::Manual;
    if (std::strcmp(value, "capture") == 0) return OutputKind::Capture;
    return OutputKind::Sdl;
}

// What capture outputs have consumed, for tests that check the mix in time.
struct CaptureStore {
    std::mutex mutex;
    std::vector<SHORT> samples;
};

CaptureStore& capture_store() {
    static CaptureStore s;
    return s;
}

// Both pointers are borrowed. render_output holds the mutex for its whole render, so once
// set_current_output has returned, no render_output call is still using the previous pair.
struct Current {
    std::mutex mutex;
    Output* output = nullptr;
    Mixer* mixer = nullptr;
};

Current& current() {
    static Current c;
    return c;
}

// Consumes the mix at the real rate on a thread of its own, one period at a time, sleeping to the
// next period's deadline; paused it waits without a time-out.
class RealTimeOutput final : public Output {
public:
    RealTimeOutput(std::shared_ptr<Mixer> mixer, bool capture) : m_mixer(std::move(mixer)), m_capture(capture) {
        // Started in the body, when every member Run reads has its initial value; with m_running
        // false the thread goes straight to the untimed wait.
        m_thread = std::thread([this] { Run(); });
    }
    ~RealTimeOutput() override {
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_changed.notify_all();
        // Joined with the mutex released, because Run has to take it again to see m_quit and
        // leave.
        m_thread.join();
    }

    bool Open(DWORD rate, WORD channels) override {
        std::lock_guard lock(m_mutex);
        m_rate = rate;
        m_channels = channels;
        // Opening also pauses, so a new format needs another Start before anything is consumed.
        m_running = false;
        return true;
    }
    void Start() override {
        {
            std::lock_guard lock(m_mutex);
            // Run divides by m_rate whenever m_running is set, so an output without a rate must
            // not start.
            if (m_rate == 0) return;
            m_running = true;
        }
        m_changed.notify_all();
    }
    void Pause() override {
        {
            std::lock_guard lock(m_mutex);
            m_running = false;
        }
        m_changed.notify_all();
    }
    OutputKind Kind() const override { return m_capture ? OutputKind::Capture : OutputKind::Null; }

private:
    void Run() {
        using clock = std::chrono::steady_clock;
        std::vector<SHORT> period;
        clock::time_point deadline = clock::now();
        std::unique_lock lock(m_mutex);
        while (!m_quit) {
            if (!m_running) {
                m_changed.wait(lock, [this] { return m_quit || m_running; });
                // Time spent paused must not count as lateness, so the schedule restarts from the
                // moment of waking.
                deadline = clock::now();
                continue;
            }
            const WORD channels = m_channels;
            // 64-bit arithmetic is needed, as 512 * 10^9 overflows 32 bits. At 44100 Hz a period
            // lasts 11609977 ns, about 11.6 ms.
            const auto length = std::chrono::nanoseconds(std::int64_t(kMixPeriodFrames) * 1000000000 / m_rate);
            // Rendering runs unlocked so that Start, Pause and Open need not wait for a mix; the
            // format values were copied above for that reason.
            lock.unlock();
            period.resize(std::size_t(kMixPeriodFrames) * channels);
            if (m_capture) {
                RenderAndKeep(period);
            } else {
                m_mixer->Render(period.data(), kMixPeriodFrames);
            }
            lock.lock();
            // Advancing from the previous deadline, not from now, keeps render time and late
            // wake-ups from adding up to drift.
            deadline += length;
            // After a long stall (a suspended process) keep time from now instead of catching up.
            if (clock::now() - deadline > std::chrono::milliseconds(200)) deadline = clock::now();
            m_changed.wait_until(lock, deadline, [this] { return m_quit || !m_running; });
        }
    }

    // The mix signals its position notifications while it renders, before the period is kept:
    // holding the store across both makes a reader woken by a notification see that period.
    void RenderAndKeep(std::vector<SHORT>& period) {
        CaptureStore& store = capture_store();
        // This fixes the lock order: the store first, then the mixer's mutex inside Render. Code
        // that holds the mixer's mutex must therefore not call captured_output or
        // clear_captured_output.
        std::lock_guard lock(store.mutex);
        m_mixer->Render(period.data(), kMixPeriodFrames);
        store.samples.insert(store.samples.end(), period.begin(), period.end());
    }

    std::shared_ptr<Mixer> m_mixer;
    const bool m_capture;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    DWORD m_rate = 0;
    WORD m_channels = 2;
    bool m_running = false;
    bool m_quit = false;
    std::thread m_thread;
};

// Nothing runs by itself: the caller renders through render_output.
class ManualOutput final : public Output {
public:
    bool Open(DWORD, WORD) override { return true; }
    void Start() override {}
    void Pause() override {}
    OutputKind Kind() const override { return OutputKind::Manual; }
};

// SDL2's audio device pulls the mix from its own callback thread. Without a usable device the
// output becomes a null one, so that a machine without sound plays silently.
class SdlOutput final : public Output {
public:
    explicit SdlOutput(std::shared_ptr<Mixer> mixer) : m_mixer(std::move(mixer)) {}
    ~SdlOutput() override {
        Close();
        // Balances the SDL_InitSubSystem call in make_output, after the device is closed.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    bool Open(DWORD rate, WORD channels) override {
        Close();
        // Once a device has failed to open, this output stays on the fallback and later Opens do
        // not try SDL again.
        if (m_fallback) return m_fallback->Open(rate, channels);
        SDL_AudioSpec want{};
        want.freq = static_cast<int>(rate);
        want.format = AUDIO_S16SYS;
        want.channels = static_cast<Uint8>(channels);
        want.samples = kMixPeriodFrames;
        want.callback = &SdlOutput::Callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        // No changes allowed: SDL converts to whatever the card wants, the mixer runs at `rate`.
        m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (m_device == 0) {
            std::fprintf(stderr, "audio: no output device (%s); playing silently\n", SDL_GetError());
            m_fallback = std::make_unique<RealTimeOutput>(m_mixer, false);
            return m_fallback->Open(rate, channels);
        }
        // SDL opens devices paused, so the callback cannot run before this is set; Start unpauses
        // it.
        m_channels = channels;
        return true;
    }
    void Start() override {
        if (m_fallback) return m_fallback->Start();
        if (m_device != 0) SDL_PauseAudioDevice(m_device, 0);
    }
    void Pause() override {
        if (m_fallback) return m_fallback->Pause();
        if (m_device != 0) SDL_PauseAudioDevice(m_device, 1);
    }
    OutputKind Kind() const override { return m_fallback ? OutputKind::Null : OutputKind::Sdl; }

private:
    static void Callback(void* user, Uint8* stream, int length) {
        auto* self = static_cast<SdlOutput*>(user);
        // `length` is in bytes and a sample takes two: 2048 bytes in stereo are 2048 / (2 * 2) =
        // 512 frames.
        const DWORD frames = static_cast<DWORD>(length) / (2u * self->m_channels);
        self->m_mixer->Render(reinterpret_cast<SHORT*>(stream), frames);
    }
    void Close() {
        if (m_device != 0) SDL_CloseAudioDevice(m_device);
        m_device = 0;
    }

    std::shared_ptr<Mixer> m_mixer;
    SDL_AudioDeviceID m_device = 0;
    WORD m_channels = 2;
    std::unique_ptr<Output> m_fallback;
};

}  // namespace

void set_output_kind(OutputKind kind) {
    std::lock_guard lock(choice().mutex);
    choice().kind = kind;
}

void reset_output_kind() {
    std::lock_guard lock(choice().mutex);
    choice().kind.reset();
}

OutputKind output_kind() {
    std::lock_guard lock(choice().mutex);
    return choice().kind ? *choice().kind : kind_from_environment();
}

// The kind is read once here, so a later set_output_kind affects only outputs made afterwards.
std::unique_ptr<Output> make_output(const std::shared_ptr<Mixer>& mixer) {
    switch (output_kind()) {
    case OutputKind::Manual:
        return std::make_unique<ManualOutput>();
    case OutputKind::Capture:
        return std::make_unique<RealTimeOutput>(mixer, true);
    case OutputKind::Null:
        return std::make_unique<RealTimeOutput>(mixer, false);
    case OutputKind::Sdl:
        break;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "audio: SDL audio unavailable (%s); playing silently\n", SDL_GetError());
        return std::make_unique<RealTimeOutput>(mixer, false);
    }
    return std::make_unique<SdlOutput>(mixer);
}

void set_current_output(Output* output, Mixer* mixer) {
    std::lock_guard lock(current().mutex);
    current().output = output;
    current().mixer = mixer;
}

// Returns false and leaves `out` untouched unless the current output is a manual one.
bool render_output(SHORT* out, DWORD frames) {
    std::lock_guard lock(current().mutex);
    if (current().output == nullptr || current().output->Kind() != OutputKind::Manual) return false;
    current().mixer->Render(out, frames);
    return true;
}

// Returns a copy, so the caller can inspect it while capture goes on. Samples pile up across
// periods and outputs until clear_captured_output.
std::vector<SHORT> captured_output() {
    std::lock_guard lock(capture_store().mutex);
    return capture_store().samples;
}

void clear_captured_output() {
    std::lock_guard lock(capture_store().mutex);
    capture_store().samples.clear();
}

}  // namespace pf::audio
