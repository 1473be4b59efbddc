// The media reader, the music stream, the music player and the music glue, on WMA files made by
// the tests with FFmpeg's asf muxer and wmav2 encoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <cstring>
#include <functional>
#include <optional>
#include <unistd.h>
#include <mutex>
#include <thread>
#include <vector>

#include "core/config.h"
#include "core/env_config.h"
#include "core/pac_archive.h"
#include "core/subsystems.h"
#include "core/ui_loop.h"
#include "platform/audio/output.h"
#include "platform/codec/wm_reader.h"
#include "platform/os/clock.h"
#include "platform/window/message_box.h"
#include "sound/bgm_player.h"
#include "sound/direct_sound.h"
#include "sound/media.h"
#include "sound/music.h"
#include "sound/wma_stream.h"
#include "tests/support/temp_dir.h"
#include "tools/lib/asf_files.h"
#include "tools/lib/file_io.h"
#include "tools/lib/pac.h"

namespace {

// Given as the buffer size to the streams the tests build, to the player's Play and, through the
// configuration, to the music glue.
constexpr i32 kShortBuffer = 131072;

// Waits up to `ms` for `ready`, looking every 5 ms.
bool eventually(const std::function<bool()>& ready, int ms = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The fixture files, made once for the whole program.
struct Fixtures {
    trk_test::TempDir dir;
    std::string long_piece, short_piece, one_second, with_video, video_only, garbage;
    Fixtures() {
        std::string error;
        auto make = [&](const std::string& name, const trk_tools::AsfContent& c) {
            const std::string path = dir.file(name);
            // An EXPECT, since an ASSERT returns without a value and cannot stand in a lambda that
            // returns the path. A file that fails to write is reported here and then fails again
            // in the tests that open it.
            EXPECT_TRUE(trk_tools::write_asf(path, c, error)) << error;
            return path;
        };
        // The long piece is 3 s of 16-bit stereo at 44100 Hz, which is 3 * 44100 * 4 = 529200
        // bytes of PCM. The lead test counts on that size.
        long_piece = make("long.wma", {trk_tools::sine_samples(3.0, 441, 2, 44100), 2, 44100, 0});
        short_piece = make("short.wma", {trk_tools::sine_samples(0.3, 441, 2, 44100), 2, 44100, 0});
        one_second = make("second.wma", {trk_tools::sine_samples(1.0, 441, 2, 44100), 2, 44100, 0});
        with_video = make("video_audio.wmv", {trk_tools::sine_samples(0.5, 441, 2, 44100), 2, 44100, 5});
        // No samples and a last field of 5 give a file whose only output is video; the audio-only
        // files have 0 there.
        video_only = make("video.wmv", {{}, 2, 44100, 5});
        garbage = dir.file("garbage.wma");
        // Plain text with no ASF header. The file exists, so the failure shows up when its content
        // is read and not when it is looked up.
        dir.write("garbage.wma", std::string(4096, 'x'));
    }
};

// The static is built at the first call, so the files are encoded once and only when some test
// asks for them.
Fixtures& fixtures() {
    static Fixtures f;
    return f;
}

// Decodes without the reader or the stream, which makes the result an independent reference for
// both. A failed decode is reported but does not end the calling test; the caller then compares
// against whatever was decoded.
std::vector<i16> direct(const std::string& path) {
    std::vector<i16> samples;
    int channels = 0, rate = 0;
    std::string error;
    EXPECT_TRUE(trk_tools::decode_audio_direct(path, samples, channels, rate, error)) << error;
    return samples;
}

// A reader callback that records statuses and samples and reports a consumed count the test sets.
class Sink final : public pf::IWMReaderCallback {
public:
    pf::HRESULT OnStatus(pf::WMT_STATUS status, pf::HRESULT result) override {
        // Status and result are pushed under one lock, so the same index in both vectors belongs
        // to one event. Next relies on that.
        std::lock_guard lock(mutex);
        statuses.push_back(status);
        results.push_back(result);
        changed.notify_all();
        return pf::S_OK;
    }
    pf::HRESULT OnSample(pf::DWORD output, pf::QWORD, pf::QWORD, pf::DWORD, const pf::BYTE* data,
                         pf::DWORD length) override {
        std::lock_guard lock(mutex);
        if (closed) late_samples = true;
        pcm.insert(pcm.end(), data, data + length);
        // The largest delivery so far. The lead test allows the reader to overshoot by less than
        // this.
        max_packet = std::max<size_t>(max_packet, length);
        if (pacing) max_lead = std::max<long long>(max_lead, static_cast<long long>(pcm.size()) - consumed);
        return pf::S_OK;
    }
    bool ConsumedBytes(pf::QWORD* bytes) override {
        // False means there is no count to follow, and the reader then paces itself by the wall
        // clock. Both fields are atomic, so this call needs no lock and a test can change them
        // during delivery.
        if (!pacing) return false;
        *bytes = consumed;
        return true;
    }
    // Waits for `status` as the next status after `seen` of them.
    bool Next(pf::WMT_STATUS status, size_t seen, pf::HRESULT* result = nullptr) {
        std::unique_lock lock(mutex);
        if (!changed.wait_for(lock, std::chrono::seconds(10), [&] { return statuses.size() > seen; })) return false;
        if (result != nullptr) *result = results[seen];
        return statuses[seen] == status;
    }
    size_t Seen() {
        std::lock_guard lock(mutex);
        return statuses.size();
    }
    size_t Bytes() {
        std::lock_guard lock(mutex);
        return pcm.size();
    }

    // Guards the status, result and sample buffers and the plain counters, which the callbacks
    // fill while the test thread waits or reads.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<pf::WMT_STATUS> statuses;
    std::vector<pf::HRESULT> results;
    std::vector<u8> pcm;
    size_t max_packet = 0;
    std::atomic<bool> pacing{false};
    // Counted in bytes, like the PCM size and the lead it is compared with.
    std::atomic<long long> consumed{0};
    long long max_lead = 0;
    bool closed = false, late_samples = false;
};

// Tests declare the Sink before the Reader, so the reader is destroyed first and the sink is still
// alive for the last callback.
struct Reader {
    pf::IWMReader* r = nullptr;
    Reader() { EXPECT_EQ(pf::WMCreateReader(nullptr, pf::WMT_RIGHT_PLAYBACK, &r), pf::S_OK); }
    ~Reader() {
        // Close posts WMT_CLOSED to the callback, so it has to run while the sink exists, and
        // before Release gives up the reference.
        r->Close();
        r->Release();
    }
};

std::vector<i16> as_samples(const std::vector<u8>& bytes) {
    // Two bytes make one sample; an odd byte at the end would be dropped.
    std::vector<i16> out(bytes.size() / 2);
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

TEST(MediaReader, OutputsOfEachFixture) {
    struct Case {
        std::string path;
        bool opens;
        std::vector<pf::WMMajorType> outputs;
    };
    const Fixtures& f = fixtures();
    const Case cases[] = {
        {f.long_piece, true, {pf::WMMajorType::Audio}},
        {f.with_video, true, {pf::WMMajorType::Video, pf::WMMajorType::Audio}},
        {f.video_only, true, {pf::WMMajorType::Video}},
        {f.garbage, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Sink sink;
        Reader reader;
        // Open answers S_OK even for the garbage file, because the content is judged later. The
        // verdict is the result that comes with WMT_OPENED.
        ASSERT_EQ(reader.r->Open(c.path.c_str(), &sink, nullptr), pf::S_OK);
        pf::HRESULT result = 0;
        ASSERT_TRUE(sink.Next(pf::WMT_OPENED, 0, &result));
        EXPECT_EQ(pf::SUCCEEDED(result), c.opens);
        // A file that did not open has no outputs to ask for.
        if (!c.opens) continue;
        pf::DWORD count = 0;
        ASSERT_EQ(reader.r->GetOutputCount(&count), pf::S_OK);
        ASSERT_EQ(count, c.outputs.size());
        for (pf::DWORD i = 0; i < count; ++i) {
            pf::WM_MEDIA_TYPE type{};
            ASSERT_EQ(reader.r->GetOutputType(i, &type), pf::S_OK);
            // The order matters as well as the set: in the file with both, video is output 0 and
            // audio output 1.
            EXPECT_EQ(type.majortype, c.outputs[i]);
            if (type.majortype == pf::WMMajorType::Audio) {
                EXPECT_EQ(type.format.nChannels, 2);
                EXPECT_EQ(type.format.nSamplesPerSec, 44100u);
                EXPECT_EQ(type.format.wBitsPerSample, 16);
            }
        }
    }
    Sink sink;
    Reader reader;
    // A missing file is different from a bad one: Open itself fails, without waiting for a status.
    EXPECT_TRUE(pf::FAILED(reader.r->Open(fixtures().dir.file("missing.wma").c_str(), &sink, nullptr)));
}

TEST(MediaReader, DeliversTheDirectDecodeAndRestartsAfterEachEndAndStop) {
    const std::string& path = fixtures().long_piece;
    const std::vector<i16> expected = direct(path);
    // 2 * 44100 * 29 / 10 = 255780 samples, or 2.9 s of stereo. Without this floor an empty decode
    // on both sides would pass as equal.
    ASSERT_GT(expected.size(), 2u * 44100 * 29 / 10);
    Sink sink;
    Reader reader;
    ASSERT_EQ(reader.r->Open(path.c_str(), &sink, nullptr), pf::S_OK);
    ASSERT_TRUE(sink.Next(pf::WMT_OPENED, 0));
    // The largest lead puts no practical limit on delivery, so a pass takes only as long as the
    // decoding.
    reader.r->SetLead(0xFFFFFFFFu);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        const size_t seen = sink.Seen();
        {
            // OnSample appends, so the samples of the previous pass must go before the next Start.
            std::lock_guard lock(sink.mutex);
            sink.pcm.clear();
        }
        ASSERT_EQ(reader.r->Start(0, 0, 1.0f, nullptr), pf::S_OK);
        // Start posts no status of its own: WMT_EOF has to be the very first one after it.
        ASSERT_TRUE(sink.Next(pf::WMT_EOF, seen));
        // Compares the whole pass. On the second round this also shows that Start after an end of
        // file goes back to the first sample and leaves nothing over from the pass before.
        EXPECT_EQ(as_samples(sink.pcm), expected);
    }
    // Every Stop that answers S_OK posts STOPPED, also on a stopped reader.
    for (int i = 0; i < 2; ++i) {
        const size_t seen = sink.Seen();
        ASSERT_EQ(reader.r->Stop(), pf::S_OK);
        EXPECT_TRUE(sink.Next(pf::WMT_STOPPED, seen));
    }
    // Stopped half way, it starts again from the beginning.
    sink.pacing = true;
    // The consumed count stays at 0, so the reader holds back at about 65536 of the 529200 bytes.
    // That leaves it in the middle of the file when Stop arrives, however fast the machine
    // decodes.
    reader.r->SetLead(65536);
    size_t seen = sink.Seen();
    ASSERT_EQ(reader.r->Start(0, 0, 1.0f, nullptr), pf::S_OK);
    ASSERT_TRUE(eventually([&] { return sink.Bytes() >= 65536; }));
    ASSERT_EQ(reader.r->Stop(), pf::S_OK);
    // STOPPED must be the next status; an end of file before it would mean the reader had run
    // through and the restart below would prove nothing.
    ASSERT_TRUE(sink.Next(pf::WMT_STOPPED, seen));
    {
        std::lock_guard lock(sink.mutex);
        sink.pcm.clear();
    }
    sink.pacing = false;
    // Pacing off and the lead opened again, otherwise the full pass below would hang on a consumer
    // that takes nothing.
    reader.r->SetLead(0xFFFFFFFFu);
    seen = sink.Seen();
    ASSERT_EQ(reader.r->Start(0, 0, 1.0f, nullptr), pf::S_OK);
    ASSERT_TRUE(sink.Next(pf::WMT_EOF, seen));
    EXPECT_EQ(as_samples(sink.pcm), expected);
    seen = sink.Seen();
    ASSERT_EQ(reader.r->Close(), pf::S_OK);
    EXPECT_TRUE(sink.Next(pf::WMT_CLOSED, seen));
}

TEST(MediaReader, DeliveryStaysWithinTheLeadOfTheConsumer) {
    Sink sink;
    Reader reader;
    // Set before Open, so the reader finds a consumer count from its first question on.
    sink.pacing = true;
    ASSERT_EQ(reader.r->Open(fixtures().long_piece.c_str(), &sink, nullptr), pf::S_OK);
    ASSERT_TRUE(sink.Next(pf::WMT_OPENED, 0));
    constexpr long long kLead = 100000;
    reader.r->SetLead(kLead);
    const size_t seen = sink.Seen();
    ASSERT_EQ(reader.r->Start(0, 0, 1.0f, nullptr), pf::S_OK);
    // The consumer takes 20000 bytes at a time; the reader never runs a lead and a packet ahead.
    for (long long consumed = 0; sink.Seen() == seen; consumed += 20000) {
        // Waits until the reader has filled the lead. Near the end the file runs out first, so the
        // goal is capped at 529200 - 8192 = 521008 bytes: at 440000 consumed the plain sum would
        // be 540000, which can never arrive. A new status, the end of file, also ends the wait.
        ASSERT_TRUE(eventually([&] { return sink.Bytes() >= static_cast<size_t>(std::min(consumed + kLead, 2LL * 2 * 44100 * 3 - 8192)) || sink.Seen() > seen; }));
        // Gives a reader that ignores the lead time to run past it before the check.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        {
            std::lock_guard lock(sink.mutex);
            // The bound is one packet above the lead, because a packet is delivered whole. If the
            // largest packet were 4096 bytes, at most 104095 bytes could be there while nothing is
            // consumed.
            EXPECT_LT(static_cast<long long>(sink.pcm.size()), consumed + kLead + static_cast<long long>(sink.max_packet));
        }
        // Matches the loop's own step, so the next round checks against the count the reader now
        // sees.
        sink.consumed = consumed + 20000;
    }
    EXPECT_TRUE(sink.Next(pf::WMT_EOF, seen));
    // Without a consumer count the wall clock paces: a lead of 0 delivers in real time.
    Sink wall;
    Reader clocked;
    ASSERT_EQ(clocked.r->Open(fixtures().long_piece.c_str(), &wall, nullptr), pf::S_OK);
    ASSERT_TRUE(wall.Next(pf::WMT_OPENED, 0));
    clocked.r->SetLead(0);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(clocked.r->Start(0, 0, 1.0f, nullptr), pf::S_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Uses the measured time, since a sleep of 300 ms may last longer on a busy machine.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Real time is 4 * 44100 = 176400 bytes per second. With the 0.1 s of margin, 0.3 s allows
    // 70560 bytes. There is only an upper bound, as a slow machine may deliver less.
    EXPECT_LT(static_cast<double>(wall.Bytes()), (seconds + 0.1) * 4 * 44100);
}

// Stream tests run on the capture output, in real time, with the shortest buffer size.
class MusicStream : public ::testing::Test {
protected:
    void SetUp() override {
        // The output kind is chosen before the sound device is created on it.
        pf::audio::set_output_kind(pf::audio::OutputKind::Capture);
        // Answers a message box at once, so a reported sound error cannot stop the run waiting for
        // a click.
        pf::set_message_box_hook([](const pf::MessageBoxCall&) { return 1; });
        ASSERT_TRUE(init_direct_sound(2, 44100, 16));
        // The capture is shared by the whole program; clearing it keeps the sound of an earlier
        // test out of this one's comparison.
        pf::audio::clear_captured_output();
    }
    void TearDown() override {
        // The device goes first, while the hook and the capture output are still in place.
        release_direct_sound();
        pf::set_message_box_hook(nullptr);
        pf::audio::reset_output_kind();
    }
};

TEST_F(MusicStream, FilesThatAreNotOneAudioOutputEndOnTheirFailureState) {
    struct Case {
        std::string path;
        i32 state;
    };
    const Fixtures& f = fixtures();
    for (const Case& c : {Case{f.with_video, 12}, Case{f.video_only, 15}, Case{f.garbage, 10}}) {
        SCOPED_TRACE(c.path);
        cDSoundWMAStream stream(kShortBuffer);
        ASSERT_TRUE(stream.Initialize());
        // Play succeeds even for the files that cannot be played. The stream finds out afterwards,
        // and the state it ends on tells which check refused the file: 12 for audio with video, 15
        // for video alone, 10 for unreadable content.
        ASSERT_TRUE(stream.Play(c.path.c_str(), 0, 0, 0));
        ASSERT_TRUE(eventually([&] { return stream.GetState() == c.state; }));
        const auto start = std::chrono::steady_clock::now();
        stream.Stop(0);
        // Stop on a stream that already failed must return promptly and not wait for a playback
        // that will not come.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    }
    cDSoundWMAStream stream(kShortBuffer);
    EXPECT_FALSE(stream.Play(f.dir.file("missing.wma").c_str(), 0, 0, 0));
    EXPECT_FALSE(stream.Play(f.long_piece.c_str(), 0, 0, 0));  // not initialized: no status events
}

// The captured left channel, trimmed of the silence before and after.
std::vector<i16> captured_left() {
    const std::vector<pf::SHORT> all = pf::audio::captured_output();
    std::vector<i16> left;
    // Keeps the even indices of the interleaved stereo. Silent frames stay in the result, so
    // callers that need the first sound look for the first nonzero value themselves.
    for (size_t i = 0; i < all.size(); i += 2) left.push_back(all[i]);
    return left;
}

size_t count_nonzero(const std::vector<i16>& v) {
    return static_cast<size_t>(std::count_if(v.begin(), v.end(), [](i16 s) { return s != 0; }));
}

TEST_F(MusicStream, AShortPieceIsPlayedWholeThenThePassEnds) {
    cDSoundWMAStream stream(kShortBuffer);
    ASSERT_TRUE(stream.Initialize());
    ASSERT_TRUE(stream.Play(fixtures().short_piece.c_str(), 0, 0, 0));
    ASSERT_TRUE(eventually([&] { return stream.GetState() == WMA_STOPPED; }));
    EXPECT_TRUE(stream.WaitEnd());
    const std::vector<i16> expected = direct(fixtures().short_piece);
    // The decode holds both channels and the capture only the left, hence the half.
    const size_t nonzero_expected = count_nonzero(expected) / 2;
    const size_t nonzero = count_nonzero(captured_left());
    // Nonzero samples are counted because the silence around the piece has no fixed length. The
    // zero crossings inside the sine are missing from both counts alike.
    EXPECT_NEAR(static_cast<double>(nonzero), static_cast<double>(nonzero_expected), 64);
}

TEST_F(MusicStream, ALoopingPieceRestartsWithoutDroppingSamplesAndWithAShortGap) {
    const std::vector<i16> expected = direct(fixtures().one_second);
    std::vector<i16> expected_left;
    for (size_t i = 0; i < expected.size(); i += 2) expected_left.push_back(expected[i]);
    cDSoundWMAStream stream(kShortBuffer);
    ASSERT_TRUE(stream.Initialize());
    ASSERT_TRUE(stream.Play(fixtures().one_second.c_str(), 1, 0, 0));
    // A second and a half of output holds the first pass and the start of the second.
    ASSERT_TRUE(eventually([&] { return pf::audio::captured_output().size() >= 2u * 44100 * 3 / 2; }, 10000));
    EXPECT_EQ(stream.GetState(), WMA_PLAYING);
    // Stopped before the capture is read, so that the comparison works on a finished recording.
    stream.Stop(0);
    EXPECT_EQ(stream.GetState(), WMA_STOPPED);
    const std::vector<i16> left = captured_left();
    // The first pass as it was decoded, sample for sample, then the second from its beginning.
    const auto first = std::find_if(left.begin(), left.end(), [](i16 s) { return s != 0; });
    ASSERT_NE(first, left.end());
    // Frames of silence before the first sound in the capture.
    const size_t at = static_cast<size_t>(first - left.begin());
    const auto lead = std::find_if(expected_left.begin(), expected_left.end(), [](i16 s) { return s != 0; });
    // Zeros at the head of the decode itself. Both sides are lined up on their first nonzero
    // sample, as the capture cannot tell these zeros from the silence before playback.
    const size_t skip = static_cast<size_t>(lead - expected_left.begin());
    const size_t length = expected_left.size() - skip;
    // Keeps the index at + i in the loop below inside the capture.
    ASSERT_GE(left.size(), at + length);
    size_t mismatches = 0;
    // A difference of 1 is allowed for rounding; a dropped or doubled sample would shift the rest
    // of the sine and give many mismatches.
    for (size_t i = 0; i < length; ++i) mismatches += std::abs(left[at + i] - expected_left[skip + i]) > 1;
    EXPECT_EQ(mismatches, 0u);
    // The gap at the loop point: from the end of the first pass to the second's first sound.
    size_t end = at + length;
    while (end > at && left[end - 1] == 0) --end;
    // The search starts after the whole first pass, so the zero crossings of its own sine are not
    // taken for the gap.
    const auto second = std::find_if(left.begin() + static_cast<long>(at + length), left.end(), [](i16 s) { return s != 0; });
    ASSERT_NE(second, left.end());
    // Counted from the last nonzero frame of the first pass, so zeros that end the piece are part
    // of the gap.
    const size_t gap = static_cast<size_t>(second - left.begin()) - end;
    // The second pass begins with the same `skip` zeros, which are sound data and not delay. With
    // a skip of 10 the limit is 4106 frames, about 93 ms.
    EXPECT_LE(gap, 2048u + skip + 2048u) << "gap of " << gap << " frames";
}

TEST_F(MusicStream, PauseAndResumeKeepThePosition) {
    cDSoundWMAStream stream(kShortBuffer);
    ASSERT_TRUE(stream.Initialize());
    ASSERT_TRUE(stream.Play(fixtures().long_piece.c_str(), 0, 0, 0));
    stream.SetFrequency(0);  // returns once the stream plays
    ASSERT_EQ(stream.GetState(), WMA_PLAYING);
    // Initialize refuses while the thread runs, and leaves its state and command alone.
    EXPECT_FALSE(stream.Initialize());
    EXPECT_EQ(stream.GetState(), WMA_PLAYING);
    EXPECT_NE(stream.GetCommand(), WMA_CMD_IDLE);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stream.Pause();
    ASSERT_EQ(stream.GetState(), WMA_PAUSED);
    // Read only after the state is paused, so the two readings 200 ms apart must be equal.
    const u64 played = stream.Played();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(stream.Played(), played);
    EXPECT_TRUE(stream.Resume());
    EXPECT_EQ(stream.GetState(), WMA_PLAYING);
    ASSERT_TRUE(eventually([&] { return stream.Played() > played; }));
    // One second of PCM at 4 bytes a frame. Together with the wait above it shows that playing
    // goes on from the old position and does not jump ahead.
    EXPECT_LT(stream.Played(), played + 4 * 44100);
    stream.Stop(0);
}

TEST_F(MusicStream, CommandMailbox) {
    // A stop with a fade time fades out from the volume and ends by itself.
    cDSoundWMAStream stream(kShortBuffer);
    ASSERT_TRUE(stream.Initialize());
    // Set before Play, so that the fade-out below begins at -500 and not at full volume.
    stream.SetVolume(-500);
    ASSERT_TRUE(stream.Play(fixtures().long_piece.c_str(), 1, 0, 0));
    stream.SetFrequency(0);
    const auto start = std::chrono::steady_clock::now();
    stream.Stop(400);
    // Fails only if the stream calls itself steady while its command is something other than the
    // stop, which would mean the fade had been lost.
    EXPECT_FALSE(stream.IsSteady() && stream.GetCommand() != WMA_CMD_STOP);
    ASSERT_TRUE(eventually([&] { return stream.GetState() == WMA_STOPPED && stream.WaitEnd(); }));
    // The fade lasts 400 ms; the lower bound leaves 50 ms for the coarseness of the polling.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(350));
    // The stop command stays in place after the end, whereas a finished fade-in goes back to
    // WMA_CMD_NONE.
    EXPECT_EQ(stream.GetCommand(), WMA_CMD_STOP);

    // A fade-in to -1000 ends there with command 0.
    cDSoundWMAStream fading(kShortBuffer);
    ASSERT_TRUE(fading.Initialize());
    ASSERT_TRUE(fading.Play(fixtures().long_piece.c_str(), 1, 300, -1000));
    ASSERT_TRUE(eventually([&] { return fading.GetState() == WMA_PLAYING; }));
    // These two checks have to fall within the 300 ms of the fade, which is why nothing slow
    // stands between them and the wait for the playing state.
    EXPECT_EQ(fading.GetCommand(), WMA_CMD_FADE_IN);
    EXPECT_FALSE(fading.IsSteady());
    ASSERT_TRUE(eventually([&] { return fading.GetCommand() == WMA_CMD_NONE; }));
    EXPECT_TRUE(fading.IsSteady());
    // Volume then pan before a poll: the last command wins, the volume stays in its field.
    fading.SetVolume(-2000);
    fading.SetPan(300);
    ASSERT_TRUE(eventually([&] { return fading.GetCommand() == WMA_CMD_NONE; }));
    fading.Stop(0);
    // A stop given while the file opens is served before the buffer plays.
    cDSoundWMAStream early(kShortBuffer);
    ASSERT_TRUE(early.Initialize());
    ASSERT_TRUE(early.Play(fixtures().long_piece.c_str(), 1, 0, 0));
    early.Stop(0);
    // No wait is needed here: a Stop without a fade time returns only when the stream has stopped.
    EXPECT_EQ(early.GetState(), WMA_STOPPED);
}

TEST_F(MusicStream, PlayerKeepsVolumeAndRefusesWhatItCannotPlay) {
    cSoundBGM player;
    // An unknown type is refused before it is recorded, so the player still reports BGM_TYPE_NONE.
    EXPECT_FALSE(player.Play(3, fixtures().long_piece.c_str(), 0, kShortBuffer, 0, 0));
    EXPECT_EQ(player.Type(), BGM_TYPE_NONE);
    EXPECT_FALSE(player.Play(BGM_TYPE_WAV, fixtures().long_piece.c_str(), 0, kShortBuffer, 0, 0));
    player.SetVolume(-700);
    // Stop must also be accepted by a player that has no stream.
    player.Stop(0);
    EXPECT_FALSE(player.Play(BGM_TYPE_WMA, fixtures().dir.file("missing.wma").c_str(), 0, kShortBuffer, 0, 0));
    // A failed Play leaves no half-made stream behind.
    EXPECT_EQ(player.Stream(), nullptr);
    player.SetVolume(-800);  // stored only
    ASSERT_TRUE(player.Play(BGM_TYPE_WMA, fixtures().long_piece.c_str(), 1, kShortBuffer, 0, 0));
    ASSERT_NE(player.Stream(), nullptr);
    // The player's Play returns with the stream already playing, so the state is read without
    // waiting.
    EXPECT_EQ(player.Stream()->GetState(), WMA_PLAYING);
    const cDSoundWMAStream* first = player.Stream();
    // A second Play needs no Stop in between; the player replaces the running stream itself.
    ASSERT_TRUE(player.Play(BGM_TYPE_WMA, fixtures().long_piece.c_str(), 1, kShortBuffer, 0, 0));
    EXPECT_NE(player.Stream(), nullptr);
    (void)first;
    // The volume set while there was no stream outlives both plays.
    EXPECT_EQ(player.Volume(), -800);
    player.Stop(0);
    EXPECT_EQ(player.Stream(), nullptr);
}

// The music glue over a music archive of two pieces, on the manual clock for the fades.
class MusicGlue : public MusicStream {
protected:
    void SetUp() override {
        MusicStream::SetUp();
        // The music is streamed from a temporary file in the current folder, so the test moves
        // into its own folder before the glue starts.
        m_cwd.emplace(dir.path());
        // The global points at a member of the fixture, so TearDown has to clear it before the
        // fixture is gone.
        g_config = &m_config;
        m_config.Set(cfg_index::TRK_SNDON, 1);
        m_config.Set(cfg_index::TRK_SNDERR, 0);
        m_config.Set(cfg_index::TRK_DSSSTMSIZE, kShortBuffer);
        g_env_config.SetBgmOn(1);
        // The level at which the fade-ins end and the fade-outs begin.
        g_env_config.SetBgmVolume(-1500);
        trk_tools::PacBuilder music;
        std::vector<u8> bytes;
        ASSERT_TRUE(trk_tools::read_file(fixtures().long_piece, bytes));
        // Piece 1 is the long one and piece 2 the one-second one. There is no piece 9, which the
        // failed play below uses.
        ASSERT_TRUE(music.Add("S00001.WMA", bytes));
        ASSERT_TRUE(trk_tools::read_file(fixtures().one_second, bytes));
        ASSERT_TRUE(music.Add("S00002.WMA", bytes));
        ASSERT_TRUE(music.Write(dir.file("music.")));
        ASSERT_TRUE(cPacReader::SetPacInfo(&g_pac_archives[kPacMusic], dir.file("music.").c_str()));
        // Stands in for the game's variables: music is on and the current piece is 2, which is
        // therefore what a replay plays.
        g_media_hooks.get_var = [](u16 index) -> u16 { return index == MEDIA_VAR_BGM_ON ? 1 : index == MEDIA_VAR_BGM ? 2 : 0; };
        ASSERT_TRUE(initialize_bgm());
    }
    void TearDown() override {
        // The music ends first, while the archive, the configuration and the working folder it
        // uses are still there.
        release_bgm();
        g_media_hooks = {};
        cPacReader::FreePacInfo(&g_pac_archives[kPacMusic]);
        g_config = nullptr;
        m_cwd.reset();
        MusicStream::TearDown();
    }
    i32 PlayerVolume() const { return g_bgm_player->Volume(); }
    // The player drops its stream when it stops, so the pointer is checked before the state is
    // asked.
    bool Streaming() const { return g_bgm_player->Stream() != nullptr && g_bgm_player->Stream()->GetState() == WMA_PLAYING; }

    // Declared before m_cwd, so the folder still exists when the old working folder is restored.
    trk_test::TempDir dir;
    cTRKConfig m_config;
    std::optional<trk_test::ScopedCwd> m_cwd;
};

TEST_F(MusicGlue, FadesOnTheClock) {
    // Fade time moves only through Advance, which makes the volumes below exact; the stream itself
    // still plays in real time.
    pf::clock::ManualClock clock(1000);
    play_bgm_fade_in(1, 1000);
    EXPECT_TRUE(Streaming());
    EXPECT_EQ(PlayerVolume(), -5000);
    EXPECT_EQ(bgm_fade_state(), BGM_FADE_IN);
    clock.Advance(500);
    update_bgm_fade(0);
    // Half way from -5000 to -1500: -5000 + 3500 * 500 / 1000 = -3250. The tolerance of 2 is for
    // rounding.
    EXPECT_NEAR(PlayerVolume(), -3250, 2);
    clock.Advance(600);
    update_bgm_fade(0);
    // 1100 ms have passed of a 1000 ms fade; the volume must stop at the target and not run past
    // it.
    EXPECT_EQ(PlayerVolume(), -1500);
    EXPECT_EQ(bgm_fade_state(), BGM_FADE_NONE);

    fade_out_bgm(1000);
    clock.Advance(500);
    update_bgm_fade(0);
    EXPECT_NEAR(PlayerVolume(), -3250, 2);
    EXPECT_TRUE(Streaming());
    clock.Advance(600);
    update_bgm_fade(0);
    // The step that finds the time used up also stops the piece and releases the stream.
    EXPECT_EQ(bgm_fade_state(), BGM_FADE_NONE);
    EXPECT_EQ(is_bgm_playing(), 0);
    EXPECT_EQ(g_bgm_player->Stream(), nullptr);

    // At the slider's floor the fade-out still ends when its time is up.
    g_env_config.SetBgmVolume(-5000);
    // The volume already equals the fade's end value, so reaching that value cannot serve as the
    // sign that the fade is over.
    play_bgm(2, 1);
    fade_out_bgm(300);
    clock.Advance(299);
    update_bgm_fade(0);
    EXPECT_EQ(bgm_fade_state(), BGM_FADE_OUT);
    // Exactly 300 ms is enough; at 299 the fade was still running.
    clock.Advance(1);
    update_bgm_fade(0);
    EXPECT_EQ(bgm_fade_state(), BGM_FADE_NONE);
    EXPECT_EQ(g_bgm_player->Stream(), nullptr);

    // No fade time: at once.
    g_env_config.SetBgmVolume(-1500);
    // With no fade time there is nothing to step: the piece starts at the set volume without a
    // call to update_bgm_fade.
    play_bgm_fade_in(2, 0);
    EXPECT_EQ(PlayerVolume(), -1500);
    EXPECT_TRUE(Streaming());
    fade_out_bgm(0);
    EXPECT_EQ(g_bgm_player->Stream(), nullptr);

    // Stopping for the settings page keeps a running fade.
    play_bgm_fade_in(1, 1000);
    stop_bgm_keep_fade();
    EXPECT_EQ(bgm_fade_state(), BGM_FADE_IN);
    EXPECT_EQ(is_bgm_playing(), 0);
    stop_bgm();
    EXPECT_EQ(bgm_fade_state(), BGM_FADE_NONE);
}

TEST_F(MusicGlue, TheTemporaryFileAndReplay) {
    play_bgm(1, 1);
    EXPECT_TRUE(Streaming());
    // The piece is copied out of the archive, and the stream reads this copy.
    EXPECT_TRUE(std::filesystem::exists(dir.file(kBgmTempName)));
    // Replaying while the piece streams from the file stops it first, then plays variable 55.
    replay_bgm();
    EXPECT_TRUE(Streaming());
    EXPECT_EQ(is_bgm_playing(), 1);
    // The music switch off: play does nothing, replay still plays.
    stop_bgm();
    g_env_config.SetBgmOn(0);
    play_bgm(1, 1);
    EXPECT_EQ(g_bgm_player->Stream(), nullptr);
    replay_bgm();
    EXPECT_TRUE(Streaming());
    g_env_config.SetBgmOn(1);
    // A piece missing from the archive is a failed play: reported, the game asked to quit.
    play_bgm(9, 1);
    EXPECT_EQ(g_bgm_player->Stream(), nullptr);
    // Reads the request and clears it in one step, so that it does not leak into the next test.
    EXPECT_EQ(g_quit_request.exchange(0), 1);
    release_bgm();
    EXPECT_FALSE(std::filesystem::exists(dir.file(kBgmTempName)));
    // TearDown releases the music once more, so the glue is set up again to match.
    ASSERT_TRUE(initialize_bgm());
}

TEST_F(MusicGlue, TheCacheFolderTakesTheFileWhenTheGameFolderIsReadOnly) {
    trk_test::TempDir cache;
    trk_test::ScopedEnv env("XDG_CACHE_HOME", cache.path().c_str());
    // /proc takes no new files, whatever the rights.
    trk_test::ScopedCwd read_only("/proc");
    // A current folder that takes no files moves the path to the cache folder. The `trk` folder
    // inside it does not exist yet and has to be made on the way.
    EXPECT_EQ(bgm_temp_path(), cache.file("trk/temp_snd.tmp"));
    play_bgm(2, 1);
    EXPECT_TRUE(Streaming());
    EXPECT_TRUE(std::filesystem::exists(cache.file("trk/temp_snd.tmp")));
    stop_bgm();
    // Nowhere to write: no music, and the game goes on.
    trk_test::ScopedEnv nowhere("XDG_CACHE_HOME", "/proc/no-such-folder");
    g_quit_request = 0;
    play_bgm(2, 1);
    EXPECT_EQ(g_bgm_player->Stream(), nullptr);
    // Unlike a piece missing from the archive, a file that cannot be written is no reason to quit.
    EXPECT_EQ(g_quit_request.load(), 0);
}

// The script thread changes the volume and the piece while the UI thread steps a fade.
TEST_F(MusicGlue, ThreadVolumeFromTheScriptThreadDuringAFade) {
    // No manual clock here: the fade runs in real time so that the two threads really overlap.
    play_bgm_fade_in(1, 400);
    std::atomic<bool> done{false};
    std::thread ui([&] {
        while (!done) {
            update_bgm_fade(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    for (int i = 0; i < 50; ++i) {
        // Steps from -1000 down to -1980 over at least 100 ms, so the changes begin while the 400
        // ms fade is being stepped.
        set_bgm_volume(-1000 - 20 * i);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    fade_out_bgm(200);
    set_bgm_volume(-1200);
    // Comes while the 200 ms fade-out has barely begun, so the stop has to cancel the fade as well
    // as the piece.
    stop_bgm();
    done = true;
    // The thread uses locals of this test by reference and could still step the fade, so it is
    // joined before the final state is read.
    ui.join();
    EXPECT_EQ(bgm_fade_state(), BGM_FADE_NONE);
    EXPECT_EQ(is_bgm_playing(), 0);
}

}  // namespace
