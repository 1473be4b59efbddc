#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/audio/dsound.h"
#include "platform/os/event.h"

namespace {

using namespace pf;

// A device on the manual output at 44100 Hz stereo, its primary buffer playing.
class ManualMixer : public ::testing::Test {
protected:
    void SetUp() override {
        audio::set_output_kind(audio::OutputKind::Manual);
        ASSERT_EQ(DirectSoundCreate8(nullptr, &m_ds, nullptr), DS_OK);
        DSBUFFERDESC desc{sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr, {}};
        ASSERT_EQ(m_ds->CreateSoundBuffer(&desc, &m_primary, nullptr), DS_OK);
        const WAVEFORMATEX out = make_pcm_format(2, 44100, 16);
        ASSERT_EQ(m_primary->SetFormat(&out), DS_OK);
        ASSERT_EQ(m_primary->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    }
    void TearDown() override {
        for (IDirectSoundBuffer8* b : m_buffers) b->Release();
        for (HANDLE e : m_events) CloseHandle(e);
        m_primary->Release();
        m_ds->Release();
        audio::reset_output_kind();
    }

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
    static bool Signalled(HANDLE e) { return WaitForSingleObject(e, 0) == WAIT_OBJECT_0; }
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
    std::vector<IDirectSoundBuffer8*> m_buffers;
    std::vector<HANDLE> m_events;
};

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
        b->Stop();
    }
}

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
    EXPECT_EQ(Render(300), std::vector<SHORT>(600, 0));

    Make(1, 16, 44100, Constant16(30000, 32))->Play(0, 0, 0);
    Make(1, 16, 44100, Constant16(30000, 32))->Play(0, 0, 0);
    Make(1, 16, 44100, Constant16(-30000, 32));
    const std::vector<SHORT> out = Render(4);
    EXPECT_EQ(out[0], 32767);
    Make(2, 16, 44100, Pcm16(std::vector<int>(64, -32768)))->Play(0, 0, 0);
    Make(2, 16, 44100, Pcm16(std::vector<int>(64, -32768)))->Play(0, 0, 0);
    Make(2, 16, 44100, Pcm16(std::vector<int>(64, -32768)))->Play(0, 0, 0);
    EXPECT_EQ(Render(4)[1], -32768);
}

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
    notify->Release();
    once->Play(0, 0, 0);
    out = Render(15);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(out[2 * i], (i + 1) * 100);
    for (int i = 10; i < 15; ++i) EXPECT_EQ(out[2 * i], 0);
    EXPECT_FALSE(Playing(once));
    EXPECT_TRUE(Signalled(stop));
    EXPECT_EQ(PlayCursor(once), 0u);
}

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
    EXPECT_EQ(notify->SetNotificationPositions(0, nullptr), DSERR_INVALIDCALL);
    Render(5);  // frames 1..5 (byte 11 lies in frame 5)
    EXPECT_TRUE(Signalled(at5));
    EXPECT_FALSE(Signalled(at12));
    Render(14);  // frames 6..19
    EXPECT_TRUE(Signalled(at12));
    EXPECT_FALSE(Signalled(at0));
    Render(1);  // the next pass over frame 0
    EXPECT_TRUE(Signalled(at0));
    b->Stop();
    EXPECT_TRUE(Signalled(stop));

    // A Play that starts at a marked frame fires it at once.
    b->SetCurrentPosition(24);
    b->Play(0, 0, 0);
    Render(1);
    EXPECT_TRUE(Signalled(at12));
    b->Stop();
    const DSBPOSITIONNOTIFY outside{40, at0};
    EXPECT_EQ(notify->SetNotificationPositions(1, &outside), DSERR_INVALIDPARAM);
    notify->Release();
}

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

}  // namespace
