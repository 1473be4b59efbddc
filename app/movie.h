#pragma once
// Movies: the player object the state machine drives (over the FFmpeg player in platform/movie)
// and the state machine itself. The MOVIE command only records the request; the UI thread's
// per-frame step stops drawing and sound, ends the script thread, plays the movie, watches for its
// end or a skip, and afterwards starts a new script thread, which goes on after the command.
#include <atomic>
#include <memory>

#include "core/types.h"
#include "platform/movie/movie_player.h"
#include "platform/types.h"
#include "platform/window/window.h"

// Player modes (TRK_MOVIEP): the windowed player, which the state machine asks whether the movie
// has finished, and the graph player, which posts WM_MOVIE_NOTIFY for each event.
inline constexpr i32 MOVIE_MODE_WINDOW = 0;
inline constexpr i32 MOVIE_MODE_GRAPH = 1;

// What cDMedia plays through: the FFmpeg player, or a stand-in that tests install.
class cMovieBackend {
public:
    virtual ~cMovieBackend() = default;
    virtual bool Play(const char* path, pf::movie::Callbacks callbacks) = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual void Stop() = 0;
    // The real end of the stream, or a fatal error.
    virtual bool IsFinished() const = 0;
    virtual bool GetEvent(long* code) = 0;
};
using MovieBackendFactory = std::unique_ptr<cMovieBackend> (*)();
// Every cDMedia made after this plays through `factory`; null restores the FFmpeg player.
void set_movie_backend_factory(MovieBackendFactory factory);

class cDMedia {
public:
    cDMedia();
    ~cDMedia() { Release(); }
    cDMedia(const cDMedia&) = delete;
    cDMedia& operator=(const cDMedia&) = delete;

    void SetMode(i32 mode) { m_mode = mode; }
    bool Play(const char* path);
    void Stop();
    void Release();
    void ProcessEvents();
    u8 IsPlaying() const { return m_playing; }
    bool IsFinished() const;
    void Pause();
    void Resume();
    // The picture always fills the 640 x 480 client area through the compositor.
    void UpdatePosition() {}
    void SetMessageDrain(pf::HWND) {}
    // The window the movie plays in when it has one of its own. Both modes here draw into the
    // main window's picture, so there is none, and no procedure of its own to pass messages on to.
    pf::HWND GetWindow() const { return nullptr; }
    pf::WNDPROC GetOldWindowProc() const { return nullptr; }

private:
    std::unique_ptr<cMovieBackend> m_player;
    u8 m_playing = 0;
    i32 m_stop_requested = 0;
    i32 m_mode = MOVIE_MODE_GRAPH;
};

extern std::atomic<u8> g_movie_state;  // 0 idle, 1 requested, 2 playing, 3 stopping
extern std::atomic<u32> g_movie_id;
extern cDMedia* g_movie_player;        // UI thread only

bool init_movie_player();
void release_movie_player();
void request_movie(u32 number);
void stop_movie();
u8 get_movie_state();
void update_movie();
void on_movie_notify();
void update_movie_position();
// A procedure for a window of the movie's own: mouse moves go on to the main window (answer 1),
// a left click stops the movie and then goes on like every other message to the movie window's
// own procedure (DefWindowProcA when it has none).
pf::LRESULT movie_window_proc(pf::HWND hwnd, pf::UINT message, pf::WPARAM wParam, pf::LPARAM lParam);
// The quit question holds the movie and resumes it on No.
void pause_movie(bool pause);
