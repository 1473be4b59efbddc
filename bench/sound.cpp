// The mixer and the codec layer: CPU time of mixing 16 playing buffers, and IMA ADPCM decoding
// through the ACM subset against a plain read of the same PCM.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/audio/dsound.h"
#include "sound/wave_out.h"
#include "tools/lib/file_io.h"
#include "tools/lib/sound_files.h"

namespace {

using namespace pf;

constexpr int kAudioSeconds = 10;

struct MixScene {
    IDirectSound8* ds = nullptr;
    IDirectSoundBuffer* primary = nullptr;
    std::vector<IDirectSoundBuffer8*> buffers;

    MixScene() {
        // With the manual output, mixing happens when render_output is called, so the timed loop
        // decides how much is mixed. Chosen before the device is created.
        audio::set_output_kind(audio::OutputKind::Manual);
        DirectSoundCreate8(nullptr, &ds, nullptr);
        DSBUFFERDESC desc{sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr, {}};
        ds->CreateSoundBuffer(&desc, &primary, nullptr);
        const WAVEFORMATEX out = make_pcm_format(2, 44100, 16);
        primary->SetFormat(&out);
        primary->Play(0, 0, DSBPLAY_LOOPING);
        const DWORD rates[] = {11025, 22050, 44100, 48000};
        // The index cycles through four formats, each used by four buffers: 11025 Hz mono, 22050
        // Hz stereo and 44100 Hz mono in 16 bits, and 48000 Hz stereo in 8 bits. The mixer thus
        // has to convert rates, channels and sample sizes together.
        for (int i = 0; i < 16; ++i) {
            const WORD channels = static_cast<WORD>(1 + i % 2);
            const WORD bits = i % 4 == 3 ? 8 : 16;
            const WAVEFORMATEX f = make_pcm_format(channels, rates[i % 4], bits);
            // Two seconds of noise-like data each, played looped.
            const DWORD bytes = f.nAvgBytesPerSec * 2;
            DSBUFFERDESC d{sizeof(DSBUFFERDESC), 0x581E0, bytes, 0, &f, {}};
            IDirectSoundBuffer8* b = nullptr;
            ds->CreateSoundBuffer(&d, &b, nullptr);
            void* p = nullptr;
            DWORD n = 0;
            // DSBLOCK_ENTIREBUFFER makes the byte count of 0 irrelevant. A lock from offset 0 does
            // not wrap, so no second pointer is needed.
            b->Lock(0, 0, &p, &n, nullptr, nullptr, DSBLOCK_ENTIREBUFFER);
            // The seed differs per buffer, so no two hold the same data. The top byte of the
            // generator is taken because its low bits repeat after short periods.
            std::uint32_t x = 0x1234567u + i;
            for (DWORD k = 0; k < n; ++k) static_cast<BYTE*>(p)[k] = static_cast<BYTE>((x = x * 1664525u + 1013904223u) >> 24);
            b->Unlock(p, n, nullptr, 0);
            // Volume is in hundredths of a decibel, from 0 down to -2250 (-22.5 dB) for the last
            // buffer. Pan goes from -10000, fully left, to 15 * 1300 - 10000 = 9500, almost fully
            // right.
            b->SetVolume(-150 * i);
            b->SetPan(i * 1300 - 10000);
            b->Play(0, 0, DSBPLAY_LOOPING);
            buffers.push_back(b);
        }
    }
    // The buffers are released before the device that made them, and the output kind is reset
    // last, once nothing uses it.
    ~MixScene() {
        for (IDirectSoundBuffer8* b : buffers) b->Release();
        primary->Release();
        ds->Release();
        audio::reset_output_kind();
    }
};

void BM_Mix16Buffers(benchmark::State& state) {
    MixScene scene;
    // Two interleaved samples per frame, to match the stereo primary format.
    std::vector<SHORT> period(2 * audio::kMixPeriodFrames);
    // The division drops a partial last period, so an iteration mixes up to one period less than
    // the full ten seconds.
    const int periods = kAudioSeconds * 44100 / static_cast<int>(audio::kMixPeriodFrames);
    for (auto _ : state) {
        // The frequency steps from 20000 to 39900 Hz and starts over every 200 periods, so buffer
        // 5 needs a new resampling ratio in each one.
        for (int p = 0; p < periods; ++p) {
            // One buffer glides in pitch all the time.
            scene.buffers[5]->SetFrequency(static_cast<DWORD>(20000 + (p % 200) * 100));
            audio::render_output(period.data(), audio::kMixPeriodFrames);
            benchmark::DoNotOptimize(period.data());
        }
    }
    // Audio seconds mixed per second of CPU; 1000 / this is CPU ms per second of audio.
    state.counters["audio_s_per_s"] = benchmark::Counter(double(kAudioSeconds), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Mix16Buffers)->Unit(benchmark::kMillisecond);

// The PCM file is made from the decoded ADPCM file, so both benchmarks deliver the same samples
// and differ only in how they are stored.
struct CodecFiles {
    std::string adpcm;
    std::string pcm;
    CodecFiles() {
        // A writable array, because mkdtemp replaces the X characters in place.
        char dir_template[] = "/tmp/trk_bench_sound_XXXXXX";
        const std::string dir = mkdtemp(dir_template);
        adpcm = dir + "/ima.wav";
        pcm = dir + "/pcm.wav";
        std::string error;
        // 22050 * 10 = 220500 mono samples.
        trk_tools::write_encoded_wav(adpcm, trk_tools::test_signal(22050 * kAudioSeconds, 1, 22050), 1, 22050,
                                     "adpcm_ima_wav", error);
        cWaveOut wave;
        wave.Open(nullptr, adpcm.c_str());
        std::vector<u8> decoded(wave.GetDataSize());
        u32 count = 0;
        wave.Read(static_cast<u32>(decoded.size()), decoded.data(), &count);
        const std::vector<u8> plain = trk_tools::make_pcm_wav(decoded, 1, 22050, 16);
        trk_tools::write_file(pcm, plain.data(), plain.size());
    }
};

// Built on the first call and then shared. Both callers fetch it before read_whole starts its
// loop, so making the files is not timed.
const CodecFiles& codec_files() {
    static CodecFiles files;
    return files;
}

void read_whole(benchmark::State& state, const std::string& path) {
    std::vector<u8> out;
    for (auto _ : state) {
        // A new reader for every pass, so opening the file and parsing its header count in the
        // time. The output vector lives outside the loop and allocates only on the first pass.
        cWaveOut wave;
        wave.Open(nullptr, path.c_str());
        out.resize(wave.GetDataSize());
        u32 count = 0;
        wave.Read(static_cast<u32>(out.size()), out.data(), &count);
        benchmark::DoNotOptimize(out.data());
    }
    // Counts the bytes delivered, not those stored in the file, so the rates of the two formats
    // can be compared directly.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(out.size()));
}

void BM_ImaAdpcmDecode10s(benchmark::State& state) { read_whole(state, codec_files().adpcm); }
void BM_PcmCopy10s(benchmark::State& state) { read_whole(state, codec_files().pcm); }
BENCHMARK(BM_ImaAdpcmDecode10s)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PcmCopy10s)->Unit(benchmark::kMillisecond);

}  // namespace
