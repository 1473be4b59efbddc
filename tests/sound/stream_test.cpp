// The two-half streams (WAV and Ogg Vorbis) on the manual output: the test renders one half at a
// time and lets the stream thread refill the other one in between, so every notification and
// refill is deterministic and the mix can be compared sample for sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <vorbis/vorbisfile.h>

#include "platform/audio/output.h"
#include "sound/bgm_player.h"
#include "sound/ogg_stream.h"
#include "sound/wave_stream.h"
#include "tests/sound/sound_fixture.h"
#include "tools/lib/sound_files.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr u32 kWavHalf = 4096;  // bytes: 1024 stereo 16-bit frames
constexpr u32 kOggHalfFrames = OGG_STREAM_HALF / 4;

// Polls on the test thread while the stream thread works. The condition is tested before the
// clock, so one that already holds returns true without a sleep. False means the time ran out.
bool eventually(const std::function<bool()>& ready, int ms = 5000) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!ready()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void put_u32(std::string& s, u32 v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The size field counts the body alone. An odd body gets one zero byte that the size leaves out,
// since RIFF chunks start at even offsets: 5 bytes of body give 4 + 4 + 5 + 1 = 14 bytes with a
// size of 5. The id must have at least four characters, because four are copied from it.
std::string chunk(const char* id, const std::string& body) {
    std::string s(id, 4);
    put_u32(s, static_cast<u32>(body.size()));
    s += body;
    if (body.size() & 1) s.push_back(0);
    return s;
}

// The size covers the form type and the chunks but not the eight bytes before them, so one 24-byte
// chunk gives 28.
std::string riff(const char* form, const std::string& chunks) {
    std::string s = "RIFF";
    put_u32(s, static_cast<u32>(4 + chunks.size()));
    return s + form + chunks;
}

std::string as_string(const std::vector<u8>& v) { return std::string(v.begin(), v.end()); }

// libvorbisfile's float decode, converted as the stream converts: what the stream must play.
std::vector<i16> vorbisfile_reference(const std::string& path) {
    std::vector<i16> out;
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) != 0) return out;
    const int channels = ov_info(&vf, -1)->channels;
    float** pcm = nullptr;
    int section = 0;
    long got;
    // The call returns frames, not samples, in one array per channel, so the inner loops
    // interleave them. Zero is the end and a negative value an error; both stop the loop, so a
    // damaged file gives what was decoded before the first error.
    while ((got = ov_read_float(&vf, &pcm, 1024, &section)) > 0) {
        for (long i = 0; i < got; ++i) {
            for (int c = 0; c < channels; ++c) out.push_back(ogg_sample_to_s16(pcm[c][i]));
        }
    }
    ov_clear(&vf);
    return out;
}

// Mono samples as the stereo output plays them.
std::vector<i16> to_stereo(const std::vector<i16>& mono) {
    std::vector<i16> out;
    for (i16 s : mono) {
        out.push_back(s);
        out.push_back(s);
    }
    return out;
}

// `pass` repeated to `total` samples; `loop` false pads with silence after one pass instead.
std::vector<i16> repeated(const std::vector<i16>& pass, size_t total, bool loop = true) {
    std::vector<i16> out;
    while (out.size() < total) {
        // An empty pass would never make the output grow, so it becomes silence at once. With 1400
        // samples in the pass and a total of 2048, looping appends two passes and cuts 2800 back
        // to 2048; without looping the second turn finds 1400 samples and pads 648 zeros.
        if (pass.empty() || (!loop && !out.empty() && out.size() >= pass.size())) {
            out.resize(total, 0);
            break;
        }
        out.insert(out.end(), pass.begin(), pass.end());
    }
    out.resize(total);
    return out;
}

// The first sample index where two sequences differ, or -1.
long first_difference(const std::vector<i16>& a, const std::vector<i16>& b) {
    // Different lengths count as a difference even when the common part agrees, so the expected
    // samples have to be built to the length received. Two empty sequences are equal.
    if (a.size() != b.size()) return static_cast<long>(std::min(a.size(), b.size()));
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) return static_cast<long>(i);
    }
    return -1;
}

class StreamTest : public SoundFixture {
protected:
    void TearDown() override {
        pf::audio::reset_test_hooks();
        SoundFixture::TearDown();
    }

    // Renders `halves` halves; before each, the stream has filled it (or has ended).
    template <class Stream>
    std::vector<i16> PlayHalves(const Stream& stream, u32 half_frames, int halves) {
        // Half k may be rendered once k + 1 refills are counted, so this needs a freshly started
        // stream; on an older one the first waits would be met at once. A half_frames larger than
        // the stream's half would run into data that may not be refilled yet.
        std::vector<i16> out;
        for (int k = 0; k < halves; ++k) {
            const u32 want = static_cast<u32>(k) + 1;
            // A stream that has ended refills nothing more; without the second condition the wait
            // would run its full five seconds. The remaining halves are then rendered without
            // waiting, which shows what comes after the end.
            if (!eventually([&] { return stream.Refills() >= want || !stream.IsRunning(); })) {
                ADD_FAILURE() << "half " << k << " was not refilled";
                break;
            }
            const std::vector<pf::SHORT> r = Render(half_frames);
            out.insert(out.end(), r.begin(), r.end());
        }
        return out;
    }

    std::string Wav(const std::string& name, const std::vector<i16>& stereo) {
        // Rate and sample size are those the device is started with, so nothing has to be
        // converted and samples can be compared exactly.
        dir.write(name, as_string(trk_tools::make_pcm_wav(trk_tools::pcm16_bytes(stereo), 2, 44100, 16)));
        return dir.file(name);
    }

    // Vorbis is lossy, so the tests compare a stream with vorbisfile_reference of the written file
    // and not with the samples passed in here.
    std::string Ogg(const std::string& name, const std::vector<i16>& samples, int channels, int rate,
                    const char* comment = nullptr) {
        const std::vector<u8> ogg = trk_tools::encode_ogg_vorbis(samples, channels, rate, 0.4f, comment);
        EXPECT_FALSE(ogg.empty());
        dir.write(name, as_string(ogg));
        return dir.file(name);
    }
};

// ---- WAV stream ----

TEST_F(StreamTest, WaveStreamLoopsSeamlesslyWhateverTheDataLength) {
    struct Case {
        const char* name;
        int frames;
    };
    const Case cases[] = {
        {"shorter than a half", 700},
        {"exactly one half", 1024},
        {"several halves, ending inside one", 3584},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<i16> data = trk_tools::test_signal(c.frames, 2, 44100);
        const std::string path = Wav("s.wav", data);
        cDSoundWaveStream stream(kWavHalf);
        ASSERT_TRUE(stream.Play(&cDSoundWaveStream::StreamRoutine, path.c_str()));
        EXPECT_TRUE(stream.IsRunning());
        // Three passes of the data and a little more, every loop point starting at the first byte.
        const int halves = (3 * c.frames + 1023) / 1024 + 1;
        // For 700 frames this is 3123 / 1024 + 1 = 4 halves, or 4096 frames with five loop points.
        // For 3584 frames it is 12 halves, and the loop points at 3584, 7168 and 10752 fall in the
        // middle of a half, on its edge and in the middle again.
        const std::vector<i16> got = PlayHalves(stream, 1024, halves);
        const std::vector<i16> want = repeated(data, got.size());
        EXPECT_EQ(first_difference(got, want), -1);
        stream.Stop();
        EXPECT_FALSE(stream.IsRunning());
    }
}

TEST_F(StreamTest, WaveStreamOfAnOddLengthOrTruncatedFilePlaysItsWholeFrames) {
    const std::vector<i16> data = trk_tools::test_signal(1500, 2, 44100);
    // A trailing partial frame in the data chunk, then a file cut inside its data chunk.
    std::vector<u8> odd = trk_tools::pcm16_bytes(data);
    // Two bytes are half a stereo frame, so the data chunk says 6002 bytes while the expected pass
    // stays at 1500 frames. Playing them would shift everything after the loop point by one
    // channel.
    odd.push_back(0x55);
    odd.push_back(0x66);
    dir.write("odd.wav", as_string(trk_tools::make_pcm_wav(odd, 2, 44100, 16)));
    std::string cut = as_string(trk_tools::make_pcm_wav(trk_tools::pcm16_bytes(data), 2, 44100, 16));
    // The data chunk still announces 6000 bytes but 4998 are left: 1249 whole frames and two
    // bytes. This relies on the data chunk being the last one in the file.
    cut.resize(cut.size() - 1002);  // 250 frames and a half missing
    dir.write("cut.wav", cut);
    const std::vector<i16> cut_data(data.begin(), data.end() - 2 * 251);
    struct Case {
        const char* file;
        const std::vector<i16>& pass;
    };
    for (const Case& c : {Case{"odd.wav", data}, Case{"cut.wav", cut_data}}) {
        SCOPED_TRACE(c.file);
        cDSoundWaveStream stream(kWavHalf);
        ASSERT_TRUE(stream.Play(&cDSoundWaveStream::StreamRoutine, dir.file(c.file).c_str()));
        const std::vector<i16> got = PlayHalves(stream, 1024, 5);
        EXPECT_EQ(first_difference(got, repeated(c.pass, got.size())), -1);
    }
}

TEST_F(StreamTest, WaveStreamServesNotificationsThatCameDuringARefill) {
    // Data shorter than a half: every refill wraps to the data's start. Two halves rendered at
    // once give both notifications, the second while the first refill runs or before it.
    const std::string path = Wav("s.wav", trk_tools::test_signal(300, 2, 44100));
    cDSoundWaveStream stream(kWavHalf);
    ASSERT_TRUE(stream.Play(&cDSoundWaveStream::StreamRoutine, path.c_str()));
    Render(2048);
    // PlayHalves would wait for this count before a third half. Nothing more is rendered, so the
    // notifications already given have to bring it there; a lost one would let the wait time out.
    EXPECT_TRUE(eventually([&] { return stream.Refills() >= 3; }));
}

TEST_F(StreamTest, WaveStreamWithoutDataIsSilentAndKeepsRunning) {
    dir.write("empty.wav", as_string(trk_tools::make_pcm_wav({}, 2, 44100, 16)));
    cDSoundWaveStream stream(kWavHalf);
    ASSERT_TRUE(stream.Play(&cDSoundWaveStream::StreamRoutine, dir.file("empty.wav").c_str()));
    const std::vector<i16> got = PlayHalves(stream, 1024, 4);
    // A refill that rewound until the half was full would never finish here, as a pass adds
    // nothing. The counted refills show that the stream writes silence and goes on.
    EXPECT_EQ(got, std::vector<i16>(got.size(), 0));
    EXPECT_TRUE(stream.IsRunning());
    EXPECT_GE(stream.Refills(), 4u);
}

TEST_F(StreamTest, WaveStreamRefusesWhatItCannotRead) {
    std::string pcm16(16, '\0');
    const u8 fmt[16] = {1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0};
    std::memcpy(pcm16.data(), fmt, 16);
    const std::string data = chunk("data", std::string(4000, '\x10'));
    std::string odd_extra = pcm16;
    odd_extra[0] = 0x11;
    // The chunk ends right after this field, so the bytes it claims would lie outside. The
    // explicit length of 2 keeps the zero byte, which would otherwise end the string.
    odd_extra += std::string("\x40\x00", 2);  // 64 extra bytes claimed, none there
    dir.write("short_fmt.wav", riff("WAVE", chunk("fmt ", pcm16.substr(0, 14)) + data));
    dir.write("not_riff.wav", "RIFX" + riff("WAVE", chunk("fmt ", pcm16) + data).substr(4));
    dir.write("not_wave.wav", riff("AVI ", chunk("fmt ", pcm16) + data));
    dir.write("no_data.wav", riff("WAVE", chunk("fmt ", pcm16)));
    dir.write("extra.wav", riff("WAVE", chunk("fmt ", odd_extra) + data));
    dir.write("garbage.wav", std::string(300, '\x7F'));
    std::string error;
    ASSERT_TRUE(trk_tools::write_encoded_wav(dir.file("ima.wav"), trk_tools::test_signal(4000, 2, 44100), 2, 44100,
                                             "adpcm_ima_wav", error))
        << error;
    for (const char* file : {"short_fmt.wav", "not_riff.wav", "not_wave.wav", "no_data.wav", "extra.wav",
                             "garbage.wav", "missing.wav", "ima.wav"}) {
        SCOPED_TRACE(file);
        cDSoundWaveStream stream(kWavHalf);
        EXPECT_FALSE(stream.Play(&cDSoundWaveStream::StreamRoutine, dir.file(file).c_str()));
        // Stop has to be harmless after a refused Play too, whichever step refused it.
        stream.Stop();
    }
    // A compressed format is read whole, extra bytes and all; only the buffer refuses it.
    cWaveRead reader;
    ASSERT_EQ(reader.Open(dir.file("ima.wav").c_str()), pf::S_OK);
    EXPECT_EQ(reader.GetFormat()->wFormatTag, pf::WAVE_FORMAT_IMA_ADPCM);
    EXPECT_EQ(reader.GetFormat()->cbSize, 2);
    EXPECT_GT(reader.DataSize(), 0u);
    // A half smaller than a frame, or none, cannot be played.
    const std::string good = Wav("good.wav", trk_tools::test_signal(100, 2, 44100));
    // The file itself can be played, so a refusal comes from the size alone. 3 bytes fall one
    // short of a stereo 16-bit frame, and the negative size must not pass as a huge unsigned one.
    for (i32 half : {0, 3, -4096}) {
        cDSoundWaveStream stream(half);
        EXPECT_FALSE(stream.Play(&cDSoundWaveStream::StreamRoutine, good.c_str())) << half;
    }
}

TEST_F(StreamTest, WaveStreamStopReturnsAtOnceWhereverItIs) {
    const std::string path = Wav("s.wav", trk_tools::test_signal(5000, 2, 44100));
    {
        // Never played: nothing to release; Stop and then the destructor are harmless.
        cDSoundWaveStream stream(kWavHalf);
        stream.Stop();
        stream.Stop();
    }
    // Playing, with the thread waiting for a notification that never comes (nothing renders).
    cDSoundWaveStream stream(kWavHalf);
    ASSERT_TRUE(stream.Play(&cDSoundWaveStream::StreamRoutine, path.c_str()));
    // Two halves bring the thread into its loop first, so that Stop meets it there and not during
    // the start.
    PlayHalves(stream, 1024, 2);
    auto start = Clock::now();
    stream.Stop();
    // Stop has to wake the waiting thread itself; if it depended on a notification it would hang,
    // as nothing renders during the call.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
    // Stopped, the buffer plays nothing and the stream can play again.
    EXPECT_EQ(Render(1024), std::vector<i16>(2048, 0));
    // No Stop follows this one, so the destructor has to end a playing stream.
    ASSERT_TRUE(stream.Play(&cDSoundWaveStream::StreamRoutine, path.c_str()));
    // A routine that never runs the loop: Stop still ends (its thread returns at once).
    cDSoundWaveStream idle(kWavHalf);
    ASSERT_TRUE(idle.Play([](void*) -> pf::DWORD { return 0; }, path.c_str()));
    start = Clock::now();
    idle.Stop();
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
}

TEST_F(StreamTest, WaveStreamAppliesTheStoredVolumeFromTheFirstSample) {
    const std::vector<i16> data = trk_tools::test_signal(2048, 2, 44100, 20000);
    const std::string path = Wav("s.wav", data);
    cDSoundWaveStream stream(kWavHalf);
    stream.SetVolume(-10000);  // no buffer yet: stored only
    EXPECT_EQ(stream.GetVolume(), -10000);
    ASSERT_TRUE(stream.Play(&cDSoundWaveStream::StreamRoutine, path.c_str()));
    const std::vector<i16> silent = PlayHalves(stream, 1024, 1);
    EXPECT_EQ(silent, std::vector<i16>(silent.size(), 0));
    // The second half has been filled under the low volume by now. That it still sounds at full
    // level shows that the volume acts on the buffer as it plays and is not worked into the
    // samples.
    ASSERT_TRUE(eventually([&] { return stream.Refills() >= 2; }));
    stream.SetVolume(0);  // applied to the playing buffer at once
    const std::vector<pf::SHORT> loud = Render(16);
    // Sample 2048 is frame 1024, the first one of the second half; 16 frames make 32 samples and
    // end at 2080.
    EXPECT_EQ(std::vector<i16>(loud.begin(), loud.end()), std::vector<i16>(data.begin() + 2048, data.begin() + 2080));
}

TEST_F(StreamTest, MusicPlayerStreamsAWaveFileAsType1) {
    const std::vector<i16> data = trk_tools::test_signal(1500, 2, 44100);
    const std::string path = Wav("music.wav", data);
    cSoundBGM player;
    EXPECT_FALSE(player.Play(BGM_TYPE_WAV, dir.file("missing.wav").c_str(), 1, kWavHalf, 0, 0));
    EXPECT_EQ(player.WaveStream(), nullptr);
    // Set while there is no stream, this volume has to be kept by the player and given to the
    // stream that Play makes.
    player.SetVolume(-10000);
    ASSERT_TRUE(player.Play(BGM_TYPE_WAV, path.c_str(), 1, kWavHalf, 0, 0));
    EXPECT_EQ(player.Type(), BGM_TYPE_WAV);
    ASSERT_NE(player.WaveStream(), nullptr);
    EXPECT_EQ(player.WaveStream()->GetVolume(), -10000);
    player.SetVolume(0);
    const std::vector<i16> got = PlayHalves(*player.WaveStream(), 1024, 4);
    EXPECT_EQ(first_difference(got, repeated(data, got.size())), -1);
    player.Stop(0);
    EXPECT_EQ(player.WaveStream(), nullptr);
}

// ---- Ogg Vorbis stream ----

TEST(OggStreamConversion, SamplesTruncateAndClamp) {
    struct Case {
        float in;
        i16 out;
    };
    // The factor is 32767 on both sides and the fraction is dropped toward zero: 0.5 gives 16383.5
    // and so 16383, 0.99999 gives 32766.67 and so 32766, -0.00002 gives -0.66 and so 0. Exactly -1
    // therefore reaches -32767, and -32768 takes a value below it. Larger values are clamped, as
    // they would not fit 16 bits.
    const Case cases[] = {
        {1.0f, 32767},   {-1.0f, -32767}, {0.99999f, 32766}, {1.5f, 32767},        {-1.00004f, -32768},
        {-7.0f, -32768}, {0.0f, 0},       {-0.00002f, 0},    {0.5f, 16383},
    };
    for (const Case& c : cases) EXPECT_EQ(ogg_sample_to_s16(c.in), c.out) << c.in;
}

TEST_F(StreamTest, OggStreamPlaysTheFileOnceThenEndsByItself) {
    struct Case {
        const char* name;
        int frames;
        int channels;
        int rate;
    };
    const Case cases[] = {
        {"shorter than a half", 700, 2, 44100},
        {"exactly one half", 1024, 2, 44100},
        {"several halves", 9000, 2, 44100},
        {"mono", 6000, 1, 44100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Ogg("s.ogg", trk_tools::test_signal(c.frames, c.channels, c.rate), c.channels, c.rate);
        std::vector<i16> want = vorbisfile_reference(path);
        // The comparison below means little if encoding changed the length, so the decoded size
        // has to match the input first.
        ASSERT_EQ(want.size(), static_cast<size_t>(c.frames * c.channels));
        if (c.channels == 1) want = to_stereo(want);
        cDSoundOggStream stream;
        ASSERT_TRUE(stream.Open(0, path.c_str(), 0));
        // A half is a fixed number of bytes, so mono gets twice the frames of stereo.
        const u32 half_frames = OGG_STREAM_HALF / (2 * static_cast<u32>(c.channels));
        // The division rounds down, so one of the four extra halves may still carry sound; the
        // others let the stream play past its last sound and end.
        const int halves = c.frames / static_cast<int>(half_frames) + 4;
        const std::vector<i16> got = PlayHalves(stream, half_frames, halves);
        EXPECT_EQ(first_difference(got, repeated(want, got.size(), false)), -1);
        // The thread stopped the buffer and ended once the last sound had played.
        EXPECT_FALSE(stream.IsRunning());
        EXPECT_EQ(Render(64), std::vector<i16>(128, 0));
        stream.Close();
    }
}

TEST_F(StreamTest, OggStreamLoopsWithoutGapsOrRepeats) {
    for (int frames : {700, 1024, 3000}) {
        SCOPED_TRACE(frames);
        const std::string path = Ogg("loop.ogg", trk_tools::test_signal(frames, 2, 44100), 2, 44100);
        const std::vector<i16> pass = vorbisfile_reference(path);
        cDSoundOggStream stream;
        ASSERT_TRUE(stream.Open(0, path.c_str(), 1));
        // Three passes and more: 3000 frames give 9000 / 1024 + 2 = 10 halves.
        const std::vector<i16> got = PlayHalves(stream, kOggHalfFrames, 3 * frames / 1024 + 2);
        // The expected passes are copies of one decode from a fresh start, so the decoder has to
        // begin each pass with nothing left over from the one before.
        EXPECT_EQ(first_difference(got, repeated(pass, got.size())), -1);
        EXPECT_TRUE(stream.IsRunning());
        const auto start = Clock::now();
        stream.Close();
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
        EXPECT_FALSE(stream.IsRunning());
    }
}

TEST_F(StreamTest, OggStreamReadsHeadersBeyondTheFirstPiece) {
    // A comment of 10000 bytes: the comment and setup headers end far past the first 4096 bytes.
    const std::string comment = "COMMENT=" + std::string(10000, 'c');
    const std::string path = Ogg("long.ogg", trk_tools::test_signal(3000, 2, 44100), 2, 44100, comment.c_str());
    const std::vector<i16> want = vorbisfile_reference(path);
    ASSERT_EQ(want.size(), 6000u);
    cDSoundOggStream stream;
    ASSERT_TRUE(stream.Open(0, path.c_str(), 0));
    const std::vector<i16> got = PlayHalves(stream, kOggHalfFrames, 6);
    EXPECT_EQ(first_difference(got, repeated(want, got.size(), false)), -1);
}

// The bytes of a file up to its first page of sound: the three headers alone.
size_t header_bytes(const std::string& bytes) {
    // libogg owns the buffer it hands out: the bytes are copied in, then ogg_sync_wrote tells it
    // how many are valid, and after that pages can be taken. ogg_sync_clear frees it.
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buffer = ogg_sync_buffer(&sync, static_cast<long>(bytes.size()));
    std::memcpy(buffer, bytes.data(), bytes.size());
    ogg_sync_wrote(&sync, static_cast<long>(bytes.size()));
    ogg_page page;
    size_t at = 0;
    // Header pages carry granule position 0; the first page of sound carries another and stops the
    // loop before its size is added. The result is thus the offset at which that page starts.
    while (ogg_sync_pageout(&sync, &page) == 1 && ogg_page_granulepos(&page) == 0) {
        at += static_cast<size_t>(page.header_len + page.body_len);
    }
    ogg_sync_clear(&sync);
    return at;
}

TEST_F(StreamTest, OggStreamRefusesOrEndsCleanlyOnDamagedFiles) {
    const std::string whole = as_string(trk_tools::encode_ogg_vorbis(trk_tools::test_signal(20000, 2, 44100), 2, 44100));
    const size_t headers = header_bytes(whole);
    ASSERT_GT(headers, 0u);
    std::string flipped = whole;
    // Starting 200 bytes past the headers leaves these readable, so Open still succeeds. The XOR
    // changes each byte it meets, and libogg drops pages whose checksum no longer fits.
    for (size_t i = headers + 200; i < flipped.size(); i += 97) flipped[i] = static_cast<char>(flipped[i] ^ 0x5A);
    struct Case {
        const char* file;
        std::string bytes;
        bool opens;
    };
    const Case cases[] = {
        {"empty.ogg", "", false},
        {"garbage.ogg", std::string(9000, 'x'), false},
        {"id_only.ogg", whole.substr(0, 58), false},
        {"headers_only.ogg", whole.substr(0, headers), true},
        {"truncated.ogg", whole.substr(0, whole.size() / 2), true},
        {"flipped.ogg", flipped, true},
    };
    for (const Case& c : cases) {
        for (u8 loop : {0, 1}) {
            SCOPED_TRACE(testing::Message() << c.file << " loop " << int(loop));
            dir.write(c.file, c.bytes);
            cDSoundOggStream stream;
            ASSERT_EQ(stream.Open(0, dir.file(c.file).c_str(), loop), c.opens);
            if (!c.opens) continue;
            // Played on: a looped file that ends early starts again, one without sound ends.
            PlayHalves(stream, kOggHalfFrames, 30);
            // A damaged file that loops may rightly be running still, so nothing is asked of it.
            // The file of headers alone has to end even when looped, since going back to its start
            // would never yield a sample.
            if (loop == 0 || c.bytes.size() == headers) {
                EXPECT_FALSE(stream.IsRunning());
            }
            stream.Close();
        }
    }
    cDSoundOggStream missing;
    EXPECT_FALSE(missing.Open(0, dir.file("missing.ogg").c_str(), 0));
    EXPECT_FALSE(missing.Open(1, nullptr, 0));  // no file held
    missing.Close();
    // A stream opened again replaces the first one's thread and buffer.
    dir.write("whole.ogg", whole);
    cDSoundOggStream twice;
    ASSERT_TRUE(twice.Open(0, dir.file("whole.ogg").c_str(), 1));
    // There is no Close in between. Were the first buffer still playing, the mix would hold both
    // and differ from a single decode.
    ASSERT_TRUE(twice.Open(0, dir.file("whole.ogg").c_str(), 1));
    const std::vector<i16> got = PlayHalves(twice, kOggHalfFrames, 3);
    const std::vector<i16> want = vorbisfile_reference(dir.file("whole.ogg"));
    EXPECT_EQ(first_difference(got, std::vector<i16>(want.begin(), want.begin() + static_cast<long>(got.size()))), -1);
}

// ---- In real time, on the capture output ----

class ThreadStreamCapture : public ::testing::Test {
protected:
    // The output kind is chosen before the device starts and goes back after the device is
    // released. This output runs by itself in real time, so the test waits for the sound instead
    // of rendering it.
    void SetUp() override {
        pf::audio::set_output_kind(pf::audio::OutputKind::Capture);
        pf::set_message_box_hook([](const pf::MessageBoxCall&) { return 1; });
        ASSERT_TRUE(init_direct_sound(2, 11025, 16));
    }
    void TearDown() override {
        release_direct_sound();
        pf::set_message_box_hook(nullptr);
        pf::audio::reset_output_kind();
    }
    // The captured left channel from its first sound on.
    static std::vector<i16> CapturedFromFirstSound() {
        // Steps by two through interleaved stereo. Zeros are dropped up to the first sound, as the
        // length of the silence before it depends on timing; zeros inside the signal are kept.
        const std::vector<pf::SHORT> all = pf::audio::captured_output();
        std::vector<i16> left;
        for (size_t i = 0; i < all.size(); i += 2) {
            if (!left.empty() || all[i] != 0) left.push_back(all[i]);
        }
        return left;
    }
    trk_test::TempDir dir;
};

// Cuts expected samples the way the captured ones are cut, or a signal that begins with zeros
// would be compared out of step. All zeros give an empty vector.
std::vector<i16> from_first_sound(const std::vector<i16>& v) {
    const auto first = std::find_if(v.begin(), v.end(), [](i16 s) { return s != 0; });
    return std::vector<i16>(first, v.end());
}

TEST_F(ThreadStreamCapture, BothStreamsKeepUpAndStopWithinTheirBound) {
    // Mono at the output's rate: halves of 2048 frames (186 ms) against periods of 512, so a
    // loaded machine has time to refill.
    const std::vector<i16> mono = trk_tools::test_signal(6000, 1, 11025);
    dir.write("s.ogg", as_string(trk_tools::encode_ogg_vorbis(mono, 1, 11025)));
    const std::vector<i16> ogg_pass = from_first_sound(vorbisfile_reference(dir.file("s.ogg")));
    pf::audio::clear_captured_output();
    {
        cDSoundOggStream stream;
        ASSERT_TRUE(stream.Open(0, dir.file("s.ogg").c_str(), 0));
        ASSERT_TRUE(eventually([&] { return !stream.IsRunning(); }, 10000));
    }
    std::vector<i16> got = CapturedFromFirstSound();
    // Without this check, resize would pad a short capture with zeros. A longer one is normal,
    // since silence can follow the sound, and is cut.
    ASSERT_GE(got.size(), ogg_pass.size());
    got.resize(ogg_pass.size());
    EXPECT_EQ(first_difference(got, ogg_pass), -1);

    // The WAV stream with halves of 16384 bytes (4096 stereo frames), looped twice and more.
    const std::vector<i16> stereo = trk_tools::test_signal(5000, 2, 11025);
    dir.write("s.wav", as_string(trk_tools::make_pcm_wav(trk_tools::pcm16_bytes(stereo), 2, 11025, 16)));
    std::vector<i16> wav_left;
    for (size_t i = 0; i < stereo.size(); i += 2) wav_left.push_back(stereo[i]);
    // The number of zeros the signal begins with. The capture loses them in the first pass but
    // keeps them in the second, so two passes of 5000 give 10000 - lead samples to compare.
    const size_t lead = wav_left.size() - from_first_sound(wav_left).size();
    pf::audio::clear_captured_output();
    cDSoundWaveStream wave(16384);
    ASSERT_TRUE(wave.Play(&cDSoundWaveStream::StreamRoutine, dir.file("s.wav").c_str()));
    // Waits for the full 10000 samples, no fewer than are compared, so the resize below can only
    // shorten. With 4096 frames to a half, the loop points at 5000 and 10000 fall inside one.
    ASSERT_TRUE(eventually([&] { return CapturedFromFirstSound().size() >= 2 * wav_left.size(); }, 10000));
    const auto start = Clock::now();
    wave.Stop();
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
    got = CapturedFromFirstSound();
    got.resize(2 * wav_left.size() - lead);
    const std::vector<i16> twice = repeated(wav_left, 2 * wav_left.size());
    EXPECT_EQ(first_difference(got, std::vector<i16>(twice.begin() + static_cast<long>(lead), twice.end())), -1);
}

}  // namespace
