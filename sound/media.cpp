/*
 * Plays numbered sound effects and voices from the game archives through two players that
 * init_media creates. A number becomes an archive entry name, the player returns the length, and
 * that length drives the end tests: effects count down in ticks through tick_se_done, voices
 * compare elapsed time in is_voice_done. The lengths, start times and loop flag are atomics shared
 * by these functions, and script variables are reached through g_media_hooks. The last part maps a
 * voice number to its character's volume setting.
 */
#include "sound/media.h"

#include <cmath>
#include <cstdio>

#include "core/config.h"
#include "core/env_config.h"
#include "core/message_boxes.h"
#include "core/pac_archive.h"
#include "core/resource_names.h"
#include "core/subsystems.h"
#include "core/trace.h"
#include "sound/music.h"
#include "platform/os/clock.h"

cMediaHooks g_media_hooks;
cSoundEffect* g_se_player = nullptr;
cSoundEffect* g_voice_player = nullptr;
std::atomic<u8> g_se_loop{0};
std::atomic<i32> g_se_ticks_left{0};
std::atomic<u32> g_voice_length{0};
std::atomic<u32> g_voice_start{0};
std::atomic<u32> g_voice_poll_time{0};

namespace {

// In hundredths of a decibel, so -50 dB: the quiet end of both fades, and the level at or below
// which a voice counts as muted.
constexpr i32 kFadeFloor = -5000;
// Follows the character slots 0 to 5 and serves all of them when per-character volumes are
// switched off.
constexpr i32 kCommonVoiceSlot = 6;

struct VoiceRange {
    i32 first;
    i32 last;
};

// The voice numbers of each character slot (inclusive ranges).
const VoiceRange kVoiceRanges[6][4] = {
    {{2000, 2583}, {12000, 12583}, {31000, 31289}, {41000, 41289}},
    {{3000, 3971}, {13000, 13971}, {32000, 32513}, {42000, 42513}},
    {{4000, 4466}, {14000, 14466}, {33000, 33157}, {43000, 43157}},
    {{5000, 5604}, {15000, 15604}, {34000, 34221}, {44000, 44221}},
    {{6000, 6462}, {16000, 16462}, {35000, 35181}, {45000, 45181}},
    {{7000, 7367}, {17000, 17367}, {36000, 36019}, {46000, 46019}},
};

void set_var(u16 index, u16 value) {
    if (g_media_hooks.set_var) g_media_hooks.set_var(index, value);
}

// Without an installed hook the answer is 0xFFFF, the value stop_voice writes and replay_se takes
// as no number.
u16 get_var(u16 index) { return g_media_hooks.get_var ? g_media_hooks.get_var(index) : 0xFFFF; }

// The archive entry name of a resource type and number, in a buffer of the caller.
void entry_name(int type, u16 number, char (&out)[32]) {
    const char* name = make_pac_entry_name(type, number);
    // A missing name becomes an empty string, and a name over 31 characters is cut to fit with its
    // terminator.
    std::snprintf(out, sizeof out, "%s", name != nullptr ? name : "");
}

}  // namespace

bool sound_available() {
    return g_config != nullptr && g_config->Get(cfg_index::TRK_SNDON) != 0 &&
           g_config->Get(cfg_index::TRK_SNDERR) == 0;
}

bool initialize_se() {
    g_se_player = new (std::nothrow) cSoundEffect(SOUND_TYPE_WAV, 2);
    if (g_se_player == nullptr) {
        trace("initialize_se : Initialize sound effect error");
        return false;
    }
    return true;
}

void release_se() {
    delete g_se_player;
    g_se_player = nullptr;
}

bool initialize_voice() {
    g_voice_player = new (std::nothrow) cSoundEffect(SOUND_TYPE_OGG, 1);
    if (g_voice_player == nullptr) {
        trace("initialize voice : Create voice stream(Not memory)");
        return false;
    }
    return true;
}

void release_voice() {
    delete g_voice_player;
    g_voice_player = nullptr;
}

bool init_media() {
    // Missing sound is not an error: the players stay null, so the functions below test them
    // before use.
    if (!sound_available()) return true;
    // Stops at the first failure; what was already created stays until release_media.
    if (!initialize_se() || !initialize_voice() || !initialize_bgm()) {
        trace("Initialize media error");
        return false;
    }
    return true;
}

void release_media() {
    release_se();
    release_voice();
    release_bgm();
}

i32 get_se_volume() { return g_env_config.GetSeVolume(); }

void set_se_loop(u8 loop) { g_se_loop = loop; }

i32 play_se(u16 number) {
    const u8 loop = g_se_loop != 0;
    if (!g_env_config.GetSeOn() || !sound_available() || g_se_player == nullptr) return 0;
    char name[32];
    entry_name(5, number, name);
    const u32 length = g_se_player->Play(&g_pac_archives[kPacSoundEffect], name, loop);
    if (length == 0) {
        // A sound effect that cannot be played is reported; the game goes on without it.
        error_box("SE播放失败。");
        return 0;
    }
    // Milliseconds become whole ticks, rounded down: 1000 ms gives 62.
    g_se_ticks_left = static_cast<i32>(length / 16);
    return static_cast<i32>(length / 16);
}

void stop_se() {
    // Cleared even without sound, so that tick_se_done answers true at once. stop_se_playback
    // leaves the count alone.
    g_se_ticks_left = 0;
    if (sound_available() && g_se_player != nullptr) g_se_player->StopAll();
}

void stop_se_playback() {
    if (sound_available() && g_se_player != nullptr) g_se_player->StopAll();
}

void replay_se() {
    if (!sound_available()) return;
    const u16 number = get_var(MEDIA_VAR_SE);
    // Only a looping effect is started again; the tick count is not touched.
    if (number == 0xFFFF || !g_se_loop) return;
    char name[32];
    entry_name(5, number, name);
    if (g_se_player == nullptr || g_se_player->Play(&g_pac_archives[kPacSoundEffect], name, 1) == 0) {
        error_box("SEの再再生に失敗しました。");
    }
}

void set_se_volume(i32 volume) {
    if (sound_available() && g_se_player != nullptr) g_se_player->SetVolumeAll(volume);
}

void set_se_pan(i32 pan) {
    if (sound_available() && g_se_player != nullptr) g_se_player->SetPanAll(pan);
}

void fade_in_se(u16 number, i32 ms) {
    if (!sound_available()) return;
    set_se_volume(kFadeFloor);
    play_se(number);
    const u32 t0 = pf::timeGetTime();
    const i32 target = g_env_config.GetSeVolume();
    if (ms > 0) {
        // Volume per millisecond: from -5000 to a target of 0 in 1000 ms the rate is 5, so 200 ms
        // in, v is -4000. Working from elapsed time keeps the fade's length right even when Sleep
        // overruns, and the unsigned difference survives a wrap of the clock.
        const float rate = static_cast<float>(target - kFadeFloor) / static_cast<float>(ms);
        for (;;) {
            const i32 v = static_cast<i32>(static_cast<float>(pf::timeGetTime() - t0) * rate - 5000.0f);
            if (v >= target) break;
            set_se_volume(v);
            pf::Sleep(1);
        }
    }
    set_se_volume(target);
}

void fade_out_se(i32 ms) {
    if (!sound_available()) return;
    set_se_volume(get_se_volume());
    const u32 t0 = pf::timeGetTime();
    const i32 start = g_env_config.GetSeVolume();
    if (ms > 0 && start > kFadeFloor) {
        // The mirror of fade_in_se: from -1000 over 2000 ms the rate is 2, giving -2000 after 500
        // ms. A start at or below the floor skips the loop.
        const float rate = static_cast<float>(start - kFadeFloor) / static_cast<float>(ms);
        for (;;) {
            const i32 v = start - static_cast<i32>(static_cast<float>(pf::timeGetTime() - t0) * rate);
            if (v < kFadeFloor) break;
            set_se_volume(v);
            if (v <= kFadeFloor) break;
            pf::Sleep(1);
        }
    }
    set_se_volume(kFadeFloor);
    stop_se();
}

// Each call uses up one tick: with 3 left it answers false three times, then true.
bool tick_se_done() {
    i32 left = g_se_ticks_left.load();
    while (left != 0) {
        // A failed exchange reloads left, so a zero stored by stop_se meanwhile is seen and not
        // decremented to -1.
        if (g_se_ticks_left.compare_exchange_weak(left, left - 1)) return false;
    }
    return true;
}

void transition_se_hook(i32 value) {}

u32 play_voice(u16 number) {
    // Written before the sound test, so the script variable holds the number even when nothing
    // plays.
    set_var(MEDIA_VAR_VOICE, number);
    if (!sound_available() || g_voice_player == nullptr) return 0;
    char name[32];
    entry_name(6, number, name);
    const u32 length = g_voice_player->Play(&g_pac_archives[kPacVoice], name, 0);
    g_voice_length = length;
    if (length == 0) error_box("ボイスの再生に失敗しました。");
    // Taken after Play returns, so the time spent starting the voice does not count towards its
    // length.
    const u32 now = pf::timeGetTime();
    g_voice_start = now;
    g_voice_poll_time = now;
    return length;
}

void stop_voice() {
    set_var(MEDIA_VAR_VOICE, 0xFFFF);
    g_voice_length = 0;
    if (sound_available() && g_voice_player != nullptr) g_voice_player->StopAll();
}

void set_voice_volume(i32 volume) {
    if (sound_available() && g_voice_player != nullptr) g_voice_player->SetVolumeAll(volume);
}

void set_voice_pan(i32 pan) {
    if (sound_available() && g_voice_player != nullptr) g_voice_player->SetPanAll(pan);
}

bool is_voice_done() {
    const u32 now = pf::timeGetTime();
    g_voice_poll_time = now;
    // Strictly greater: a 1000 ms voice started at 5000 is not done at 6000 but is at 6001. A
    // length of 0 is done once the clock has moved on.
    return now - g_voice_start.load() > g_voice_length.load();
}

void extend_voice_length(u32 ms) { g_voice_length += ms; }

i32 get_voice_slot_volume(i32 slot) {
    if (slot < 0 || slot > kCommonVoiceSlot) {
        static std::atomic<bool> reported{false};
        // Traced for the first bad slot only, so repeated calls do not flood the log.
        if (!reported.exchange(true)) trace("get_voice_slot_volume : slot %d out of range", slot);
        return -10000;
    }
    const cEnvVoice voice = g_env_config.GetVoice(slot);
    return voice.on ? voice.volume : -10000;
}

// The ranges do not overlap, so at most one slot matches: 13500 gives slot 1, while 2600 lies in a
// gap and gives -1.
i32 voice_slot_of(i32 id) {
    for (i32 slot = 0; slot < 6; ++slot) {
        for (const VoiceRange& r : kVoiceRanges[slot]) {
            if (id >= r.first && id <= r.last) return slot;
        }
    }
    return -1;
}

bool apply_voice_volume_by_id(i32 id) {
    i32 volume = 0;
    const i32 slot = voice_slot_of(id);
    if (slot >= 0) volume = get_voice_slot_volume(slot);
    // Replaces the character's volume when per-character volumes are off, for the whole span
    // including its gaps. With them on, 2600 keeps the default 0, full volume; a number outside
    // the span keeps it either way.
    if (id >= 2000 && id <= 46019 && !g_env_config.GetVoicePerCharacter()) volume = get_voice_slot_volume(kCommonVoiceSlot);
    // A muted voice leaves the player's volume as it was and only raises the script variable;
    // nothing here sets it back to 0.
    if (volume <= kFadeFloor) {
        set_var(MEDIA_VAR_VOICE_MUTED, 1);
        return false;
    }
    set_voice_volume(volume);
    return true;
}
