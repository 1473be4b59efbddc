/*
 * Checks how DirectSound output is started, reported on and released, using the platform layer's
 * hooks to inject failures and capture message boxes. The tests call init_direct_sound, then look
 * at the global device, primary buffer, silence buffer and error code that it leaves behind. These
 * globals outlive a test, so release_direct_sound must run before the next start, including after
 * a failed one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/audio/dsound.h"
#include "platform/window/message_box.h"
#include "sound/direct_sound.h"

namespace {

using pf::audio::Call;

class DirectSoundStart : public ::testing::Test {
protected:
    void SetUp() override {
        pf::audio::set_output_kind(pf::audio::OutputKind::Manual);
        // The hook captures this fixture, so TearDown must remove it before the object is
        // destroyed.
        pf::set_message_box_hook([this](const pf::MessageBoxCall& call) {
            boxes.push_back(call.text);
            return 1;
        });
    }
    void TearDown() override {
        // Release also runs after tests that have already released everything, so it has to accept
        // null globals.
        release_direct_sound();
        pf::set_message_box_hook(nullptr);
        pf::audio::reset_test_hooks();
        pf::audio::reset_output_kind();
    }
    std::vector<std::string> boxes;
};

TEST_F(DirectSoundStart, EachFailedStepHasItsCodeAndTextAndReleaseTakesOnlyWhatExists) {
    // The skip field is how many calls of that kind succeed before one fails. CreateSoundBuffer
    // with skip 0 fails on the primary buffer (code 4), with skip 1 on the silence buffer (code
    // 8). The three flags say which objects exist after the failure; the silence buffer counts
    // only once QueryInterface has succeeded.
    struct Case { Call call; int skip; int code; bool device; bool primary; bool silence; };
    const Case cases[] = {
        {Call::Create, 0, 2, false, false, false},
        {Call::GetCaps, 0, 7, true, false, false},
        {Call::SetCooperativeLevel, 0, 3, true, false, false},
        {Call::CreateSoundBuffer, 0, 4, true, false, false},
        {Call::SetFormat, 0, 5, true, true, false},
        {Call::Play, 0, 6, true, true, false},
        {Call::CreateSoundBuffer, 1, 8, true, true, false},
        {Call::QueryInterface, 0, 9, true, true, false},
        {Call::Lock, 0, 10, true, true, true},
        {Call::Unlock, 0, 11, true, true, true},
        {Call::Play, 1, 12, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        boxes.clear();
        // Clears the failure injected for the previous row, which could otherwise stop this start
        // at the wrong step.
        pf::audio::reset_test_hooks();
        pf::audio::inject_failure(c.call, 1, pf::DSERR_GENERIC, c.skip);
        EXPECT_FALSE(init_direct_sound(2, 44100, 16));
        EXPECT_EQ(g_dsound_error, c.code);
        EXPECT_EQ(g_direct_sound != nullptr, c.device);
        EXPECT_EQ(g_primary_buffer != nullptr, c.primary);
        EXPECT_EQ(g_silence_buffer != nullptr, c.silence);
        show_direct_sound_error();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], direct_sound_error_text(c.code));
        release_direct_sound();
        EXPECT_EQ(g_direct_sound, nullptr);
        EXPECT_EQ(g_primary_buffer, nullptr);
        EXPECT_EQ(g_silence_buffer, nullptr);
    }
    const std::string p4 = "(P4)";
    EXPECT_TRUE(std::string(direct_sound_error_text(11)).ends_with(p4));
    EXPECT_TRUE(std::string(direct_sound_error_text(12)).ends_with(p4));
    // An rfind limited to position 0 that returns 0 is a test for a prefix.
    EXPECT_EQ(std::string(direct_sound_error_text(12)).rfind("ノイズ対策用バッファの再生に失敗しました。", 0), 0u);
}

TEST_F(DirectSoundStart, SuccessShowsNothingPlaysSilenceAndClampsTheRate) {
    struct Case { pf::DWORD max_rate; u32 requested; u32 expected; };
    // The rate used is the smaller of the requested one and the device's maximum: 44100 becomes
    // 22050 on a 22050 device, while 11025 is left as it is.
    const Case cases[] = {{200000, 44100, 44100}, {22050, 44100, 22050}, {22050, 11025, 11025}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        pf::audio::set_max_secondary_rate(c.max_rate);
        ASSERT_TRUE(init_direct_sound(2, c.requested, 16));
        show_direct_sound_error();
        EXPECT_TRUE(boxes.empty());
        pf::WAVEFORMATEX format{};
        ASSERT_EQ(g_primary_buffer->GetFormat(&format, sizeof format, nullptr), pf::DS_OK);
        EXPECT_EQ(format.nSamplesPerSec, c.expected);
        // Two channels of 16 bits make 4 bytes per frame, and the byte rate must follow the
        // lowered sample rate, not the requested one.
        EXPECT_EQ(format.nBlockAlign, 4);
        EXPECT_EQ(format.nAvgBytesPerSec, 4 * c.expected);
        pf::DWORD status = 0;
        g_silence_buffer->GetStatus(&status);
        EXPECT_EQ(status, pf::DSBSTATUS_PLAYING | pf::DSBSTATUS_LOOPING);
        // Filled with ones so that the zeros expected below must have been written by the
        // renderer.
        std::vector<pf::SHORT> out(2 * 1000, 1);
        ASSERT_TRUE(pf::audio::render_output(out.data(), 1000));
        EXPECT_EQ(out, std::vector<pf::SHORT>(2000, 0));
        release_direct_sound();
    }
}

TEST_F(DirectSoundStart, MonoEightBitGetsAConsistentFormatAndABadRateSwitchesSoundOff) {
    ASSERT_TRUE(init_direct_sound(1, 22050, 8));
    pf::WAVEFORMATEX format{};
    g_silence_buffer->GetFormat(&format, sizeof format, nullptr);
    EXPECT_EQ(format.nBlockAlign, 1);
    EXPECT_EQ(format.nAvgBytesPerSec, 22050u);
    std::vector<pf::SHORT> out(500, 1);
    ASSERT_TRUE(pf::audio::render_output(out.data(), 500));
    EXPECT_EQ(out, std::vector<pf::SHORT>(500, 0));  // 0x80 is 8-bit silence
    release_direct_sound();

    // A rate of 99 is below DirectSound's minimum of 100 and is not raised, so the start fails
    // with code 5, the SetFormat step. A rate that is too high is lowered instead, as the last
    // check shows.
    EXPECT_FALSE(init_direct_sound(2, 99, 16));
    EXPECT_EQ(g_dsound_error, 5);
    release_direct_sound();
    EXPECT_TRUE(init_direct_sound(2, 400000, 16));  // lowered to the maximum, which is valid
}

TEST_F(DirectSoundStart, PrimaryVolumeAndPanRememberTheLastValue) {
    // Both getters must answer before any device exists. Volume is in hundredths of a decibel, so
    // -10000 is silence and the -600 set later is -6 dB.
    EXPECT_EQ(get_primary_volume(), -10000);
    EXPECT_EQ(get_primary_pan(), 0);
    ASSERT_TRUE(init_direct_sound(2, 44100, 16));
    set_primary_volume(0);
    EXPECT_EQ(g_primary_volume, 0);
    set_primary_volume(-600);
    set_primary_pan(300);
    EXPECT_EQ(get_primary_volume(), -600);
    EXPECT_EQ(get_primary_pan(), 300);
    EXPECT_EQ(g_primary_volume, -600);
}

}  // namespace
