#pragma once
// Display settings as the engine asks for them. The desktop mode is never changed: full screen is
// the window layer's desktop full screen with the picture scaled, so a mode change only records
// the mode asked for. The mode list always holds 640 x 480 at 32 bits.
#include "platform/types.h"

namespace pf {

inline constexpr DWORD DM_BITSPERPEL = 0x00040000;
inline constexpr DWORD DM_PELSWIDTH = 0x00080000;
inline constexpr DWORD DM_PELSHEIGHT = 0x00100000;
inline constexpr DWORD DM_DISPLAYFREQUENCY = 0x00400000;
inline constexpr DWORD CDS_FULLSCREEN = 0x4;
inline constexpr LONG DISP_CHANGE_SUCCESSFUL = 0;
inline constexpr LONG DISP_CHANGE_FAILED = -1;

struct DEVMODEA {
    char dmDeviceName[32];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    WORD dmSize;
    WORD dmDriverExtra;
    DWORD dmFields;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmDisplayFlags;
    DWORD dmDisplayFrequency;
};

// Mode `index` of the display (the adapter's modes, each at 32 bits); FALSE past the last.
BOOL EnumDisplaySettingsA(const char* device, DWORD index, DEVMODEA* mode);
// Records the mode (null: back to the desktop); DISP_CHANGE_SUCCESSFUL unless a test made it fail.
LONG ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags);

namespace display {
// Test hook: the next `count` mode changes fail.
void fail_mode_changes(int count);
// The mode last set by ChangeDisplaySettingsA with CDS_FULLSCREEN, or a zero mode after a restore.
DEVMODEA current_mode();
}  // namespace display

}  // namespace pf
