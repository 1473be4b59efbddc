#pragma once
// The DirectSound 8 subset the engine uses: the device, the primary buffer (output format, master
// volume and pan), secondary buffers of PCM (8 or 16 bits, mono or stereo, 100 to 200000 Hz) with
// volume, pan, frequency, cursors, looping and position notifications, all over our own mixer.
// Every buffer call may come from any thread while the output runs.
#include <atomic>
#include <memory>

#include "platform/audio/mixer.h"
#include "platform/audio/output.h"
#include "platform/audio/wave_format.h"
#include "platform/os/handle.h"

namespace pf {

// Results (the DirectSound values).
inline constexpr HRESULT DS_OK = 0;
inline constexpr HRESULT DSERR_GENERIC = E_FAIL;
inline constexpr HRESULT DSERR_INVALIDPARAM = E_INVALIDARG;
inline constexpr HRESULT DSERR_OUTOFMEMORY = E_OUTOFMEMORY;
inline constexpr HRESULT DSERR_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT DSERR_CONTROLUNAVAIL = static_cast<HRESULT>(0x8878001Eu);
inline constexpr HRESULT DSERR_INVALIDCALL = static_cast<HRESULT>(0x88780032u);
inline constexpr HRESULT DSERR_PRIOLEVELNEEDED = static_cast<HRESULT>(0x88780046u);
inline constexpr HRESULT DSERR_BADFORMAT = static_cast<HRESULT>(0x88780064u);
inline constexpr HRESULT DSERR_NODRIVER = static_cast<HRESULT>(0x88780078u);
inline constexpr HRESULT DSERR_BUFFERLOST = static_cast<HRESULT>(0x88780096u);

// Buffer description flags.
inline constexpr DWORD DSBCAPS_PRIMARYBUFFER = 0x1;
inline constexpr DWORD DSBCAPS_STATIC = 0x2;
inline constexpr DWORD DSBCAPS_LOCSOFTWARE = 0x8;
inline constexpr DWORD DSBCAPS_CTRLFREQUENCY = 0x20;
inline constexpr DWORD DSBCAPS_CTRLPAN = 0x40;
inline constexpr DWORD DSBCAPS_CTRLVOLUME = 0x80;
inline constexpr DWORD DSBCAPS_CTRLPOSITIONNOTIFY = 0x100;
inline constexpr DWORD DSBCAPS_STICKYFOCUS = 0x4000;
inline constexpr DWORD DSBCAPS_GLOBALFOCUS = 0x8000;
inline constexpr DWORD DSBCAPS_GETCURRENTPOSITION2 = 0x10000;
inline constexpr DWORD DSBCAPS_LOCDEFER = 0x40000;

inline constexpr DWORD DSBPLAY_LOOPING = 0x1;
inline constexpr DWORD DSBLOCK_FROMWRITECURSOR = 0x1;
inline constexpr DWORD DSBLOCK_ENTIREBUFFER = 0x2;
inline constexpr DWORD DSBSTATUS_PLAYING = 0x1;
inline constexpr DWORD DSBSTATUS_LOOPING = 0x4;
inline constexpr DWORD DSBPN_OFFSETSTOP = 0xFFFFFFFFu;
inline constexpr DWORD DSSCL_NORMAL = 1;
inline constexpr DWORD DSSCL_PRIORITY = 2;

inline constexpr LONG DSBVOLUME_MIN = -10000;
inline constexpr LONG DSBVOLUME_MAX = 0;
inline constexpr LONG DSBPAN_LEFT = -10000;
inline constexpr LONG DSBPAN_RIGHT = 10000;
inline constexpr DWORD DSBFREQUENCY_ORIGINAL = 0;
inline constexpr DWORD DSBFREQUENCY_MIN = 100;
inline constexpr DWORD DSBFREQUENCY_MAX = 200000;
inline constexpr DWORD DSBSIZE_MIN = 4;
inline constexpr DWORD DSBSIZE_MAX = 0x0FFFFFFF;

struct DSCAPS {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwMinSecondarySampleRate;
    DWORD dwMaxSecondarySampleRate;
    DWORD dwRest[20];  // the counts and sizes nobody reads here
};
static_assert(sizeof(DSCAPS) == 96);

struct DSBUFFERDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
    const WAVEFORMATEX* lpwfxFormat;
    BYTE guid3DAlgorithm[16];
};

struct DSBPOSITIONNOTIFY {
    DWORD dwOffset;
    HANDLE hEventNotify;
};

// Interface identifiers for QueryInterface.
enum class IID { IDirectSoundBuffer, IDirectSoundBuffer8, IDirectSoundNotify };
inline constexpr IID IID_IDirectSoundBuffer = IID::IDirectSoundBuffer;
inline constexpr IID IID_IDirectSoundBuffer8 = IID::IDirectSoundBuffer8;
inline constexpr IID IID_IDirectSoundNotify = IID::IDirectSoundNotify;

class IDirectSoundBuffer8;

// Position notifications of one buffer; shares the buffer's reference count.
class IDirectSoundNotify {
public:
    ULONG AddRef();
    ULONG Release();
    HRESULT SetNotificationPositions(DWORD count, const DSBPOSITIONNOTIFY* positions);

private:
    friend class IDirectSoundBuffer8;
    explicit IDirectSoundNotify(IDirectSoundBuffer8* owner) : m_owner(owner) {}
    IDirectSoundBuffer8* m_owner;
};

// One buffer, primary or secondary (IDirectSoundBuffer and IDirectSoundBuffer8 are one object).
class IDirectSoundBuffer8 {
public:
    IDirectSoundBuffer8(const IDirectSoundBuffer8&) = delete;
    IDirectSoundBuffer8& operator=(const IDirectSoundBuffer8&) = delete;

    HRESULT QueryInterface(IID iid, void** out);
    ULONG AddRef();
    ULONG Release();

    HRESULT Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2, DWORD* bytes2, DWORD flags);
    HRESULT Unlock(void* part1, DWORD bytes1, void* part2, DWORD bytes2);
    HRESULT Play(DWORD reserved, DWORD priority, DWORD flags);
    HRESULT Stop();
    HRESULT GetStatus(DWORD* status);
    HRESULT SetCurrentPosition(DWORD offset);
    HRESULT GetCurrentPosition(DWORD* play, DWORD* write);
    HRESULT SetVolume(LONG volume);
    HRESULT GetVolume(LONG* volume);
    HRESULT SetPan(LONG pan);
    HRESULT GetPan(LONG* pan);
    HRESULT SetFrequency(DWORD frequency);
    HRESULT GetFrequency(DWORD* frequency);
    HRESULT GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written);
    // Primary buffer only: the output's format (PCM, 8 or 16 bits, 1 or 2 channels, 100-200000 Hz).
    HRESULT SetFormat(const WAVEFORMATEX* format);

private:
    friend class IDirectSound8;
    friend class IDirectSoundNotify;
    struct Device;
    IDirectSoundBuffer8(std::shared_ptr<Device> device, DWORD flags, DWORD bytes, const WAVEFORMATEX* format);
    ~IDirectSoundBuffer8();
    bool Primary() const { return (m_flags & DSBCAPS_PRIMARYBUFFER) != 0; }

    std::shared_ptr<Device> m_device;
    const DWORD m_flags;
    const DWORD m_bytes;
    WAVEFORMATEX m_format{};
    std::unique_ptr<BYTE[]> m_data;
    audio::Voice m_voice;  // guarded by the mixer's mutex
    std::atomic<ULONG> m_refs{1};
    IDirectSoundNotify m_notify{this};
};

using IDirectSoundBuffer = IDirectSoundBuffer8;

class IDirectSound8 {
public:
    IDirectSound8(const IDirectSound8&) = delete;
    IDirectSound8& operator=(const IDirectSound8&) = delete;

    ULONG AddRef();
    ULONG Release();
    HRESULT GetCaps(DSCAPS* caps);
    HRESULT SetCooperativeLevel(HWND window, DWORD level);
    HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** out, void* outer);

private:
    friend HRESULT DirectSoundCreate8(const void* device, IDirectSound8** out, void* outer);
    IDirectSound8();
    ~IDirectSound8();

    std::shared_ptr<IDirectSoundBuffer8::Device> m_device;
    std::atomic<ULONG> m_refs{1};
};

// Creates the device on the default output (device must be null). The output kind is the one in
// force now (see platform/audio/output.h).
HRESULT DirectSoundCreate8(const void* device, IDirectSound8** out, void* outer);

namespace audio {

// Test hooks: failures injected into calls of a kind, and what GetCaps reports.
enum class Call { Create, GetCaps, SetCooperativeLevel, CreateSoundBuffer, QueryInterface, SetFormat, Play, Lock,
                  Unlock, Count };
// After `skip` calls of that kind pass, the next `count` fail with `result` (-1: all of them).
void inject_failure(Call call, int count, HRESULT result, int skip = 0);
// GetCaps's dwMaxSecondarySampleRate (DSBFREQUENCY_MAX unless set).
void set_max_secondary_rate(DWORD rate);
void reset_test_hooks();

}  // namespace audio
}  // namespace pf
