#pragma once
// The music glue the script commands, the settings pages, the settings reset, the movie player
// and the load code call. Every piece is copied out of the music archive into "temp_snd.tmp"
// (in the current folder when it is writable, else in $XDG_CACHE_HOME/trk/) and streamed from
// there. Fades are time-based: a fade command records its start and rate, and update_bgm_fade
// on the UI thread moves the volume. One lock guards the player and the fade state, which the
// script and UI threads share.
#include <string>

#include "core/types.h"
#include "sound/bgm_player.h"

inline constexpr u16 MEDIA_VAR_BGM_ON = 43;
inline constexpr u16 MEDIA_VAR_BGM = 55;
inline constexpr const char* kBgmTempName = "temp_snd.tmp";

extern cSoundBGM* g_bgm_player;  // null while sound is not available

enum : u32 { BGM_FADE_NONE = 0, BGM_FADE_IN = 1, BGM_FADE_OUT = 2 };

bool initialize_bgm();
void release_bgm();
i32 get_bgm_volume();
// Fails quietly for the game: a piece that cannot be copied out is reported and the game quits.
void play_bgm(u16 number, u8 loop);
void stop_bgm();
void stop_bgm_keep_fade();
void replay_bgm();
void set_bgm_volume(i32 volume);
void set_bgm_pan(i32 pan);
void play_bgm_fade_in(u16 number, u16 ms);
void fade_out_bgm(u16 ms);
i32 update_bgm_fade(i32 ignored);
u8 is_bgm_playing();
void reset_bgm_fade_clock();
u32 bgm_fade_state();

// Where the piece is streamed from: "<cwd>/temp_snd.tmp", or the cache folder's when the
// current folder cannot be written.
std::string bgm_temp_path();
