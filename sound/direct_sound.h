#pragma once
// The one DirectSound device of the program: created at start-up with its primary buffer playing in
// the output format and a small looping buffer of silence, released at shutdown.
//
// Units used by every sound class: volume in hundredths of a decibel (0 full, -10000 silent), pan
// from -10000 (left) to 10000 (right), frequency in samples a second (0: the buffer's own rate),
// lengths in milliseconds (PCM bytes / average bytes per second x 1000, truncated).
#include "core/types.h"
#include "platform/audio/dsound.h"

// Secondary-buffer flag sets.
inline constexpr u32 DSOUND_ONE_SHOT_FLAGS = 0x580E0;  // silent buffer, one-shot WAV and Ogg sounds
inline constexpr u32 DSOUND_MP3_FLAGS = 0x180E0;       // one-shot MP3 sound
inline constexpr u32 DSOUND_STREAM_FLAGS = 0x181E0;    // streamed buffers (with position notifications)

extern pf::IDirectSound8* g_direct_sound;         // null before creation and after release
extern pf::IDirectSoundBuffer* g_primary_buffer;
extern pf::IDirectSoundBuffer8* g_silence_buffer;
extern i32 g_dsound_error;                        // 0, or the failed step's code (2 to 12)
extern i32 g_primary_volume;
extern i32 g_primary_pan;

// Creates the device, sets and plays the primary format, starts the silent buffer. False with
// g_dsound_error set; what was made before the failing step stays for release_direct_sound.
bool init_direct_sound(u16 channels, u32 samples_per_second, u16 bits_per_sample);
// Shows the text of g_dsound_error through error_box; nothing when it is 0.
void show_direct_sound_error();
// Stops and releases what exists: the silent buffer, the primary buffer, the device.
void release_direct_sound();
// The text of an error code (entry 0 is "-"); null outside 0 to 12.
const char* direct_sound_error_text(i32 code);

i32 get_primary_volume();
i32 get_primary_pan();
void set_primary_volume(i32 volume);
void set_primary_pan(i32 pan);
