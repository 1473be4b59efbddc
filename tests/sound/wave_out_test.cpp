/*
 * Feeds cWaveOut small WAV files, built byte by byte or by an encoder, and checks both what it
 * hands out and the message box it shows when it refuses one. The helpers join chunks into RIFF
 * bytes; OpenBytes writes them to a file and opens it, and ReadAll takes the data out. Plain PCM
 * must come back byte for byte, compressed sound as the same 16-bit samples that ffmpeg decodes.
 * Recorded boxes pile up during a test, so loops that count them empty the list before each case.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "sound/wave_out.h"
#include "tests/sound/sound_fixture.h"
#include "tests/support/sound_oracle.h"
#include "tools/lib/file_io.h"
#include "tools/lib/sound_files.h"

namespace {

using trk_test::put_u16_at;
using trk_test::put_u32_at;

void put_id(std::vector<u8>& out, const char* id) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<u8>(id[i]));
}

// The size leaves out the zero byte that follows an odd body: the five-byte LIST body used below
// takes 14 bytes in all and says 5.
std::vector<u8> chunk(const char* id, const std::vector<u8>& body) {
    std::vector<u8> out;
    put_id(out, id);
    const u32 size = static_cast<u32>(body.size());
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<u8>(size >> (8 * i)));
    out.insert(out.end(), body.begin(), body.end());
    if (size & 1) out.push_back(0);
    return out;
}

// RIFF/WAVE around the given chunks.
std::vector<u8> riff(const std::vector<std::vector<u8>>& chunks, const char* form = "WAVE") {
    std::vector<u8> body;
    put_id(body, form);
    for (const auto& c : chunks) body.insert(body.end(), c.begin(), c.end());
    return chunk("RIFF", body);
}

// One channel of 16 bits at 22050 gives blocks of 2 bytes and 44100 bytes per second. The vector
// has its full length from the start because the put functions write at given offsets.
std::vector<u8> fmt16(u16 channels, u32 rate, u16 bits) {
    std::vector<u8> f(16);
    const u16 block = static_cast<u16>(channels * bits / 8);
    put_u16_at(f, 0, 1);
    put_u16_at(f, 2, channels);
    put_u32_at(f, 4, rate);
    put_u32_at(f, 8, rate * block);
    put_u16_at(f, 12, block);
    put_u16_at(f, 14, bits);
    return f;
}

// Twelve bytes are whole frames in each PCM layout tested below, whose frames take 1, 2 or 4
// bytes.
const std::vector<u8> kData = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

class WaveOut : public SoundFixture {
protected:
    // Opens `bytes` as a loose file; the messages shown land in `boxes`.
    bool OpenBytes(const std::vector<u8>& bytes, cWaveOut& wave) {
        dir.write("t.wav", std::string(bytes.begin(), bytes.end()));
        return wave.Open(nullptr, dir.file("t.wav").c_str());
    }
    std::vector<u8> ReadAll(cWaveOut& wave) {
        // Read goes on where the last one ended, so this needs a freshly opened wave; after an
        // earlier read the count would fall short.
        std::vector<u8> out(wave.GetDataSize());
        u32 count = 0;
        wave.Read(static_cast<u32>(out.size()), out.data(), &count);
        EXPECT_EQ(count, out.size());
        return out;
    }
};

TEST_F(WaveOut, ChunkOrdersAndBrokenFilesPassOrFailWithTheirMessage) {
    const std::vector<u8> fmt = chunk("fmt ", fmt16(1, 22050, 16));
    const std::vector<u8> data = chunk("data", kData);
    std::vector<u8> big_fmt = fmt16(1, 22050, 16);
    big_fmt.resize(1100);
    std::vector<u8> zero_align = fmt16(1, 22050, 16);
    put_u16_at(zero_align, 12, 0);
    std::vector<u8> ima(20);  // IMA ADPCM saying it has 40 codec bytes in a 20-byte chunk
    put_u16_at(ima, 0, 0x11);
    put_u16_at(ima, 2, 1);
    put_u32_at(ima, 4, 22050);
    put_u16_at(ima, 12, 256);
    put_u16_at(ima, 14, 4);
    put_u16_at(ima, 16, 40);
    std::vector<u8> past_end = riff({fmt, data});
    // The size field of the data chunk lies four bytes before the data: 56 - 12 - 4 = 40. It now
    // claims 5000 bytes where 12 are left.
    put_u32_at(past_end, past_end.size() - kData.size() - 4, 5000);
    std::vector<u8> cut_fmt = riff({fmt, data});
    // Keeps the 12-byte RIFF header, the 8-byte head of the fmt chunk and 6 of its 16 bytes.
    cut_fmt.resize(12 + 8 + 6);

    // A null message means the file has to open. The cases fix the order: fmt must be the first
    // chunk, while others between fmt and data are skipped, an odd one together with its padding
    // byte.
    struct Case { const char* what; std::vector<u8> bytes; const char* message; };
    const Case cases[] = {
        {"plain", riff({fmt, data}), nullptr},
        {"LIST before fmt", riff({chunk("LIST", {'I', 'N', 'F', 'O'}), fmt, data}), "fmtチャンクが発見できませんでした"},
        {"odd LIST between", riff({fmt, chunk("LIST", {'I', 'N', 'F', 'O', 'x'}), data}), nullptr},
        {"fact between", riff({fmt, chunk("fact", {0, 1, 0, 0}), data}), nullptr},
        {"no data", riff({fmt, chunk("fact", {0, 1, 0, 0})}), "dataチャンクが発見できませんでした"},
        {"not RIFF", {'R', 'I', 'F', 'X', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, "RIFFチャンクが発見できませんでした"},
        {"not WAVE", riff({fmt, data}, "AVI "), "WAVEチャンクが発見できませんでした"},
        {"empty", {}, "RIFFチャンクが発見できませんでした"},
        {"truncated fmt", cut_fmt, "fmtチャンクが発見できませんでした"},
        {"fmt over its area", riff({chunk("fmt ", big_fmt), data}), "fmtチャンクが発見できませんでした"},
        {"zero block alignment", riff({chunk("fmt ", zero_align), data}), "fmtチャンクが発見できませんでした"},
        {"codec bytes past fmt", riff({chunk("fmt ", ima), data}), "fmtチャンクが発見できませんでした"},
        {"data past the end", past_end, "dataチャンクがファイルの終わりを越えています"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        cWaveOut wave;
        const bool opened = OpenBytes(c.bytes, wave);
        EXPECT_EQ(opened, c.message == nullptr);
        if (c.message == nullptr) {
            EXPECT_TRUE(boxes.empty());
            EXPECT_EQ(ReadAll(wave), kData);
        } else {
            // A refusal shows exactly one box and leaves the object closed with a data size of
            // zero.
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_NE(boxes[0].find(c.message), std::string::npos) << boxes[0];
            EXPECT_FALSE(wave.IsOpen());
            EXPECT_EQ(wave.GetDataSize(), 0u);
        }
    }
}

TEST_F(WaveOut, PcmIsHandedOutAsStoredAndReadsStopAtTheEnd) {
    struct Case { u16 channels; u16 bits; };
    for (const Case c : {Case{1, 8}, Case{2, 8}, Case{1, 16}, Case{2, 16}}) {
        SCOPED_TRACE(testing::Message() << c.channels << "/" << c.bits);
        cWaveOut wave;
        ASSERT_TRUE(OpenBytes(trk_tools::make_pcm_wav(kData, c.channels, 11025, c.bits), wave));
        const pf::WAVEFORMATEX& f = *wave.GetFormat();
        EXPECT_EQ(f.wFormatTag, 1);
        EXPECT_EQ(f.nChannels, c.channels);
        EXPECT_EQ(f.wBitsPerSample, c.bits);
        EXPECT_EQ(f.nBlockAlign, c.channels * c.bits / 8);
        EXPECT_EQ(wave.GetDataSize(), kData.size());
        // The filler shows how far Read writes. Asking for 5 bytes and then 64 gives 5 and 7; the
        // byte at 12 must stay 0xEE, and a read at the end gives a count of 0. The first read may
        // stop inside a frame, as it does with frames of 2 or 4 bytes.
        std::vector<u8> out(64, 0xEE);
        u32 count = 0;
        wave.Read(5, out.data(), &count);
        EXPECT_EQ(count, 5u);
        wave.Read(64, out.data() + 5, &count);
        EXPECT_EQ(count, kData.size() - 5);
        EXPECT_EQ(std::vector<u8>(out.begin(), out.begin() + 12), kData);
        EXPECT_EQ(out[12], 0xEE);
        wave.Read(64, out.data(), &count);
        EXPECT_EQ(count, 0u);
    }
}

TEST_F(WaveOut, CompressedFilesDecodeToWhatFfmpegGivesSampleForSample) {
    struct Case { const char* encoder; int channels; int rate; u32 cut; };
    const Case cases[] = {
        {"adpcm_ima_wav", 1, 22050, 0},   {"adpcm_ima_wav", 2, 44100, 0},
        {"adpcm_ima_wav", 1, 22050, 100}, {"adpcm_ima_wav", 2, 22050, 37},
        {"adpcm_ms", 1, 22050, 0},        {"adpcm_ms", 2, 11025, 50},
        {"pcm_alaw", 1, 8000, 0},         {"pcm_s24le", 2, 22050, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.encoder << " " << c.channels << " cut " << c.cut);
        std::string error;
        const std::string path = dir.file("enc.wav");
        ASSERT_TRUE(trk_tools::write_encoded_wav(path, trk_tools::test_signal(c.rate / 3 + 77, c.channels, c.rate),
                                                 c.channels, c.rate, c.encoder, error))
            << error;
        std::vector<u8> bytes;
        ASSERT_TRUE(trk_tools::read_file(path, bytes));
        // A final partial block: the decoders keep what whole samples it holds.
        if (c.cut > 0) {
            // The cut file goes back to the same path before either decoder opens it, so both work
            // on the same partial block.
            trk_test::cut_data(bytes, c.cut);
            trk_tools::write_file(path, bytes.data(), bytes.size());
        }
        trk_test::DecodedSound oracle;
        ASSERT_TRUE(trk_test::ffmpeg_decode(path, oracle));
        cWaveOut wave;
        ASSERT_TRUE(wave.Open(nullptr, path.c_str())) << (boxes.empty() ? "" : boxes[0]);
        const pf::WAVEFORMATEX& f = *wave.GetFormat();
        EXPECT_EQ(f.wFormatTag, 1);
        EXPECT_EQ(f.wBitsPerSample, 16);
        EXPECT_EQ(f.nChannels, c.channels);
        EXPECT_EQ(f.nSamplesPerSec, u32(c.rate));
        // Each decoded sample takes two bytes whatever the source used, the 24-bit case included.
        EXPECT_EQ(wave.GetDataSize(), oracle.samples.size() * 2);
        EXPECT_EQ(trk_test::as_samples(ReadAll(wave)), oracle.samples);
    }
}

TEST_F(WaveOut, ArchiveEntriesAndMissingFilesGiveTheirMessages) {
    trk_tools::PacBuilder builder;
    const std::vector<u8> wav = trk_tools::make_pcm_wav(kData, 1, 22050, 16);
    // This entry holds other bytes than the one opened below, so a mix-up of entries would show.
    ASSERT_TRUE(builder.Add("W00000.WAV", trk_tools::make_pcm_wav({9, 9}, 1, 22050, 16)));
    ASSERT_TRUE(builder.Add("W00001.WAV", wav));
    cPacInfo* pac = Archive("se", builder);
    cWaveOut wave;
    ASSERT_TRUE(wave.Open(pac, "W00001.WAV"));
    EXPECT_EQ(ReadAll(wave), kData);

    struct Case { cPacInfo* archive; std::string name; std::string message; };
    // Names in an archive are matched by case, so the lower-case one is not found. For loose files
    // a missing folder and a missing file give different messages.
    const Case cases[] = {
        {pac, "W00002.WAV", "cWaveOut::Open : 指定されたファイル[W00002.WAV]がパックから発見できませんでした。"},
        {pac, "w00001.wav", "cWaveOut::Open : 指定されたファイル[w00001.wav]がパックから発見できませんでした。"},
        {nullptr, dir.file("none.wav"),
         "MMIOERR_UNKNOWN : 原因不明のエラーです。(ファイルが存在しない可能性があります。) [" + dir.file("none.wav") + "]"},
        {nullptr, dir.file("nofolder/x.wav"),
         "MMIOERR_PATHNOTFOUND : ディレクトリの仕様が不正です。 [" + dir.file("nofolder/x.wav") + "]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        EXPECT_FALSE(wave.Open(c.archive, c.name.c_str()));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], c.message);
    }
    boxes.clear();
    EXPECT_FALSE(wave.Open(pac, nullptr));
    EXPECT_EQ(boxes.at(0), "cWaveOut::Open : 指定された引数が異常です。");
}

TEST_F(WaveOut, CodecProbesAnswerFromTheDecodersPresent) {
    // Both sides depend on the same libavcodec, so this holds with or without the decoder; the
    // next line then insists on it, while for WMA agreement is enough.
    EXPECT_EQ(has_ima_adpcm_codec(), avcodec_find_decoder(AV_CODEC_ID_ADPCM_IMA_WAV) != nullptr);
    EXPECT_TRUE(has_ima_adpcm_codec());
    EXPECT_EQ(check_wmvcore(), avcodec_find_decoder(AV_CODEC_ID_WMAV2) != nullptr);
    struct Case { u32 result; bool ok; const char* prefix; };
    const Case cases[] = {{0, true, nullptr}, {1, true, nullptr}, {5, false, "MMSYSERR_INVALHANDLE"},
                          {10, false, "MMSYSERR_INVALFLAG"}, {11, false, "MMSYSERR_INVALPARAM"},
                          {512, false, "ACMERR_NOTPOSSIBLE"}};
    for (const Case& c : cases) {
        boxes.clear();
        EXPECT_EQ(check_acm_result(c.result), c.ok);
        EXPECT_EQ(boxes.size(), c.ok ? 0u : 1u);
        if (!c.ok) {
            // With position 0, rfind can match at the start alone, so this asks whether the text
            // begins with the prefix.
            EXPECT_EQ(boxes[0].rfind(c.prefix, 0), 0u);
        }
    }
}

}  // namespace
