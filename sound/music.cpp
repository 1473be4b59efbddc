/*
 * Plays one piece of background music at a time and moves its volume during fades. A play stops
 * the player, replaces the temporary file with the new piece and starts the player on it. The
 * public functions take g_bgm_mutex and then call the helpers ending in _locked, which expect it
 * held and must not take it again. A fade command only records its data. Later calls of
 * update_bgm_fade work out the volume from the elapsed time and clear the fade state, which is
 * what wait_for_fade watches for before a new command goes on.
 */
#include "sound/music.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <sys/stat.h>
#include <vector>

#include "core/config.h"
#include "core/draw_handshake.h"
#include "core/env_config.h"
#include "core/file.h"
#include "core/message_boxes.h"
#include "core/pac_archive.h"
#include "core/resource_names.h"
#include "core/startup.h"
#include "core/subsystems.h"
#include "core/trace.h"
#include "platform/os/atomic_file.h"
#include "platform/os/clock.h"
#include "sound/media.h"

cSoundBGM* g_bgm_player = nullptr;

namespace {

// A fade-in starts from this volume and a fade-out ends at it. update_bgm_fade also has it as the
// literal -5000.0f, so the two must change together.
constexpr i32 kFadeFloor = -5000;
constexpr int kMusicType = 4;  // "S%.5d.WMA"

// Guards g_bgm_player and the fade words.
std::mutex g_bgm_mutex;
// Says that a piece has been started, not that it can be heard: play_locked sets it even when the
// temporary file could not be written.
std::atomic<u8> g_bgm_playing{0};
// Written only under the lock but atomic, because wait_for_fade, bgm_fade_state and the first test
// of update_bgm_fade read it without.
std::atomic<u32> g_bgm_fade_state{BGM_FADE_NONE};
u32 g_bgm_fade_start = 0;
// Volume units per millisecond, always positive or 0 for a target at or above the floor.
float g_bgm_fade_rate = 0;
u32 g_bgm_fade_ms = 0;

// Without a hook every variable reads as 0xFFFF, which replay_bgm takes as music switched on.
u16 get_var(u16 index) { return g_media_hooks.get_var ? g_media_hooks.get_var(index) : 0xFFFF; }

i32 stream_bytes() { return g_config != nullptr ? g_config->Get(cfg_index::TRK_DSSSTMSIZE) : 262144; }

std::string cwd_path() {
    std::vector<char> buf(4096);
    if (getcwd(buf.data(), buf.size()) == nullptr) return ".";
    return buf.data();
}

// A relative XDG_CACHE_HOME is passed over in favour of HOME, and /tmp serves when neither can be
// used.
std::string cache_folder() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    std::string base;
    if (xdg != nullptr && xdg[0] == '/') base = xdg;
    else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') base = std::string(home) + "/.cache";
    else base = "/tmp";
    return base + "/trk";
}

// The two failures are kept apart because play_locked ends the game for NoEntry, while WriteFailed
// merely leaves it without music.
enum class Copy { Ok, NoEntry, WriteFailed };

// Copies the piece out of the music archive.
Copy write_piece(u16 number, const std::string& path) {
    const char* name = make_pac_entry_name(kMusicType, number);
    std::vector<u8> data;
    cFile file;
    // A size of 0 counts as a missing piece.
    if (name == nullptr || file.GetPacDataSize(&g_pac_archives[kPacMusic], name) == 0 ||
        !file.LoadPacData(&g_pac_archives[kPacMusic], name, data)) {
        trace("cFile::WriteTempFile : Get pac data error");
        return Copy::NoEntry;
    }
    // Written beside and renamed over the old copy: a reader that still has it open keeps its own.
    if (!pf::fs::replace_file_atomic(path, data.data(), data.size())) {
        trace("cFile::WriteTempFile : Create file error[%s]", path.c_str());
        return Copy::WriteFailed;
    }
    return Copy::Ok;
}

// While a fade runs the script thread waits for the UI thread to end it; false when the script
// thread is being ended meanwhile.
bool wait_for_fade() {
    // Must be called without g_bgm_mutex: update_bgm_fade needs the lock to end the fade, so
    // waiting with it held would never finish.
    while (g_bgm_fade_state != BGM_FADE_NONE) {
        if (!is_game_thread_alive()) return false;
        pf::Sleep(1);
    }
    return true;
}

void stop_player_locked() {
    if (g_bgm_player != nullptr) g_bgm_player->Stop(0);
}

void set_volume_locked(i32 volume) {
    if (sound_available() && g_bgm_player != nullptr) g_bgm_player->SetVolume(volume);
}

// Plays a piece from the archive; false only when the archive has no such piece. A temporary
// file that cannot be written is a play without music: the game goes on.
bool start_piece_locked(u16 number, u8 loop) {
    stop_player_locked();
    const std::string path = bgm_temp_path();
    const Copy copy = write_piece(number, path);
    if (copy == Copy::NoEntry) return false;
    if (copy == Copy::Ok && g_bgm_player != nullptr)
        g_bgm_player->Play(BGM_TYPE_WMA, path.c_str(), loop, stream_bytes(), 0, 0);
    return true;
}

void play_locked(u16 number, u8 loop) {
    const bool ok = start_piece_locked(number, loop);
    g_bgm_playing = 1;
    if (!ok) {
        error_box("ＢＧＭ播放失败了。");
        request_quit();
    }
}

// A file can be made in `folder` (read-only mounts and folders of other users cannot).
bool folder_writable(const std::string& folder) {
    // The process id keeps two running copies apart, and O_EXCL makes the probe fail rather than
    // open and then delete a file that was already there.
    const std::string probe = folder + "/.trk-write-probe-" + std::to_string(getpid());
    const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) return false;
    close(fd);
    unlink(probe.c_str());
    return true;
}

}  // namespace

std::string bgm_temp_path() {
    const std::string cwd = cwd_path();
    if (folder_writable(cwd)) return cwd + "/" + kBgmTempName;
    const std::string cache = cache_folder();
    const size_t slash = cache.rfind('/');
    // Makes at most two levels, such as ~/.cache and then ~/.cache/trk. Results are ignored, since
    // the folders mostly exist already and a real failure shows when write_piece cannot write.
    if (slash != std::string::npos && slash > 0) mkdir(cache.substr(0, slash).c_str(), 0700);
    mkdir(cache.c_str(), 0700);
    return cache + "/" + kBgmTempName;
}

bool initialize_bgm() {
    std::lock_guard lock(g_bgm_mutex);
    g_bgm_player = new (std::nothrow) cSoundBGM;
    if (g_bgm_player == nullptr) {
        error_box("initialize sound : ＢＧＭ再生の初期化に失敗しました");
        return false;
    }
    return true;
}

void release_bgm() {
    {
        std::lock_guard lock(g_bgm_mutex);
        // The player goes before the file it streams from is removed. Clearing the fade state also
        // lets a thread in wait_for_fade go on.
        delete g_bgm_player;
        g_bgm_player = nullptr;
        g_bgm_fade_state = BGM_FADE_NONE;
        g_bgm_playing = 0;
    }
    std::remove(bgm_temp_path().c_str());
}

i32 get_bgm_volume() { return g_env_config.GetBgmVolume(); }

void play_bgm(u16 number, u8 loop) {
    if (!g_env_config.GetBgmOn() || !sound_available()) return;
    // Comes before the lock, so that the running fade can end.
    if (!wait_for_fade()) return;
    std::lock_guard lock(g_bgm_mutex);
    play_locked(number, loop);
}

void stop_bgm() {
    if (!sound_available()) return;
    std::lock_guard lock(g_bgm_mutex);
    // Drops a running fade at once, which also releases a thread waiting for it.
    g_bgm_fade_state = BGM_FADE_NONE;
    stop_player_locked();
    g_bgm_playing = 0;
}

void stop_bgm_keep_fade() {
    if (!sound_available()) return;
    std::lock_guard lock(g_bgm_mutex);
    // The fade state stays as it is, so update_bgm_fade goes on counting a running fade to its
    // end.
    stop_player_locked();
    g_bgm_playing = 0;
}

void replay_bgm() {
    if (!sound_available() || get_var(MEDIA_VAR_BGM_ON) == 0) return;
    std::lock_guard lock(g_bgm_mutex);
    bool ok = true;
    // Does not wait for a fade, and the piece is looped whatever it was first played with.
    if (g_bgm_player != nullptr) {
        // The piece streaming from the temporary file stops before the file is replaced.
        ok = start_piece_locked(get_var(MEDIA_VAR_BGM), 1);
        if (ok) trace("play_sound : play pac stream");
    }
    g_bgm_playing = 1;
    if (!ok) {
        error_box("ＢＧＭの再再生に失敗しました。");
        request_quit();
    }
}

void set_bgm_volume(i32 volume) {
    std::lock_guard lock(g_bgm_mutex);
    // A running fade overwrites this volume at its next update.
    set_volume_locked(volume);
}

void set_bgm_pan(i32 pan) {
    std::lock_guard lock(g_bgm_mutex);
    if (sound_available() && g_bgm_player != nullptr) g_bgm_player->SetPan(pan);
}

void play_bgm_fade_in(u16 number, u16 ms) {
    if (!wait_for_fade()) return;
    std::lock_guard lock(g_bgm_mutex);
    g_bgm_fade_state = BGM_FADE_NONE;
    stop_player_locked();
    g_bgm_playing = 0;
    const i32 target = get_bgm_volume();
    // Set before the piece starts, so that it does not begin at full volume. With no fade time it
    // starts at the target straight away.
    set_volume_locked(ms != 0 ? kFadeFloor : target);
    if (g_env_config.GetBgmOn() && sound_available()) play_locked(number, 1);
    if (ms != 0) {
        // The clock starts after play_locked, so the time spent copying the piece is not taken
        // from the fade.
        g_bgm_fade_start = pf::timeGetTime();
        // From -5000 to a target of -1000 in 2000 ms is 4000 / 2000 = 2 units per millisecond.
        g_bgm_fade_rate = static_cast<float>(target - kFadeFloor) / static_cast<float>(ms);
        g_bgm_fade_state = BGM_FADE_IN;
    }
}

void fade_out_bgm(u16 ms) {
    if (!wait_for_fade()) return;
    std::lock_guard lock(g_bgm_mutex);
    // With a fade time this returns at once and the piece plays on until update_bgm_fade stops it.
    if (ms != 0) {
        g_bgm_fade_start = pf::timeGetTime();
        g_bgm_fade_rate = static_cast<float>(get_bgm_volume() - kFadeFloor) / static_cast<float>(ms);
        g_bgm_fade_ms = ms;
        g_bgm_fade_state = BGM_FADE_OUT;
        return;
    }
    g_bgm_fade_state = BGM_FADE_NONE;
    stop_player_locked();
    g_bgm_playing = 0;
}

i32 update_bgm_fade(i32) {
    // A quick way out without the lock. The state is read again below under it, because another
    // thread may have ended the fade in between, and then neither branch runs.
    if (g_bgm_fade_state == BGM_FADE_NONE) return 0;
    std::lock_guard lock(g_bgm_mutex);
    // Unsigned, so the difference survives a wrap of the clock: from 0xFFFFFFF0 to 0x10 is 32 ms.
    const u32 elapsed = pf::timeGetTime() - g_bgm_fade_start;
    // Read at each update, so a volume setting changed during a fade takes effect.
    const i32 target = get_bgm_volume();
    const i32 step = static_cast<i32>(static_cast<float>(elapsed) * g_bgm_fade_rate);
    if (g_bgm_fade_state == BGM_FADE_IN) {
        // With a target of -1000 and a rate of 2, this gives -4000 after 500 ms. After 2000 ms it
        // reaches -1000, no longer below the target, and the fade ends.
        const i32 v = static_cast<i32>(static_cast<float>(elapsed) * g_bgm_fade_rate - 5000.0f);
        if (v < target) {
            set_volume_locked(v);
        } else {
            set_volume_locked(target);
            g_bgm_fade_state = BGM_FADE_NONE;
        }
    } else if (g_bgm_fade_state == BGM_FADE_OUT) {
        // With the same numbers the volume is -2000 after 500 ms. At 2000 ms it is -5000, still
        // not below the floor, but the time is up and the piece stops.
        const i32 v = target - step;
        // A fade-out also ends when its time is up: at the slider's floor the rate is 0.
        if (v >= kFadeFloor && elapsed < g_bgm_fade_ms) {
            set_volume_locked(v);
        } else {
            stop_player_locked();
            g_bgm_playing = 0;
            g_bgm_fade_state = BGM_FADE_NONE;
        }
    }
    return 0;
}

u8 is_bgm_playing() { return g_bgm_playing; }

void reset_bgm_fade_clock() {
    std::lock_guard lock(g_bgm_mutex);
    // A running fade begins again at its first volume, with the same rate.
    g_bgm_fade_start = pf::timeGetTime();
}

u32 bgm_fade_state() { return g_bgm_fade_state; }
