#pragma once
// What the two-half streams share: a looping secondary buffer of the stream kind, split into two
// halves, with an auto-reset event for "playback reached the start of half 0", one for half 1 and
// one for "the buffer stopped". A stream thread waits on the three and refills the half that has
// just been played.
#include "core/types.h"
#include "platform/audio/dsound.h"
#include "platform/os/handle.h"

// What woke a stream thread.
enum class StreamWake { First, Second, Stop, Timeout };

struct cStreamEvents {
    pf::HANDLE first = nullptr;   // playback reached offset 0
    pf::HANDLE second = nullptr;  // playback reached the second half
    pf::HANDLE stop = nullptr;    // the buffer stopped

    ~cStreamEvents() { Close(); }
    bool Create();
    // Registers offset 0, offset `half` and the stop position; the buffer must be stopped.
    pf::HRESULT Register(pf::IDirectSoundNotify* notify, u32 half) const;
    // Blocks up to `ms` for one of the three; a failed wait counts as a stop.
    StreamWake Wait(u32 ms) const;
    void Close();
};

// Steps of create_stream_buffer that can fail.
enum class StreamBufferStep { Done, Create, Query };

// A secondary buffer of the stream kind (DSOUND_STREAM_FLAGS) of `bytes` in `format`, as
// IDirectSoundBuffer8 in `out`; the step that failed otherwise (and `out` null).
StreamBufferStep create_stream_buffer(const pf::WAVEFORMATEX& format, u32 bytes, pf::IDirectSoundBuffer8** out);

// Silence in a format of `bits` per sample (8-bit samples are unsigned).
void fill_silence(u8* dest, u32 bytes, u16 bits);

// Releases and clears an interface pointer.
template <class T> void release_interface(T*& p) {
    if (p != nullptr) p->Release();
    p = nullptr;
}
