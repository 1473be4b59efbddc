/*
 * Builds the templates of the debug tool's four windows and stores them by name in the caller's
 * map. A shared helper sets caption, size and style, and each builder then adds its own controls.
 * The lists start empty, as a template holds only layout.
 */
#include "resources/debug_dialogs.h"

#include "platform/ui/commctrl.h"
#include "platform/ui/dialog.h"
#include "platform/ui/list_view.h"
#include "platform/window/window.h"

namespace {

using pf::ui::ControlKind;

constexpr pf::DWORD kToolStyle = pf::WS_POPUP | pf::WS_CAPTION | pf::WS_SYSMENU;
constexpr pf::DWORD kListStyle = pf::LVS_REPORT | pf::LVS_SINGLESEL | pf::LVS_SHOWSELALWAYS | pf::WS_BORDER;

pf::ui::DialogTemplate tool(const char* caption, int w, int h) {
    pf::ui::DialogTemplate d;
    d.caption = caption;
    d.w = w;
    d.h = h;
    d.style = kToolStyle;
    return d;
}

pf::ui::DialogTemplate main_window() {
    // Four rows 14 units apart: the last starts at 48 and is 12 high, which leaves 6 below it in a
    // height of 66.
    pf::ui::DialogTemplate d = tool("デバッグツール", 120, 66);
    constexpr pf::DWORD check = pf::ui::BS_AUTOCHECKBOX | pf::ui::WS_TABSTOP;
    d.controls = {
        {1198, ControlKind::CheckBox, "フラグ", 8, 6, 104, 12, check, ""},
        {1154, ControlKind::CheckBox, "変数", 8, 20, 104, 12, check, ""},
        {1199, ControlKind::CheckBox, "メッセージ", 8, 34, 104, 12, check, ""},
        {1162, ControlKind::CheckBox, "最新行を表示", 8, 48, 104, 12, check, ""},
    };
    return d;
}

pf::ui::DialogTemplate list_window(const char* caption, int id) {
    pf::ui::DialogTemplate d = tool(caption, 130, 200);
    // The list fills the window inside a 4 unit margin: 4 + 122 + 4 = 130 wide and 4 + 192 + 4 =
    // 200 high.
    d.controls = {{id, ControlKind::ListView, "", 4, 4, 122, 192, kListStyle, ""}};
    return d;
}

pf::ui::DialogTemplate log_window() {
    pf::ui::DialogTemplate d = tool("メッセージ", 260, 160);
    d.controls = {{1196, ControlKind::ListBox, "", 4, 4, 252, 152, pf::WS_BORDER | pf::WS_VSCROLL, ""}};
    return d;
}

}  // namespace

void add_debug_dialogs(std::map<std::string, pf::ui::DialogTemplate>& dialogs) {
    dialogs["DLG_TALK_MAIN"] = main_window();
    dialogs["DLG_TALKBIT"] = list_window("フラグ", 1195);
    dialogs["DLG_TALKVAR"] = list_window("変数", 1200);
    dialogs["DLG_PROGMES"] = log_window();
}
