#include "app/movie.h"

#include <vector>

#include "core/config.h"
#include "core/draw_handshake.h"
#include "core/env_config.h"
#include "core/game_threads.h"
#include "core/main_window.h"
#include "core/message_boxes.h"
#include "core/resource_names.h"
#include "core/subsystems.h"
#include "core/trace.h"
#include "core/window_proc.h"
#include "input/input_glue.h"
#include "input/input_if.h"
#include "input/menu_state.h"
#include "platform/gfx/frame_mailbox.h"
#include "platform/input/input_state.h"
#include "platform/os/path.h"
#include "platform/window/menu.h"
#include "platform/window/messages.h"
#include "platform/window/window.h"
#include "script/sound_ops.h"
#include "sound/direct_sound.h"
#include "sound/media.h"

std::atomic<u8> g_movie_state{0};
std::atomic<u32> g_movie_id{0};
cDMedia* g_movie_player = nullptr;

namespace {

// The FFmpeg player, its sound through the game's sound device.
class cFfmpegMovie final : public cMovieBackend {
public:
    bool Play(const char* path, pf::movie::Callbacks callbacks) override {
        return m_player.Play(path, g_direct_sound, std::move(callbacks));
    }
    void Pause() override { m_player.Pause(); }
    void Resume() override { m_player.Resume(); }
    void Stop() override { m_player.Stop(); }
    bool IsFinished() const override { return m_player.IsFinished(); }
    bool GetEvent(long* code) override { return m_player.GetEvent(code); }

private:
    pf::movie::Player m_player;
};

MovieBackendFactory g_backend_factory = nullptr;

constexpr u32 MOVIE_DATA_TYPE = 8;      // "movie\m%.5d.mpg"
constexpr u32 CONFIRM_MASK = 0x8000;    // g_input_pressed
constexpr u32 MOUSE_DEVICE = 2;         // g_input_devices
constexpr pf::UINT SETTINGS_MENU_POSITION = 2;
// The settings items of the shortcut menu.
constexpr int SHORTCUT_DETAIL_SETTINGS = 6;
constexpr int SHORTCUT_ENV_SETTINGS = 7;

// Movie frames go to the compositor through the same sink as the game picture; the render
// thread draws nothing while a movie plays.
void present_movie_frame(const std::uint32_t* pixels) {
    pf::gfx::PresentInfo info;
    info.source = {0, 0, pf::movie::FRAME_WIDTH, pf::movie::FRAME_HEIGHT};
    info.dest = info.source;
    pf::gfx::frame_sink().present(pixels, pf::movie::FRAME_WIDTH, pf::movie::FRAME_HEIGHT, pf::movie::FRAME_WIDTH,
                                  info);
}

void enable_settings_menus(bool on) {
    script_menu_enable(on ? 1 : 0);
    if (g_main_menu != nullptr)
        pf::EnableMenuItem(g_main_menu, SETTINGS_MENU_POSITION, pf::MF_BYPOSITION | (on ? pf::MF_ENABLED : pf::MF_GRAYED));
    cSubsystems& s = subsystems();
    if (s.HasPopup(ePopup::Shortcut))
        for (int item : {SHORTCUT_DETAIL_SETTINGS, SHORTCUT_ENV_SETTINGS}) s.PopupEnable(ePopup::Shortcut, item, on);
    if (g_main_hwnd != nullptr) pf::DrawMenuBar(g_main_hwnd);
}

void stop_sounds() {
    sound_stop_se();
    sound_stop_bgm();
    sound_stop_voice();  // a voice still playing would talk over the movie
}

// The left button is down now (the device, or a press the window was sent) with the cursor
// strictly inside the picture, in the window's logical 640 x 480 client coordinates (which hold in
// scaled full screen as well).
bool clicked_inside_picture() {
    const bool down = (pf::GetKeyState(pf::VK_LBUTTON) & 0x8000) != 0 || g_mouse_button.load() == 1;
    if (!down) return false;
    const i32 x = g_mouse_x.load(), y = g_mouse_y.load();
    return 0 < x && x < 640 && 0 < y && y < 480;
}

void start_movie() {
    wait_render_idle();
    draw_off(DRAW_OFF_MOVIE);
    g_mouse_button = 0;  // only a click made during the movie skips it
    enable_settings_menus(false);
    stop_sounds();
    if (cHThread* threads = g_game_threads.load()) threads->End(SCRIPT_THREAD_SLOT);
    g_movie_player = new cDMedia;
    g_movie_player->SetMode(g_config != nullptr ? g_config->Get(cfg_index::TRK_MOVIEP) : MOVIE_MODE_GRAPH);
    const char* path = make_data_path(MOVIE_DATA_TYPE, i32(g_movie_id.load()));
    const std::string shown = path;
    if (g_movie_player->Play(path)) {
        g_movie_state = 2;
        return;
    }
    trace("movie: cannot play %s", shown.c_str());
    error_box(("ムービーの再生に失敗しました。[" + shown + "]").c_str());
    delete g_movie_player;
    g_movie_player = nullptr;  // state 3 deletes it again otherwise
    g_movie_state = 3;
}

void watch_movie() {
    if (g_movie_player == nullptr) return;
    // Read before the input poll, which takes the window's click as the mouse's confirm.
    const bool clicked = clicked_inside_picture();
    poll_input();
    g_movie_player->SetMessageDrain(g_main_hwnd);
    if (!g_movie_player->IsPlaying() || g_movie_player->IsFinished()) g_movie_state = 3;
    if ((g_input_pressed.load() & CONFIRM_MASK) != 0 && (g_input_devices.load() & MOUSE_DEVICE) == 0)
        g_movie_state = 3;
    if (clicked) g_movie_state = 3;
    process_mode_switch();
}

// Reading each key once forgets the presses made during the movie: the key that skipped it is not
// the game's (the title would take it as its own confirm).
void drop_key_presses() {
    for (int vk = 1; vk < 256; ++vk) pf::GetAsyncKeyState(vk);
}

void end_movie() {
    enable_settings_menus(true);
    delete g_movie_player;
    g_movie_player = nullptr;
    setup_game_threads(0);
    g_movie_state = 0;
    g_window_active = 1;
    g_mouse_button = 0;  // the click that skipped the movie is not the game's
    drop_key_presses();
    draw_on(DRAW_OFF_MOVIE);
    render_changed();  // the game picture replaces the movie's last frame
}

}  // namespace

void set_movie_backend_factory(MovieBackendFactory factory) { g_backend_factory = factory; }

cDMedia::cDMedia()
    : m_player(g_backend_factory != nullptr ? g_backend_factory() : std::make_unique<cFfmpegMovie>()) {}

bool cDMedia::Play(const char* path) {
    m_stop_requested = 0;
    if (path == nullptr) return false;
    pf::movie::Callbacks callbacks;
    callbacks.frame = [](const std::uint32_t* pixels, std::uint64_t) { present_movie_frame(pixels); };
    // The notification also wakes the UI loop in the windowed mode, whose end the state machine reads.
    callbacks.event = [](long) {
        if (g_main_hwnd != nullptr) pf::PostMessageA(g_main_hwnd, WM_MOVIE_NOTIFY, 0, 0);
    };
    const std::vector<std::uint32_t> black(std::size_t(pf::movie::FRAME_WIDTH) * pf::movie::FRAME_HEIGHT, 0xFF000000u);
    present_movie_frame(black.data());
    if (!m_player->Play(pf::fs::native_path(path).c_str(), std::move(callbacks))) {
        trace("cDMedia::Play : Load file error[%s]", path);
        return false;
    }
    m_playing = 1;
    return true;
}

void cDMedia::Stop() {
    m_playing = 0;
    m_stop_requested = 1;
    if (m_mode == MOVIE_MODE_WINDOW) Release();
}

void cDMedia::Release() {
    m_player->Stop();
    m_stop_requested = 0;
    m_playing = 0;
}

void cDMedia::ProcessEvents() {
    if (m_mode != MOVIE_MODE_GRAPH) return;
    long code = 0;
    while (m_player->GetEvent(&code)) {
        if (code == pf::movie::EC_COMPLETE || code == pf::movie::EC_USERABORT || code == pf::movie::EC_ERRORABORT) {
            Release();
            return;
        }
    }
    if (m_stop_requested) Release();
}

// Both modes end at the real end of the stream or on a decode error.
bool cDMedia::IsFinished() const { return m_player->IsFinished(); }

void cDMedia::Pause() { m_player->Pause(); }

void cDMedia::Resume() { m_player->Resume(); }

bool init_movie_player() {
    g_movie_player = nullptr;
    g_sound_ops.request_movie = [](u16 n) { request_movie(n); };
    return true;
}

void release_movie_player() {
    delete g_movie_player;
    g_movie_player = nullptr;
    g_sound_ops.request_movie = nullptr;
}

void request_movie(u32 number) {
    if (g_env_config.GetMovieOff() != 0) return;
    stop_sounds();
    g_movie_id = number;
    g_movie_state = 1;
}

void stop_movie() {
    if (g_movie_state.load() != 0) g_movie_state = 3;
}

u8 get_movie_state() { return g_movie_state.load(); }

void update_movie() {
    switch (g_movie_state.load()) {
    case 1: start_movie(); break;
    case 2: watch_movie(); break;
    case 3: end_movie(); break;
    default: break;
    }
}

void on_movie_notify() {
    if (g_movie_player == nullptr) return;
    if (g_movie_player->IsPlaying())
        g_movie_player->ProcessEvents();
    else
        stop_movie();
}

void update_movie_position() {
    if (g_movie_player != nullptr) g_movie_player->UpdatePosition();
}

pf::LRESULT movie_window_proc(pf::HWND hwnd, pf::UINT message, pf::WPARAM wParam, pf::LPARAM lParam) {
    if (message == pf::WM_MOUSEMOVE) {
        if (g_main_hwnd != nullptr) pf::SendMessageA(g_main_hwnd, message, wParam, lParam);
        return 1;
    }
    if (message == pf::WM_LBUTTONDOWN) stop_movie();
    const pf::WNDPROC old = g_movie_player != nullptr ? g_movie_player->GetOldWindowProc() : nullptr;
    return old != nullptr ? pf::CallWindowProcA(old, hwnd, message, wParam, lParam)
                          : pf::DefWindowProcA(hwnd, message, wParam, lParam);
}

void pause_movie(bool pause) {
    if (g_movie_player == nullptr) return;
    if (pause)
        g_movie_player->Pause();
    else
        g_movie_player->Resume();
}
