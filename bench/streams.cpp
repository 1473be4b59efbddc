// The two-half streams: the time one Ogg Vorbis half takes to decode (it must stay well below the
// 23 ms that half plays), and the CPU each stream takes while it plays in real time.
#include <benchmark/benchmark.h>

#include <ctime>
#include <thread>
#include <vector>

#include "bench/cpu_share.h"
#include "platform/audio/output.h"
#include "platform/window/message_box.h"
#include "sound/direct_sound.h"
#include "sound/ogg_stream.h"
#include "sound/wave_stream.h"
#include "tests/support/temp_dir.h"
#include "tools/lib/file_io.h"
#include "tools/lib/sound_files.h"

namespace {

using trk_bench::cpu_share;

struct Pieces {
    trk_test::TempDir dir;
    std::string wav, ogg;
    Pieces() {
        const std::vector<i16> samples = trk_tools::test_signal(20 * 44100, 2, 44100);
        wav = dir.file("piece.wav");
        ogg = dir.file("piece.ogg");
        const std::vector<u8> w = trk_tools::make_pcm_wav(trk_tools::pcm16_bytes(samples), 2, 44100, 16);
        const std::vector<u8> o = trk_tools::encode_ogg_vorbis(samples, 2, 44100);
        trk_tools::write_file(wav, w.data(), w.size());
        trk_tools::write_file(ogg, o.data(), o.size());
    }
};

const Pieces& pieces() {
    static Pieces p;
    return p;
}

bool start_device(benchmark::State& state, pf::audio::OutputKind kind) {
    pf::set_message_box_hook([](const pf::MessageBoxCall&) { return 1; });
    pf::audio::set_output_kind(kind);
    if (init_direct_sound(2, 44100, 16)) return true;
    state.SkipWithError("no sound device");
    return false;
}

// Opens the piece and waits until the stream's thread has filled its first half; it then waits
// for a notification that never comes, since nothing renders the manual output.
bool open_idle(cDSoundOggStream& stream) {
    if (!stream.Open(0, pieces().ogg.c_str(), 0)) return false;
    while (stream.Refills() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

// Decodes half after half on the caller's thread.
void BM_OggDecodeHalf(benchmark::State& state) {
    if (!start_device(state, pf::audio::OutputKind::Manual)) return;
    std::vector<u8> half(OGG_STREAM_HALF);
    {
        cDSoundOggStream stream;
        if (!open_idle(stream)) state.SkipWithError("cannot open");
        for (auto _ : state) {
            if (stream.Decode(half.data(), OGG_STREAM_HALF) < static_cast<i32>(OGG_STREAM_HALF)) {
                state.PauseTiming();
                open_idle(stream);
                state.ResumeTiming();
            }
            benchmark::DoNotOptimize(half.data());
        }
    }
    release_direct_sound();
}
BENCHMARK(BM_OggDecodeHalf)->Unit(benchmark::kMicrosecond);

// Plays for 2 s on the null output (real time); the counter is the share of one core the stream
// adds to the device's own mixing. Argument 0: the WAV stream (halves of 64 KB), 1: Ogg Vorbis.
void BM_StreamCpu(benchmark::State& state) {
    if (!start_device(state, pf::audio::OutputKind::Null)) return;
    double idle = 0, playing = 0;
    for (auto _ : state) {
        idle = cpu_share(1.0);
        if (state.range(0) == 0) {
            cDSoundWaveStream stream(65536);
            stream.Play(&cDSoundWaveStream::StreamRoutine, pieces().wav.c_str());
            playing = cpu_share(2.0);
        } else {
            cDSoundOggStream stream;
            stream.Open(0, pieces().ogg.c_str(), 1);
            playing = cpu_share(2.0);
        }
    }
    state.counters["stream_share_of_core"] = playing - idle;
    release_direct_sound();
    pf::audio::reset_output_kind();
}
BENCHMARK(BM_StreamCpu)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
