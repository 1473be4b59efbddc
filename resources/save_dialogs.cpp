/*
 * Describes the save/load dialog, its earlier form and the comment prompt, and draws the
 * placeholder for a save without a picture. Each builder returns a finished template, and one
 * function files them under their names. The templates hold positions, styles and fixed texts
 * only; save rows, previews and dates have to be put in once a dialog exists.
 */
#include "resources/save_dialogs.h"

#include <cstdlib>

#include "platform/ui/commctrl.h"
#include "platform/ui/list_view.h"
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
    // No control here covers the area between the group box, which ends at 32, and the buttons at
    // 252.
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
    // There is no cancel button, and OK is the default one. ES_AUTOHSCROLL lets the comment run on
    // past the visible width of the field.
    d.controls = {
        {1022, ControlKind::Edit, "", 7, 7, 141, 13, pf::WS_BORDER | pf::ES_AUTOHSCROLL | pf::ui::WS_TABSTOP, ""},
        {pf::IDOK, ControlKind::Button, "OK", 98, 24, 50, 14, pf::ui::BS_DEFPUSHBUTTON | pf::ui::WS_TABSTOP, ""},
    };
    return d;
}

// The earlier dialog: three report lists left, the selection's preview, text and date right.
pf::ui::DialogTemplate old_save_load_dialog() {
    pf::ui::DialogTemplate d;
    d.caption = "存档读取";
    d.w = 271;
    d.h = 223;
    d.style = kDialogStyle;
    // Of the three templates only this one sets a font; the others keep the template's default.
    d.font = "ＭＳ Ｐゴシック";
    constexpr pf::DWORD list = pf::LVS_REPORT | pf::LVS_SINGLESEL | pf::LVS_SHOWSELALWAYS | pf::LVS_OWNERDRAWFIXED |
                               pf::WS_BORDER | pf::ui::WS_TABSTOP;
    // The normal list 1066 and the quick list 1270 share one rectangle, as do their headings, so
    // only one pair can be visible at a time. The quick pair and the three small buttons at the
    // lower left carry the extra flag that starts them hidden.
    d.controls = {
        {0, ControlKind::Static, "存档数据", 7, 5, 80, 9, 0, ""},
        {1066, ControlKind::ListView, "", 7, 15, 160, 128, list, ""},
        {1275, ControlKind::Static, "快速存档数据", 7, 5, 80, 9, 0, "", true},
        {1270, ControlKind::ListView, "", 7, 15, 160, 128, list, "", true},
        {0, ControlKind::Static, "最新存档", 7, 148, 80, 9, 0, ""},
        {1144, ControlKind::ListView, "", 7, 158, 160, 36, list, ""},
        {0, ControlKind::Static, "预览", 174, 5, 60, 9, 0, ""},
        {1272, ControlKind::Picture, "", 174, 15, 90, 70, pf::ui::SS_BITMAP | pf::ui::SS_CENTERIMAGE | pf::WS_BORDER, ""},
        {0, ControlKind::GroupBox, "保存信息", 174, 90, 90, 104, 0, ""},
        {1271, ControlKind::Static, "", 179, 101, 80, 66, 0, ""},
        {1274, ControlKind::Static, "", 179, 170, 80, 20, 0, ""},
        {1192, ControlKind::Button, "读取", 7, 201, 40, 15, 0, "", true},
        {1278, ControlKind::Button, "快速保存", 50, 201, 40, 15, 0, "", true},
        {1279, ControlKind::Button, "快速读取", 93, 201, 40, 15, 0, "", true},
        {pf::IDOK, ControlKind::Button, "保存", 160, 201, 50, 15, pf::ui::BS_DEFPUSHBUTTON | pf::ui::WS_TABSTOP, ""},
        {pf::IDCANCEL, ControlKind::Button, "取消", 214, 201, 50, 15, pf::ui::WS_TABSTOP, ""},
    };
    return d;
}

}  // namespace

pf::Image draw_no_preview_picture() {
    // A grey field with a darker frame and cross: no picture for this row.
    pf::Image im;
    im.width = 80;
    im.height = 60;
    // Filling the whole buffer with opaque grey first means that only the frame and the cross need
    // to be written below.
    im.pixels.assign(80 * 60, 0xFFB4B4B4u);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x) {
            const bool frame = x == 0 || y == 0 || x == 79 || y == 59;
            // The diagonals of an 80 by 60 field satisfy x * 60 = y * 80, so integers are enough.
            // The tolerance of 80 makes each line about three pixels wide: in row 15 the first one
            // covers x = 19 to 21. Replacing x by 79 - x mirrors it.
            const bool cross = std::abs(x * 60 - y * 80) < 80 || std::abs((79 - x) * 60 - y * 80) < 80;
            if (frame || cross) im.pixels[std::size_t(y * 80 + x)] = 0xFF808080u;
        }
    return im;
}

void add_save_dialogs(std::map<std::string, pf::ui::DialogTemplate>& dialogs) {
    // These names are the keys by which the resource module finds a template, so code that opens a
    // dialog must use the same spelling.
    dialogs["IDD_TRKSL_NEW_DLG"] = save_load_dialog();
    dialogs["IDD_COMMENT_DLG"] = comment_dialog();
    dialogs["IDD_TRKSL_DLG"] = old_save_load_dialog();
}
