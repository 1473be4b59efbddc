#pragma once
// Critical sections (recursive, as on Windows) and the interlocked add.
#include <mutex>

#include "platform/types.h"

namespace pf {

struct CRITICAL_SECTION {
    std::recursive_mutex mutex;
};

void InitializeCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);

// Adds `value` to `*target` atomically and returns the old value.
LONG InterlockedExchangeAdd(LONG volatile* target, LONG value);

}  // namespace pf
