// The movie state machine over a stand-in player: what each state does with the script thread,
// drawing, sound and the menus, and which events of a playing movie stop it.
#include "app/movie.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>

#include "core/draw_handshake.h"
#include "core/env_config.h"
#include "core/game_threads.h"
#include "core/main_window.h"
#include "core/thread_table.h"
#include "input/input_if.h"
#include "platform/input/input_state.h"
#include "platform/input/key_codes.h"
#include "platform/window/messages.h"
#include "script/sound_ops.h"
#include "tests/core/recording_subsystems.h"

namespace {

// What the stand-in player was told, and what it answers.
struct FakeMovie {
    bool play_ok = true;
    bool finished = false;
    bool paused = false;
    std::deque<long> events;
    std::string path;
    // `made` counts players created and `alive` those not yet deleted, so 1 and 0 together prove a
    // single player that was cleaned up.
    int made = 0, alive = 0, stops = 0;
};
// The factory takes no arguments and the code under test owns the players, so they reach the
// running test's record through this pointer.
FakeMovie* g_fake = nullptr;

class cFakeMovie final : public cMovieBackend {
public:
    cFakeMovie() { ++g_fake->made, ++g_fake->alive; }
    ~cFakeMovie() override { --g_fake->alive; }
    bool Play(const char* path, pf::movie::Callbacks) override {
        g_fake->path = path;
        return g_fake->play_ok;
    }
    void Pause() override { g_fake->paused = true; }
    void Resume() override { g_fake->paused = false; }
    void Stop() override { ++g_fake->stops; }
    bool IsFinished() const override { return g_fake->finished; }
    bool GetEvent(long* code) override {
        // False on an empty queue tells the caller that there are no more events to read.
        if (g_fake->events.empty()) return false;
        *code = g_fake->events.front();
        g_fake->events.pop_front();
        return true;
    }
};

// The sound hooks are lambdas without captures, so they find the fixture's log through this
// global.
std::string* g_sound_log = nullptr;

class ThreadMovieStates : public ::testing::Test {
protected:
    void SetUp() override {
        // Both pointers are set before the factory and the sound hooks that write through them are
        // installed.
        g_fake = &fake;
        g_sound_log = &sound_log;
        reset_game_thread_state();
        table.Init(2);
        g_game_threads.store(&table);
        setup_game_threads(0);
        set_movie_backend_factory([]() -> std::unique_ptr<cMovieBackend> { return std::make_unique<cFakeMovie>(); });
        init_movie_player();
        g_sound_ops.stop_bgm = [] { *g_sound_log += "bgm "; };
        g_sound_ops.stop_se = [] { *g_sound_log += "se "; };
        g_sound_ops.stop_voice = [] { *g_sound_log += "voice "; };
        g_env_config.SetMovieOff(0);
        g_movie_state = 0;
        clear_input();
    }
    void TearDown() override {
        // Released while g_fake still points at the record, because a player's destructor counts
        // itself out there. The pointers are cleared last.
        release_movie_player();
        set_movie_backend_factory(nullptr);
        g_sound_ops = cSoundOps{};
        table.End(SCRIPT_THREAD_SLOT);
        g_game_threads.store(nullptr);
        reset_game_thread_state();
        g_movie_state = 0;
        clear_input();
        g_sound_log = nullptr;
        g_fake = nullptr;
    }
    // The input words as the movie code reads them: the confirm bit and the keyboard's device bit.
    static void confirm_from_keyboard() {
        g_input_pressed = 0x8000;
        g_input_devices = 1;
    }
    static void clear_input() {
        g_input_pressed = 0;
        g_input_devices = 0;
        g_mouse_button = 0;
        g_mouse_x = 0;
        g_mouse_y = 0;
    }
    // Requests movie `n` and serves state 1.
    void start(u32 n) {
        request_movie(n);
        // Inside a helper a failed ASSERT leaves only the helper, so the tests check the state
        // again afterwards.
        ASSERT_EQ(get_movie_state(), 1);
        update_movie();
    }
    // From state 3, one UI frame back to idle: the player gone, a new script thread, drawing on.
    void expect_back_to_idle() {
        ASSERT_EQ(get_movie_state(), 3);
        update_movie();
        EXPECT_EQ(get_movie_state(), 0);
        EXPECT_EQ(g_movie_player, nullptr);
        EXPECT_EQ(fake.alive, 0);
        EXPECT_EQ(table.IsRunning(SCRIPT_THREAD_SLOT), 1);
        EXPECT_TRUE(is_draw_enabled());
        EXPECT_EQ(g_save_load_allowed.load(), 1);
        EXPECT_EQ(g_window_active.load(), 1);
    }

    trk_test::RecordingSubsystems subsystems;  // the script thread's calls and the message boxes
    cHThread table;
    FakeMovie fake;
    std::string sound_log;
};

TEST_F(ThreadMovieStates, WithMoviesOffTheRequestDoesNothing) {
    // The switch is read when the movie is requested: the state stays 0, so the following update
    // has nothing to serve and the script thread keeps running.
    g_env_config.SetMovieOff(1);
    request_movie(1);
    EXPECT_EQ(get_movie_state(), 0);
    EXPECT_EQ(sound_log, "");  // the music goes on
    update_movie();
    EXPECT_EQ(fake.made, 0);
    EXPECT_EQ(table.IsRunning(SCRIPT_THREAD_SLOT), 1);
}

TEST_F(ThreadMovieStates, StartingStopsTheSoundTheScriptThreadAndDrawing) {
    ASSERT_TRUE(subsystems.CreatePopup(ePopup::Shortcut));
    request_movie(3);
    // The request silences all three kinds of sound at once, before any frame has served it.
    EXPECT_EQ(sound_log, "se bgm voice ");
    EXPECT_EQ(g_movie_id.load(), 3u);
    update_movie();
    EXPECT_EQ(get_movie_state(), 2);
    // Serving state 1 silences them a second time, which catches sound started between the request
    // and this frame.
    EXPECT_EQ(sound_log, "se bgm voice se bgm voice ");
    // The movie number is padded to five digits.
    EXPECT_EQ(fake.path, "movie/m00003.mpg");
    EXPECT_EQ(table.IsRunning(SCRIPT_THREAD_SLOT), 0);
    EXPECT_FALSE(is_draw_enabled());
    EXPECT_EQ(g_save_load_allowed.load(), 0);
    EXPECT_EQ(subsystems.count("PopupEnable shortcut 6 off"), 1);
    EXPECT_EQ(subsystems.count("PopupEnable shortcut 7 off"), 1);
    ASSERT_NE(g_movie_player, nullptr);
    EXPECT_EQ(g_movie_player->IsPlaying(), 1);
    // A frame without events must leave the movie playing.
    update_movie();
    EXPECT_EQ(get_movie_state(), 2);  // nothing happened
    stop_movie();
    expect_back_to_idle();
    EXPECT_EQ(subsystems.count("PopupEnable shortcut 6 on"), 1);
    EXPECT_EQ(subsystems.count("PopupEnable shortcut 7 on"), 1);
}

// A movie that does not start is reported with its path and skipped; the player is deleted once.
TEST_F(ThreadMovieStates, AMovieThatCannotPlayIsReportedAndSkipped) {
    fake.play_ok = false;
    start(7);
    // The failed start goes straight to state 3 within the same update, so the normal way back to
    // idle also cleans up after it.
    EXPECT_EQ(get_movie_state(), 3);
    EXPECT_EQ(g_movie_player, nullptr);
    EXPECT_EQ(fake.made, 1);
    EXPECT_EQ(fake.alive, 0);
    ASSERT_EQ(subsystems.boxes().size(), 1u);
    // The message shows the path with a backslash, while the player is given a forward slash.
    EXPECT_EQ(subsystems.boxes()[0], "ムービーの再生に失敗しました。[movie\\m00007.mpg]");
    expect_back_to_idle();
}

// Each event while a movie plays, and whether the next UI frame stops it.
TEST_F(ThreadMovieStates, EventsWhilePlaying) {
    // The helpers return closures that capture by value, because they run later, after the record
    // and the input have been reset for their case.
    const auto click = [](i32 button, i32 x, i32 y) {
        return [=] {
            g_mouse_button = button;
            g_mouse_x = x;
            g_mouse_y = y;
        };
    };
    const auto confirm = [](u32 devices) {
        return [=] {
            g_input_pressed = 0x8000;
            g_input_devices = devices;
        };
    };
    // Queues the code first and then notifies, so that the handler finds the event waiting.
    const auto notify = [](long code) {
        return [=] {
            g_fake->events.push_back(code);
            on_movie_notify();
        };
    };
    // The clicks pin the picture's limits: (639, 479) is inside, while 0, x = 640 and y = 480 are
    // outside. The mouse case sets the keyboard's bit too, showing that the mouse bit alone rules
    // a confirm out.
    struct Case {
        const char* what;
        std::function<void()> event;
        bool stops;
    } cases[] = {
        {"nothing", [] {}, false},
        {"the stream ended", [] { g_fake->finished = true; }, true},
        {"EC_COMPLETE", notify(pf::movie::EC_COMPLETE), true},
        {"EC_ERRORABORT", notify(pf::movie::EC_ERRORABORT), true},
        {"another event", notify(50), false},
        {"a notify after the player stopped", [] { g_movie_player->Release(), on_movie_notify(); }, true},
        {"stop_movie", [] { stop_movie(); }, true},
        {"confirm from the keyboard", confirm(1), true},
        {"confirm from a pad", confirm(4), true},
        {"confirm from the mouse", confirm(2 | 1), false},
        {"a click at (320, 240)", click(1, 320, 240), true},
        {"a click at (639, 479)", click(1, 639, 479), true},
        {"a click at the left edge", click(1, 0, 240), false},
        {"a click at the top edge", click(1, 320, 0), false},
        {"a click right of the picture", click(1, 640, 240), false},
        {"a click below the picture", click(1, 320, 480), false},
        {"a right click inside", click(3, 320, 240), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Replacing the record is possible because the case before ended with its player deleted;
        // the counts start again from 0.
        fake = FakeMovie{};
        clear_input();
        start(1);
        ASSERT_EQ(get_movie_state(), 2);
        c.event();
        // Some events leave state 2 by themselves. Another frame would then carry state 3 on to
        // idle before it could be checked.
        if (get_movie_state() == 2) update_movie();
        EXPECT_EQ(get_movie_state(), c.stops ? 3 : 2);
        // A movie that played on is stopped by hand, so each case ends in state 3 and the next one
        // starts from idle.
        if (!c.stops) stop_movie();
        clear_input();
        expect_back_to_idle();
        EXPECT_EQ(fake.made, 1);
    }
}

// Covers idle, where nothing changes, a request not yet served, which is dropped without making a
// player, and a playing movie, where the second stop has no further effect.
TEST_F(ThreadMovieStates, StopMovieFromEachState) {
    stop_movie();
    EXPECT_EQ(get_movie_state(), 0);
    request_movie(1);
    stop_movie();
    EXPECT_EQ(get_movie_state(), 3);
    update_movie();
    EXPECT_EQ(get_movie_state(), 0);
    EXPECT_EQ(fake.made, 0);
    start(1);
    stop_movie();
    stop_movie();
    expect_back_to_idle();
}

// The key that skipped the movie is not the game's: a key wait after the movie does not see it.
TEST_F(ThreadMovieStates, TheSkippingKeyIsNotTheGames) {
    pf::input::test::reset();
    start(1);
    // Pressed and released, the key is up again, so all that could remain is the mark that it was
    // pressed since the last query. The final check expects that mark to be gone as well.
    pf::input::test::set_key(pf::DIK_RETURN, true);
    pf::input::test::set_key(pf::DIK_RETURN, false);
    confirm_from_keyboard();
    update_movie();
    expect_back_to_idle();
    EXPECT_EQ(pf::GetAsyncKeyState(pf::VK_RETURN), 0);
    // The key state is global and would otherwise reach the tests that follow.
    pf::input::test::reset();
}

// The quit question holds the movie and resumes it on No.
TEST_F(ThreadMovieStates, PauseServesTheQuitQuestion) {
    // Called before any player exists, so it must cope with there being nothing to pause.
    pause_movie(true);  // no movie: nothing
    start(1);
    pause_movie(true);
    EXPECT_TRUE(fake.paused);
    pause_movie(false);
    EXPECT_FALSE(fake.paused);
    stop_movie();
    expect_back_to_idle();
}

}  // namespace
