#pragma once
// The debug tool's windows "DLG_TALK_MAIN", "DLG_TALKBIT", "DLG_TALKVAR" and "DLG_PROGMES".
#include <map>
#include <string>

#include "platform/ui/dialog_template.h"

void add_debug_dialogs(std::map<std::string, pf::ui::DialogTemplate>& dialogs);
