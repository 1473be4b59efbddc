#include "core/wake_signal.h"

#include <chrono>

#include "platform/os/clock.h"

void cWakeSignal::Notify() {
    m_count.fetch_add(1, std::memory_order_acq_rel);
    // Taking the mutex orders the change against a waiter that has just tested the count.
    { std::lock_guard lock(m_mutex); }
    m_changed.notify_all();
}

bool cWakeSignal::WaitChange(u32 seen, u32 milliseconds) {
    if (Count() != seen) return true;
    if (pf::clock::is_manual()) {
        pf::Sleep(milliseconds);
        return Count() != seen;
    }
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return Count() != seen; });
}
