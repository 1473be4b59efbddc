/*
 * Implements events on a mutex, a condition variable and a signalled flag, with waits for one
 * event or for the first of several. A single wait sleeps on the event's own condition variable; a
 * multiple wait registers one MultiWaiter with each event and sleeps on that. Being woken is only
 * a hint: the signal belongs to whoever takes it under the event's lock, so a woken thread has to
 * look again. Locks are taken in the order event, then waiter, and the waiting side never holds
 * its waiter's lock while it touches an event.
 */
#include "platform/os/event.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/os/thread.h"

namespace pf {

namespace {

// One wait on several events: each of them wakes it when it is set.
struct MultiWaiter {
    std::mutex mutex;
    std::condition_variable woken;
    // Stays set until the waiting thread clears it, so a wake that arrives before the thread
    // sleeps is not lost.
    bool set = false;

    void Wake() {
        {
            std::lock_guard lock(mutex);
            set = true;
        }
        woken.notify_all();
    }
};

class EventObject final : public KernelObject {
public:
    EventObject(bool manual_reset, bool signalled) : m_manual_reset(manual_reset), m_signalled(signalled) {}

    DWORD Wait(DWORD milliseconds) override {
        std::unique_lock lock(m_mutex);
        DWORD result = wait_until_ready(lock, m_changed, milliseconds, [this] { return m_signalled; });
        // An auto-reset event lets exactly one waiter through per signal.
        if (result == WAIT_OBJECT_0 && !m_manual_reset) m_signalled = false;
        return result;
    }

    // Takes the signal when there is one, as a completed wait would.
    bool TryTake() {
        std::lock_guard lock(m_mutex);
        if (!m_signalled) return false;
        if (!m_manual_reset) m_signalled = false;
        return true;
    }

    void Set() {
        {
            std::lock_guard lock(m_mutex);
            m_signalled = true;
            // Woken under the event's lock, so a waiter that removes itself is never touched after.
            for (MultiWaiter* w : m_waiters) w->Wake();
        }
        // All single waiters are woken, but for an auto-reset event the first to get the lock
        // clears the flag and the others go on waiting.
        m_changed.notify_all();
    }

    void Reset() {
        std::lock_guard lock(m_mutex);
        m_signalled = false;
    }

    void AddWaiter(MultiWaiter* waiter) {
        std::lock_guard lock(m_mutex);
        m_waiters.push_back(waiter);
    }

    void RemoveWaiter(MultiWaiter* waiter) {
        std::lock_guard lock(m_mutex);
        std::erase(m_waiters, waiter);
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<MultiWaiter*> m_waiters;
    const bool m_manual_reset;
    bool m_signalled;
};

EventObject* as_event(HANDLE handle) {
    if (!is_valid_handle(handle)) return nullptr;
    // A valid handle of another kind, such as a file, gives null here and is reported as an
    // invalid handle by the callers.
    return dynamic_cast<EventObject*>(handle);
}

}  // namespace

HANDLE CreateEventA(void* security, BOOL manual_reset, BOOL initial_state, const char* name) {
    return new EventObject(manual_reset != FALSE, initial_state != FALSE);
}

BOOL SetEvent(HANDLE event) {
    EventObject* object = as_event(event);
    if (object == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    object->Set();
    return TRUE;
}

BOOL ResetEvent(HANDLE event) {
    EventObject* object = as_event(event);
    if (object == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    object->Reset();
    return TRUE;
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all, DWORD milliseconds) {
    if (wait_all != FALSE || count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    EventObject* events[MAXIMUM_WAIT_OBJECTS];
    // All handles are checked before a signal is taken, so a failed call consumes nothing.
    for (DWORD i = 0; i < count; ++i) {
        events[i] = as_event(handles[i]);
        if (events[i] == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
    }
    const auto take = [&]() -> DWORD {
        // The scan runs upwards and stops at the first hit, which gives the lowest index priority
        // and leaves the signals of later events untouched.
        for (DWORD i = 0; i < count; ++i) {
            if (events[i]->TryTake()) return i;
        }
        return count;
    };
    if (DWORD hit = take(); hit < count) return WAIT_OBJECT_0 + hit;
    if (milliseconds == 0) return WAIT_TIMEOUT;
    MultiWaiter waiter;
    // Registration comes before the next look in the loop; an event set between the first look and
    // this line would otherwise go unnoticed.
    for (DWORD i = 0; i < count; ++i) events[i]->AddWaiter(&waiter);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    DWORD result = WAIT_TIMEOUT;
    for (;;) {
        // A set that comes after this look wakes the waiter below.
        if (DWORD hit = take(); hit < count) {
            result = WAIT_OBJECT_0 + hit;
            break;
        }
        DWORD left = INFINITE;
        if (milliseconds != INFINITE) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline) break;
            // Rounded up to at least 1 ms: with 0.3 ms left, a wait of 0 would make the loop spin
            // until the deadline.
            left = static_cast<DWORD>(
                std::max<long long>(1, std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count()));
        }
        std::unique_lock lock(waiter.mutex);
        wait_until_ready(lock, waiter.woken, left, [&] { return waiter.set; });
        // Cleared under the waiter's lock and before the events are looked at again, so a later
        // set raises it anew. If another thread took the signal meanwhile, the loop sleeps for the
        // time that is left.
        waiter.set = false;
    }
    // The waiter lives on this stack frame, so its pointer must leave the events before the
    // function returns; both ways out of the loop pass here.
    for (DWORD i = 0; i < count; ++i) events[i]->RemoveWaiter(&waiter);
    return result;
}

}  // namespace pf
