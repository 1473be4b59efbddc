/*
 * Implements DirectSound buffers on top of a software mixer and one output. `DirectSoundCreate8`
 * makes the device, whose `CreateSoundBuffer` gives either the primary buffer, which controls the
 * output and master levels, or a secondary buffer, which owns sample memory and registers a voice
 * with the mixer. The device object and its buffers share one `Device`; its primary mutex guards
 * the output state, and the mixer's mutex guards the voices. Many calls first consult the failure
 * hooks, so an injected error returns before the real work.
 */
#include "platform/audio/dsound.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace pf {

namespace {

struct Injection {
    // `skip` is used up before `count`, and a negative `count` is never decremented, so it keeps
    // failing until it is replaced or reset.
    int skip = 0;
    int count = 0;
    HRESULT result = DS_OK;
};

struct Hooks {
    std::mutex mutex;
    Injection injections[static_cast<int>(audio::Call::Count)];
    DWORD max_rate = DSBFREQUENCY_MAX;
};

Hooks& hooks() {
    static Hooks h;
    return h;
}

// With skip 2 and count 1, the first two calls pass, the third returns `result` and the fourth
// passes again. The hook lock is released on return, so callers may take it afterwards.
HRESULT injected(audio::Call call) {
    Hooks& h = hooks();
    std::lock_guard lock(h.mutex);
    Injection& i = h.injections[static_cast<int>(call)];
    if (i.count == 0) return DS_OK;
    if (i.skip > 0) {
        --i.skip;
        return DS_OK;
    }
    if (i.count > 0) --i.count;
    return i.result;
}

// The derived fields must agree with the basic ones: 44100 Hz, stereo, 16 bits needs a block of 4
// and 176400 bytes per second. Passing this test also guarantees a non-zero block size, which
// later divisions rely on.
bool valid_pcm(const WAVEFORMATEX& f) {
    if (f.wFormatTag != WAVE_FORMAT_PCM) return false;
    if (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) return false;
    if (f.nChannels != 1 && f.nChannels != 2) return false;
    if (f.nSamplesPerSec < DSBFREQUENCY_MIN || f.nSamplesPerSec > DSBFREQUENCY_MAX) return false;
    const DWORD block = DWORD(f.nChannels) * f.wBitsPerSample / 8;
    return f.nBlockAlign == block && f.nAvgBytesPerSec == f.nSamplesPerSec * block;
}

}  // namespace

// What the device object and all its buffers share: the mixer, the output and the primary's state.
struct IDirectSoundBuffer8::Device {
    // Shared with the output, which is built from it in the constructor.
    std::shared_ptr<audio::Mixer> mixer = std::make_shared<audio::Mixer>();
    std::unique_ptr<audio::Output> output;
    std::mutex primary_mutex;  // the output's open/start/pause and the primary's fields
    bool primary_playing = false;
    bool output_open = false;
    LONG master_volume = 0;
    LONG master_pan = 0;

    Device() {
        output = audio::make_output(mixer);
        audio::set_current_output(output.get(), mixer.get());
    }
    ~Device() {
        // Unregisters the raw pointers before the objects behind them go away.
        audio::set_current_output(nullptr, nullptr);
        output.reset();
    }
};

// ---- IDirectSoundNotify ----

ULONG IDirectSoundNotify::AddRef() { return m_owner->AddRef(); }
// The count belongs to the buffer, so releasing the last notify reference destroys the buffer and
// this object with it.
ULONG IDirectSoundNotify::Release() { return m_owner->Release(); }

HRESULT IDirectSoundNotify::SetNotificationPositions(DWORD count, const DSBPOSITIONNOTIFY* positions) {
    IDirectSoundBuffer8& b = *m_owner;
    if (count > 0 && positions == nullptr) return DSERR_INVALIDPARAM;
    // The list is completed before the lock is taken, so one bad entry leaves the previous
    // notifications untouched. A count of 0 installs an empty list.
    std::vector<audio::Notification> list;
    for (DWORD i = 0; i < count; ++i) {
        const DSBPOSITIONNOTIFY& p = positions[i];
        if (!is_valid_handle(p.hEventNotify)) return DSERR_INVALIDPARAM;
        if (p.dwOffset == DSBPN_OFFSETSTOP) {
            list.push_back({audio::kPositionStop, p.hEventNotify});
        } else if (p.dwOffset < b.m_bytes) {
            // Byte offsets become whole frames, rounding down: offset 10 with 4-byte frames is
            // frame 2.
            list.push_back({p.dwOffset / b.m_format.nBlockAlign, p.hEventNotify});
        } else {
            return DSERR_INVALIDPARAM;
        }
    }
    std::lock_guard lock(b.m_device->mixer->mutex());
    if (b.m_voice.playing) return DSERR_INVALIDCALL;
    b.m_voice.notifications = std::move(list);
    return DS_OK;
}

// ---- IDirectSoundBuffer8 ----

IDirectSoundBuffer8::IDirectSoundBuffer8(std::shared_ptr<Device> device, DWORD flags, DWORD bytes,
                                         const WAVEFORMATEX* format)
    : m_device(std::move(device)), m_flags(flags), m_bytes(bytes) {
    // The primary has no sample memory and no voice in the mixer; until `SetFormat` succeeds it
    // keeps this default format.
    if (Primary()) {
        m_format = make_pcm_format(2, 44100, 16);
        return;
    }
    m_format = *format;
    m_format.cbSize = 0;
    m_data.reset(new (std::nothrow) BYTE[bytes]);
    // A constructor can't return an error, so the missing memory is left for `CreateSoundBuffer`
    // to detect. The voice stays unregistered.
    if (!m_data) return;
    // A new buffer is silence: 0x80 is the midpoint of unsigned 8-bit samples.
    std::memset(m_data.get(), m_format.wBitsPerSample == 8 ? 0x80 : 0, bytes);
    m_voice.data = m_data.get();
    m_voice.channels = m_format.nChannels;
    m_voice.bits = m_format.wBitsPerSample;
    m_voice.block_align = m_format.nBlockAlign;
    // A trailing partial frame is left out: 10 bytes of 4-byte frames give 2 frames.
    m_voice.frames = bytes / m_format.nBlockAlign;
    m_voice.rate = m_format.nSamplesPerSec;
    // Registration comes last, because the output's thread may render the voice as soon as the
    // mixer knows it.
    std::lock_guard lock(m_device->mixer->mutex());
    m_device->mixer->Add(&m_voice);
}

IDirectSoundBuffer8::~IDirectSoundBuffer8() {
    if (Primary()) {
        std::lock_guard lock(m_device->primary_mutex);
        if (m_device->primary_playing) m_device->output->Pause();
        m_device->primary_playing = false;
        return;
    }
    // Without memory the voice was never added, so there is nothing to remove.
    if (!m_data) return;
    // The voice must leave the mixer before the members are destroyed, or a render could read
    // freed samples.
    std::lock_guard lock(m_device->mixer->mutex());
    m_device->mixer->Remove(&m_voice);
}

HRESULT IDirectSoundBuffer8::QueryInterface(IID iid, void** out) {
    if (out == nullptr) return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (HRESULT hr = injected(audio::Call::QueryInterface); FAILED(hr)) return hr;
    if (iid == IID_IDirectSoundNotify) {
        // Notifications need a secondary buffer created with the position-notify flag.
        if (Primary() || (m_flags & DSBCAPS_CTRLPOSITIONNOTIFY) == 0) return DSERR_NOINTERFACE;
        AddRef();
        *out = &m_notify;
        return DS_OK;
    }
    // The other identifiers get this same object, with a reference the caller must release.
    AddRef();
    *out = this;
    return DS_OK;
}

ULONG IDirectSoundBuffer8::AddRef() { return m_refs.fetch_add(1, std::memory_order_relaxed) + 1; }

ULONG IDirectSoundBuffer8::Release() {
    // The acquire-release order makes the other threads' earlier writes visible before the delete.
    // `left` is a local copy because the object may be gone by the return.
    const ULONG left = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
}

// Gives direct pointers into the sample memory, in two parts when the range runs past the end. The
// mixer isn't held off between `Lock` and `Unlock`, so a playing buffer can be rendered while the
// caller writes.
HRESULT IDirectSoundBuffer8::Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2,
                                  DWORD* bytes2, DWORD flags) {
    if (part1 == nullptr || bytes1 == nullptr) return DSERR_INVALIDPARAM;
    *part1 = nullptr;
    *bytes1 = 0;
    if (part2 != nullptr) *part2 = nullptr;
    if (bytes2 != nullptr) *bytes2 = 0;
    if (Primary()) return DSERR_INVALIDCALL;
    if (HRESULT hr = injected(audio::Call::Lock); FAILED(hr)) return hr;
    if (flags & DSBLOCK_ENTIREBUFFER) {
        offset = 0;
        bytes = m_bytes;
    } else if (flags & DSBLOCK_FROMWRITECURSOR) {
        DWORD play = 0;
        // Only the write cursor is wanted; it replaces the caller's offset, while the byte count
        // stays as passed.
        GetCurrentPosition(&play, &offset);
    }
    if (bytes == 0 || bytes > m_bytes || offset >= m_bytes) return DSERR_INVALIDPARAM;
    // In a 1000-byte buffer, offset 800 with 300 bytes gives 200 bytes at 800 and 100 at the
    // start. The caller must accept a second part in that case, or the call is refused.
    const DWORD first = std::min(bytes, m_bytes - offset);
    if (first < bytes && (part2 == nullptr || bytes2 == nullptr)) return DSERR_INVALIDPARAM;
    *part1 = m_data.get() + offset;
    *bytes1 = first;
    if (first < bytes) {
        *part2 = m_data.get();
        *bytes2 = bytes - first;
    }
    return DS_OK;
}

HRESULT IDirectSoundBuffer8::Unlock(void* part1, DWORD bytes1, void* part2, DWORD bytes2) {
    if (HRESULT hr = injected(audio::Call::Unlock); FAILED(hr)) return hr;
    if (Primary()) return DSERR_INVALIDCALL;
    const BYTE* begin = m_data.get();
    // A null part is accepted only with a length of 0, which fits the unused second part of a
    // `Lock` that didn't wrap.
    const auto inside = [&](void* p, DWORD n) {
        const BYTE* b = static_cast<const BYTE*>(p);
        return p == nullptr ? n == 0 : (b >= begin && b + n <= begin + m_bytes);
    };
    if (!inside(part1, bytes1) || !inside(part2, bytes2)) return DSERR_INVALIDPARAM;
    // Passing the mixer's lock hands the written bytes to its next render: a buffer refilled on one
    // thread is read by the output's thread.
    std::lock_guard lock(m_device->mixer->mutex());
    return DS_OK;
}

HRESULT IDirectSoundBuffer8::Play(DWORD reserved, DWORD priority, DWORD flags) {
    if (HRESULT hr = injected(audio::Call::Play); FAILED(hr)) return hr;
    if (Primary()) {
        std::lock_guard lock(m_device->primary_mutex);
        // The output is opened on the first play unless `SetFormat` has opened it already; after a
        // failure the next call tries again.
        if (!m_device->output_open) {
            m_device->output_open = m_device->output->Open(m_format.nSamplesPerSec, m_format.nChannels);
            if (!m_device->output_open) return DSERR_GENERIC;
        }
        m_device->output->Start();
        m_device->primary_playing = true;
        return DS_OK;
    }
    std::lock_guard lock(m_device->mixer->mutex());
    // Playing a buffer that is already playing doesn't restart it; only the looping flag is
    // updated.
    if (!m_voice.playing) {
        m_voice.playing = true;
        m_voice.fresh = true;
    }
    m_voice.looping = (flags & DSBPLAY_LOOPING) != 0;
    return DS_OK;
}

HRESULT IDirectSoundBuffer8::Stop() {
    if (Primary()) {
        std::lock_guard lock(m_device->primary_mutex);
        if (m_device->primary_playing) m_device->output->Pause();
        m_device->primary_playing = false;
        return DS_OK;
    }
    std::lock_guard lock(m_device->mixer->mutex());
    // The stop notification fires on the change from playing to stopped, so a second `Stop`
    // signals nothing.
    if (m_voice.playing) {
        m_voice.playing = false;
        audio::Mixer::FireStop(m_voice);
    }
    return DS_OK;
}

HRESULT IDirectSoundBuffer8::GetStatus(DWORD* status) {
    if (status == nullptr) return DSERR_INVALIDPARAM;
    if (Primary()) {
        std::lock_guard lock(m_device->primary_mutex);
        *status = m_device->primary_playing ? DSBSTATUS_PLAYING | DSBSTATUS_LOOPING : 0;
        return DS_OK;
    }
    std::lock_guard lock(m_device->mixer->mutex());
    *status = (m_voice.playing ? DSBSTATUS_PLAYING : 0) | (m_voice.playing && m_voice.looping ? DSBSTATUS_LOOPING : 0);
    return DS_OK;
}

HRESULT IDirectSoundBuffer8::SetCurrentPosition(DWORD offset) {
    if (Primary()) return DSERR_INVALIDCALL;
    if (offset >= m_bytes) return DSERR_INVALIDPARAM;
    std::lock_guard lock(m_device->mixer->mutex());
    // Rounds down to a frame and clamps to the last whole one: with 10 bytes of 4-byte frames,
    // offset 9 gives 2, which is clamped to frame 1.
    m_voice.pos = std::min(offset / m_format.nBlockAlign, m_voice.frames > 0 ? m_voice.frames - 1 : 0);
    m_voice.phase = 0;
    m_voice.fresh = true;
    return DS_OK;
}

HRESULT IDirectSoundBuffer8::GetCurrentPosition(DWORD* play, DWORD* write) {
    if (Primary()) return DSERR_INVALIDCALL;
    DWORD pos, rate, output_rate;
    {
        // Position and rate are read under one lock so that they belong to the same moment.
        std::lock_guard lock(m_device->mixer->mutex());
        pos = m_voice.pos;
        rate = m_voice.PlayRate();
    }
    output_rate = m_device->mixer->OutputRate();
    const DWORD play_bytes = pos * m_format.nBlockAlign;
    // The write cursor is one mixing period ahead of the play cursor.
    const std::uint64_t ahead_frames = (std::uint64_t(audio::kMixPeriodFrames) * rate + output_rate - 1) / output_rate;
    // The distance is in the buffer's own frames: at 22050 Hz under a 44100 Hz output it is half a
    // mixing period, rounded up.
    const DWORD ahead = static_cast<DWORD>((ahead_frames * m_format.nBlockAlign) % m_bytes);
    if (play != nullptr) *play = play_bytes;
    // Wraps at the end: play 900 plus 200 ahead in a 1000-byte buffer gives 100.
    if (write != nullptr) *write = (play_bytes + ahead) % m_bytes;
    return DS_OK;
}

HRESULT IDirectSoundBuffer8::SetVolume(LONG volume) {
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
    if (Primary()) {
        std::lock_guard lock(m_device->primary_mutex);
        m_device->master_volume = volume;
        // The mixer takes volume and pan together, so the device remembers both and passes the
        // unchanged one along.
        m_device->mixer->SetMaster(m_device->master_volume, m_device->master_pan);
        return DS_OK;
    }
    // A control works only if its flag was requested when the buffer was created.
    if ((m_flags & DSBCAPS_CTRLVOLUME) == 0) return DSERR_CONTROLUNAVAIL;
    std::lock_guard lock(m_device->mixer->mutex());
    m_voice.volume = volume;
    return DS_OK;
}

HRESULT IDirectSoundBuffer8::GetVolume(LONG* volume) {
    if (volume == nullptr) return DSERR_INVALIDPARAM;
    if (Primary()) {
        std::lock_guard lock(m_device->primary_mutex);
        *volume = m_device->master_volume;
        return DS_OK;
    }
    if ((m_flags & DSBCAPS_CTRLVOLUME) == 0) return DSERR_CONTROLUNAVAIL;
    std::lock_guard lock(m_device->mixer->mutex());
    *volume = m_voice.volume;
    return DS_OK;
}

HRESULT IDirectSoundBuffer8::SetPan(LONG pan) {
    if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
    if (Primary()) {
        std::lock_guard lock(m_device->primary_mutex);
        m_device->master_pan = pan;
        m_device->mixer->SetMaster(m_device->master_volume, m_device->master_pan);
        return DS_OK;
    }
    if ((m_flags & DSBCAPS_CTRLPAN) == 0) return DSERR_CONTROLUNAVAIL;
    std::lock_guard lock(m_device->mixer->mutex());
    m_voice.pan = pan;
    return DS_OK;
}

HRESULT IDirectSoundBuffer8::GetPan(LONG* pan) {
    if (pan == nullptr) return DSERR_INVALIDPARAM;
    if (Primary()) {
        std::lock_guard lock(m_device->primary_mutex);
        *pan = m_device->master_pan;
        return DS_OK;
    }
    if ((m_flags & DSBCAPS_CTRLPAN) == 0) return DSERR_CONTROLUNAVAIL;
    std::lock_guard lock(m_device->mixer->mutex());
    *pan = m_voice.pan;
    return DS_OK;
}

HRESULT IDirectSoundBuffer8::SetFrequency(DWORD frequency) {
    if (Primary() || (m_flags & DSBCAPS_CTRLFREQUENCY) == 0) return DSERR_CONTROLUNAVAIL;
    // DSBFREQUENCY_ORIGINAL is 0, below the minimum, so it has to be let through ahead of the
    // range test.
    if (frequency != DSBFREQUENCY_ORIGINAL && (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX)) {
        return DSERR_INVALIDPARAM;
    }
    std::lock_guard lock(m_device->mixer->mutex());
    m_voice.frequency = frequency;
    return DS_OK;
}

HRESULT IDirectSoundBuffer8::GetFrequency(DWORD* frequency) {
    if (frequency == nullptr) return DSERR_INVALIDPARAM;
    if (Primary() || (m_flags & DSBCAPS_CTRLFREQUENCY) == 0) return DSERR_CONTROLUNAVAIL;
    std::lock_guard lock(m_device->mixer->mutex());
    *frequency = m_voice.PlayRate();
    return DS_OK;
}

HRESULT IDirectSoundBuffer8::GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) {
    if (format == nullptr || size < sizeof(WAVEFORMATEX)) return DSERR_INVALIDPARAM;
    {
        // `SetFormat` replaces the primary's format under this mutex; a secondary's format stays
        // fixed after construction.
        std::lock_guard lock(m_device->primary_mutex);
        *format = m_format;
    }
    if (written != nullptr) *written = sizeof(WAVEFORMATEX);
    return DS_OK;
}

HRESULT IDirectSoundBuffer8::SetFormat(const WAVEFORMATEX* format) {
    if (!Primary()) return DSERR_INVALIDCALL;
    if (HRESULT hr = injected(audio::Call::SetFormat); FAILED(hr)) return hr;
    if (format == nullptr) return DSERR_INVALIDPARAM;
    // The output is always signed 16 bits; the caller's bits only have to be a PCM size.
    WAVEFORMATEX wanted = *format;
    // The derived fields are recomputed, so the caller's own values for them don't affect
    // validation.
    wanted.nBlockAlign = static_cast<WORD>(wanted.nChannels * wanted.wBitsPerSample / 8);
    wanted.nAvgBytesPerSec = wanted.nSamplesPerSec * wanted.nBlockAlign;
    if (!valid_pcm(wanted)) return DSERR_INVALIDPARAM;
    std::lock_guard lock(m_device->primary_mutex);
    m_device->mixer->SetOutput(wanted.nSamplesPerSec, wanted.nChannels);
    m_device->output_open = m_device->output->Open(wanted.nSamplesPerSec, wanted.nChannels);
    if (!m_device->output_open) return DSERR_GENERIC;
    // A primary that was playing is started again on the newly opened output.
    if (m_device->primary_playing) m_device->output->Start();
    m_format = *format;
    return DS_OK;
}

// ---- IDirectSound8 ----

IDirectSound8::IDirectSound8() : m_device(std::make_shared<IDirectSoundBuffer8::Device>()) {}
// Buffers hold their own share of the `Device`, so mixer and output outlive this object while a
// buffer remains.
IDirectSound8::~IDirectSound8() = default;

ULONG IDirectSound8::AddRef() { return m_refs.fetch_add(1, std::memory_order_relaxed) + 1; }

ULONG IDirectSound8::Release() {
    const ULONG left = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
}

HRESULT IDirectSound8::GetCaps(DSCAPS* caps) {
    if (HRESULT hr = injected(audio::Call::GetCaps); FAILED(hr)) return hr;
    // The caller must fill in `dwSize` first; only the two sample-rate fields are written.
    if (caps == nullptr || caps->dwSize != sizeof(DSCAPS)) return DSERR_INVALIDPARAM;
    std::lock_guard lock(hooks().mutex);
    caps->dwMinSecondarySampleRate = DSBFREQUENCY_MIN;
    caps->dwMaxSecondarySampleRate = hooks().max_rate;
    return DS_OK;
}

HRESULT IDirectSound8::SetCooperativeLevel(HWND window, DWORD level) {
    // Window and level have no effect; the result is DS_OK unless a failure was injected.
    return injected(audio::Call::SetCooperativeLevel);
}

HRESULT IDirectSound8::CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** out, void* outer) {
    if (out == nullptr) return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (HRESULT hr = injected(audio::Call::CreateSoundBuffer); FAILED(hr)) return hr;
    if (desc == nullptr || desc->dwSize < 20 || outer != nullptr) return DSERR_INVALIDPARAM;
    if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
        if (desc->dwBufferBytes != 0 || desc->lpwfxFormat != nullptr) return DSERR_INVALIDPARAM;
    } else {
        if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX) return DSERR_INVALIDPARAM;
        // The format is checked here because the constructor dereferences it and divides by its
        // block size unchecked.
        if (desc->lpwfxFormat == nullptr || !valid_pcm(*desc->lpwfxFormat)) return DSERR_BADFORMAT;
    }
    auto* buffer = new (std::nothrow)
        IDirectSoundBuffer8(m_device, desc->dwFlags, desc->dwBufferBytes, desc->lpwfxFormat);
    if (buffer == nullptr) return DSERR_OUTOFMEMORY;
    if (!buffer->Primary() && !buffer->m_data) {
        // Dropping the initial reference deletes the half-built buffer.
        buffer->Release();
        return DSERR_OUTOFMEMORY;
    }
    *out = buffer;
    return DS_OK;
}

HRESULT DirectSoundCreate8(const void* device, IDirectSound8** out, void* outer) {
    if (out == nullptr) return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (HRESULT hr = injected(audio::Call::Create); FAILED(hr)) return hr;
    // Only the default device exists, so a specific device is refused as having no driver.
    if (device != nullptr || outer != nullptr) return DSERR_NODRIVER;
    *out = new IDirectSound8();
    return DS_OK;
}

namespace audio {

void inject_failure(Call call, int count, HRESULT result, int skip) {
    std::lock_guard lock(hooks().mutex);
    // Replaces the earlier setting for that kind; the braces follow the struct's field order, not
    // the parameter order. A count of 0 disarms it.
    hooks().injections[static_cast<int>(call)] = {skip, count, result};
}

void set_max_secondary_rate(DWORD rate) {
    std::lock_guard lock(hooks().mutex);
    hooks().max_rate = rate;
}

void reset_test_hooks() {
    std::lock_guard lock(hooks().mutex);
    for (Injection& i : hooks().injections) i = {};
    hooks().max_rate = DSBFREQUENCY_MAX;
}

}  // namespace audio
}  // namespace pf
