/*
 * Drives the DirectSound layer's mixer by hand and compares exact samples, play cursors, events
 * and error codes. The fixture selects the manual output, where nothing moves until a test calls
 * Render, so results depend on the number of frames pulled and not on time. A voice left playing
 * stays in the mix of later Render calls, so cases that share a device stop theirs. The output
 * kind and the vector switch are set outside the device and must be put back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/audio/dsound.h"
#include "platform/audio/mix_kernel.h"
#include "platform/os/event.h"

namespace {

using namespace pf;

// A device on the manual output at 44100 Hz stereo, its primary buffer playing.
class ManualMixer : public ::testing::Test {
protected:
    // The expected values rest on this output format: at 44100 Hz a 44100 Hz voice advances one
    // source frame for each output frame, without interpolation.
    void SetUp() override {
        audio::set_output_kind(audio::OutputKind::Manual);
        ASSERT_EQ(DirectSoundCreate8(nullptr, &m_ds, nullptr), DS_OK);
        DSBUFFERDESC desc{sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr, {}};
        ASSERT_EQ(m_ds->CreateSoundBuffer(&desc, &m_primary, nullptr), DS_OK);
        const WAVEFORMATEX out = make_pcm_format(2, 44100, 16);
        ASSERT_EQ(m_primary->SetFormat(&out), DS_OK);
        ASSERT_EQ(m_primary->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    }
    // Buffers go before the events, as a buffer may still hold event handles in its notification
    // positions.
    void TearDown() override {
        for (IDirectSoundBuffer8* b : m_buffers) b->Release();
        for (HANDLE e : m_events) CloseHandle(e);
        m_primary->Release();
        m_ds->Release();
        audio::reset_output_kind();
    }

    // The lock starts at 0 and covers the whole buffer, so it can't wrap and the first part holds
    // everything. The fixture owns the result and releases it in TearDown; a test must not. The
    // default flags allow volume, pan, frequency and notifications. Failures use EXPECT because
    // ASSERT needs a function returning void.
    IDirectSoundBuffer8* Make(WORD channels, WORD bits, DWORD rate, const std::vector<BYTE>& bytes,
                              DWORD flags = 0x181E0) {
        const WAVEFORMATEX format = make_pcm_format(channels, rate, bits);
        DSBUFFERDESC desc{sizeof(DSBUFFERDESC), flags, DWORD(bytes.size()), 0, &format, {}};
        IDirectSoundBuffer8* b = nullptr;
        EXPECT_EQ(m_ds->CreateSoundBuffer(&desc, &b, nullptr), DS_OK);
        if (b == nullptr) return nullptr;
        void* p1 = nullptr;
        void* p2 = nullptr;
        DWORD n1 = 0, n2 = 0;
        EXPECT_EQ(b->Lock(0, DWORD(bytes.size()), &p1, &n1, &p2, &n2, 0), DS_OK);
        std::memcpy(p1, bytes.data(), n1);
        EXPECT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
        m_buffers.push_back(b);
        return b;
    }
    static std::vector<BYTE> Pcm16(const std::vector<int>& samples) {
        std::vector<BYTE> out(samples.size() * 2);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const std::int16_t s = static_cast<std::int16_t>(samples[i]);
            std::memcpy(&out[2 * i], &s, 2);
        }
        return out;
    }
    static std::vector<BYTE> Constant16(int value, int frames) { return Pcm16(std::vector<int>(frames, value)); }
    // Moves every playing voice forward by the frames pulled. Output frame i is at out[2 * i] on
    // the left and out[2 * i + 1] on the right, so the size fits a stereo output only.
    std::vector<SHORT> Render(DWORD frames) {
        std::vector<SHORT> out(frames * 2);
        EXPECT_TRUE(audio::render_output(out.data(), frames));
        return out;
    }
    HANDLE Event() {
        HANDLE e = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        m_events.push_back(e);
        return e;
    }
    // Polls without waiting. The events are auto-reset, so a true answer also consumes the signal,
    // and a later call tells whether the event fired again.
    static bool Signalled(HANDLE e) { return WaitForSingleObject(e, 0) == WAIT_OBJECT_0; }
    // Counts bytes, not frames: frame 50 of a 16-bit mono buffer is 100.
    static DWORD PlayCursor(IDirectSoundBuffer8* b) {
        DWORD play = 0, write = 0;
        EXPECT_EQ(b->GetCurrentPosition(&play, &write), DS_OK);
        return play;
    }
    static bool Playing(IDirectSoundBuffer8* b) {
        DWORD status = 0;
        b->GetStatus(&status);
        return (status & DSBSTATUS_PLAYING) != 0;
    }

    IDirectSound8* m_ds = nullptr;
    IDirectSoundBuffer* m_primary = nullptr;
    // Released in TearDown; a test that creates a buffer without Make adds it here or releases it
    // itself.
    std::vector<IDirectSoundBuffer8*> m_buffers;
    std::vector<HANDLE> m_events;
};

// Volume and pan are in hundredths of a decibel, a factor of 10^(value / 2000): -600 turns 10000
// into 5012. A positive pan weakens the left side, a negative one the right, and it adds to the
// volume: -2000 with pan 600 is -2600 on the left, which gives 501, while the right keeps 1000.
TEST_F(ManualMixer, VolumeAndPanScaleEachSide) {
    struct Case { LONG volume; LONG pan; int left; int right; };
    const Case cases[] = {
        {0, 0, 10000, 10000},         {-600, 0, 5012, 5012},     {-2000, 0, 1000, 1000},
        {-10000, 0, 0, 0},            {0, 2000, 1000, 10000},    {0, -2000, 10000, 1000},
        {0, 10000, 0, 10000},         {0, -10000, 10000, 0},     {-2000, 600, 501, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.volume << " / " << c.pan);
        IDirectSoundBuffer8* b = Make(1, 16, 44100, Constant16(10000, 64));
        ASSERT_EQ(b->SetVolume(c.volume), DS_OK);
        ASSERT_EQ(b->SetPan(c.pan), DS_OK);
        ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
        const std::vector<SHORT> out = Render(8);
        EXPECT_EQ(out[6], c.left);
        EXPECT_EQ(out[7], c.right);
        // Only 8 of the 64 frames are used up, so without the stop this voice would add to the
        // next case.
        b->Stop();
    }
}

// 8-bit samples are unsigned around 128 and scaled by 256: 0xC0 gives (192 - 128) * 256 = 16384,
// and 0x80 is silence. Mono goes to both sides at full level.
TEST_F(ManualMixer, SampleFormatsBecomeSigned16) {
    struct Case { WORD channels; WORD bits; std::vector<BYTE> frame; int left; int right; };
    const std::vector<BYTE> s16 = Pcm16({1000, -2000});
    const Case cases[] = {
        {1, 8, {0xC0}, 16384, 16384},
        {2, 8, {0x40, 0xC0}, -16384, 16384},
        {1, 8, {0x80}, 0, 0},
        {1, 16, Pcm16({-1234}), -1234, -1234},
        {2, 16, s16, 1000, -2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " ch " << c.bits << " bit");
        std::vector<BYTE> bytes;
        for (int i = 0; i < 16; ++i) bytes.insert(bytes.end(), c.frame.begin(), c.frame.end());
        IDirectSoundBuffer8* b = Make(c.channels, c.bits, 44100, bytes);
        b->Play(0, 0, 0);
        const std::vector<SHORT> out = Render(4);
        EXPECT_EQ(out[2], c.left);
        EXPECT_EQ(out[3], c.right);
        b->Stop();
    }
}

TEST_F(ManualMixer, NewBuffersAreSilentAndSumsSaturate) {
    const WAVEFORMATEX f8 = make_pcm_format(1, 22050, 8);
    DSBUFFERDESC desc{sizeof(DSBUFFERDESC), 0x580E0, 100, 0, &f8, {}};
    IDirectSoundBuffer8* quiet = nullptr;
    ASSERT_EQ(m_ds->CreateSoundBuffer(&desc, &quiet, nullptr), DS_OK);
    m_buffers.push_back(quiet);
    quiet->Play(0, 0, DSBPLAY_LOOPING);
    // Nothing was written to the buffer, so its creation must have filled it with 0x80; zero bytes
    // would come out as -32768.
    EXPECT_EQ(Render(300), std::vector<SHORT>(600, 0));

    Make(1, 16, 44100, Constant16(30000, 32))->Play(0, 0, 0);
    Make(1, 16, 44100, Constant16(30000, 32))->Play(0, 0, 0);
    // Not played, so it must not lower the sum: 30000 + 30000 = 60000 is cut to 32767.
    Make(1, 16, 44100, Constant16(-30000, 32));
    const std::vector<SHORT> out = Render(4);
    EXPECT_EQ(out[0], 32767);
    // The two loud voices still play, with 4 of their 32 frames gone, so it takes three voices to
    // pass the lower limit: 60000 - 98304 = -38304, cut to -32768. Two would give only -5536.
    Make(2, 16, 44100, Pcm16(std::vector<int>(64, -32768)))->Play(0, 0, 0);
    Make(2, 16, 44100, Pcm16(std::vector<int>(64, -32768)))->Play(0, 0, 0);
    Make(2, 16, 44100, Pcm16(std::vector<int>(64, -32768)))->Play(0, 0, 0);
    EXPECT_EQ(Render(4)[1], -32768);
}

// A 22050 Hz buffer advances half a source frame per output frame, so odd output frames fall
// between two ramp values and 100 output frames use up 50 source frames.
TEST_F(ManualMixer, HalfRateInterpolatesAndARateChangeMidBufferMovesTheCursorFaster) {
    std::vector<int> ramp;
    for (int i = 0; i < 400; ++i) ramp.push_back(i * 10);
    IDirectSoundBuffer8* b = Make(1, 16, 22050, Pcm16(ramp));
    b->Play(0, 0, 0);
    const std::vector<SHORT> out = Render(100);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[2], 5);   // halfway between 0 and 10
    EXPECT_EQ(out[4], 10);
    EXPECT_EQ(PlayCursor(b), 50u * 2);

    ASSERT_EQ(b->SetFrequency(44100), DS_OK);
    const std::vector<SHORT> after = Render(100);
    // The new rate takes over at the current position: frame 50 holds 500, and the step is now a
    // whole frame.
    EXPECT_EQ(after[0], 500);
    EXPECT_EQ(after[2], 510);
    EXPECT_EQ(PlayCursor(b), 150u * 2);

    DWORD freq = 0;
    b->SetFrequency(DSBFREQUENCY_ORIGINAL);
    b->GetFrequency(&freq);
    EXPECT_EQ(freq, 22050u);
    EXPECT_EQ(b->SetFrequency(99), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetFrequency(200001), DSERR_INVALIDPARAM);
}

TEST_F(ManualMixer, LoopingWrapsAndAOneShotStopsAfterItsLastFrame) {
    std::vector<int> ten;
    for (int i = 1; i <= 10; ++i) ten.push_back(i * 100);
    IDirectSoundBuffer8* loop = Make(1, 16, 44100, Pcm16(ten));
    loop->Play(0, 0, DSBPLAY_LOOPING);
    std::vector<SHORT> out = Render(25);
    for (int i = 0; i < 25; ++i) EXPECT_EQ(out[2 * i], (i % 10 + 1) * 100) << i;
    EXPECT_EQ(PlayCursor(loop), 5u * 2);
    EXPECT_TRUE(Playing(loop));
    loop->Stop();
    EXPECT_EQ(PlayCursor(loop), 5u * 2);  // Stop keeps the position

    // A trailing partial frame (one odd byte) is never played.
    std::vector<BYTE> bytes = Pcm16(ten);
    bytes.push_back(0x7F);
    IDirectSoundBuffer8* once = Make(1, 16, 44100, bytes);
    HANDLE stop = Event();
    IDirectSoundNotify* notify = nullptr;
    ASSERT_EQ(once->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify)), DS_OK);
    const DSBPOSITIONNOTIFY at_stop{DSBPN_OFFSETSTOP, stop};
    ASSERT_EQ(notify->SetNotificationPositions(1, &at_stop), DS_OK);
    // The positions stay with the buffer after this interface is released; the stop event is still
    // expected below.
    notify->Release();
    once->Play(0, 0, 0);
    out = Render(15);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(out[2 * i], (i + 1) * 100);
    for (int i = 10; i < 15; ++i) EXPECT_EQ(out[2 * i], 0);
    EXPECT_FALSE(Playing(once));
    EXPECT_TRUE(Signalled(stop));
    // A one-shot that runs out returns to 0, whereas Stop keeps the position.
    EXPECT_EQ(PlayCursor(once), 0u);
}

// At twice the output's rate every other frame plays; the step past the last frame wraps a looping
// buffer and ends a one-shot without reading past the buffer.
TEST_F(ManualMixer, AStepOverTheLastFrameWrapsOrEnds) {
    std::vector<int> ten;
    for (int i = 1; i <= 10; ++i) ten.push_back(i * 100);
    IDirectSoundBuffer8* loop = Make(1, 16, 88200, Pcm16(ten));
    loop->Play(0, 0, DSBPLAY_LOOPING);
    std::vector<SHORT> out = Render(12);
    loop->Stop();
    // The source frames are 0, 2, 4, 6, 8 and then 10, which wraps to 0. Twelve output frames step
    // over 24 source frames, and 24 % 10 = 4 is where the cursor ends.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(out[2 * i], (2 * i % 10 + 1) * 100) << i;
    EXPECT_EQ(PlayCursor(loop), 4u * 2);

    IDirectSoundBuffer8* once = Make(1, 16, 88200, Pcm16(ten));
    once->Play(0, 0, 0);
    out = Render(8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(out[2 * i], i < 5 ? (2 * i + 1) * 100 : 0) << i;
    EXPECT_FALSE(Playing(once));
    EXPECT_EQ(PlayCursor(once), 0u);
}

// A mark is a byte offset and belongs to the frame that contains it: 11 / 2 = 5 and 24 / 2 = 12.
// The renders of 1, 5 and 14 frames add up to one pass over the 20-frame loop.
TEST_F(ManualMixer, NotificationsFireWhenTheirFrameIsConsumedIncludingTheStartFrame) {
    IDirectSoundBuffer8* b = Make(1, 16, 44100, Constant16(100, 20));
    HANDLE at0 = Event(), at5 = Event(), at12 = Event(), stop = Event();
    const DSBPOSITIONNOTIFY marks[] = {{0, at0}, {11, at5}, {24, at12}, {DSBPN_OFFSETSTOP, stop}};
    IDirectSoundNotify* notify = nullptr;
    ASSERT_EQ(b->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify)), DS_OK);
    ASSERT_EQ(notify->SetNotificationPositions(4, marks), DS_OK);

    b->Play(0, 0, DSBPLAY_LOOPING);
    Render(1);  // consumes frame 0 only
    EXPECT_TRUE(Signalled(at0));
    EXPECT_FALSE(Signalled(at5));
    // Positions can't be changed while the buffer plays.
    EXPECT_EQ(notify->SetNotificationPositions(0, nullptr), DSERR_INVALIDCALL);
    Render(5);  // frames 1..5 (byte 11 lies in frame 5)
    EXPECT_TRUE(Signalled(at5));
    EXPECT_FALSE(Signalled(at12));
    Render(14);  // frames 6..19
    EXPECT_TRUE(Signalled(at12));
    // The first signal of at0 was consumed above, so this shows that frame 0 has not come round
    // again.
    EXPECT_FALSE(Signalled(at0));
    Render(1);  // the next pass over frame 0
    EXPECT_TRUE(Signalled(at0));
    b->Stop();
    // DSBPN_OFFSETSTOP fires on a Stop call as well as when a one-shot runs out.
    EXPECT_TRUE(Signalled(stop));

    // A Play that starts at a marked frame fires it at once.
    b->SetCurrentPosition(24);
    b->Play(0, 0, 0);
    Render(1);
    EXPECT_TRUE(Signalled(at12));
    b->Stop();
    // The buffer holds 40 bytes, so offset 40 is the first one outside. It has to be stopped here,
    // or the answer would be DSERR_INVALIDCALL as above.
    const DSBPOSITIONNOTIFY outside{40, at0};
    EXPECT_EQ(notify->SetNotificationPositions(1, &outside), DSERR_INVALIDPARAM);
    notify->Release();
}

// A range that runs past the end comes back in two parts: 8 bytes from offset 16 of 20 give 4 at
// the end and 4 at the start, so the two pointers lie 16 bytes apart.
TEST_F(ManualMixer, LockSplitsAcrossTheWrapAndRefusesBadRanges) {
    IDirectSoundBuffer8* b = Make(2, 16, 44100, std::vector<BYTE>(20, 0));
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    ASSERT_EQ(b->Lock(16, 8, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(n1, 4u);
    EXPECT_EQ(n2, 4u);
    EXPECT_EQ(static_cast<BYTE*>(p1) - static_cast<BYTE*>(p2), 16);
    EXPECT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
    // DSBLOCK_ENTIREBUFFER makes the byte count irrelevant; without it a count of 0 is refused.
    ASSERT_EQ(b->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
    EXPECT_EQ(n1, 20u);
    EXPECT_EQ(n2, 0u);
    EXPECT_EQ(b->Lock(0, 0, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->Lock(0, 21, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->Lock(20, 1, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetVolume(1), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetPan(-10001), DSERR_INVALIDPARAM);

    // Without the CTRL flags the setters answer "control unavailable", and Notify is refused.
    IDirectSoundBuffer8* plain = Make(1, 16, 44100, std::vector<BYTE>(8, 0), 0);
    EXPECT_EQ(plain->SetVolume(-100), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(plain->SetPan(100), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(plain->SetFrequency(8000), DSERR_CONTROLUNAVAIL);
    void* notify = nullptr;
    EXPECT_EQ(plain->QueryInterface(IID_IDirectSoundNotify, &notify), DSERR_NOINTERFACE);
}

TEST_F(ManualMixer, CreationRefusesBadSizesAndFormats) {
    struct Case { WAVEFORMATEX format; DWORD bytes; HRESULT result; };
    WAVEFORMATEX bad_align = make_pcm_format(2, 44100, 16);
    bad_align.nBlockAlign = 2;
    WAVEFORMATEX adpcm = make_pcm_format(1, 22050, 16);
    adpcm.wFormatTag = WAVE_FORMAT_IMA_ADPCM;
    // Refused in turn: less than one 4-byte frame, a size above the maximum, a rate below 100,
    // three channels, 24 bits, a block align of 2 where 16-bit stereo needs 4, and a compressed
    // tag on PCM fields. The last case is accepted at the highest rate.
    const Case cases[] = {
        {make_pcm_format(2, 44100, 16), 3, DSERR_INVALIDPARAM},
        {make_pcm_format(2, 44100, 16), DSBSIZE_MAX + 1, DSERR_INVALIDPARAM},
        {make_pcm_format(2, 99, 16), 100, DSERR_BADFORMAT},
        {make_pcm_format(3, 44100, 16), 120, DSERR_BADFORMAT},
        {make_pcm_format(1, 44100, 24), 120, DSERR_BADFORMAT},
        {bad_align, 100, DSERR_BADFORMAT},
        {adpcm, 100, DSERR_BADFORMAT},
        {make_pcm_format(1, 200000, 8), 4, DS_OK},
    };
    for (const Case& c : cases) {
        DSBUFFERDESC desc{sizeof(DSBUFFERDESC), 0x580E0, c.bytes, 0, &c.format, {}};
        IDirectSoundBuffer8* b = nullptr;
        EXPECT_EQ(m_ds->CreateSoundBuffer(&desc, &b, nullptr), c.result);
        if (b != nullptr) b->Release();
    }
}

// Sixteen voices of every format, rate, gain and pan, looped and one-shot, one gliding in pitch,
// mixed in uneven periods with master volume and pan in stereo and then mono: a hash of the output
// bytes and the cursors. The voices are stopped and the output set back afterwards.
std::uint64_t busy_mix_hash(IDirectSound8* ds, IDirectSoundBuffer* primary, std::vector<IDirectSoundBuffer8*>& owned) {
    const DWORD rates[] = {11025, 22050, 44100, 48000, 8000, 44100, 32000, 96000};
    std::vector<IDirectSoundBuffer8*> voices;
    std::uint32_t x = 12345u;
    for (int i = 0; i < 16; ++i) {
        // Channels repeat every 4 voices and bits every 3, so each pairing of the two occurs
        // within 12 voices.
        const WORD channels = static_cast<WORD>(1 + (i / 2) % 2);
        const WORD bits = i % 3 == 2 ? 8 : 16;
        // Noise of a twentieth of full scale, so that the sum seldom saturates.
        std::vector<BYTE> bytes((997 + 131 * i) * channels * bits / 8);
        for (std::size_t k = 0; k < bytes.size(); k += bits / 8) {
            // The top 12 bits, 0 to 4095, are brought to -1638 to 1638. The seed is fixed, so each
            // run mixes the same noise.
            const int s = static_cast<int>((x = x * 1664525u + 1013904223u) >> 20) % 3277 - 1638;
            if (bits == 8) {
                bytes[k] = static_cast<BYTE>(128 + s / 256);
            } else {
                const std::int16_t v = static_cast<std::int16_t>(s);
                std::memcpy(&bytes[k], &v, 2);
            }
        }
        const WAVEFORMATEX format = make_pcm_format(channels, rates[i % 8], bits);
        DSBUFFERDESC desc{sizeof(DSBUFFERDESC), 0x181E0, DWORD(bytes.size()), 0, &format, {}};
        IDirectSoundBuffer8* b = nullptr;
        EXPECT_EQ(ds->CreateSoundBuffer(&desc, &b, nullptr), DS_OK);
        if (b == nullptr) return 0;
        // Handed over at once, so that it is released even if a later creation fails and the
        // function returns early.
        owned.push_back(b);
        void* p = nullptr;
        DWORD n = 0;
        b->Lock(0, 0, &p, &n, nullptr, nullptr, DSBLOCK_ENTIREBUFFER);
        std::memcpy(p, bytes.data(), n);
        b->Unlock(p, n, nullptr, 0);
        // Over the sixteen voices the volume falls from 0 to -1455 and the pan runs from -10000 to
        // 9995.
        b->SetVolume(-97 * i);
        b->SetPan(i * 1333 - 10000);
        b->Play(0, 0, i % 5 == 4 ? 0 : DSBPLAY_LOOPING);
        voices.push_back(b);
    }
    std::uint64_t hash = 14695981039346656037ull;
    // The xor comes before the multiplication, so the order of the values matters as well as their
    // content.
    auto add = [&hash](std::uint32_t value) { hash = (hash ^ value) * 1099511628211ull; };
    for (int p = 0; p < 60; ++p) {
        voices[5]->SetFrequency(static_cast<DWORD>(20000 + p * 997));
        if (p == 20) primary->SetVolume(-300);
        if (p == 30) primary->SetPan(2500);
        // Voice 9 is a 16-bit mono one-shot of 2176 frames at 22050 Hz, over after some 4352
        // output frames. By now it has ended, so the move shows in the hashed cursor and not in
        // the sound.
        if (p == 40) voices[9]->SetCurrentPosition(7 * 2);
        const DWORD frames = static_cast<DWORD>(1 + (p * 389) % 700);
        std::vector<SHORT> out(2 * frames);
        EXPECT_TRUE(audio::render_output(out.data(), frames));
        // The cast keeps a negative sample from being sign-extended: -1 is hashed as 0xFFFF.
        for (SHORT s : out) add(static_cast<std::uint16_t>(s));
        for (IDirectSoundBuffer8* b : voices) {
            DWORD play = 0, write = 0;
            b->GetCurrentPosition(&play, &write);
            add(play);
        }
    }
    const WAVEFORMATEX mono = make_pcm_format(1, 22050, 16);
    EXPECT_EQ(primary->SetFormat(&mono), DS_OK);
    for (int p = 0; p < 10; ++p) {
        std::vector<SHORT> out(300);
        EXPECT_TRUE(audio::render_output(out.data(), 300));
        for (SHORT s : out) add(static_cast<std::uint16_t>(s));
    }
    // The next run has to start from the same state: a voice still playing or a master level still
    // changed would alter its hash.
    for (IDirectSoundBuffer8* b : voices) b->Stop();
    const WAVEFORMATEX stereo = make_pcm_format(2, 44100, 16);
    primary->SetFormat(&stereo);
    primary->SetVolume(0);
    primary->SetPan(0);
    return hash;
}

// The vector loops give exactly the bytes of the per-frame loops, pinned.
TEST_F(ManualMixer, BusyMixGivesPinnedBytesWithAndWithoutVectors) {
    for (bool vectors : {true, false}) {
        SCOPED_TRACE(vectors ? "vectors" : "per frame");
        audio::set_mix_vectors(vectors);
        EXPECT_EQ(busy_mix_hash(m_ds, m_primary, m_buffers), 14606297873132535687ull);
    }
    // TearDown does not reset this switch, so it is put back here for later tests.
    audio::set_mix_vectors(true);
}

}  // namespace
