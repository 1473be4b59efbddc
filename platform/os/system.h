#pragma once
// Local time, the version answer and the current directory, shaped like their Windows calls.
#include <string>

#include "platform/types.h"

namespace pf {

inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
};

// The wall-clock time in the local time zone; wDayOfWeek 0 is Sunday.
void GetLocalTime(SYSTEMTIME* time);

// Always answers 5.1 (the system the engine treats as its best case). The caller sets
// dwOSVersionInfoSize to sizeof(OSVERSIONINFOA); any other size fails.
BOOL GetVersionExA(OSVERSIONINFOA* info);

// What this machine really is, for people to read: "Linux <kernel release> <machine>, <n> CPUs,
// <memory> MB". The engine's own version question stays GetVersionExA.
std::string host_system_description();
// The display and the sound output as SDL reports them ("dummy: ..."); empty while SDL's video or
// audio is not started.
std::string host_display_description();
std::string host_audio_description();

// Writes the current directory (GBK bytes, as the engine's paths are) and returns its length. When
// the buffer is missing or too short, nothing is written and the size needed, with the terminating
// zero, is returned. 0 on failure.
DWORD GetCurrentDirectoryA(DWORD buffer_size, char* buffer);

}  // namespace pf
