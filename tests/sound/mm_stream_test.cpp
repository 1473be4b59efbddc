// The multimedia-stream audio on the capture output: the mix is consumed at the real rate and
// kept, so a whole play can be compared with the file's own decoding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/audio/output.h"
#include "platform/os/clock.h"
#include "platform/window/message_box.h"
#include "sound/direct_sound.h"
#include "sound/mm_stream.h"
#include "tests/support/sound_oracle.h"
#include "tests/support/temp_dir.h"
#include "tools/lib/asf_files.h"
#include "tools/lib/file_io.h"
#include "tools/lib/sound_files.h"

namespace {

constexpr int kRate = 22050;
constexpr u32 kBuffer = 32768;          // halves of 16384 bytes: 4096 stereo frames
constexpr u32 kHalfFrames = kBuffer / 8;

// A stereo signal without a zero sample, so that its start and end show in the mix.
std::vector<i16> signal(int frames) {
    std::vector<i16> s = trk_tools::test_signal(frames, 2, kRate);
    for (i16& v : s)
        if (v == 0) v = 1;
    return s;
}

class ThreadMMStream : public ::testing::Test {
protected:
    void SetUp() override {
        pf::audio::set_output_kind(pf::audio::OutputKind::Capture);
        pf::set_message_box_hook([](const pf::MessageBoxCall&) { return 1; });
        ASSERT_TRUE(init_direct_sound(2, kRate, 16));
        pf::audio::clear_captured_output();
    }
    void TearDown() override {
        release_direct_sound();
        pf::set_message_box_hook(nullptr);
        pf::audio::reset_output_kind();
    }
    std::string Wav(const std::string& name, const std::vector<i16>& samples) {
        const std::vector<u8> wav = trk_tools::make_pcm_wav(trk_tools::pcm16_bytes(samples), 2, kRate, 16);
        EXPECT_TRUE(trk_tools::write_file(dir.file(name), wav.data(), wav.size()));
        return dir.file(name);
    }
    // Waits, sleeping, for the thread to end by itself (at most 20 s).
    static bool WaitEnded(const cDSoundMMStream& s) {
        const u32 start = pf::timeGetTime();
        while (!s.HasEnded() && pf::timeGetTime() - start < 20000) pf::Sleep(10);
        return s.HasEnded();
    }
    static bool WaitState(const cDSoundMMStream& s, i32 state) {
        const u32 start = pf::timeGetTime();
        while (s.GetState() != state && pf::timeGetTime() - start < 20000) pf::Sleep(2);
        return s.GetState() == state;
    }
    // The mix captured so far with the silence before the first sound cut off.
    static std::vector<pf::SHORT> Heard() {
        // Let the output take what the buffer still holds past the end.
        pf::Sleep(60);
        std::vector<pf::SHORT> all = pf::audio::captured_output();
        std::size_t first = 0;
        while (first < all.size() && all[first] == 0) ++first;
        first -= first % 2;
        return std::vector<pf::SHORT>(all.begin() + static_cast<long>(first), all.end());
    }
    // `heard` begins with `sound` and holds silence after it (up to `more` frames of it checked).
    static void ExpectOnceThenSilence(const std::vector<pf::SHORT>& heard, const std::vector<i16>& sound) {
        ASSERT_GE(heard.size(), sound.size());
        EXPECT_EQ(std::vector<i16>(heard.begin(), heard.begin() + static_cast<long>(sound.size())), sound);
        for (std::size_t i = sound.size(); i < heard.size(); ++i) ASSERT_EQ(heard[i], 0) << "at " << i;
    }
    trk_test::TempDir dir;
};

TEST_F(ThreadMMStream, PlaysShortExactAndLongFilesWholeWithoutGapsOrRepeats) {
    for (u32 frames : {kHalfFrames / 2, kHalfFrames, kHalfFrames * 4 + 777}) {
        SCOPED_TRACE(frames);
        const std::vector<i16> sound = signal(static_cast<int>(frames));
        const std::string path = Wav("s.wav", sound);
        pf::audio::clear_captured_output();
        cDSoundMMStream stream(kBuffer);
        ASSERT_TRUE(stream.Play(path.c_str(), 1));
        ASSERT_TRUE(WaitEnded(stream));
        EXPECT_EQ(stream.GetState(), MM_STOPPED);
        ExpectOnceThenSilence(Heard(), sound);
        stream.Stop();
        EXPECT_EQ(stream.GetCommand(), MM_CMD_STOP);
    }
}

TEST_F(ThreadMMStream, PlaysWindowsMediaAsTheReaderDecodesIt) {
    std::string error;
    const std::string wma = dir.file("m.wma");
    ASSERT_TRUE(trk_tools::write_asf(wma, {trk_tools::sine_samples(0.6, 330, 2, kRate), 2, kRate, 0}, error)) << error;
    std::vector<i16> direct;
    int channels = 0, rate = 0;
    ASSERT_TRUE(trk_tools::decode_audio_direct(wma, direct, channels, rate, error)) << error;
    ASSERT_EQ(rate, kRate);
    // The decoding may begin with silence: compare from its first sound.
    std::size_t lead = 0;
    while (lead < direct.size() && direct[lead] == 0) ++lead;
    lead -= lead % 2;
    cDSoundMMStream stream(kBuffer);
    ASSERT_TRUE(stream.Play(wma.c_str(), 1));
    ASSERT_TRUE(WaitEnded(stream));
    const std::vector<pf::SHORT> heard = Heard();
    const std::vector<i16> sound(direct.begin() + static_cast<long>(lead), direct.end());
    ASSERT_GE(heard.size(), sound.size());
    EXPECT_EQ(std::vector<i16>(heard.begin(), heard.begin() + static_cast<long>(sound.size())), sound);
}

TEST_F(ThreadMMStream, PassCounts) {
    const std::vector<i16> sound = signal(static_cast<int>(kHalfFrames + 300));
    const std::string path = Wav("s.wav", sound);

    // No pass: the thread sets up and ends without a sound.
    cDSoundMMStream none(kBuffer);
    ASSERT_TRUE(none.Play(path.c_str(), 0));
    ASSERT_TRUE(WaitEnded(none));
    EXPECT_EQ(none.GetState(), MM_STARTING);
    EXPECT_TRUE(Heard().empty());

    // Two passes: the file twice, silence between and after.
    cDSoundMMStream twice(kBuffer);
    ASSERT_TRUE(twice.Play(path.c_str(), 2));
    ASSERT_TRUE(WaitEnded(twice));
    std::vector<pf::SHORT> heard = Heard();
    ASSERT_GE(heard.size(), sound.size());
    EXPECT_EQ(std::vector<i16>(heard.begin(), heard.begin() + static_cast<long>(sound.size())), sound);
    heard.erase(heard.begin(), heard.begin() + static_cast<long>(sound.size()));
    std::size_t gap = 0;
    while (gap < heard.size() && heard[gap] == 0) ++gap;
    EXPECT_EQ(gap % 2, 0u);
    ExpectOnceThenSilence(std::vector<pf::SHORT>(heard.begin() + static_cast<long>(gap), heard.end()), sound);
}

TEST_F(ThreadMMStream, CommandsWhilePlayingAndStopInTheMiddle) {
    const std::string path = Wav("s.wav", signal(static_cast<int>(kHalfFrames * 3)));
    cDSoundMMStream stream(kBuffer);
    ASSERT_TRUE(stream.Play(path.c_str(), -1));
    ASSERT_TRUE(WaitState(stream, MM_PLAYING));
    stream.SetVolume(-10000);
    const u32 start = pf::timeGetTime();
    while (stream.GetCommand() == MM_CMD_VOLUME && pf::timeGetTime() - start < 20000) pf::Sleep(2);
    EXPECT_NE(stream.GetCommand(), MM_CMD_VOLUME);
    EXPECT_EQ(stream.GetState(), MM_PLAYING);
    pf::Sleep(60);  // what the output had taken before the volume changed
    pf::audio::clear_captured_output();
    pf::Sleep(150);
    for (pf::SHORT s : pf::audio::captured_output()) ASSERT_EQ(s, 0);
    stream.SetPan(10000);
    EXPECT_FALSE(stream.HasEnded());  // endless passes
    stream.Stop();
    EXPECT_EQ(stream.GetState(), MM_STOPPED);
    EXPECT_EQ(stream.GetCommand(), MM_CMD_STOP);

    // Stop at once after Play, while the thread opens the file or waits for its first sample.
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(stream.Play(path.c_str(), -1));
        stream.Stop();
        EXPECT_EQ(stream.GetState(), MM_STOPPED);
    }
    // A stream that never played stops at once; Release and the destructor after Stop are harmless.
    cDSoundMMStream idle(kBuffer);
    idle.Stop();
    idle.Release();
}

TEST_F(ThreadMMStream, FilesWithoutAudioOrBrokenEndByThemselves) {
    std::string error;
    ASSERT_TRUE(trk_tools::write_asf(dir.file("video.wmv"), {{}, 2, kRate, 5}, error)) << error;
    std::vector<u8> wav = trk_tools::make_pcm_wav(trk_tools::pcm16_bytes(signal(20000)), 2, kRate, 16);
    // Cut short without fixing the sizes: what is there plays, then the stream ends.
    ASSERT_TRUE(trk_tools::write_file(dir.file("cut.wav"), wav.data(), wav.size() / 3));
    std::vector<u8> wma;
    ASSERT_TRUE(trk_tools::write_asf(dir.file("m.wma"), {signal(20000), 2, kRate, 0}, error)) << error;
    ASSERT_TRUE(trk_tools::read_file(dir.file("m.wma"), wma));
    u32 seed = 99;
    for (std::size_t i = wma.size() / 3; i < wma.size() / 3 + 4000 && i < wma.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        wma[i] = static_cast<u8>(seed >> 16);
    }
    ASSERT_TRUE(trk_tools::write_file(dir.file("noisy.wma"), wma.data(), wma.size()));
    Wav("silent.wav", {});
    dir.write("empty.wav", "");
    dir.write("text.wav", std::string(3000, 'x'));
    for (const char* name : {"silent.wav", "empty.wav", "text.wav", "video.wmv", "cut.wav", "noisy.wma", "none.wav"}) {
        SCOPED_TRACE(name);
        cDSoundMMStream stream(kBuffer);
        // Endless passes: only the end of the data or a refusal ends the thread.
        const bool cut = std::string(name) == "cut.wav" || std::string(name) == "noisy.wma";
        ASSERT_TRUE(stream.Play(dir.file(name).c_str(), cut ? 1 : -1));
        EXPECT_TRUE(WaitEnded(stream));
    }
    cDSoundMMStream stream(kBuffer);
    EXPECT_FALSE(stream.Play(std::string(200, 'a').c_str(), 1));  // longer than a path may be
}

}  // namespace
