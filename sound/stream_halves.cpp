/*
 * Supplies what a two-half stream thread runs on: the buffer, the events that report its playback
 * position, and silence for the end of the data. The events must be created before Register hands
 * them to DirectSound, and registered before playback can wake Wait.
 */
#include "sound/stream_halves.h"

#include <cstring>

#include "platform/os/event.h"
#include "sound/direct_sound.h"

bool cStreamEvents::Create() {
    Close();
    first = pf::CreateEventA(nullptr, pf::FALSE, pf::FALSE, nullptr);
    second = pf::CreateEventA(nullptr, pf::FALSE, pf::FALSE, nullptr);
    stop = pf::CreateEventA(nullptr, pf::FALSE, pf::FALSE, nullptr);
    // After a partial failure the events that were made stay in their members, where Close frees
    // them.
    return first != nullptr && second != nullptr && stop != nullptr;
}

pf::HRESULT cStreamEvents::Register(pf::IDirectSoundNotify* notify, u32 half) const {
    if (notify == nullptr) return pf::DSERR_INVALIDPARAM;
    const pf::DSBPOSITIONNOTIFY positions[3] = {{0, first}, {half, second}, {pf::DSBPN_OFFSETSTOP, stop}};
    return notify->SetNotificationPositions(3, positions);
}

StreamWake cStreamEvents::Wait(u32 ms) const {
    const pf::HANDLE events[3] = {first, second, stop};
    // If several events are set, the lowest index wins and only that auto-reset event is cleared;
    // the others wake the next call.
    switch (pf::WaitForMultipleObjects(3, events, pf::FALSE, ms)) {
    case pf::WAIT_OBJECT_0: return StreamWake::First;
    case pf::WAIT_OBJECT_0 + 1: return StreamWake::Second;
    case pf::WAIT_TIMEOUT: return StreamWake::Timeout;
    // Takes both the third event and a failed wait, so a thread with broken handles ends instead
    // of spinning.
    default: return StreamWake::Stop;
    }
}

void cStreamEvents::Close() {
    for (pf::HANDLE* h : {&first, &second, &stop}) {
        if (*h != nullptr) pf::CloseHandle(*h);
        *h = nullptr;
    }
}

StreamBufferStep create_stream_buffer(const pf::WAVEFORMATEX& format, u32 bytes, pf::IDirectSoundBuffer8** out) {
    *out = nullptr;
    pf::DSBUFFERDESC desc{};
    desc.dwSize = 36;
    desc.dwFlags = DSOUND_STREAM_FLAGS;
    desc.dwBufferBytes = bytes;
    desc.lpwfxFormat = &format;
    pf::IDirectSoundBuffer* first = nullptr;
    if (g_direct_sound == nullptr || pf::FAILED(g_direct_sound->CreateSoundBuffer(&desc, &first, nullptr))) {
        return StreamBufferStep::Create;
    }
    const pf::HRESULT hr = first->QueryInterface(pf::IID_IDirectSoundBuffer8, reinterpret_cast<void**>(out));
    // A successful query holds its own reference, so the buffer lives on through `out`.
    first->Release();
    if (pf::FAILED(hr)) {
        *out = nullptr;
        return StreamBufferStep::Query;
    }
    return StreamBufferStep::Done;
}

void fill_silence(u8* dest, u32 bytes, u16 bits) {
    if (dest != nullptr && bytes > 0) std::memset(dest, bits == 8 ? 0x80 : 0, bytes);
}
