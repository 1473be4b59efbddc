#pragma once
// A wake-up for a thread that rests while nothing it depends on changes. Every source of change
// calls Notify; the resting thread remembers Count before it looks and then waits for it to move,
// so a change made while it looked is never lost. Waits are bounded.
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "core/types.h"

class cWakeSignal {
public:
    // Any thread.
    void Notify();
    u32 Count() const { return m_count.load(std::memory_order_acquire); }
    // Waits until Count differs from `seen` or `milliseconds` pass; true when it moved. Under a
    // test's manual clock the wait is a Sleep, so that the clock advances.
    bool WaitChange(u32 seen, u32 milliseconds);

private:
    std::atomic<u32> m_count{0};
    std::mutex m_mutex;
    std::condition_variable m_changed;
};
