/*
 * Runs the Windows-style threads, events, waits and locks on real threads. Thread procedures get a
 * pointer to test data or an event handle, and report through atomics, guarded fields or their
 * exit code, so a test must join its threads before that data goes out of scope. Threads and
 * events share one handle type and the same wait and close calls. Short sleeps and timeouts show
 * that something has not happened, while long or infinite ones wait for something that must. The
 * wait service is a global hook, so the test that sets it also clears it.
 */
#include "platform/os/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/os/clock.h"
#include "platform/os/event.h"
#include "platform/os/sync.h"

namespace {

using pf::DWORD;
using pf::HANDLE;
using pf::TRUE;
using pf::FALSE;

// Shared by a test and its thread. The fields the thread writes are atomic because the test reads
// them while the thread may be running; release is set before the thread is created and then only
// read by it.
struct Probe {
    std::atomic<int> runs{0};
    std::atomic<DWORD> seen_id{0};
    HANDLE release = nullptr;  // the thread waits for this event when set
};

// The id is stored before the wait and the run is counted after it, so with a release event a
// count of 0 means not finished, not necessarily not started. The exit code 42 cannot be mistaken
// for a default of 0.
DWORD probe_proc(void* parameter) {
    auto* probe = static_cast<Probe*>(parameter);
    probe->seen_id = pf::GetCurrentThreadId();
    if (probe->release != nullptr) pf::WaitForSingleObject(probe->release, pf::INFINITE);
    probe->runs.fetch_add(1);
    return 42;
}

TEST(ThreadCreate, SuspendedThreadRunsOnlyAfterResume) {
    Probe probe;
    DWORD id = 0;
    HANDLE thread = pf::CreateThread(nullptr, 0, probe_proc, &probe, pf::CREATE_SUSPENDED, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);

    // Gives a thread that was wrongly started time to show itself in the count.
    pf::Sleep(20);
    EXPECT_EQ(probe.runs.load(), 0);
    DWORD code = 0;
    ASSERT_TRUE(pf::GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, pf::STILL_ACTIVE);
    EXPECT_EQ(pf::WaitForSingleObject(thread, 10), pf::WAIT_TIMEOUT);

    // The return value is the suspend count before the call: 1 for a thread created suspended, and
    // 0 once it has been let go.
    EXPECT_EQ(pf::ResumeThread(thread), 1u);
    EXPECT_EQ(pf::WaitForSingleObject(thread, pf::INFINITE), pf::WAIT_OBJECT_0);
    EXPECT_EQ(probe.runs.load(), 1);
    EXPECT_EQ(probe.seen_id.load(), id);
    EXPECT_NE(id, pf::GetCurrentThreadId());
    ASSERT_TRUE(pf::GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_EQ(pf::ResumeThread(thread), 0u);  // no longer suspended
    // A finished thread stays signalled, so a second wait succeeds at once; the first one did not
    // use the signal up.
    EXPECT_EQ(pf::WaitForSingleObject(thread, 0), pf::WAIT_OBJECT_0);
    EXPECT_TRUE(pf::CloseHandle(thread));
}

TEST(ThreadCreate, SuspendCountsStackBeforeTheStart) {
    Probe probe;
    HANDLE thread = pf::CreateThread(nullptr, 0, probe_proc, &probe, pf::CREATE_SUSPENDED, nullptr);
    ASSERT_NE(thread, nullptr);
    // Both calls return the count before they change it. Creation leaves it at 1, this raises it
    // to 2, the first resume returns 2 and leaves 1, so the thread is still held, and the second
    // resume returns 1 and starts it.
    EXPECT_EQ(pf::SuspendThread(thread), 1u);
    EXPECT_EQ(pf::ResumeThread(thread), 2u);
    pf::Sleep(10);
    EXPECT_EQ(probe.runs.load(), 0);
    EXPECT_EQ(pf::ResumeThread(thread), 1u);
    EXPECT_EQ(pf::WaitForSingleObject(thread, pf::INFINITE), pf::WAIT_OBJECT_0);
    EXPECT_EQ(pf::SuspendThread(thread), 0xFFFFFFFFu);  // a started thread cannot be suspended
    pf::CloseHandle(thread);
}

TEST(ThreadCreate, JoinWithTimeOutReturnsWhileTheThreadRuns) {
    Probe probe;
    probe.release = pf::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = pf::CreateThread(nullptr, 0, probe_proc, &probe, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // The timeout leaves the thread and its handle as they were, which is why the same handle can
    // be waited on again below.
    EXPECT_EQ(pf::WaitForSingleObject(thread, 20), pf::WAIT_TIMEOUT);
    EXPECT_EQ(probe.runs.load(), 0);
    pf::SetEvent(probe.release);
    EXPECT_EQ(pf::WaitForSingleObject(thread, 5000), pf::WAIT_OBJECT_0);
    EXPECT_EQ(probe.runs.load(), 1);
    pf::CloseHandle(thread);
    // The event may be closed only after the join, since the thread waits on it until then.
    pf::CloseHandle(probe.release);
}

TEST(ThreadCreate, ClosingTheHandleEarlyIsSafe) {
    // Behind its gate: the thread never runs.
    Probe gated;
    HANDLE thread = pf::CreateThread(nullptr, 0, probe_proc, &gated, pf::CREATE_SUSPENDED, nullptr);
    ASSERT_NE(thread, nullptr);
    // The probe lives on this stack frame, which is fine only because the thread never gets to
    // touch it.
    EXPECT_TRUE(pf::CloseHandle(thread));
    EXPECT_EQ(gated.runs.load(), 0);

    // Running: it goes on to its end without its handle.
    static Probe running;  // outlives the detached thread; a repeated run finds the last one done
    // On the first pass release is null and nothing is closed. When the test is repeated in one
    // process, this closes the event of the pass before.
    if (running.release != nullptr) pf::CloseHandle(running.release);
    running.runs = 0;
    running.release = pf::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    thread = pf::CreateThread(nullptr, 0, probe_proc, &running, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(pf::CloseHandle(thread));
    pf::SetEvent(running.release);
    // With the handle closed there is nothing left to join, so the count is polled, for at least
    // five seconds before giving up.
    for (int i = 0; i < 5000 && running.runs.load() == 0; ++i) pf::Sleep(1);
    EXPECT_EQ(running.runs.load(), 1);
}

TEST(ThreadCreate, CallsOnTheWrongHandleFail) {
    HANDLE event = pf::CreateEventA(nullptr, FALSE, FALSE, nullptr);
    DWORD code = 0;
    // The event is a valid handle of the wrong kind and null is no handle at all; both must give
    // the failure value, which no real suspend count here reaches.
    EXPECT_EQ(pf::ResumeThread(event), 0xFFFFFFFFu);
    EXPECT_EQ(pf::ResumeThread(nullptr), 0xFFFFFFFFu);
    EXPECT_FALSE(pf::GetExitCodeThread(event, &code));
    EXPECT_EQ(pf::GetLastError(), pf::ERROR_INVALID_HANDLE);
    EXPECT_EQ(pf::CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(pf::WaitForSingleObject(nullptr, 0), pf::WAIT_FAILED);
    pf::CloseHandle(event);
}

// The waiting thread's service is the only thing that lets the worker finish, as when the UI
// thread joins a thread that is blocked in a SendMessage to it.
std::atomic<bool> g_served{false};
std::atomic<int> g_service_calls{0};
// Runs inside the wait of the joining thread. It counts before it sets the flag, so a worker that
// has seen the flag guarantees a count of at least 1.
void serve_request() {
    g_service_calls.fetch_add(1);
    g_served = true;
}

// Has no time limit of its own: if the service never ran it would loop on, and the limit on the
// join is what lets the test report a failure.
DWORD wait_for_service(void* parameter) {
    while (!g_served.load()) pf::Sleep(1);
    return 7;
}

TEST(ThreadWaitService, JoinKeepsServingTheWaitingThread) {
    // The globals keep their values between repeated runs, and a flag left true would let the
    // worker finish without being served.
    g_served = false;
    g_service_calls = 0;
    pf::set_wait_service(serve_request);
    HANDLE thread = pf::CreateThread(nullptr, 0, wait_for_service, nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(pf::WaitForSingleObject(thread, 5000), pf::WAIT_OBJECT_0);
    EXPECT_GE(g_service_calls.load(), 1);

    // A timed wait on an event that never comes is served throughout and still times out.
    HANDLE event = pf::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    g_service_calls = 0;
    EXPECT_EQ(pf::WaitForSingleObject(event, 30), pf::WAIT_TIMEOUT);
    // One call could come from entering the wait; two or more within the 30 ms show that serving
    // goes on during it.
    EXPECT_GE(g_service_calls.load(), 2);

    // With the hook cleared, the wait below must time out without a single call.
    pf::set_wait_service(nullptr);
    g_service_calls = 0;
    EXPECT_EQ(pf::WaitForSingleObject(event, 5), pf::WAIT_TIMEOUT);
    EXPECT_EQ(g_service_calls.load(), 0);
    pf::CloseHandle(event);
    pf::CloseHandle(thread);
}

TEST(ThreadEvent, ManualAndAutoResetStates) {
    struct Case { pf::BOOL manual; pf::BOOL initial; DWORD first; DWORD second; };
    const Case cases[] = {
        {TRUE, TRUE, pf::WAIT_OBJECT_0, pf::WAIT_OBJECT_0},   // manual stays signalled
        {FALSE, TRUE, pf::WAIT_OBJECT_0, pf::WAIT_TIMEOUT},   // auto lets one wait through
        {TRUE, FALSE, pf::WAIT_TIMEOUT, pf::WAIT_TIMEOUT},
        {FALSE, FALSE, pf::WAIT_TIMEOUT, pf::WAIT_TIMEOUT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "manual " << c.manual << " initial " << c.initial);
        HANDLE event = pf::CreateEventA(nullptr, c.manual, c.initial, nullptr);
        ASSERT_NE(event, nullptr);
        // The first wait only polls and the second allows 5 ms. For an auto-reset event that
        // starts signalled, the first takes the signal and the second times out.
        EXPECT_EQ(pf::WaitForSingleObject(event, 0), c.first);
        EXPECT_EQ(pf::WaitForSingleObject(event, 5), c.second);
        EXPECT_TRUE(pf::SetEvent(event));
        EXPECT_TRUE(pf::ResetEvent(event));
        // No wait came between the set and the reset, so both kinds of event must be back to
        // unsignalled.
        EXPECT_EQ(pf::WaitForSingleObject(event, 0), pf::WAIT_TIMEOUT);
        pf::CloseHandle(event);
    }
    // probe_proc would dereference its null parameter, so this thread must never be resumed.
    HANDLE thread = pf::CreateThread(nullptr, 0, probe_proc, nullptr, pf::CREATE_SUSPENDED, nullptr);
    EXPECT_FALSE(pf::SetEvent(thread));
    pf::CloseHandle(thread);
}

// Hands the wait's result back as the exit code. The 300 ms limit lets the thread that gets no
// signal end too, so the infinite joins in the test return.
DWORD wait_auto_event(void* parameter) {
    return pf::WaitForSingleObject(static_cast<HANDLE>(parameter), 300);
}

TEST(ThreadEvent, SetWakesWaitersAutoResetWakesOne) {
    HANDLE event = pf::CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE a = pf::CreateThread(nullptr, 0, wait_auto_event, event, 0, nullptr);
    HANDLE b = pf::CreateThread(nullptr, 0, wait_auto_event, event, 0, nullptr);
    pf::Sleep(20);
    pf::SetEvent(event);
    pf::WaitForSingleObject(a, pf::INFINITE);
    pf::WaitForSingleObject(b, pf::INFINITE);
    DWORD code_a = 0, code_b = 0;
    pf::GetExitCodeThread(a, &code_a);
    pf::GetExitCodeThread(b, &code_b);
    // Which thread wins is not fixed, so the results are counted: one success and one timeout, in
    // either order.
    EXPECT_EQ((code_a == pf::WAIT_OBJECT_0) + (code_b == pf::WAIT_OBJECT_0), 1);
    EXPECT_EQ((code_a == pf::WAIT_TIMEOUT) + (code_b == pf::WAIT_TIMEOUT), 1);

    HANDLE manual = pf::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // The handles must be closed before a and b are reused, because the loop at the end sees only
    // the second pair.
    pf::CloseHandle(a);
    pf::CloseHandle(b);
    a = pf::CreateThread(nullptr, 0, wait_auto_event, manual, 0, nullptr);
    b = pf::CreateThread(nullptr, 0, wait_auto_event, manual, 0, nullptr);
    // No sleep is needed first: the event stays set, so a thread that reaches its wait late still
    // gets through.
    pf::SetEvent(manual);
    pf::WaitForSingleObject(a, pf::INFINITE);
    pf::WaitForSingleObject(b, pf::INFINITE);
    pf::GetExitCodeThread(a, &code_a);
    pf::GetExitCodeThread(b, &code_b);
    EXPECT_EQ(code_a, pf::WAIT_OBJECT_0);
    EXPECT_EQ(code_b, pf::WAIT_OBJECT_0);
    for (HANDLE h : {a, b, event, manual}) pf::CloseHandle(h);
}

struct WaitAny {
    HANDLE events[3];
    std::atomic<DWORD> result{0};
};

// The index goes back through the struct, so the test has to join this thread before it reads
// result or lets the struct go.
DWORD wait_any(void* parameter) {
    auto* w = static_cast<WaitAny*>(parameter);
    w->result = pf::WaitForMultipleObjects(3, w->events, FALSE, 2000);
    return 0;
}

TEST(ThreadEvent, WaitForAnyTakesTheLowestSignalledEvent) {
    WaitAny w;
    w.events[0] = pf::CreateEventA(nullptr, FALSE, FALSE, nullptr);
    w.events[1] = pf::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    w.events[2] = pf::CreateEventA(nullptr, FALSE, FALSE, nullptr);
    EXPECT_EQ(pf::WaitForMultipleObjects(3, w.events, FALSE, 5), pf::WAIT_TIMEOUT);
    // Two signalled: the lower index is taken and, being auto-reset, consumed.
    pf::SetEvent(w.events[2]);
    // Event 2 was set first, so getting index 0 below shows that position decides and not the
    // order of setting. Event 2 keeps its signal and is returned by the next call, after which
    // nothing is left.
    pf::SetEvent(w.events[0]);
    EXPECT_EQ(pf::WaitForMultipleObjects(3, w.events, FALSE, 0), pf::WAIT_OBJECT_0);
    EXPECT_EQ(pf::WaitForMultipleObjects(3, w.events, FALSE, 0), pf::WAIT_OBJECT_0 + 2);
    EXPECT_EQ(pf::WaitForMultipleObjects(3, w.events, FALSE, 0), pf::WAIT_TIMEOUT);
    // A manual-reset event stays signalled.
    pf::SetEvent(w.events[1]);
    EXPECT_EQ(pf::WaitForMultipleObjects(3, w.events, FALSE, 0), pf::WAIT_OBJECT_0 + 1);
    EXPECT_EQ(pf::WaitForMultipleObjects(3, w.events, FALSE, 0), pf::WAIT_OBJECT_0 + 1);
    pf::ResetEvent(w.events[1]);
    // A set from another thread wakes a blocked wait.
    HANDLE thread = pf::CreateThread(nullptr, 0, wait_any, &w, 0, nullptr);
    // Gives the thread time to block, so that the set has to wake a wait already under way.
    pf::Sleep(20);
    pf::SetEvent(w.events[2]);
    pf::WaitForSingleObject(thread, pf::INFINITE);
    EXPECT_EQ(w.result, pf::WAIT_OBJECT_0 + 2);
    // Wait-all, a handle that is not an event and a count of 0 fail.
    EXPECT_EQ(pf::WaitForMultipleObjects(3, w.events, TRUE, 0), pf::WAIT_FAILED);
    // Event 0 is valid and unsignalled, so the thread handle beside it is what makes the call
    // fail.
    const HANDLE mixed[2] = {w.events[0], thread};
    EXPECT_EQ(pf::WaitForMultipleObjects(2, mixed, FALSE, 0), pf::WAIT_FAILED);
    EXPECT_EQ(pf::WaitForMultipleObjects(0, w.events, FALSE, 0), pf::WAIT_FAILED);
    for (HANDLE h : {w.events[0], w.events[1], w.events[2], thread}) pf::CloseHandle(h);
}

struct Shared {
    pf::CRITICAL_SECTION section;
    long plain = 0;  // guarded by the section
    // Changed outside the section by atomic adds; volatile alone would not keep additions from
    // several threads from being lost.
    pf::LONG volatile counter = 0;
};

// Each enter needs its own leave. With one leave too few the section would stay owned, and the
// other threads would block for good.
DWORD hammer(void* parameter) {
    auto* shared = static_cast<Shared*>(parameter);
    for (int i = 0; i < 10000; ++i) {
        pf::EnterCriticalSection(&shared->section);
        pf::EnterCriticalSection(&shared->section);  // recursive, as on Windows
        ++shared->plain;
        pf::LeaveCriticalSection(&shared->section);
        pf::LeaveCriticalSection(&shared->section);
        // Done after the section is fully left, so nothing but the atomic add protects the
        // counter.
        pf::InterlockedExchangeAdd(&shared->counter, 2);
    }
    return 0;
}

TEST(ThreadSync, CriticalSectionIsRecursiveAndAddIsAtomic) {
    Shared shared;
    pf::InitializeCriticalSection(&shared.section);
    std::vector<HANDLE> threads;
    for (int i = 0; i < 4; ++i) threads.push_back(pf::CreateThread(nullptr, 0, hammer, &shared, 0, nullptr));
    for (HANDLE h : threads) {
        EXPECT_EQ(pf::WaitForSingleObject(h, pf::INFINITE), pf::WAIT_OBJECT_0);
        pf::CloseHandle(h);
    }
    // 4 threads times 10000 rounds give 40000 for steps of 1 and 80000 for steps of 2; a lost
    // update would leave a smaller total.
    EXPECT_EQ(shared.plain, 40000);
    EXPECT_EQ(shared.counter, 80000);
    // Only valid once all threads are joined, since none may still hold or want the section.
    pf::DeleteCriticalSection(&shared.section);

    pf::LONG volatile edge = 0x7FFFFFFF;
    // The return value is the one before the addition, so the wrapped result shows only in the
    // variable itself.
    EXPECT_EQ(pf::InterlockedExchangeAdd(&edge, 1), 0x7FFFFFFF);
    EXPECT_EQ(edge, static_cast<pf::LONG>(0x80000000u));  // wraps
}

}  // namespace
