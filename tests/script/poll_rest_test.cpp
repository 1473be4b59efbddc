// A script's polling loop rests when it comes round to the same poll with nothing new to read:
// until the next refresh tick (60 Hz without a display) or the next input.
#include <gtest/gtest.h>

#include "core/ui_loop.h"
#include "platform/os/clock.h"
#include "script/poll_rest.h"

namespace {

constexpr u8 CLICK = 0x99, KEYDOWN = 0xF5, MOV = 0x7C;

TEST(PollRest, ARoundRestsOnceUntilTheNextTickAndInputEndsTheRest) {
    pf::clock::ManualClock clock(1000);
    poll_rest_reset();
    // The first round: polls and other commands go straight on.
    poll_rest(CLICK, 10);
    poll_rest(KEYDOWN, 14);
    poll_rest(MOV, 10);
    EXPECT_EQ(clock.Now(), 1000u);
    // Back at the round's first poll within the same tick: rest to the next tick (1016.7 ms).
    poll_rest(CLICK, 10);
    EXPECT_EQ(clock.Now(), 1017u);
    poll_rest(KEYDOWN, 14);
    EXPECT_EQ(clock.Now(), 1017u);
    poll_rest(CLICK, 10);
    EXPECT_EQ(clock.Now(), 1034u);
    // Input arrived meanwhile: the poll goes on at once.
    g_script_wake.Notify();
    poll_rest(CLICK, 10);
    EXPECT_EQ(clock.Now(), 1034u);
    // A round that takes longer than a tick never rests.
    clock.Advance(20);
    poll_rest(CLICK, 10);
    EXPECT_EQ(clock.Now(), 1054u);
    // Commands that read nothing that changes never rest, however often they come.
    for (int i = 0; i < 5; ++i) poll_rest(MOV, 20);
    EXPECT_EQ(clock.Now(), 1054u);
    poll_rest_reset();
}

}  // namespace
