#pragma once
// The save/load dialog "IDD_TRKSL_NEW_DLG" and the comment dialog "IDD_COMMENT_DLG".
#include <map>
#include <string>

#include "platform/ui/dialog_template.h"

void add_save_dialogs(std::map<std::string, pf::ui::DialogTemplate>& dialogs);
