/*
 * Checks the one-shot MP3 path from header bytes to sounding output. The header test feeds
 * hand-built byte strings to parse_mp3_header and compares what it finds or refuses. The
 * Mp3OneShot fixture encodes a test signal and keeps both the file's bytes and libmpg123's
 * decoding of them; its tests write tagged, joined, cut or noisy variants, convert them through
 * cDSoundMP3One and compare the PCM with a reference. Others play the sound directly, or from an
 * archive through cSoundEffect, and compare the rendered mix.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sound/mp3_one.h"
#include "sound/sound_effect.h"
#include "tests/sound/sound_fixture.h"
#include "tests/support/mp3_oracle.h"
#include "tools/lib/file_io.h"
#include "tools/lib/sound_files.h"

namespace {

std::vector<u8> bytes_of(std::initializer_list<int> list) {
    std::vector<u8> out;
    for (int b : list) out.push_back(static_cast<u8>(b));
    return out;
}

// Takes a by value and returns that copy, so shared constants such as kStereo stay unchanged.
std::vector<u8> cat(std::vector<u8> a, const std::vector<u8>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// An ID3v2 header of the given major version and flags declaring `size` bytes (syncsafe).
std::vector<u8> id3v2(int version, int flags, u32 size) {
    // Seven bits go into each of four bytes: 300 becomes 0, 0, 2, 44, as 2 * 128 + 44. The
    // declared size leaves out these ten header bytes.
    return bytes_of({'I', 'D', '3', version, 0, flags, int((size >> 21) & 0x7F), int((size >> 14) & 0x7F),
                     int((size >> 7) & 0x7F), int(size & 0x7F)});
}

// The default 0x11 cannot be taken for a frame sync, which begins with 0xFF.
std::vector<u8> filler(std::size_t n, int value = 0x11) { return std::vector<u8>(n, static_cast<u8>(value)); }

// Frame headers: MPEG-1 layer III 128 kbit/s 44.1 kHz joint stereo; the same with the padding bit
// and mono; MPEG-2 layer III 80 kbit/s 22.05 kHz; a layer II frame; reserved rate and bit rate.
const std::vector<u8> kStereo = bytes_of({0xFF, 0xFB, 0x90, 0x44});
const std::vector<u8> kMonoPadded = bytes_of({0xFF, 0xFB, 0x92, 0xC4});
// The third byte is the same as in kStereo, but its indexes select 80 kbit/s and 22050 Hz once the
// version bits say MPEG-2.
const std::vector<u8> kMpeg2 = bytes_of({0xFF, 0xF3, 0x90, 0x44});
const std::vector<u8> kLayer2 = bytes_of({0xFF, 0xFD, 0x90, 0x44});
const std::vector<u8> kReservedRate = bytes_of({0xFF, 0xFB, 0x9C, 0x44});
const std::vector<u8> kReservedBitRate = bytes_of({0xFF, 0xFB, 0xF0, 0x44});

TEST(Mp3Header, TagsSyncSearchAndFrameFields) {
    // 3 + 125 bytes make the 128 of a complete ID3v1 tag.
    const std::vector<u8> tag_v1 = cat(bytes_of({'T', 'A', 'G'}), filler(125));
    struct Case {
        const char* what;
        std::vector<u8> data;
        bool ok;
        u32 start = 0, bytes = 0;
        u16 channels = 0;
        u32 rate = 0, bit_rate = 0;
        u8 pad = 0;
    };
    // start is the offset of the frame header, and bytes counts from there to the end without a
    // trailing tag: 4 + 400 = 404. After the ID3v2.3 tag start is 10 + 300 = 310; flag 0x10 adds a
    // ten-byte footer only in version 2.4, which gives 320. Behind an ID3v2 tag 128 bytes are
    // refused and 129 accepted, yet without a tag 24 bytes will do.
    const Case cases[] = {
        {"plain frame", cat(kStereo, filler(400)), true, 0, 404, 2, 44100, 128, 0},
        {"garbage before the sync", cat(cat(filler(7, 0x00), kStereo), filler(400)), true, 7, 404, 2, 44100, 128, 0},
        {"mono and padded", cat(kMonoPadded, filler(400)), true, 0, 404, 1, 44100, 128, 1},
        {"MPEG-2", cat(kMpeg2, filler(400)), true, 0, 404, 2, 22050, 80, 0},
        {"ID3v2.3", cat(cat(id3v2(3, 0x10, 300), filler(300)), cat(kStereo, filler(400))), true, 310, 404, 2, 44100,
         128, 0},
        {"ID3v2.4 with footer", cat(cat(id3v2(4, 0x10, 300), filler(310)), cat(kStereo, filler(400))), true, 320, 404,
         2, 44100, 128, 0},
        {"ID3v1 removed", cat(cat(kStereo, filler(400)), tag_v1), true, 0, 404, 2, 44100, 128, 0},
        {"128 bytes after ID3v2", cat(cat(id3v2(3, 0, 20), filler(20)), cat(kStereo, filler(124))), false},
        {"129 bytes after ID3v2", cat(cat(id3v2(3, 0, 20), filler(20)), cat(kStereo, filler(125))), true, 30, 129, 2,
         44100, 128, 0},
        {"a tag larger than the file", cat(id3v2(3, 0, 0x0FFFFFFF), cat(kStereo, filler(400))), false},
        {"layer II", cat(kLayer2, filler(400)), false},
        {"no sync at all", filler(600), false},
        {"sync past the search bound", cat(cat(filler(300), kStereo), filler(200)), false},
        {"reserved rate", cat(kReservedRate, filler(400)), false},
        {"reserved bit rate", cat(kReservedBitRate, filler(400)), false},
        {"a header alone", kStereo, false},
        {"shorter than a tag", cat(kStereo, filler(20)), true, 0, 24, 2, 44100, 128, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Exactly the sound's bytes on the heap: a read outside them is caught under ASan.
        std::vector<u8> data(c.data);
        cMp3Header h;
        ASSERT_EQ(parse_mp3_header(data.data(), static_cast<u32>(data.size()), &h), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(h.start, c.start);
        EXPECT_EQ(h.bytes, c.bytes);
        EXPECT_EQ(h.channels, c.channels);
        EXPECT_EQ(h.rate, c.rate);
        EXPECT_EQ(h.bit_rate, c.bit_rate);
        EXPECT_EQ(h.pad, c.pad);
    }
}

class Mp3OneShot : public SoundFixture {
protected:
    // A stereo file at the output's rate, so that the mix gives its samples back exactly.
    void SetUp() override {
        SoundFixture::SetUp();
        std::string error;
        ASSERT_TRUE(trk_tools::write_encoded_mp3(dir.file("s.mp3"), trk_tools::test_signal(22050, 2, 44100), 2, 44100,
                                                 128000, error))
            << error;
        // The raw bytes are kept so that the tests can tag, cut or damage them.
        ASSERT_TRUE(trk_tools::read_file(dir.file("s.mp3"), m_file));
        ASSERT_TRUE(trk_test::mpg123_decode(dir.file("s.mp3"), m_reference));
        ASSERT_EQ(m_reference.channels, 2);
    }
    void Write(const std::string& name, const std::vector<u8>& bytes) {
        ASSERT_TRUE(trk_tools::write_file(dir.file(name), bytes.data(), bytes.size()));
    }
    // Gives an empty vector when the conversion fails and leaves format untouched then, so callers
    // test for a refusal with empty().
    std::vector<i16> Convert(const std::string& name, pf::WAVEFORMATEX* format = nullptr) {
        cDSoundMP3One one;
        std::string path = dir.file(name);
        std::vector<u8> pcm;
        pf::WAVEFORMATEX f{};
        if (!one.Convert(nullptr, path.data(), pcm, &f)) return {};
        if (format != nullptr) *format = f;
        std::vector<i16> out(pcm.size() / 2);
        std::memcpy(out.data(), pcm.data(), out.size() * 2);
        return out;
    }
    std::vector<u8> m_file;
    trk_test::DecodedSound m_reference;
};

TEST_F(Mp3OneShot, DecodesLikeLibmpg123FromTheFirstFrameWithAndWithoutTags) {
    // About half a second: the encoder's delay trimmed by the Info frame, which decoding must see.
    EXPECT_GT(m_reference.samples.size(), 2u * 22000);
    // Sizes count the samples of both channels, hence the 2: 22050 frames went into the encoder,
    // and more than 22000 but fewer than 24000 must come out.
    EXPECT_LT(m_reference.samples.size(), 2u * 24000);
    pf::WAVEFORMATEX format{};
    EXPECT_EQ(Convert("s.mp3", &format), m_reference.samples);
    EXPECT_EQ(format.nChannels, 2);
    EXPECT_EQ(format.nSamplesPerSec, 44100u);
    EXPECT_EQ(format.wBitsPerSample, 16);

    // An ID3v1 tag at the end and bytes before the first frame change nothing.
    std::vector<u8> tagged = cat(m_file, cat(bytes_of({'T', 'A', 'G'}), filler(125, 'x')));
    Write("tagged.mp3", tagged);
    EXPECT_EQ(Convert("tagged.mp3"), m_reference.samples);

    // MPEG-2 mono.
    std::string error;
    ASSERT_TRUE(trk_tools::write_encoded_mp3(dir.file("m.mp3"), trk_tools::test_signal(11025, 1, 22050), 1, 22050,
                                             48000, error))
        << error;
    trk_test::DecodedSound mono;
    ASSERT_TRUE(trk_test::mpg123_decode(dir.file("m.mp3"), mono));
    EXPECT_EQ(Convert("m.mp3", &format), mono.samples);
    EXPECT_EQ(format.nChannels, 1);
    EXPECT_EQ(format.nSamplesPerSec, 22050u);
}

TEST_F(Mp3OneShot, ALowerBitRateAfterTheFirstFrameStillDecodesWhole) {
    // A short loud part at 320 kbit/s, then a long one at 32: ten times the PCM the first frame
    // promises for its bytes.
    std::string error;
    ASSERT_TRUE(trk_tools::write_encoded_mp3(dir.file("a.mp3"), trk_tools::test_signal(4410, 2, 44100), 2, 44100,
                                             320000, error, false))
        << error;
    ASSERT_TRUE(trk_tools::write_encoded_mp3(dir.file("b.mp3"), trk_tools::test_signal(88200, 2, 44100), 2, 44100,
                                             32000, error, false))
        << error;
    std::vector<u8> a, b;
    ASSERT_TRUE(trk_tools::read_file(dir.file("a.mp3"), a));
    ASSERT_TRUE(trk_tools::read_file(dir.file("b.mp3"), b));
    Write("vbr.mp3", cat(a, b));
    trk_test::DecodedSound reference;
    ASSERT_TRUE(trk_test::mpg123_decode(dir.file("vbr.mp3"), reference));
    // 4410 + 88200 = 92610 frames went in, so more than 92000 coming back shows that the reference
    // itself read on past the change of bit rate.
    EXPECT_GT(reference.samples.size(), 2u * 92000);
    EXPECT_EQ(Convert("vbr.mp3"), reference.samples);
}

TEST_F(Mp3OneShot, PlaysOnceOrLoopedWithItsLengthAndStoredSettings) {
    cDSoundMP3One one;
    one.SetVolume(-10000);  // stored before any buffer exists, applied to the next
    std::string name = dir.file("s.WAV");
    Write("s.MP3", m_file);
    const u32 frames = static_cast<u32>(m_reference.samples.size() / 2);
    // The length in milliseconds is bytes over bytes per second: 4 bytes a frame and 44100 * 4 =
    // 176400 a second, so 22050 frames would give 500. u64 keeps the product from wrapping for
    // long sounds.
    EXPECT_EQ(one.LoadAndPlay(nullptr, name.data(), 0), u64(frames) * 4 * 1000 / 176400);
    // LoadAndPlay changed the extension from WAV to MP3 in the caller's own buffer, so the name
    // passed in must be writable.
    EXPECT_EQ(name, dir.file("s.MP3"));
    EXPECT_TRUE(one.IsPlaying());
    EXPECT_EQ(Render(100), std::vector<pf::SHORT>(200, 0));

    one.SetVolume(0);
    ASSERT_GT(one.LoadAndPlay(nullptr, name.data(), 0), 0u);
    // Rendering exactly the sound's length gives each sample once and leaves nothing to play, so
    // the next check finds it ended.
    EXPECT_EQ(Render(frames), m_reference.samples);
    EXPECT_FALSE(one.IsPlaying());

    ASSERT_GT(one.LoadAndPlay(nullptr, name.data(), pf::DSBPLAY_LOOPING), 0u);
    Render(frames);
    // A full pass is behind, so these ten frames, 20 samples, must be the start of the second one.
    const std::vector<pf::SHORT> again = Render(10);
    EXPECT_EQ(again, std::vector<pf::SHORT>(m_reference.samples.begin(), m_reference.samples.begin() + 20));
    EXPECT_TRUE(one.IsPlaying());
    one.Stop();
    EXPECT_FALSE(one.IsPlaying());
}

TEST_F(Mp3OneShot, ArchiveEntriesAndTheSoundEffectManager) {
    trk_tools::PacBuilder builder;
    ASSERT_TRUE(builder.Add("pad.bin", filler(333)));
    ASSERT_TRUE(builder.Add("W00001.MP3", m_file));
    cPacInfo* pac = Archive("se", builder);
    cSoundEffect manager(SOUND_TYPE_MP3, 2);
    const u32 frames = static_cast<u32>(m_reference.samples.size() / 2);
    // The caller asks for a WAV name, and the manager for MP3 sounds finds the entry W00001.MP3.
    EXPECT_GT(manager.Play(pac, "W00001.WAV", 0), 0u);
    EXPECT_TRUE(manager.IsPlaying(0));
    EXPECT_EQ(Render(frames), m_reference.samples);
    EXPECT_EQ(manager.Play(pac, "W00002.WAV", 0), 0u);  // no such entry

    manager.Play(pac, "W00001.WAV", 1);
    manager.SetPanAll(-10000);  // all left
    const std::vector<pf::SHORT> panned = Render(2000);
    // Samples are interleaved left, right, so the odd indexes are the right channel, which a full
    // left pan must silence.
    for (std::size_t i = 1; i < panned.size(); i += 2) ASSERT_EQ(panned[i], 0) << i;
    manager.StopAll();
    EXPECT_FALSE(manager.IsPlaying(0));
    EXPECT_EQ(Render(10), std::vector<pf::SHORT>(20, 0));
}

TEST_F(Mp3OneShot, BrokenFilesAreRefusedOrEndCleanly) {
    // Truncated inside a frame: the whole frames before the cut play.
    Write("cut.mp3", std::vector<u8>(m_file.begin(), m_file.begin() + m_file.size() / 2 + 77));
    const std::vector<i16> cut = Convert("cut.mp3");
    ASSERT_FALSE(cut.empty());
    EXPECT_LT(cut.size(), m_reference.samples.size());

    // Cut anywhere, inside the tag, the Info frame or the audio: refused or shorter, never more.
    for (std::size_t size : {std::size_t(1), std::size_t(3), std::size_t(9), std::size_t(10), std::size_t(60),
                             std::size_t(200), std::size_t(700), std::size_t(1500), m_file.size() - 1}) {
        SCOPED_TRACE(size);
        Write("short.mp3", std::vector<u8>(m_file.begin(), m_file.begin() + static_cast<long>(size)));
        // A refusal gives 0 samples and passes as well; only more samples than the whole file
        // holds would fail.
        EXPECT_LE(Convert("short.mp3").size(), m_reference.samples.size());
    }

    // Noise written over the middle: decoding resynchronises or ends, and never overruns.
    std::vector<u8> noisy = m_file;
    u32 seed = 7;
    for (std::size_t i = noisy.size() / 3; i < noisy.size() / 3 + 3000; ++i) {
        // A fixed seed makes the same noise in every run. The u32 product wraps by definition, and
        // bits 16 to 23 become the byte.
        seed = seed * 1103515245u + 12345u;
        noisy[i] = static_cast<u8>(seed >> 16);
    }
    Write("noisy.mp3", noisy);
    // The first third of the file is untouched, so some sound must come out; how much is left
    // open.
    EXPECT_FALSE(Convert("noisy.mp3").empty());

    struct Case {
        const char* name;
        std::vector<u8> bytes;
    };
    // Each entry lacks a playable sound for its own reason: no bytes, a tag with no audio after
    // it, no sync, a header without a body, and a frame that decodes to nothing.
    const Case refused[] = {
        {"empty.mp3", {}},
        {"tag-only.mp3", cat(id3v2(3, 0, 100), filler(100))},
        {"frameless.mp3", filler(5000, 0x42)},
        {"header-only.mp3", kStereo},
        // A frame header whose data give no sound.
        {"silent-frame.mp3", cat(kStereo, filler(300, 0))},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        Write(c.name, c.bytes);
        EXPECT_TRUE(Convert(c.name).empty());
        cDSoundMP3One one;
        // A fresh string for each file, since LoadAndPlay can rewrite the name it is given.
        std::string name = dir.file(c.name);
        EXPECT_EQ(one.LoadAndPlay(nullptr, name.data(), 0), 0u);
        EXPECT_FALSE(one.IsPlaying());
    }
    // This name is never written, so there is nothing to open; the result is the same 0 as for a
    // broken file.
    std::string missing = dir.file("none.mp3");
    cDSoundMP3One one;
    EXPECT_EQ(one.LoadAndPlay(nullptr, missing.data(), 0), 0u);
}

}  // namespace
