#pragma once
// The program's resources: menu 101, the dialog templates, the string table, icon 163 and
// bitmap 204 (our own pictures, drawn in code).
#include "platform/window/resources.h"

inline constexpr int IDR_MAIN_MENU = 101;
inline constexpr int IDI_MAIN_ICON = 163;
inline constexpr int IDB_INIT_PICTURE = 204;
inline constexpr int IDB_NO_PREVIEW = 212;

// Progress dialog DLG_TRKINIT.
inline constexpr int IDC_INIT_PICTURE = 1239;
inline constexpr int IDC_INIT_TEXT = 1064;
inline constexpr int IDC_INIT_PROGRESS = 1246;

// The program's resource module; registered with the window layer when the engine starts.
const pf::ResourceModule& trk_resources();
