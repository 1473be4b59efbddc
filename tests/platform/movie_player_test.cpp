/*
 * Plays small generated movies through the player with sound going to a capture buffer, and checks
 * frame order, pacing, pausing, end events and stopping. The fixture creates the sound device,
 * starts its primary buffer and writes the movie before each test. Playback reports through
 * callbacks that append to shared vectors under a mutex, so tests wait for the end by polling and
 * then read those vectors under the same lock. Pacing is measured in real time, hence the
 * tolerances.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/dsound.h"
#include "platform/audio/output.h"
#include "platform/movie/movie_player.h"
#include "tests/support/movie_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using pf::movie::Player;
using Clock = std::chrono::steady_clock;

struct Shown {
    std::uint64_t serial;
    std::int64_t position;
    std::uint32_t centre;
};

// Red, green or blue, whichever channel dominates (the codec shifts the exact values).
char colour_of(std::uint32_t argb) {
    // A channel must exceed 128 with both others below 96, so 0xFF00FF00 (0, 255, 0) gives 'g',
    // while a blend such as (120, 120, 0) gives '?' and fails a colour check.
    const int r = (argb >> 16) & 255, g = (argb >> 8) & 255, b = argb & 255;
    if (r > 128 && g < 96 && b < 96) return 'r';
    if (g > 128 && r < 96 && b < 96) return 'g';
    if (b > 128 && r < 96 && g < 96) return 'b';
    return '?';
}

class ThreadMoviePlayer : public ::testing::Test {
protected:
    void SetUp() override {
        pf::audio::set_output_kind(pf::audio::OutputKind::Capture);
        pf::audio::clear_captured_output();
        ASSERT_EQ(pf::DirectSoundCreate8(nullptr, &device, nullptr), pf::DS_OK);
        // The output runs while the primary buffer plays.
        pf::DSBUFFERDESC desc{};
        desc.dwSize = sizeof(desc);
        desc.dwFlags = pf::DSBCAPS_PRIMARYBUFFER;
        ASSERT_EQ(device->CreateSoundBuffer(&desc, &primary, nullptr), pf::DS_OK);
        // The derived fields must agree: 2 channels of 16 bits make 4 bytes a frame, and 44100
        // frames of 4 bytes make 176400 bytes a second.
        pf::WAVEFORMATEX wf{pf::WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
        ASSERT_EQ(primary->SetFormat(&wf), pf::DS_OK);
        ASSERT_EQ(primary->Play(0, 0, pf::DSBPLAY_LOOPING), pf::DS_OK);
        movie = dir.file("m00001.mpg");
        ASSERT_TRUE(trk_test::write_test_movie(movie));
    }
    void TearDown() override {
        // Playback has to end before the device it was given is released. The null checks matter
        // because TearDown also runs when an assertion in SetUp fails early.
        player.Stop();
        if (primary) primary->Release();
        if (device) device->Release();
        pf::audio::clear_captured_output();
        pf::audio::reset_output_kind();
    }
    pf::movie::Callbacks recording() {
        pf::movie::Callbacks c;
        c.frame = [this](const std::uint32_t* px, std::uint64_t serial) {
            std::lock_guard lock(mutex);
            // Index 240 * 640 + 320 is the middle of a 640 x 480 picture, away from the edges.
            shown.push_back({serial, player_position(), px[240 * 640 + 320]});
        };
        c.event = [this](long code) {
            std::lock_guard lock(mutex);
            events.push_back(code);
        };
        return c;
    }
    std::int64_t player_position() { return player.Position(); }
    bool wait_finished(std::chrono::milliseconds limit) {
        const auto until = Clock::now() + limit;
        while (!player.IsFinished() && Clock::now() < until) std::this_thread::sleep_for(10ms);
        // Asked again after the loop, so a movie that ends just at the limit still counts as
        // finished.
        return player.IsFinished();
    }

    trk_test::TempDir dir;
    std::string movie;
    pf::IDirectSound8* device = nullptr;
    pf::IDirectSoundBuffer* primary = nullptr;
    // Declared before the mutex and vectors, so it is destroyed after them; the Stop in TearDown
    // keeps callbacks from reaching destroyed members.
    Player player;
    std::mutex mutex;
    std::vector<Shown> shown;
    std::vector<long> events;
};

TEST_F(ThreadMoviePlayer, PlaysFramesInOrderOnTheSoundClockToTheEnd) {
    const auto start = Clock::now();
    ASSERT_TRUE(player.Play(movie.c_str(), device, recording()));
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_NEAR(double(player.Length()), 2000.0, 100.0);
    ASSERT_TRUE(wait_finished(4s));
    const auto took = Clock::now() - start;
    // Shows that frames are paced, not run through as fast as they decode.
    EXPECT_GE(took, 1900ms);
    EXPECT_FALSE(player.IsPlaying());

    std::lock_guard lock(mutex);
    // Frame 25 at 1 s means 25 frames a second, about 50 in 2 s; 40 leaves room for skipped ones.
    ASSERT_GE(shown.size(), 40u);
    for (std::size_t i = 1; i < shown.size(); ++i) EXPECT_GT(shown[i].serial, shown[i - 1].serial);
    EXPECT_EQ(colour_of(shown.front().centre), 'r');
    EXPECT_EQ(colour_of(shown.back().centre), 'b');
    // The first blue frame (frame 25) is shown when the clock reaches 1 s, within a frame.
    std::size_t first_blue = 0;
    while (first_blue < shown.size() && colour_of(shown[first_blue].centre) != 'b') ++first_blue;
    ASSERT_LT(first_blue, shown.size());
    // One frame lasts 40 ms, so 50 ms allows a single frame of lateness and a little more.
    EXPECT_NEAR(double(shown[first_blue].position), 1000.0, 50.0);
    EXPECT_EQ(events, std::vector<long>{pf::movie::EC_COMPLETE});
    long code = 0;
    EXPECT_TRUE(player.GetEvent(&code));
    EXPECT_EQ(code, pf::movie::EC_COMPLETE);
    // The end is queued once, besides the one callback, so a second read finds nothing.
    EXPECT_FALSE(player.GetEvent(&code));

    // The tone reached the output.
    const std::vector<pf::SHORT> out = pf::audio::captured_output();
    int loud = 0;
    for (pf::SHORT s : out) loud += (s > 2000 || s < -2000) ? 1 : 0;
    EXPECT_GT(loud, 1000);
}

TEST_F(ThreadMoviePlayer, PauseHoldsThePositionAndResumeGoesOn) {
    ASSERT_TRUE(player.Play(movie.c_str(), device, recording()));
    std::this_thread::sleep_for(400ms);
    player.Pause();
    EXPECT_TRUE(player.IsPaused());
    // Lets a frame already under way at the pause settle before the reference values are taken.
    std::this_thread::sleep_for(50ms);
    const std::int64_t held = player.Position();
    const std::uint64_t serial = player.LatestFrame(nullptr);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(player.Position(), held);
    EXPECT_EQ(player.LatestFrame(nullptr), serial);
    player.Resume();
    ASSERT_TRUE(wait_finished(4s));
    EXPECT_GT(player.LatestFrame(nullptr), serial);
}

TEST_F(ThreadMoviePlayer, AMovieWithoutSoundRunsOnTheWallClock) {
    const std::string silent = dir.file("silent.mpg");
    ASSERT_TRUE(trk_test::write_test_movie(silent, {{0xFF00FF00u}, false}));
    const auto start = Clock::now();
    ASSERT_TRUE(player.Play(silent.c_str(), device, recording()));
    ASSERT_TRUE(wait_finished(3s));
    EXPECT_GE(Clock::now() - start, 900ms);
    std::vector<std::uint32_t> px(640 * 480);
    player.LatestFrame(px.data());
    EXPECT_EQ(colour_of(px[240 * 640 + 320]), 'g');
    EXPECT_EQ(colour_of(px[0]), 'g');            // stretched over the whole picture
    EXPECT_EQ(colour_of(px[640 * 480 - 1]), 'g');
}

TEST_F(ThreadMoviePlayer, FilesThatCannotPlayFailAndBrokenDataEndsTheMovie) {
    EXPECT_FALSE(player.Play(dir.file("missing.mpg").c_str(), device, recording()));
    // A run of 0x55 holds no MPEG start code, which begins with the bytes 00 00 01.
    dir.write("junk.mpg", std::string(4096, '\x55'));
    EXPECT_FALSE(player.Play(dir.file("junk.mpg").c_str(), device, recording()));
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_TRUE(player.IsFinished());

    // The first third of the movie, then garbage: it plays what it can and ends.
    std::ifstream in(movie, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string broken = bytes.substr(0, bytes.size() / 3);
    // A repeatable pattern of values 0 to 250: i = 1 gives 7919 % 251 = 138, i = 2 gives 25.
    for (std::size_t i = 0; i < 20000; ++i) broken.push_back(char(i * 7919 % 251));
    dir.write("broken.mpg", broken);
    ASSERT_TRUE(player.Play(dir.file("broken.mpg").c_str(), device, recording()));
    ASSERT_TRUE(wait_finished(4s));
    std::lock_guard lock(mutex);
    // The list is not cleared between plays, so this also shows that the two failed starts
    // reported no event.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0] == pf::movie::EC_COMPLETE || events[0] == pf::movie::EC_ERRORABORT);
}

TEST_F(ThreadMoviePlayer, StopsFromAnyState) {
    ASSERT_TRUE(player.Play(movie.c_str(), device, recording()));
    player.Stop();
    EXPECT_FALSE(player.IsPlaying());
    ASSERT_TRUE(player.Play(movie.c_str(), device, recording()));
    player.Pause();
    // Stopping must work from the paused state without a Resume first, and leave the player ready
    // for another Play.
    player.Stop();
    ASSERT_TRUE(player.Play(movie.c_str(), device, recording()));
    std::this_thread::sleep_for(100ms);
    // Destroyed while it plays (the fixture's player stops in TearDown).
}

}  // namespace
