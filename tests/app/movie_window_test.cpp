// The procedure for a window of the movie's own: what it passes to the main window, what stops
// the movie, and what goes on to the window's own procedure.
#include <gtest/gtest.h>

#include "app/movie.h"
#include "core/main_window.h"
#include "tests/platform/window_fixture.h"

namespace {

using namespace pf;

class MovieWindow : public trk_test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        g_main_hwnd = make_window();
        movie = make_window();
        g_movie_state = 2;
    }
    void TearDown() override {
        g_movie_state = 0;
        g_main_hwnd = nullptr;
        WindowTest::TearDown();
    }
    HWND movie = nullptr;
};

TEST_F(MovieWindow, MovesGoToTheMainWindowAClickStopsTheMovie) {
    const cDMedia player;
    EXPECT_EQ(player.GetWindow(), nullptr);
    EXPECT_EQ(player.GetOldWindowProc(), nullptr);
    trk_test::message_log().clear();
    EXPECT_EQ(movie_window_proc(movie, WM_MOUSEMOVE, 0, 0x00060005), 1);
    const std::vector<trk_test::Received> moves = trk_test::message_log().of(WM_MOUSEMOVE);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].hwnd, g_main_hwnd);
    EXPECT_EQ(moves[0].lParam, LPARAM(0x00060005));
    EXPECT_EQ(get_movie_state(), 2);
    movie_window_proc(movie, WM_LBUTTONDOWN, 1, 0x00060005);
    EXPECT_EQ(get_movie_state(), 3);
    // Everything else is the window's own: with no procedure of its own, the default one
    // (WM_CLOSE destroys the window).
    EXPECT_EQ(movie_window_proc(movie, WM_CLOSE, 0, 0), 0);
    EXPECT_FALSE(IsWindow(movie));
    EXPECT_TRUE(IsWindow(g_main_hwnd));
    EXPECT_TRUE(trk_test::message_log().of(WM_LBUTTONDOWN).empty());
}

}  // namespace
