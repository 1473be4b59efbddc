// The media reader against a plain libavcodec decode of the same 60-s WMA piece, and the CPU the
// music stream (its thread and the reader's) takes while a piece plays.
#include <benchmark/benchmark.h>

#include <ctime>
#include <sys/resource.h>
#include <thread>

#include "bench/cpu_share.h"
#include "platform/audio/output.h"
#include "platform/window/message_box.h"
#include "sound/direct_sound.h"
#include "sound/wma_stream.h"
#include "tests/support/temp_dir.h"
#include "tools/lib/asf_files.h"
#include "tools/lib/engine_sound.h"

namespace {

using trk_bench::cpu_share;

const std::string& piece() {
    static trk_test::TempDir dir;
    static const std::string path = [] {
        const std::string p = dir.file("minute.wma");
        std::string error;
        trk_tools::write_asf(p, {trk_tools::sine_samples(60.0, 441, 2, 44100), 2, 44100, 0}, error);
        return p;
    }();
    return path;
}

void BM_DecodeThroughReader(benchmark::State& state) {
    const std::string& path = piece();
    for (auto _ : state) {
        trk_tools::EngineSound sound;
        std::string error;
        if (!trk_tools::read_engine_sound(path, sound, error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(sound.pcm.data());
    }
}
BENCHMARK(BM_DecodeThroughReader)->Unit(benchmark::kMillisecond);

void BM_DecodeDirect(benchmark::State& state) {
    const std::string& path = piece();
    for (auto _ : state) {
        std::vector<i16> samples;
        int channels = 0, rate = 0;
        std::string error;
        if (!trk_tools::decode_audio_direct(path, samples, channels, rate, error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(samples.data());
    }
}
BENCHMARK(BM_DecodeDirect)->Unit(benchmark::kMillisecond);

// Plays the piece on the null output (real time); the counter is the share of one core the
// stream adds to the device's own mixing.
void BM_StreamThreadCpu(benchmark::State& state) {
    const std::string& path = piece();
    pf::set_message_box_hook([](const pf::MessageBoxCall&) { return 1; });
    pf::audio::set_output_kind(pf::audio::OutputKind::Null);
    if (!init_direct_sound(2, 44100, 16)) {
        state.SkipWithError("no sound device");
        return;
    }
    double idle = 0, playing = 0;
    for (auto _ : state) {
        idle = cpu_share(1.0);
        cDSoundWMAStream stream(262144);
        stream.Initialize();
        stream.Play(path.c_str(), 1, 0, 0);
        stream.SetFrequency(0);
        playing = cpu_share(3.0);
        stream.Stop(0);
    }
    release_direct_sound();
    pf::audio::reset_output_kind();
    state.counters["device_only_core_pct"] = idle * 100;
    state.counters["with_music_core_pct"] = playing * 100;
    state.counters["stream_core_pct"] = (playing - idle) * 100;
}
BENCHMARK(BM_StreamThreadCpu)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
