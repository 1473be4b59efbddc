#pragma once
// Kernel handles: files, threads, events, mutexes and the like are objects behind one HANDLE type,
// so that CloseHandle and WaitForSingleObject work on any of them as the engine expects.
#include "platform/types.h"

namespace pf {

inline constexpr DWORD INFINITE = 0xFFFFFFFFu;
inline constexpr DWORD WAIT_OBJECT_0 = 0;
inline constexpr DWORD WAIT_ABANDONED = 0x80;
inline constexpr DWORD WAIT_TIMEOUT = 258;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;

class KernelObject {
public:
    virtual ~KernelObject() = default;
    // Waits until the object is signalled; objects that cannot be waited on fail at once.
    virtual DWORD Wait(DWORD milliseconds) { return WAIT_FAILED; }
};

using HANDLE = KernelObject*;
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(~std::uintptr_t(0));

inline bool is_valid_handle(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

// Destroys the object behind the handle. A null or invalid handle fails with ERROR_INVALID_HANDLE.
BOOL CloseHandle(HANDLE handle);
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

}  // namespace pf
