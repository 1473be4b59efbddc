/*
 * Plays a short sound through each real-time output and waits for the event that marks its end, so
 * it checks that these outputs consume frames without being asked. Device sets up the output and
 * makes the sound; the test owns the buffer and the event, and releases both before the device
 * goes at the end of each round.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/audio/dsound.h"
#include "platform/os/event.h"

namespace {

using namespace pf;

// The constructor checks with EXPECT, as ASSERT can't be used in a constructor. The output runs at
// 22050 Hz, the rate of the one-shot, so samples pass without interpolation.
struct Device {
    IDirectSound8* ds = nullptr;
    IDirectSoundBuffer* primary = nullptr;

    explicit Device(audio::OutputKind kind) {
        audio::set_output_kind(kind);
        EXPECT_EQ(DirectSoundCreate8(nullptr, &ds, nullptr), DS_OK);
        DSBUFFERDESC desc{sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr, {}};
        EXPECT_EQ(ds->CreateSoundBuffer(&desc, &primary, nullptr), DS_OK);
        const WAVEFORMATEX out = make_pcm_format(2, 22050, 16);
        EXPECT_EQ(primary->SetFormat(&out), DS_OK);
        EXPECT_EQ(primary->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    }
    ~Device() {
        primary->Release();
        ds->Release();
        audio::reset_output_kind();
    }

    // A 16-bit mono one-shot of `frames` frames of `value`, with a stop notification.
    IDirectSoundBuffer8* OneShot(int frames, std::int16_t value, HANDLE stop) {
        const WAVEFORMATEX f = make_pcm_format(1, 22050, 16);
        DSBUFFERDESC desc{sizeof(DSBUFFERDESC), 0x181E0, DWORD(frames * 2), 0, &f, {}};
        IDirectSoundBuffer8* b = nullptr;
        EXPECT_EQ(ds->CreateSoundBuffer(&desc, &b, nullptr), DS_OK);
        void* p1 = nullptr;
        DWORD n1 = 0;
        EXPECT_EQ(b->Lock(0, 0, &p1, &n1, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
        for (DWORD i = 0; i < n1 / 2; ++i) std::memcpy(static_cast<BYTE*>(p1) + 2 * i, &value, 2);
        b->Unlock(p1, n1, nullptr, 0);
        IDirectSoundNotify* notify = nullptr;
        EXPECT_EQ(b->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify)), DS_OK);
        // Set before the caller plays the buffer, since positions are refused during playback.
        const DSBPOSITIONNOTIFY at_stop{DSBPN_OFFSETSTOP, stop};
        EXPECT_EQ(notify->SetNotificationPositions(1, &at_stop), DS_OK);
        notify->Release();
        return b;
    }
};

// The real-time outputs play a 0.1 s one-shot to its end on their own thread; the capture keeps it.
TEST(ThreadAudioOutput, RealTimeOutputsPlayAOneShotToItsEnd) {
    for (audio::OutputKind kind : {audio::OutputKind::Capture, audio::OutputKind::Null, audio::OutputKind::Sdl}) {
        SCOPED_TRACE(static_cast<int>(kind));
        audio::clear_captured_output();
        Device d(kind);
        HANDLE stop = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        IDirectSoundBuffer8* b = d.OneShot(2205, 1234, stop);
        ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
        // The sound lasts 2205 / 22050 = 0.1 s; the 5 s are only a limit for an output that never
        // finishes.
        EXPECT_EQ(WaitForSingleObject(stop, 5000), WAIT_OBJECT_0);
        DWORD status = 1;
        b->GetStatus(&status);
        EXPECT_EQ(status, 0u);
        b->Release();
        CloseHandle(stop);
        if (kind == audio::OutputKind::Capture) {
            const std::vector<SHORT> kept = audio::captured_output();
            int loud = 0;
            for (SHORT s : kept) loud += s == 1234;
            // Mono goes to both sides, so each of the 2205 frames leaves two samples of exactly
            // 1234, none lost or repeated.
            EXPECT_EQ(loud, 2 * 2205);
        }
    }
    SHORT frame[2];
    // With the devices gone and the output kind reset, frames can't be pulled by hand.
    EXPECT_FALSE(audio::render_output(frame, 1));
}

}  // namespace
