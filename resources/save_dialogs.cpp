#include "resources/save_dialogs.h"

#include "platform/ui/commctrl.h"
#include "platform/ui/dialog.h"
#include "platform/window/message_box.h"
#include "platform/window/window.h"

namespace {

using pf::ui::ControlKind;

constexpr pf::DWORD kDialogStyle = pf::WS_POPUP | pf::WS_CAPTION | pf::WS_SYSMENU | pf::ui::DS_MODALFRAME;

pf::ui::DialogTemplate save_load_dialog() {
    pf::ui::DialogTemplate d;
    d.caption = "存档读取";
    d.w = 299;
    d.h = 274;
    d.style = kDialogStyle;
    d.controls = {
        {0, ControlKind::GroupBox, "列表选择", 8, 4, 283, 28, 0, ""},
        {1128, ControlKind::Radio, "通常存档列表", 24, 15, 100, 12, pf::ui::BS_AUTORADIOBUTTON | pf::ui::WS_GROUP | pf::ui::WS_TABSTOP, ""},
        {1134, ControlKind::Radio, "快速保存列表", 150, 15, 100, 12, pf::ui::BS_AUTORADIOBUTTON, ""},
        {1192, ControlKind::Button, "回到读取画面", 120, 252, 84, 16, pf::ui::WS_TABSTOP, ""},
        {pf::IDOK, ControlKind::Button, "OK", 208, 252, 40, 16, pf::ui::BS_DEFPUSHBUTTON | pf::ui::WS_TABSTOP, ""},
        {pf::IDCANCEL, ControlKind::Button, "取消", 252, 252, 40, 16, pf::ui::WS_TABSTOP, ""},
    };
    return d;
}

pf::ui::DialogTemplate comment_dialog() {
    pf::ui::DialogTemplate d;
    d.caption = "输入注释";
    d.w = 155;
    d.h = 43;
    d.style = kDialogStyle;
    d.controls = {
        {1022, ControlKind::Edit, "", 7, 7, 141, 13, pf::WS_BORDER | pf::ES_AUTOHSCROLL | pf::ui::WS_TABSTOP, ""},
        {pf::IDOK, ControlKind::Button, "OK", 98, 24, 50, 14, pf::ui::BS_DEFPUSHBUTTON | pf::ui::WS_TABSTOP, ""},
    };
    return d;
}

}  // namespace

void add_save_dialogs(std::map<std::string, pf::ui::DialogTemplate>& dialogs) {
    dialogs["IDD_TRKSL_NEW_DLG"] = save_load_dialog();
    dialogs["IDD_COMMENT_DLG"] = comment_dialog();
}
