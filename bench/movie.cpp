// Movies played one after another through the movie state machine and the FFmpeg player, with
// sound on the null output (which consumes the mix at the real rate): the heap in use (every
// arena) and the resident size after the first play and after the twentieth. A player, a frame
// (1.2 MB) or a sound buffer (98 KB) left behind per play would show as growth.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "app/engine_subsystems.h"
#include "app/movie.h"
#include "core/env_config.h"
#include "platform/audio/dsound.h"
#include "platform/audio/output.h"
#include "platform/os/clock.h"
#include "sound/direct_sound.h"
#include "tests/support/movie_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

double heap_in_use_kb() { return double(mallinfo2().uordblks) / 1024.0; }

double resident_kb() {
    long pages = 0, resident = 0;
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr) return 0;
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / 1024.0;
}

// One movie from the request to the state machine's return to idle, a UI frame every 10 ms.
void play_once() {
    request_movie(1);
    while (get_movie_state() != 0) {
        update_movie();
        pf::Sleep(10);
    }
}

void BM_MovieTwentyPlays(benchmark::State& state) {
    pf::audio::set_output_kind(pf::audio::OutputKind::Null);
    pf::IDirectSound8* device = nullptr;
    pf::IDirectSoundBuffer* primary = nullptr;
    pf::DirectSoundCreate8(nullptr, &device, nullptr);
    pf::DSBUFFERDESC desc{};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = pf::DSBCAPS_PRIMARYBUFFER;
    device->CreateSoundBuffer(&desc, &primary, nullptr);
    pf::WAVEFORMATEX wf{pf::WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    primary->SetFormat(&wf);
    primary->Play(0, 0, pf::DSBPLAY_LOOPING);
    g_direct_sound = device;

    trk_test::TempDir game;
    std::filesystem::create_directories(game.file("movie"));
    trk_test::MovieSpec spec;
    spec.colours = {0xFFFF0000u};  // one second
    if (!trk_test::write_test_movie(game.file("movie/m00001.mpg"), spec)) state.SkipWithError("no fixture movie");
    trk_test::ScopedCwd cwd(game.path());
    g_env_config.SetMovieOff(0);
    install_engine_subsystems();
    init_movie_player();

    double heap_first = 0, heap_last = 0, rss_first = 0, rss_last = 0;
    for (auto _ : state) {
        play_once();
        heap_first = heap_in_use_kb();
        rss_first = resident_kb();
        for (int i = 1; i < 20; ++i) play_once();
        heap_last = heap_in_use_kb();
        rss_last = resident_kb();
    }
    state.counters["heap_kb_after_1"] = heap_first;
    state.counters["heap_kb_after_20"] = heap_last;
    state.counters["rss_kb_after_1"] = rss_first;
    state.counters["rss_kb_after_20"] = rss_last;

    release_movie_player();
    g_direct_sound = nullptr;
    primary->Release();
    device->Release();
    pf::audio::reset_output_kind();
}
BENCHMARK(BM_MovieTwentyPlays)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
