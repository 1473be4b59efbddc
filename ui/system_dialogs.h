#pragma once
// The system-settings dialog "DLG_TRKMAINCFG" (engine-level entries of the configuration table,
// set at once on the first-run path or kept pending for the next start) and the read-only
// system-information dialog "DLG_TRKSYSTEM". Modal, UI thread.
#include "core/types.h"
#include "platform/ui/dialog.h"

extern u8 g_main_config_immediate;
extern u8 g_main_config_result;

void open_main_config_dialog(u8 immediate);
pf::INT_PTR main_config_dialog_proc(pf::HWND dialog, pf::UINT message, pf::WPARAM wParam, pf::LPARAM lParam);
void open_system_info_dialog();
pf::INT_PTR system_info_dialog_proc(pf::HWND dialog, pf::UINT message, pf::WPARAM wParam, pf::LPARAM lParam);
