/*
 * Serves time and sleeping from one of two sources, chosen on each call by g_manual: the steady
 * clock, or a counter that a ManualClock sets and Sleep moves forward. The counter and the flag
 * are global, so one ManualClock at a time can be in use, and destroying it brings real time back
 * for all threads.
 */
#include "platform/os/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace pf {

namespace {

using steady = std::chrono::steady_clock;
const steady::time_point g_start = steady::now();

// Written by the test that owns the manual clock, read by every thread.
std::atomic<bool> g_manual{false};
std::atomic<DWORD> g_manual_now{0};

}  // namespace

DWORD timeGetTime() {
    if (g_manual.load(std::memory_order_acquire)) return g_manual_now.load(std::memory_order_relaxed);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(steady::now() - g_start).count();
    // The narrowing keeps the low 32 bits, so 4294967297 ms reads as 1; intervals should be taken
    // by unsigned subtraction.
    return static_cast<DWORD>(static_cast<std::uint64_t>(ms));
}

void Sleep(DWORD milliseconds) {
    if (g_manual.load(std::memory_order_acquire)) {
        g_manual_now.fetch_add(milliseconds, std::memory_order_relaxed);
        // Lets other threads run, since a loop polling the manual clock would otherwise never give
        // up the processor.
        std::this_thread::yield();
        return;
    }
    if (milliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

namespace clock {

bool is_manual() { return g_manual.load(std::memory_order_acquire); }

ManualClock::ManualClock(DWORD start) {
    // The start value goes in before the release store, so a thread that sees the flag set also
    // sees this time.
    g_manual_now.store(start, std::memory_order_relaxed);
    g_manual.store(true, std::memory_order_release);
}

ManualClock::~ManualClock() { g_manual.store(false, std::memory_order_release); }

void ManualClock::Set(DWORD now) { g_manual_now.store(now, std::memory_order_relaxed); }
void ManualClock::Advance(DWORD milliseconds) { g_manual_now.fetch_add(milliseconds, std::memory_order_relaxed); }
DWORD ManualClock::Now() const { return g_manual_now.load(std::memory_order_relaxed); }

}  // namespace clock
}  // namespace pf
