/*
 * Builds Windows-style thread handles on std::thread. CreateThread shares one ThreadState between
 * the new thread, which executes run_thread, and the ThreadObject behind the handle; the start
 * gate, the exit code and the end of the thread all pass through that state under its mutex and
 * condition variable. Resuming lets a gated thread through, closing its handle cancels it, and
 * finishing wakes the waiters. wait_until_ready is the wait loop under ThreadObject::Wait, and it
 * lets the waiting thread run its own service between short sleeps.
 */
#include "platform/os/thread.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <new>
#include <thread>

namespace pf {

namespace {

using steady = std::chrono::steady_clock;

constexpr DWORD kResumeFailed = 0xFFFFFFFFu;

thread_local WaitService t_wait_service = nullptr;
thread_local bool t_in_wait_service = false;
thread_local DWORD t_thread_id = 0;
std::atomic<DWORD> g_next_thread_id{1};

DWORD next_thread_id() { return g_next_thread_id.fetch_add(1, std::memory_order_relaxed); }

// What the handle and the running thread share; it lives until both are done with it.
struct ThreadState {
    std::mutex mutex;
    std::condition_variable changed;
    DWORD suspend_count = 0;
    bool started = false;    // passed the start gate
    bool cancelled = false;  // the handle was closed while the thread was still behind its gate
    bool finished = false;
    DWORD exit_code = STILL_ACTIVE;
};

void run_thread(const std::shared_ptr<ThreadState>& state, LPTHREAD_START_ROUTINE start, void* parameter,
                DWORD id) {
    t_thread_id = id;
    {
        std::unique_lock lock(state->mutex);
        // The condition is tested under the lock before sleeping, so a resume that came before
        // this thread got here is not lost.
        state->changed.wait(lock, [&] { return state->suspend_count == 0 || state->cancelled; });
        if (state->suspend_count != 0) return;
        // Set under the same lock as the count check, so Suspend finds either a gate it can still
        // hold closed or a thread already through.
        state->started = true;
    }
    DWORD code = start(parameter);
    {
        std::lock_guard lock(state->mutex);
        state->exit_code = code;
        state->finished = true;
    }
    state->changed.notify_all();
}

class ThreadObject final : public KernelObject {
public:
    ThreadObject(std::shared_ptr<ThreadState> state, std::thread thread)
        : m_state(std::move(state)), m_thread(std::move(thread)) {}

    ~ThreadObject() override {
        bool quick = false;
        {
            std::lock_guard lock(m_state->mutex);
            // A thread resumed but not yet through its gate has a count of 0, so it is not
            // cancelled and still runs after the close.
            if (!m_state->started && m_state->suspend_count != 0) m_state->cancelled = true;
            quick = m_state->cancelled || m_state->finished;
        }
        m_state->changed.notify_all();
        // A thread that is done (or will never run) is joined; one still working goes on detached.
        if (quick && m_thread.get_id() != std::this_thread::get_id()) {
            // The start routine has returned or will not be called, so this join does not wait for
            // it. A thread closing its own handle takes the other branch, as it cannot join
            // itself.
            m_thread.join();
        } else {
            m_thread.detach();
        }
    }

    DWORD Wait(DWORD milliseconds) override {
        std::unique_lock lock(m_state->mutex);
        return wait_until_ready(lock, m_state->changed, milliseconds, [this] { return m_state->finished; });
    }

    // Takes one off the count and returns the count before: after two suspensions the first call
    // returns 2 and leaves the gate closed, the second returns 1 and opens it.
    DWORD Resume() {
        DWORD previous = 0;
        {
            std::lock_guard lock(m_state->mutex);
            previous = m_state->suspend_count;
            if (previous == 0) return 0;
            --m_state->suspend_count;
        }
        m_state->changed.notify_all();
        return previous;
    }

    DWORD Suspend() {
        std::lock_guard lock(m_state->mutex);
        if (m_state->started) return kResumeFailed;
        return m_state->suspend_count++;
    }

    DWORD ExitCode() {
        std::lock_guard lock(m_state->mutex);
        return m_state->finished ? m_state->exit_code : STILL_ACTIVE;
    }

private:
    std::shared_ptr<ThreadState> m_state;
    std::thread m_thread;
};

ThreadObject* as_thread(HANDLE handle) {
    if (!is_valid_handle(handle)) return nullptr;
    return dynamic_cast<ThreadObject*>(handle);
}

// Runs the wait service with re-entry blocked.
void serve_once(WaitService service) {
    t_in_wait_service = true;
    service();
    t_in_wait_service = false;
}

}  // namespace

DWORD wait_until_ready(std::unique_lock<std::mutex>& lock, std::condition_variable& signal, DWORD milliseconds,
                       const std::function<bool()>& ready) {
    // Tested before the time-out, so a wait of 0 milliseconds works as a poll that can still
    // succeed.
    if (ready()) return WAIT_OBJECT_0;
    if (milliseconds == 0) return WAIT_TIMEOUT;
    const bool limited = milliseconds != INFINITE;
    // One fixed deadline serves the whole wait, so early wake-ups and rounds of the service do not
    // restart the time-out.
    const steady::time_point deadline = steady::now() + std::chrono::milliseconds(milliseconds);
    const WaitService service = t_in_wait_service ? nullptr : t_wait_service;
    while (!ready()) {
        const steady::time_point now = steady::now();
        if (limited && now >= deadline) return WAIT_TIMEOUT;
        if (service != nullptr) {
            // Released so that other threads can make ready() true meanwhile, and so that a
            // service that needs this mutex does not deadlock.
            lock.unlock();
            serve_once(service);
            lock.lock();
            // The signal may have come while the lock was free and this thread was not waiting, so
            // the condition is read again before sleeping.
            if (ready()) break;
            steady::time_point until = steady::now() + std::chrono::milliseconds(1);
            if (limited && deadline < until) until = deadline;
            signal.wait_until(lock, until);
        } else if (limited) {
            signal.wait_until(lock, deadline);
        } else {
            signal.wait(lock);
        }
    }
    return WAIT_OBJECT_0;
}

HANDLE CreateThread(void* security, std::size_t stack_size, LPTHREAD_START_ROUTINE start, void* parameter,
                    DWORD creation_flags, DWORD* thread_id) {
    if (start == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto state = std::make_shared<ThreadState>();
    state->suspend_count = (creation_flags & CREATE_SUSPENDED) != 0 ? 1 : 0;
    const DWORD id = next_thread_id();
    std::thread thread;
    try {
        thread = std::thread(run_thread, state, start, parameter, id);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (thread_id != nullptr) *thread_id = id;
    return new ThreadObject(std::move(state), std::move(thread));
}

DWORD ResumeThread(HANDLE thread) {
    ThreadObject* object = as_thread(thread);
    if (object == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return kResumeFailed;
    }
    return object->Resume();
}

DWORD SuspendThread(HANDLE thread) {
    ThreadObject* object = as_thread(thread);
    if (object == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return kResumeFailed;
    }
    DWORD previous = object->Suspend();
    if (previous == kResumeFailed) SetLastError(ERROR_ACCESS_DENIED);
    return previous;
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exit_code) {
    ThreadObject* object = as_thread(thread);
    if (object == nullptr || exit_code == nullptr) {
        SetLastError(object == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *exit_code = object->ExitCode();
    return TRUE;
}

DWORD GetCurrentThreadId() {
    // An id of 0 means none yet: a thread not made by CreateThread draws one from the same counter
    // when it first asks, and keeps it.
    if (t_thread_id == 0) t_thread_id = next_thread_id();
    return t_thread_id;
}

void set_wait_service(WaitService service) { t_wait_service = service; }

}  // namespace pf
