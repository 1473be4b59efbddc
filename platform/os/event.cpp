#include "platform/os/event.h"

#include "platform/os/thread.h"

namespace pf {

namespace {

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

    void Set() {
        {
            std::lock_guard lock(m_mutex);
            m_signalled = true;
        }
        m_changed.notify_all();
    }

    void Reset() {
        std::lock_guard lock(m_mutex);
        m_signalled = false;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    const bool m_manual_reset;
    bool m_signalled;
};

EventObject* as_event(HANDLE handle) {
    if (!is_valid_handle(handle)) return nullptr;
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

}  // namespace pf
