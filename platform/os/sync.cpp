#include "platform/os/sync.h"

#include <atomic>

namespace pf {

// The mutex is built and destroyed with the structure itself; these calls exist for the engine's shape.
void InitializeCriticalSection(CRITICAL_SECTION* section) {}
void DeleteCriticalSection(CRITICAL_SECTION* section) {}

void EnterCriticalSection(CRITICAL_SECTION* section) { section->mutex.lock(); }
void LeaveCriticalSection(CRITICAL_SECTION* section) { section->mutex.unlock(); }

LONG InterlockedExchangeAdd(LONG volatile* target, LONG value) {
    // Wraps on overflow, as the processor's add does.
    return std::atomic_ref<LONG>(*const_cast<LONG*>(target)).fetch_add(value, std::memory_order_seq_cst);
}

}  // namespace pf
