// The calendar screen over a small table of its own, with scripted input and a manual clock.
#include "scene/calendar_screen.h"

#include <gtest/gtest.h>

#include "screen_fixture.h"

namespace {

class CalendarScreen : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        for (int m = 0; m < 3; ++m)
            write_picture(42000 + 100 * m, 640, 480, [m](u32, u32) { return 0xFF000000u | (0x40u << (8 * m)); });
        write_picture(42400, 512, 346, [](u32, u32) { return 0xFFC0C0C0u; });
    }
};

TEST_F(CalendarScreen, CancelClosesAndGivesMenusAndWindowBack) {
    keys(BUTTON_CANCEL);
    calendar_screen_run();
    EXPECT_TRUE(alive);
    EXPECT_TRUE(menus_off_seen);
    EXPECT_EQ(g_popup_menu_enabled.load(), 1);
    EXPECT_EQ(toggles, 2);
    EXPECT_FALSE(window_hidden);
    EXPECT_EQ(g_vis_slot_table[10].loaded, 0);
}

}  // namespace
