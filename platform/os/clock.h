#pragma once
// The multimedia clock and Sleep. Tests install a ManualClock: timeGetTime then reads it and Sleep
// advances it, so that loops which wait on the clock make progress without real time passing.
#include "platform/types.h"

namespace pf {

// Milliseconds of the monotonic clock since the process started; wraps at 2^32.
DWORD timeGetTime();
// Sleeps for the given milliseconds; 0 yields the rest of the time slice.
void Sleep(DWORD milliseconds);

namespace clock {

// A test's manual clock is installed: waits should pass through Sleep so that it advances.
bool is_manual();

class ManualClock {
public:
    explicit ManualClock(DWORD start = 0);
    ~ManualClock();
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    void Set(DWORD now);
    void Advance(DWORD milliseconds);
    DWORD Now() const;
};

}  // namespace clock
}  // namespace pf
