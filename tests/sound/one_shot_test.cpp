/*
 * Checks the one-shot sounds by playing them into a rendered mix and comparing samples. Wave
 * sounds are made from known ramps and written as WAV files; voices are encoded to Ogg and
 * compared with libvorbisfile's own decoding. The device runs at the rate of the sound, so the
 * left channel of the mix can be compared value by value. Each RenderLeft call moves playback on,
 * so the order and the frame counts of the calls are part of the tests. The last test checks the
 * decoded length that the archive tool computes for a voice.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <vorbis/vorbisfile.h>

#include "sound/ogg_one.h"
#include "sound/wave_one.h"
#include "sound/wave_out.h"
#include "tests/sound/sound_fixture.h"
#include "tests/support/sound_oracle.h"
#include "tools/lib/file_io.h"
#include "tools/lib/sound_files.h"

namespace {

// libvorbisfile's own decoding of a file: what a voice must sound like.
std::vector<i16> vorbisfile_samples(const std::string& path) {
    OggVorbis_File vf;
    std::vector<i16> out;
    // A file that does not open gives an empty vector, so a test should check the size before
    // trusting the comparison.
    if (ov_fopen(path.c_str(), &vf) != 0) return out;
    char buffer[4096];
    int section = 0;
    long got;
    // Asks for little-endian, 2-byte, signed samples. The return value is in bytes and may be less
    // than the buffer; 0 is the end and a negative value an error, and both end the loop.
    while ((got = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &section)) > 0) {
        const std::size_t at = out.size();
        out.resize(at + std::size_t(got) / 2);
        std::memcpy(&out[at], buffer, std::size_t(got));
    }
    // Also closes the file that ov_fopen opened.
    ov_clear(&vf);
    return out;
}

class WaveOneShot : public SoundFixture {
protected:
    // A 16-bit mono sound at the output's rate, so that the mix gives its samples back exactly.
    void Load(cDSoundWaveOne& one, const std::vector<i16>& samples) {
        dir.write("s.wav", "");
        const std::vector<u8> wav = trk_tools::make_pcm_wav(trk_tools::pcm16_bytes(samples), 1, 44100, 16);
        dir.write("s.wav", std::string(wav.begin(), wav.end()));
        cWaveOut source;
        // A failed ASSERT leaves only Load, not the test that called it.
        ASSERT_TRUE(source.Open(nullptr, dir.file("s.wav").c_str()));
        ASSERT_TRUE(one.LoadWave(source));
    }
};

std::vector<i16> ramp(int n, int step = 10) {
    std::vector<i16> out;
    // Counting from 1 keeps the first sample away from 0, so the start of a sound can be told from
    // silence. The first value is the step itself.
    for (int i = 1; i <= n; ++i) out.push_back(static_cast<i16>(i * step));
    return out;
}

TEST_F(WaveOneShot, PlaysOnceLoopsAndRestartsFromTheStart) {
    cDSoundWaveOne one;
    const std::vector<i16> sound = ramp(441);  // 10 ms
    Load(one, sound);
    // 441 samples at 44100 Hz are 10 ms.
    EXPECT_EQ(one.GetLength(), 10u);
    EXPECT_FALSE(one.IsPlaying());

    one.Play(0);
    std::vector<i16> out = RenderLeft(500);
    EXPECT_EQ(std::vector<i16>(out.begin(), out.begin() + 441), sound);
    // The render is 59 frames longer than the sound, and what follows the sound must be silence.
    EXPECT_EQ(out[450], 0);
    EXPECT_FALSE(one.IsPlaying());

    one.Play(pf::DSBPLAY_LOOPING);
    out = RenderLeft(441 * 2 + 100);
    EXPECT_TRUE(one.IsPlaying());
    EXPECT_EQ(out[441], sound[0]);  // wrapped
    // Frame 981 is two passes of 441 plus 99, so both wraps must have happened without a lost or
    // added frame.
    EXPECT_EQ(out[441 * 2 + 99], sound[99]);

    // Play(0) while playing starts again from the beginning.
    one.Play(0);
    out = RenderLeft(3);
    EXPECT_EQ(out[0], sound[0]);
    one.SetVolume(-10000);
    // -10000 is DirectSound's lowest volume, which mixes to exact zeros although the sound is
    // still playing.
    EXPECT_EQ(RenderLeft(3), std::vector<i16>(3, 0));
    one.Stop();
    EXPECT_FALSE(one.IsPlaying());
}

TEST_F(WaveOneShot, LoadingIntoAPlayingChannelStopsTheOldSoundFirst) {
    cDSoundWaveOne one;
    Load(one, ramp(4410));
    one.Play(pf::DSBPLAY_LOOPING);
    RenderLeft(10);
    // The falling ramp starts at -5 and the old one at 10, so a single rendered sample tells which
    // sound is loaded.
    Load(one, ramp(100, -5));
    EXPECT_FALSE(one.IsPlaying());
    // Loading does not start the new sound, and nothing of the looping old one may be left in the
    // mix.
    EXPECT_EQ(RenderLeft(20), std::vector<i16>(20, 0));
    one.Play(0);
    EXPECT_EQ(RenderLeft(1)[0], -5);

    // A sound with no PCM has its length but no buffer.
    dir.write("empty.wav", "");
    const std::vector<u8> wav = trk_tools::make_pcm_wav({}, 1, 44100, 16);
    dir.write("empty.wav", std::string(wav.begin(), wav.end()));
    cWaveOut source;
    ASSERT_TRUE(source.Open(nullptr, dir.file("empty.wav").c_str()));
    // The file opens, but loading it fails, and the channel ends up with neither the old sound nor
    // the new.
    EXPECT_FALSE(one.LoadWave(source));
    EXPECT_FALSE(one.IsLoaded());
    EXPECT_EQ(one.GetLength(), 0u);
}

// Voices: 22050 Hz mono Ogg on a device at 22050 Hz, so the mix holds the decoded samples.
class OggOneShot : public SoundFixture {
protected:
    int Rate() const override { return 22050; }
    void SetUp() override {
        SoundFixture::SetUp();
        // 55125 mono frames at 22050 Hz are 2.5 s, or 110250 bytes of 16-bit PCM. The lengths
        // below follow from this.
        m_ogg = trk_tools::encode_ogg_vorbis(trk_tools::test_signal(55125, 1, 22050), 1, 22050);
        ASSERT_FALSE(m_ogg.empty());
        dir.write("v.ogg", std::string(m_ogg.begin(), m_ogg.end()));
    }
    std::vector<u8> m_ogg;
};

TEST_F(OggOneShot, ALooseFileDecodesToWhatLibvorbisfileGives) {
    const std::vector<i16> expected = vorbisfile_samples(dir.file("v.ogg"));
    ASSERT_EQ(expected.size(), 55125u);
    cDSoundOggOne voice;
    std::string name = dir.file("v.ogg");
    // The name is passed as writable memory because the call may change it.
    ASSERT_TRUE(voice.LoadAndPlay(nullptr, name.data()));
    EXPECT_EQ(voice.GetPcmBytes(), 110250u);
    EXPECT_EQ(voice.GetLength(), 2500u);
    EXPECT_TRUE(voice.IsPlaying());
    EXPECT_EQ(RenderLeft(55125), expected);
    // The render above took exactly the whole voice, so it must have ended without one more frame.
    EXPECT_FALSE(voice.IsPlaying());
}

TEST_F(OggOneShot, ArchiveEntriesAreFoundByTheirOggNameAndTheIndexLength) {
    trk_tools::PacBuilder builder;
    ASSERT_TRUE(builder.Add("00041.ogg", m_ogg));
    ASSERT_TRUE(builder.Add("00042.OGG", m_ogg));
    ASSERT_TRUE(builder.Add("00043.OGG", m_ogg));
    // Index 2 is the third entry, 00043.OGG. Its data stays good; only the length in the index is
    // cleared.
    builder.items()[2].decoded_length = 0;
    ASSERT_TRUE(builder.Add("00044.OGG", std::vector<u8>(m_ogg.begin(), m_ogg.begin() + 60)));
    cPacInfo* pac = Archive("voice", builder);
    EXPECT_EQ(pac->Find("00042.OGG")->decoded_length, 110250u);

    cDSoundOggOne voice;
    // An array and not a literal, since the lookup overwrites the extension in place.
    char name[] = "00042.WAV";
    ASSERT_TRUE(voice.LoadAndPlay(pac, name));
    EXPECT_STREQ(name, "00042.OGG");
    EXPECT_EQ(voice.GetPcmBytes(), 110250u);
    EXPECT_EQ(voice.GetLength(), 2500u);
    EXPECT_EQ(RenderLeft(55125), vorbisfile_samples(dir.file("v.ogg")));

    struct Case { const char* name; const char* why; };
    const Case refused[] = {
        {"00041.WAV", "an entry ending in lower-case ogg does not match"},
        {"00043.WAV", "a decoded length of 0 makes no buffer"},
        {"00044.WAV", "a stream cut in its headers"},
        {"00045.WAV", "no such entry"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.why);
        std::string n = c.name;
        // The same voice object is used for the good entry and all refused ones, so a refusal must
        // not leave it playing.
        EXPECT_FALSE(voice.LoadAndPlay(pac, n.data()));
        EXPECT_FALSE(voice.IsPlaying());
    }
    // A voice that cannot be loaded is refused quietly, without a message box.
    EXPECT_TRUE(boxes.empty());
}

TEST_F(OggOneShot, TheVolumeIsSetBeforeTheVoiceStartsAndBrokenFilesFail) {
    cDSoundOggOne voice;
    std::string name = dir.file("v.ogg");
    ASSERT_TRUE(voice.LoadAndPlay(nullptr, name.data(), -10000));
    // The very first frames are silent, so the volume was in force before the voice began.
    EXPECT_EQ(RenderLeft(512), std::vector<i16>(512, 0));
    voice.Stop();

    // The first 200 bytes keep the start of a real Ogg stream but not enough to decode it.
    dir.write("cut.ogg", std::string(m_ogg.begin(), m_ogg.begin() + 200));
    dir.write("junk.ogg", std::string(5000, 'x'));
    for (const char* file : {"cut.ogg", "junk.ogg", "missing.ogg"}) {
        SCOPED_TRACE(file);
        std::string path = dir.file(file);
        EXPECT_FALSE(voice.LoadAndPlay(nullptr, path.data()));
    }
}

}  // namespace

namespace {

// The archive list's decoded length of a voice is the PCM the one-shot decoder produces.
TEST(OggPcmBytes, MatchesWhatTheVoiceDecodes) {
    for (int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        const std::vector<u8> ogg = trk_tools::encode_ogg_vorbis(trk_tools::test_signal(30001, channels, 22050), channels, 22050);
        // Frames times 2 bytes times channels: 60002 for mono and 120004 for stereo. The odd frame
        // count would show a length rounded to whole blocks.
        EXPECT_EQ(trk_tools::ogg_pcm_bytes(ogg), 30001u * 2 * channels);
    }
    // The Ogg mark alone, without a complete page, counts as no sound.
    EXPECT_EQ(trk_tools::ogg_pcm_bytes({'O', 'g', 'g', 'S', 0, 0}), 0u);
    EXPECT_EQ(trk_tools::ogg_pcm_bytes(trk_tools::make_pcm_wav({1, 2}, 1, 22050, 16)), 0u);
}

}  // namespace
