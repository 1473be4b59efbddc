#pragma once
// The movie player: demuxes a movie file with libavformat, decodes its video (scaled by libswscale
// to 640 x 480 X8R8G8B8, stretched) and its sound (converted by libswresample to 16-bit stereo,
// played at full volume through one looping streaming buffer of the sound device). The sound's play
// position is the movie clock; a movie without sound runs on the wall clock. A frame is handed on
// when its time is at or before the clock. One worker thread does the work; it sleeps in bounded
// waits until the next frame is due or the sound buffer needs data.
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/audio/dsound.h"

namespace pf::movie {

inline constexpr int FRAME_WIDTH = 640;
inline constexpr int FRAME_HEIGHT = 480;

// Events queued for the owner (the filter-graph event codes).
inline constexpr long EC_COMPLETE = 1;
inline constexpr long EC_USERABORT = 2;
inline constexpr long EC_ERRORABORT = 3;

struct Callbacks {
    // A new frame (640 x 480, packed rows), on the worker thread.
    std::function<void(const std::uint32_t* pixels, std::uint64_t serial)> frame;
    // The end of the movie or a fatal error was queued (worker thread).
    std::function<void(long code)> event;
};

class Player {
public:
    Player();
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Opens the file and starts playing. `sound` may be null (the movie plays silently). False when
    // the file is missing, cannot be opened or has no stream that can be decoded.
    bool Play(const char* path, IDirectSound8* sound, Callbacks callbacks);
    void Pause();
    void Resume();
    // Stops and frees everything; the player may play again.
    void Stop();

    bool IsPlaying() const;
    // True once the stream has ended (or failed) and the last frame and sound are out.
    bool IsFinished() const;
    bool IsPaused() const;
    // The clock and the stream's length, in milliseconds.
    std::int64_t Position() const;
    std::int64_t Length() const;
    // Takes the oldest queued event; false when there is none.
    bool GetEvent(long* code);
    // The latest frame shown (black before the first) and its serial (0 before the first).
    std::uint64_t LatestFrame(std::uint32_t* pixels) const;

private:
    struct State;
    std::unique_ptr<State> m;
};

}  // namespace pf::movie
