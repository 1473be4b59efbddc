/*
 * Checks the 32-bit millisecond clock, driven by hand and in real time.
 */
#include "platform/os/clock.h"

#include <gtest/gtest.h>

TEST(Clock, ManualClockDrivesTimeAcrossTheWrap) {
    pf::clock::ManualClock clock(0xFFFFFFF0u);
    EXPECT_EQ(pf::timeGetTime(), 0xFFFFFFF0u);
    pf::Sleep(0x20);  // a waiting loop's sleep advances the fake clock
    EXPECT_EQ(pf::timeGetTime(), 0x10u);
    clock.Advance(5);
    // Unsigned subtraction spans the wrap: 0x15 - 0xFFFFFFF0 = 0x25, the 0x20 slept plus 5.
    EXPECT_EQ(pf::timeGetTime() - 0xFFFFFFF0u, 0x25u);
}

TEST(Clock, RealClockMovesForward) {
    pf::DWORD start = pf::timeGetTime();
    pf::Sleep(2);
    EXPECT_GE(pf::timeGetTime() - start, 1u);
}
