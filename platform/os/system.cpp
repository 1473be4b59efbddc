/*
 * Answers Windows-shaped questions about time, version and current directory from POSIX calls and
 * fixed values, and describes the real host for people to read. The functions here keep no state
 * between calls. The two calls that can report failure set the last error before returning, while
 * a description goes without a part the system cannot supply.
 */
#include <SDL.h>
#include "platform/os/system.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/os/path.h"

namespace pf {

void GetLocalTime(SYSTEMTIME* time) {
    if (time == nullptr) return;
    timespec now{};
    // One clock reading supplies both the seconds and the milliseconds, so the two cannot straddle
    // a second boundary.
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    // tm_year counts from 1900 and tm_mon from 0: March 2024 arrives as 124 and 2, and leaves as
    // 2024 and 3.
    time->wYear = static_cast<WORD>(local.tm_year + 1900);
    time->wMonth = static_cast<WORD>(local.tm_mon + 1);
    time->wDayOfWeek = static_cast<WORD>(local.tm_wday);
    time->wDay = static_cast<WORD>(local.tm_mday);
    time->wHour = static_cast<WORD>(local.tm_hour);
    time->wMinute = static_cast<WORD>(local.tm_min);
    // A leap second reads as the 59th, as Windows never shows 60.
    time->wSecond = static_cast<WORD>(local.tm_sec > 59 ? 59 : local.tm_sec);
    time->wMilliseconds = static_cast<WORD>(now.tv_nsec / 1000000);
}

std::string host_system_description() {
    utsname u{};
    std::string text = ::uname(&u) == 0 ? std::string(u.sysname) + " " + u.release + " " + u.machine : "Linux";
    const long cpus = ::sysconf(_SC_NPROCESSORS_ONLN);
    const long pages = ::sysconf(_SC_PHYS_PAGES), page = ::sysconf(_SC_PAGE_SIZE);
    if (cpus > 0) text += ", " + std::to_string(cpus) + " CPUs";
    // Widened before multiplying so that the product also fits where long has 32 bits: 4194304
    // pages of 4096 bytes come to 16384 MB.
    if (pages > 0 && page > 0) text += ", " + std::to_string((static_cast<long long>(pages) * page) >> 20) + " MB";
    return text;
}

std::string host_display_description() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver) return "";
    std::string text = driver;
    if (const char* name = SDL_GetDisplayName(0)) text += std::string(": ") + name;
    SDL_DisplayMode mode{};
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0)
        text += " " + std::to_string(mode.w) + "x" + std::to_string(mode.h);
    return text;
}

std::string host_audio_description() {
    const char* driver = SDL_GetCurrentAudioDriver();
    if (!driver) return "";
    std::string text = driver;
    if (SDL_GetNumAudioDevices(0) > 0)
        if (const char* name = SDL_GetAudioDeviceName(0, 0)) text += std::string(": ") + name;
    return text;
}

BOOL GetVersionExA(OSVERSIONINFOA* info) {
    if (info == nullptr || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    info->dwMajorVersion = 5;
    info->dwMinorVersion = 1;
    info->dwBuildNumber = 2600;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    std::memset(info->szCSDVersion, 0, sizeof(info->szCSDVersion));
    return TRUE;
}

DWORD GetCurrentDirectoryA(DWORD buffer_size, char* buffer) {
    const std::string native = fs::current_host_directory();
    if (native.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    // The engine's path bytes are GBK; a name GBK cannot spell is handed on as it stands, and the
    // path layer knows it again (fs::native_path).
    const std::string gbk = fs::engine_spelling(native);
    const DWORD length = static_cast<DWORD>(gbk.size());
    // The terminating zero needs its own byte, hence <=: for a 5-byte path a buffer of 5 gets 6
    // back and stays untouched, while a buffer of 6 is filled and 5 returned.
    if (buffer == nullptr || buffer_size <= length) return length + 1;
    std::memcpy(buffer, gbk.c_str(), gbk.size() + 1);
    return length;
}

}  // namespace pf
