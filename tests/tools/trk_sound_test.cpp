// Runs the trk-sound command built beside the tests on sound fixtures.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/window/message_box.h"
#include "tests/support/mp3_oracle.h"
#include "tests/support/sound_oracle.h"
#include "tests/support/temp_dir.h"
#include "tools/lib/asf_files.h"
#include "tools/lib/engine_sound.h"
#include "tools/lib/file_io.h"
#include "tools/lib/sound_files.h"

namespace {

// A status of -1 means that the command did not start or did not exit normally; `out` holds stdout
// and stderr together.
struct CommandResult {
    int status;
    std::string out;
};

CommandResult run(const std::string& args) {
    const std::string program =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "trk-sound").string();
    // The assignment in front applies to this one command and selects SDL's dummy audio driver, so
    // playing needs no sound hardware. Arguments are not quoted, so paths must be free of spaces.
    const std::string line = "SDL_AUDIODRIVER=dummy " + program + " " + args + " 2>&1";
    CommandResult r{-1, {}};
    FILE* pipe = ::popen(line.c_str(), "r");
    if (!pipe) return r;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) r.out.append(buf, n);
    // Blocks until the command ends, so a play or stream command that never finished would hang
    // the test here.
    const int status = ::pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

class TrkSound : public ::testing::Test {
protected:
    void SetUp() override {
        // Answers message boxes raised in this process, where some tests call the sound code
        // directly, so that none waits for a user. The hook does not reach the commands, which are
        // separate processes.
        pf::set_message_box_hook([](const pf::MessageBoxCall&) { return 1; });
        const std::vector<i16> mono = trk_tools::test_signal(4410, 1, 22050);
        const std::vector<i16> stereo = trk_tools::test_signal(4410, 2, 22050);
        Write("pcm16.wav", trk_tools::make_pcm_wav(trk_tools::pcm16_bytes(mono), 1, 22050, 16));
        std::vector<u8> eight;
        // 8-bit WAV samples are unsigned with silence at 128. The shift keeps the top byte: -32768
        // becomes 0, 0 becomes 128 and 32767 becomes 255.
        for (i16 s : stereo) eight.push_back(static_cast<u8>((s >> 8) + 128));
        Write("pcm8.wav", trk_tools::make_pcm_wav(eight, 2, 22050, 8));
        std::string error;
        // A fatal failure in SetUp keeps the test body from running, so no test works on a missing
        // fixture.
        ASSERT_TRUE(trk_tools::write_encoded_wav(dir.file("ima.wav"), stereo, 2, 22050, "adpcm_ima_wav", error)) << error;
        ASSERT_TRUE(trk_tools::write_encoded_wav(dir.file("ms.wav"), mono, 1, 22050, "adpcm_ms", error)) << error;
        Write("voice.ogg", trk_tools::encode_ogg_vorbis(mono, 1, 22050));
    }
    // Removes the hook so that it does not stay in force for tests outside this fixture.
    void TearDown() override { pf::set_message_box_hook(nullptr); }
    // The ASSERT leaves only this helper. Called from a test body, a failed write is recorded but
    // the body goes on.
    void Write(const std::string& name, const std::vector<u8>& bytes) {
        ASSERT_TRUE(trk_tools::write_file(dir.file(name), bytes.data(), bytes.size()));
    }
    trk_test::TempDir dir;
};

TEST_F(TrkSound, DecodeWritesTheEnginesPcmAndInfoDescribesIt) {
    struct Case { const char* file; const char* format; int channels; };
    // Each sample encoding appears once, with both mono and stereo among them, so a mix-up of
    // channels or formats shows in at least one case.
    const Case cases[] = {{"pcm16.wav", "PCM", 1}, {"pcm8.wav", "PCM", 2}, {"ima.wav", "IMA ADPCM", 2},
                          {"ms.wav", "Microsoft ADPCM", 1}, {"voice.ogg", "Ogg Vorbis", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        trk_tools::EngineSound in_process;
        std::string error;
        // The in-process result is the reference for the command, so what a lossy format such as
        // Ogg Vorbis changed during encoding does not matter.
        ASSERT_TRUE(trk_tools::read_engine_sound(dir.file(c.file), in_process, error)) << error;
        const CommandResult decoded = run("decode " + dir.file(c.file) + " " + dir.file("out.wav"));
        ASSERT_EQ(decoded.status, 0) << decoded.out;
        trk_test::DecodedSound written;
        // ffmpeg reads the written WAV, so its header and data are judged by a decoder independent
        // of the project's own.
        ASSERT_TRUE(trk_test::ffmpeg_decode(dir.file("out.wav"), written));
        EXPECT_EQ(written.channels, c.channels);
        EXPECT_EQ(written.rate, 22050);
        EXPECT_EQ(written.samples, trk_tools::engine_pcm16(in_process));

        const CommandResult info = run("info " + dir.file(c.file));
        ASSERT_EQ(info.status, 0) << info.out;
        // Ending the search text with a newline makes it match the whole value: "channels: 1\n"
        // does not accept a line reading "channels: 12".
        EXPECT_NE(info.out.find(std::string("format: ") + c.format + "\n"), std::string::npos) << info.out;
        EXPECT_NE(info.out.find("channels: " + std::to_string(c.channels) + "\n"), std::string::npos);
        EXPECT_NE(info.out.find("rate: 22050\n"), std::string::npos);
        // Counts frames, not single values: a stereo frame holds two values but counts once.
        EXPECT_NE(info.out.find("samples: " + std::to_string(in_process.Frames()) + "\n"), std::string::npos);
    }
}

TEST_F(TrkSound, PlayEndsOnTheDummyDeviceAndBadInputFailsWithAMessage) {
    // One PCM and one compressed file; exit status 0 also shows that playback reaches its end on
    // the dummy device.
    for (const char* file : {"pcm16.wav", "voice.ogg"}) {
        const CommandResult played = run(std::string("play ") + dir.file(file));
        EXPECT_EQ(played.status, 0) << played.out;
    }
    // A RIFF header whose size, 4, covers just the "WAVE" tag: the signature is right, but there
    // is neither a format nor a data chunk.
    Write("bad.wav", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'});
    // Covers a damaged file, a missing file and an unknown command word. The decode case never
    // gets as far as writing x.wav, which would land in the current folder.
    for (const std::string& args : {"info " + dir.file("bad.wav"), "decode " + dir.file("none.wav") + " x.wav",
                                   "play " + dir.file("bad.wav"), std::string("frobnicate")}) {
        SCOPED_TRACE(args);
        const CommandResult r = run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find("trk-sound"), std::string::npos) << r.out;
    }
}

TEST_F(TrkSound, StreamPlaysWaveAndOggFilesThroughTheirStreams) {
    for (const char* file : {"pcm16.wav", "pcm8.wav", "voice.ogg"}) {
        const CommandResult played = run(std::string("stream ") + dir.file(file));
        EXPECT_EQ(played.status, 0) << file << ": " << played.out;
    }
    // The WAV stream takes PCM only; a missing file fails as well.
    for (const char* file : {"ima.wav", "none.ogg"}) {
        // ima.wav is a sound file that decode and mmstream accept, so its failure here belongs to
        // the stream command and not to the fixture.
        const CommandResult r = run(std::string("stream ") + dir.file(file));
        EXPECT_EQ(r.status, 1) << file;
        EXPECT_NE(r.out.find("trk-sound"), std::string::npos) << r.out;
    }
}

TEST_F(TrkSound, MmStreamPlaysAnyAudioAndRefusesFilesWithout) {
    // ima.wav is included because the stream command refuses it, which shows that mmstream takes a
    // different path.
    for (const char* file : {"ima.wav", "voice.ogg"}) {
        const CommandResult played = run(std::string("mmstream ") + dir.file(file));
        EXPECT_EQ(played.status, 0) << file << ": " << played.out;
    }
    // A well-formed WAV header with no samples behind it: the file opens, yet must fail just like
    // the missing one.
    Write("empty.wav", trk_tools::make_pcm_wav({}, 2, 22050, 16));
    for (const char* file : {"empty.wav", "none.wav"}) {
        const CommandResult r = run(std::string("mmstream ") + dir.file(file));
        EXPECT_EQ(r.status, 1) << file;
        EXPECT_NE(r.out.find("trk-sound"), std::string::npos) << r.out;
    }
}

TEST_F(TrkSound, WindowsMediaGoesThroughTheMediaReader) {
    std::string error;
    const std::string wma = dir.file("music.wma");
    ASSERT_TRUE(trk_tools::write_asf(wma, {trk_tools::sine_samples(0.5, 441, 2, 22050), 2, 22050, 0}, error)) << error;
    std::vector<i16> direct;
    int channels = 0, rate = 0;
    // Decodes the same file directly as the reference. Comparing with the generated sine would
    // also measure what encoding did to it.
    ASSERT_TRUE(trk_tools::decode_audio_direct(wma, direct, channels, rate, error)) << error;
    const CommandResult decoded = run("decode " + wma + " " + dir.file("out.wav"));
    ASSERT_EQ(decoded.status, 0) << decoded.out;
    trk_test::DecodedSound written;
    ASSERT_TRUE(trk_test::ffmpeg_decode(dir.file("out.wav"), written));
    EXPECT_EQ(written.channels, 2);
    EXPECT_EQ(written.rate, 22050);
    EXPECT_EQ(written.samples, direct);
    const CommandResult info = run("info " + wma);
    ASSERT_EQ(info.status, 0) << info.out;
    EXPECT_NE(info.out.find("format: Windows Media\n"), std::string::npos) << info.out;
    // `direct` interleaves two channels, so half its size is the number of frames the command must
    // report.
    EXPECT_NE(info.out.find("samples: " + std::to_string(direct.size() / 2) + "\n"), std::string::npos) << info.out;
    const CommandResult played = run("play " + wma);
    EXPECT_EQ(played.status, 0) << played.out;
}

TEST_F(TrkSound, Mp3DecodesAsLibmpg123Does) {
    std::string error;
    const std::string mp3 = dir.file("effect.mp3");
    // Encodes a stereo signal for this test alone; the shared fixtures contain no MP3.
    ASSERT_TRUE(trk_tools::write_encoded_mp3(mp3, trk_tools::test_signal(11025, 2, 22050), 2, 22050, 64000, error))
        << error;
    trk_test::DecodedSound reference;
    // MP3 is lossy, so the signal that went in cannot be the expected result; libmpg123's decode
    // of the same file is.
    ASSERT_TRUE(trk_test::mpg123_decode(mp3, reference));
    const CommandResult decoded = run("decode " + mp3 + " " + dir.file("out.wav"));
    ASSERT_EQ(decoded.status, 0) << decoded.out;
    trk_test::DecodedSound written;
    ASSERT_TRUE(trk_test::ffmpeg_decode(dir.file("out.wav"), written));
    EXPECT_EQ(written.channels, 2);
    EXPECT_EQ(written.rate, 22050);
    // Compares length as well as values, so the command must keep or drop the samples at the start
    // and end of the stream exactly as the reference does.
    EXPECT_EQ(written.samples, reference.samples);
    const CommandResult info = run("info " + mp3);
    ASSERT_EQ(info.status, 0) << info.out;
    EXPECT_NE(info.out.find("format: MP3\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("samples: " + std::to_string(reference.samples.size() / 2) + "\n"), std::string::npos);
    EXPECT_EQ(run("play " + mp3).status, 0);
}

}  // namespace
