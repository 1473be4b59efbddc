// The backlog screen over a history ring filled through its own writers, with scripted input.
#include "scene/backlog_screen.h"

#include <gtest/gtest.h>

#include "screen_fixture.h"

namespace {

class BacklogScreen : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        write_picture(42500, 622, 434, [](u32, u32) { return 0xFF8080A0u; });
    }
};

TEST_F(BacklogScreen, CancelClosesAndGivesMenusAndWindowBack) {
    keys(BUTTON_CANCEL);
    backlog_screen_run();
    EXPECT_TRUE(alive);
    EXPECT_TRUE(menus_off_seen);
    EXPECT_EQ(g_popup_menu_enabled.load(), 1);
    EXPECT_EQ(toggles, 2);
    EXPECT_EQ(g_vis_slot_table[10].loaded, 0);
}

}  // namespace
