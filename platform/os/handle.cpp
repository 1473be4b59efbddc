/*
 * Keeps a last-error code per thread and passes CloseHandle and WaitForSingleObject on to the
 * object's virtual destructor and Wait, once null and INVALID_HANDLE_VALUE have been turned away.
 */
#include "platform/os/handle.h"

namespace pf {

namespace {
thread_local DWORD t_last_error = ERROR_SUCCESS;
}

DWORD GetLastError() { return t_last_error; }
void SetLastError(DWORD error) { t_last_error = error; }

BOOL CloseHandle(HANDLE handle) {
    if (!is_valid_handle(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    delete handle;
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    if (!is_valid_handle(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return handle->Wait(milliseconds);
}

}  // namespace pf
