#pragma once
// The sound glue the script commands, the settings pages and the movie state machine call: media
// start-up and release, sound effects (loop flag, stop, volume, fades), voices (length, end test)
// and the per-character voice volumes. Every call does nothing while sound is not available
// (configuration TRK_SNDON is 0 or TRK_SNDERR is set), unless said otherwise.
#include <atomic>

#include "core/types.h"
#include "sound/sound_effect.h"

// Game variables the glue writes and reads, reached through the script engine (installed by app/).
struct cMediaHooks {
    void (*set_var)(u16 index, u16 value) = nullptr;
    u16 (*get_var)(u16 index) = nullptr;
};
extern cMediaHooks g_media_hooks;

inline constexpr u16 MEDIA_VAR_VOICE_MUTED = 42;
inline constexpr u16 MEDIA_VAR_VOICE = 52;
inline constexpr u16 MEDIA_VAR_SE = 56;

extern cSoundEffect* g_se_player;     // WAV, 2 channels; null while sound is not available
extern cSoundEffect* g_voice_player;  // Ogg Vorbis, 1 channel
extern std::atomic<u8> g_se_loop;
extern std::atomic<i32> g_se_ticks_left;      // length of the last sound effect in 16-ms ticks
extern std::atomic<u32> g_voice_length;       // ms; 0 after stop_voice
extern std::atomic<u32> g_voice_start;        // timeGetTime when the voice started
extern std::atomic<u32> g_voice_poll_time;

bool sound_available();

bool init_media();
void release_media();
bool initialize_se();
void release_se();
bool initialize_voice();
void release_voice();

// Works whether or not sound is available.
i32 get_se_volume();
void set_se_loop(u8 loop);
// Sound effect `number` of the sound-effect archive; its length in 16-ms ticks, 0 when nothing
// played. A sound that cannot be played is reported and the game goes on.
i32 play_se(u16 number);
void stop_se();
void stop_se_playback();
void replay_se();
void set_se_volume(i32 volume);
void set_se_pan(i32 pan);
// Fades over `ms` on the calling thread, sleeping a millisecond between steps; 0 ms or less ends
// at once at the end volume.
void fade_in_se(u16 number, i32 ms);
void fade_out_se(i32 ms);
bool tick_se_done();
void transition_se_hook(i32 value);

// Voice `number` of the voice archive; its length in ms, 0 when nothing played.
u32 play_voice(u16 number);
void stop_voice();
void set_voice_volume(i32 volume);
void set_voice_pan(i32 pan);
// Works whether or not sound is available.
bool is_voice_done();
void extend_voice_length(u32 ms);
// The slot's volume from the settings, -10000 when its switch is off or the slot does not exist.
i32 get_voice_slot_volume(i32 slot);
// The voice volume of the character that voice `id` belongs to; false when it is muted.
bool apply_voice_volume_by_id(i32 id);
// The character slot (0 to 5) of a voice number, or -1.
i32 voice_slot_of(i32 id);
