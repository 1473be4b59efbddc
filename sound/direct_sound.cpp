/*
 * Brings up DirectSound in fixed steps: device, capabilities, cooperative level, primary buffer
 * and its format, then a looping buffer of silence. The first step that fails stores its code in
 * g_dsound_error and ends the start-up, and the same code picks the message shown to the user. The
 * global pointers are shared by all functions here; release_direct_sound nulls them, after which
 * the volume and pan functions fall back to defaults or do nothing.
 */
#include "sound/direct_sound.h"

#include <cstring>

#include "core/main_window.h"
#include "core/message_boxes.h"

pf::IDirectSound8* g_direct_sound = nullptr;
pf::IDirectSoundBuffer* g_primary_buffer = nullptr;
pf::IDirectSoundBuffer8* g_silence_buffer = nullptr;
i32 g_dsound_error = 0;
i32 g_primary_volume = 0;
i32 g_primary_pan = 0;

namespace {

// Indexed by error code, so the order must match the numbers passed to fail(): 2 is device
// creation, 12 the start of the silent buffer.
const char* const kErrorTexts[] = {
    "-",
    "DirectSoundで使用可能なサウンドカードが発見されませんでした。\nサウンドカードもしくは、サウンドチップがDirectSoundに対応しているか確認してください。",
    "現在使用されているサウンドデバイスでのDirectSoundオブジェクトの作成に失敗しました。\nサウンドカードもしくは、サウンドチップがDirectSoundに対応しているか確認してください。",
    "DirectSoundの強調レベルの設定に失敗しました。\nサウンドカードもしくは、サウンドチップがDirectSoundに対応しているか確認してください。",
    "DirectSoundプライマリバッファの作成に失敗しました。\nサウンドカードもしくは、サウンドチップがDirectSoundに対応しているか確認してください。",
    "プライマリバッファの再生フォーマットの設定に失敗しました。\n\nサウンドカードもしくは、サウンドチップがDirectSoundに対応していないか、「システムの詳細設定」を変更してください。",
    "プライマリバッファの再生開始に失敗しました。\nサウンドカードもしくはサウンドチップがDirectSoundに対応していないか、「システムの詳細設定」を変更してください。",
    "DirectSoundの能力の取得に失敗しました。\nサウンドカードもしくは、サウンドチップがDirectSoundに対応してない可能性があります。",
    "ノイズ対策用バッファの作成に失敗しました。\n\nサウンドカードもしくは、サウンドチップがDirectSoundに対応してない可能性があります。(P1)",
    "ノイズ対策用バッファの作成に失敗しました。\n\nサウンドカードもしくは、サウンドチップがDirectSoundに対応してない可能性があります。(P2)",
    "ノイズ対策用バッファの作成に失敗しました。\n\nサウンドカードもしくは、サウンドチップがDirectSoundに対応してない可能性があります。(P3)",
    "ノイズ対策用バッファの作成に失敗しました。\n\nサウンドカードもしくは、サウンドチップがDirectSoundに対応してない可能性があります。(P4)",
    "ノイズ対策用バッファの再生に失敗しました。\n\nサウンドカードもしくは、サウンドチップがDirectSoundに対応してない可能性があります。(P4)",
};

// Returns false so that a failing step can record its code and leave in one statement.
bool fail(i32 code) {
    g_dsound_error = code;
    return false;
}

// Creates the looping buffer of silence in the primary format and starts it.
bool start_silence(const pf::WAVEFORMATEX& format) {
    pf::DSBUFFERDESC desc{};
    desc.dwSize = 36;
    desc.dwFlags = DSOUND_ONE_SHOT_FLAGS;
    desc.dwBufferBytes = 100;
    desc.lpwfxFormat = &format;
    pf::IDirectSoundBuffer* first = nullptr;
    if (pf::FAILED(g_direct_sound->CreateSoundBuffer(&desc, &first, nullptr))) return fail(8);
    // CreateSoundBuffer hands out the older interface, so the version 8 one is queried from it.
    // The first reference is dropped before the result is tested, on success and failure alike;
    // after a success g_silence_buffer keeps the buffer alive.
    const pf::HRESULT hr = first->QueryInterface(pf::IID_IDirectSoundBuffer8, reinterpret_cast<void**>(&g_silence_buffer));
    first->Release();
    if (pf::FAILED(hr)) return fail(9);
    void* p1 = nullptr;
    void* p2 = nullptr;
    pf::DWORD n1 = 0, n2 = 0;
    // Lock can return the range in two pieces when it wraps round the end of the buffer, hence two
    // pointers, either of which is tested before filling.
    if (pf::FAILED(g_silence_buffer->Lock(0, 100, &p1, &n1, &p2, &n2, 0))) return fail(10);
    // Silence of 8-bit samples is their midpoint 0x80.
    const int silence = format.wBitsPerSample == 8 ? 0x80 : 0;
    if (p1 != nullptr) std::memset(p1, silence, n1);
    if (p2 != nullptr) std::memset(p2, silence, n2);
    if (pf::FAILED(g_silence_buffer->Unlock(p1, n1, p2, n2))) return fail(11);
    if (pf::FAILED(g_silence_buffer->Play(0, 0, pf::DSBPLAY_LOOPING))) return fail(12);
    return true;
}

}  // namespace

bool init_direct_sound(u16 channels, u32 samples_per_second, u16 bits_per_sample) {
    g_dsound_error = 0;
    if (pf::FAILED(pf::DirectSoundCreate8(nullptr, &g_direct_sound, nullptr))) return fail(2);
    pf::DSCAPS caps{};
    // GetCaps needs the structure size filled in beforehand and fails without it.
    caps.dwSize = sizeof(caps);
    if (pf::FAILED(g_direct_sound->GetCaps(&caps))) return fail(7);
    // Must come before SetFormat below: DirectSound lets the primary format be changed only from
    // priority level upwards.
    if (pf::FAILED(g_direct_sound->SetCooperativeLevel(g_main_hwnd, pf::DSSCL_PRIORITY))) return fail(3);
    // For a primary buffer the byte count and format pointer have to stay zero and null; the
    // format is set separately afterwards.
    pf::DSBUFFERDESC desc{};
    desc.dwSize = 36;
    desc.dwFlags = pf::DSBCAPS_PRIMARYBUFFER;
    if (pf::FAILED(g_direct_sound->CreateSoundBuffer(&desc, &g_primary_buffer, nullptr))) return fail(4);
    // The lower of the two rates wins: 48000 asked on a device with a maximum of 44100 gives
    // 44100.
    const u32 rate = caps.dwMaxSecondarySampleRate < samples_per_second ? caps.dwMaxSecondarySampleRate
                                                                         : samples_per_second;
    // A consistent format: block alignment from the channels and bits.
    const pf::WAVEFORMATEX format = pf::make_pcm_format(channels, rate, bits_per_sample);
    if (pf::FAILED(g_primary_buffer->SetFormat(&format))) return fail(5);
    if (pf::FAILED(g_primary_buffer->Play(0, 0, pf::DSBPLAY_LOOPING))) return fail(6);
    return start_silence(format);
}

const char* direct_sound_error_text(i32 code) {
    // The limit 12 is the last index of kErrorTexts and has to move with the table.
    if (code < 0 || code > 12) return nullptr;
    return kErrorTexts[code];
}

void show_direct_sound_error() {
    if (g_dsound_error == 0) return;
    if (const char* text = direct_sound_error_text(g_dsound_error)) error_box(text);
}

// The buffers go before the device that made them. Each null test copes with a start-up that
// stopped halfway, and nulling the pointers makes a second call do nothing.
void release_direct_sound() {
    if (g_silence_buffer != nullptr) {
        g_silence_buffer->Stop();
        g_silence_buffer->Release();
        g_silence_buffer = nullptr;
    }
    if (g_primary_buffer != nullptr) {
        g_primary_buffer->Stop();
        g_primary_buffer->Release();
        g_primary_buffer = nullptr;
    }
    if (g_direct_sound != nullptr) {
        g_direct_sound->Release();
        g_direct_sound = nullptr;
    }
}

i32 get_primary_volume() {
    pf::LONG volume = 0;
    if (g_primary_buffer == nullptr || pf::FAILED(g_primary_buffer->GetVolume(&volume))) return -10000;
    return volume;
}

i32 get_primary_pan() {
    pf::LONG pan = 0;
    if (g_primary_buffer == nullptr || pf::FAILED(g_primary_buffer->GetPan(&pan))) return 0;
    return pan;
}

void set_primary_volume(i32 volume) {
    // g_primary_volume is the last value passed on here, so repeating it costs no DirectSound
    // call. set_primary_pan works the same way.
    if (g_primary_buffer == nullptr || volume == g_primary_volume) return;
    g_primary_buffer->SetVolume(volume);
    g_primary_volume = volume;
}

void set_primary_pan(i32 pan) {
    if (g_primary_buffer == nullptr || pan == g_primary_pan) return;
    g_primary_buffer->SetPan(pan);
    g_primary_pan = pan;
}
