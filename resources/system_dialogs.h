/*
 * Gives the controls of both dialogs the numbers by which they are addressed, and declares the
 * function that adds the two templates to a map.
 */
#pragma once
// The system-settings dialog "DLG_TRKMAINCFG" and the system-information dialog "DLG_TRKSYSTEM".
#include <map>
#include <string>

#include "platform/ui/dialog_template.h"

// The numbers follow no order, so look one up here instead of counting on from a neighbour; no
// value is used twice across the two dialogs.
inline constexpr int IDC_MAINCFG_DEVTYPE = 1075;
inline constexpr int IDC_MAINCFG_VPROC = 1079;
inline constexpr int IDC_MAINCFG_TEXFORMAT = 1184;
inline constexpr int IDC_MAINCFG_SAMPLE = 1077;
inline constexpr int IDC_MAINCFG_STREAM = 1089;
inline constexpr int IDC_MAINCFG_AUTO = 1083;
inline constexpr int IDC_MAINCFG_STENCIL = 1088;  // not in the dialog
inline constexpr int IDC_MAINCFG_VERTEXVR = 1156;
inline constexpr int IDC_MAINCFG_VSYNC = 1150;
inline constexpr int IDC_MAINCFG_SOUND = 1076;
inline constexpr int IDC_MAINCFG_FRON = 1087;
inline constexpr int IDC_MAINCFG_DSHOW = 1128;
inline constexpr int IDC_MAINCFG_MCI = 1134;
inline constexpr int IDC_MAINCFG_APPLY = 1078;
inline constexpr int IDC_MAINCFG_CANCEL = 1234;

inline constexpr int IDC_SYSINFO_VERSION = 1003;
inline constexpr int IDC_SYSINFO_ICON = 1240;
inline constexpr int IDC_SYSINFO_OS = 1090;
inline constexpr int IDC_SYSINFO_DEVTYPE = 1091;
inline constexpr int IDC_SYSINFO_VPROC = 1092;
inline constexpr int IDC_SYSINFO_SAMPLE = 1093;
inline constexpr int IDC_SYSINFO_STREAM = 1094;

// Entries under other names stay as they are.
void add_system_dialogs(std::map<std::string, pf::ui::DialogTemplate>& dialogs);
