/*
 * Builds two dialog templates in code, a settings form and a read-only information panel, and
 * stores them by name in a map the caller owns. Small helpers fill the positional fields of a
 * ControlTemplate (id, kind, text, x, y, width, height, style and a last string left empty), and
 * each builder lists its controls in one brace list. Nothing is shown or read here.
 */
#include "resources/system_dialogs.h"

#include "platform/ui/commctrl.h"
#include "platform/ui/dialog.h"
#include "platform/window/message_box.h"
#include "platform/window/window.h"

namespace {

using pf::ui::ControlKind;
using pf::ui::ControlTemplate;

constexpr pf::DWORD kDialogStyle = pf::WS_POPUP | pf::WS_CAPTION | pf::WS_SYSMENU | pf::ui::DS_MODALFRAME;
constexpr pf::DWORD kTab = pf::ui::WS_TABSTOP;

// Plain captions keep the default id 0; a text that code must address later is given its own id.
ControlTemplate text(const char* t, int x, int y, int w, int h = 10, int id = 0) {
    return {id, ControlKind::Static, t, x, y, w, h, 0, ""};
}
ControlTemplate group(const char* t, int x, int y, int w, int h) { return {0, ControlKind::GroupBox, t, x, y, w, h, 0, ""}; }
// The height of a drop-down combo box includes its opened list, so 60 is room for the list and not
// the height of the closed box.
ControlTemplate combo(int id, int x, int y, int w) {
    return {id, ControlKind::ComboBox, "", x, y, w, 60, pf::CBS_DROPDOWNLIST | kTab, ""};
}
ControlTemplate box(int id, const char* t, int x, int y, int w) {
    return {id, ControlKind::CheckBox, t, x, y, w, 10, pf::ui::BS_AUTOCHECKBOX | kTab, ""};
}

pf::ui::DialogTemplate main_config_dialog() {
    pf::ui::DialogTemplate d;
    d.caption = "系统详细设定";
    d.w = 242;
    d.h = 287;
    d.style = kDialogStyle;
    // The frames stack with a gap of 4: Direct3D ends at 30 + 108 = 138, DirectSound runs from 142
    // to 218 and Movie starts at 222, so a taller frame means moving everything below it. WS_GROUP
    // on the first radio button opens the group in which choosing one button clears the other;
    // arrow keys reach the second, which has no tab stop.
    d.controls = {
        text("※注意", 8, 6, 40),
        text("改变这里的设定，可能造成很大的影响", 48, 6, 186),
        text("游戏无法正常运行时请变更这里的设定。", 48, 17, 186),
        group("Direct3D", 6, 30, 230, 108),
        box(IDC_MAINCFG_AUTO, "自动检查可以使用的设备", 14, 42, 200),
        text("Direct3D处理能力", 14, 57, 80),
        combo(IDC_MAINCFG_DEVTYPE, 100, 55, 128),
        text("顶点处理方法", 14, 73, 80),
        combo(IDC_MAINCFG_VPROC, 100, 71, 128),
        text("图像的显示颜色", 14, 89, 80),
        combo(IDC_MAINCFG_TEXFORMAT, 100, 87, 128),
        box(IDC_MAINCFG_VERTEXVR, "通过显存管理顶点数据", 14, 106, 200),
        box(IDC_MAINCFG_VSYNC, "VSYNCで描画タイミングを取る (可能不稳定)", 14, 120, 214),
        group("DirectSound", 6, 142, 230, 76),
        box(IDC_MAINCFG_SOUND, "使用音频设备", 14, 154, 200),
        text("请注意：不使用音频播放设备时，将无法输出声音。", 14, 166, 214),
        text("再生周波数", 14, 182, 80),
        combo(IDC_MAINCFG_SAMPLE, 100, 180, 128),
        text("缓存大小", 14, 199, 80),
        combo(IDC_MAINCFG_STREAM, 100, 197, 128),
        group("Movie", 6, 222, 230, 26),
        {IDC_MAINCFG_DSHOW, ControlKind::Radio, "通过DirectShow播放", 14, 233, 100, 10,
         pf::ui::BS_AUTORADIOBUTTON | pf::ui::WS_GROUP | kTab, ""},
        {IDC_MAINCFG_MCI, ControlKind::Radio, "通过MCI播放", 124, 233, 100, 10, pf::ui::BS_AUTORADIOBUTTON, ""},
        box(IDC_MAINCFG_FRON, "显示性能测试信息", 8, 254, 120),
        {IDC_MAINCFG_APPLY, ControlKind::Button, "应用", 128, 266, 50, 14, pf::ui::BS_DEFPUSHBUTTON | kTab, ""},
        {IDC_MAINCFG_CANCEL, ControlKind::Button, "取消", 184, 266, 50, 14, kTab, ""},
    };
    return d;
}

pf::ui::DialogTemplate system_info_dialog() {
    pf::ui::DialogTemplate d;
    d.caption = "系统信息";
    d.w = 215;
    d.h = 139;
    d.style = kDialogStyle;
    d.controls = {
        {IDC_SYSINFO_ICON, ControlKind::Picture, "", 8, 6, 20, 20, pf::ui::SS_BITMAP, ""},
        text("", 36, 10, 172, 10, IDC_SYSINFO_VERSION),
        text("系统", 8, 30, 40),
        text("类型", 52, 30, 156, 20, IDC_SYSINFO_OS),
        group("Direct3D", 6, 52, 203, 38),
        text("设备类型", 14, 63, 50),
        text("", 70, 63, 134, 10, IDC_SYSINFO_DEVTYPE),
        text("顶点渲染", 14, 76, 50),
        text("", 70, 76, 134, 10, IDC_SYSINFO_VPROC),
        group("DirectSound", 6, 94, 203, 38),
        text("采样率", 14, 105, 50),
        text("", 70, 105, 134, 10, IDC_SYSINFO_SAMPLE),
        text("流缓冲大小", 14, 118, 50),
        text("", 70, 118, 134, 10, IDC_SYSINFO_STREAM),
    };
    return d;
}

}  // namespace

void add_system_dialogs(std::map<std::string, pf::ui::DialogTemplate>& dialogs) {
    // Assigning through operator[] overwrites an entry of the same name, so a second call rebuilds
    // both templates.
    dialogs["DLG_TRKMAINCFG"] = main_config_dialog();
    dialogs["DLG_TRKSYSTEM"] = system_info_dialog();
}
