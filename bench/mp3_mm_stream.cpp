// The one-shot MP3 conversion (ACM on libmpg123) against libmpg123 reading the same 10-s file
// itself, and the CPU the multimedia-stream audio takes (its thread and the reader's) while a
// piece plays.
#include <benchmark/benchmark.h>

#include <ctime>
#include <thread>

#include "bench/cpu_share.h"
#include "platform/audio/output.h"
#include "platform/window/message_box.h"
#include "sound/direct_sound.h"
#include "sound/mm_stream.h"
#include "sound/mp3_one.h"
#include "tests/support/mp3_oracle.h"
#include "tests/support/temp_dir.h"
#include "tools/lib/asf_files.h"
#include "tools/lib/sound_files.h"

namespace {

using trk_bench::cpu_share;

// One folder for the whole process, made on first use and shared by both pieces.
trk_test::TempDir& folder() {
    static trk_test::TempDir dir;
    return dir;
}

// Written on the first call only; later calls return the same path. 441000 frames at 44100 per
// second make the 10 seconds.
const std::string& mp3_piece() {
    static const std::string path = [] {
        const std::string p = folder().file("ten.mp3");
        std::string error;
        trk_tools::write_encoded_mp3(p, trk_tools::test_signal(441000, 2, 44100), 2, 44100, 128000, error);
        return p;
    }();
    return path;
}

const std::string& wma_piece() {
    static const std::string path = [] {
        const std::string p = folder().file("minute.wma");
        std::string error;
        // Sixty seconds is far longer than the 3-second measurement, so the piece cannot run out
        // while it is being measured.
        trk_tools::write_asf(p, {trk_tools::sine_samples(60.0, 441, 2, 44100), 2, 44100, 0}, error);
        return p;
    }();
    return path;
}

void BM_Mp3OneShotConvert(benchmark::State& state) {
    // Fetched before the loop so that encoding the file is not timed.
    const std::string& path = mp3_piece();
    for (auto _ : state) {
        cDSoundMP3One one;
        // A fresh copy each time, because Convert is given a writable pointer and the cached path
        // must stay unchanged.
        std::string name = path;
        std::vector<u8> pcm;
        if (!one.Convert(nullptr, name.data(), pcm, nullptr)) state.SkipWithError("no conversion");
        benchmark::DoNotOptimize(pcm.data());
    }
}
BENCHMARK(BM_Mp3OneShotConvert)->Unit(benchmark::kMillisecond);

void BM_Mp3Libmpg123File(benchmark::State& state) {
    const std::string& path = mp3_piece();
    for (auto _ : state) {
        trk_test::DecodedSound sound;
        if (!trk_test::mpg123_decode(path, sound)) state.SkipWithError("no decode");
        benchmark::DoNotOptimize(sound.samples.data());
    }
}
BENCHMARK(BM_Mp3Libmpg123File)->Unit(benchmark::kMillisecond);

// Plays on the null output (real time); the counter is the share of one core the stream adds to
// the device's own mixing.
void BM_MMStreamCpu(benchmark::State& state) {
    const std::string& path = wma_piece();
    // Answers a message box with 1, so the run does not wait for someone to press a button.
    pf::set_message_box_hook([](const pf::MessageBoxCall&) { return 1; });
    pf::audio::set_output_kind(pf::audio::OutputKind::Null);
    if (!init_direct_sound(2, 44100, 16)) {
        state.SkipWithError("no sound device");
        return;
    }
    double idle = 0, playing = 0;
    for (auto _ : state) {
        // Measured with the device already open but no stream yet, so that the subtraction below
        // leaves the stream's own share: 0.02 idle and 0.05 playing report 3 percent.
        idle = cpu_share(1.0);
        cDSoundMMStream stream(88200);
        stream.Play(path.c_str(), 1);
        playing = cpu_share(3.0);
        stream.Stop();
    }
    // The stream is local to the loop body, so it is already destroyed when the device goes.
    release_direct_sound();
    pf::audio::reset_output_kind();
    state.counters["device_only_core_pct"] = idle * 100;
    state.counters["with_stream_core_pct"] = playing * 100;
    state.counters["stream_core_pct"] = (playing - idle) * 100;
}
// One iteration, as each takes over 4 seconds of real time and the counters keep only the last
// one's figures.
BENCHMARK(BM_MMStreamCpu)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
