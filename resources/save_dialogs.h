#pragma once
// The save/load dialog "IDD_TRKSL_NEW_DLG" and the comment dialog "IDD_COMMENT_DLG".
#include <map>
#include <string>

#include "platform/ui/dialog_template.h"
#include "platform/window/resources.h"

void add_save_dialogs(std::map<std::string, pf::ui::DialogTemplate>& dialogs);
// Bitmap 212: the earlier save dialog's preview of a row without a picture.
pf::Image draw_no_preview_picture();
